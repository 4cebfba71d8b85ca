#!/usr/bin/env bash
# Runs the Windows tests of one build folder (build-windows/x64 or build-windows/x86) under Wine,
# headless, in a Wine prefix inside that folder: registration with regsvr32 into the registry view
# of the DLL's architecture, the VBScript client under cscript, the GoogleTest program (class
# objects, argument conversion, the C++ COM host, the Win32 screen on a virtual display, the
# records' layouts, the version resource), and unregistration.
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
arch=$(cat "$build/plexudo-arch")
# Wine's own tools (regsvr32, cscript, reg) start as programs of the loader that starts them:
# /usr/bin/wine is the 32-bit loader once wine32 is installed, so the 64-bit tools are started by
# the 64-bit loader, and the 32-bit ones named in syswow64. Programs of our own start by their
# PE type either way.
if [ "$arch" = x86 ]; then
  wine_tools=(wine) regsvr32='C:\windows\syswow64\regsvr32.exe' cscript='C:\windows\syswow64\cscript.exe'
else
  wine_tools=(/usr/lib/wine/wine64) regsvr32=regsvr32 cscript=cscript
  [ -x "${wine_tools[0]}" ] || wine_tools=(wine)
fi
# The 64-bit reg sees both registry views by their own names (a 32-bit reg is redirected).
reg64=(/usr/lib/wine/wine64 reg)
[ -x "${reg64[0]}" ] || reg64=(wine reg)
# Every Wine process of the run shares one virtual display: Wine's desktop process starts with the
# first of them, and the screen's tests show real windows on it.
if [ -z "${PLEXUDO_WINDOWS_DISPLAY:-}" ]; then
  export PLEXUDO_WINDOWS_DISPLAY=1
  unset DISPLAY WAYLAND_DISPLAY
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
# Without Wine's debugger a program that crashes ends at once with an error, instead of waiting
# in winedbg, so a crash fails the run rather than stalling it.
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
# A prefix made before Wine's 32-bit loader was installed has no syswow64 and no longer starts.
if [ -f "$WINEPREFIX/system.reg" ] && [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
  echo "Removing $WINEPREFIX, made without Wine's 32-bit loader"
  rm -rf "$WINEPREFIX"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix in $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  # Without a window manager, Wine draws the windows' captions and borders itself.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
  wineserver -w
fi
# The caption buttons' glyphs are drawn with Marlett (Debian's fonts-wine), which this Wine does not
# look for in its own font folder: the prefix has it in C:\windows\Fonts.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
[ -f "$fonts/marlett.ttf" ] || cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
# One server for every step of the run, so each Wine start is quick (a server left running by an
# earlier run of this prefix serves as well).
wineserver -p 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT

failures=0
step() { echo "== $*"; }
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

step "regsvr32 Plexudo.dll ($arch)"
(cd "$build" && "${wine_tools[@]}" "$regsvr32" /s Plexudo.dll) || fail "registration"
# Each DLL registers in the registry view of its own architecture only.
connection_clsid=$(wine reg query 'HKCR\Plexudo.Connection_Class\CLSID' /ve 2>/dev/null | tr -d '\r' |
                   grep -o '{[0-9A-Fa-f-]*}' || true)
in_view() { "${reg64[@]}" query "$1\\$connection_clsid\\InprocServer32" /ve >/dev/null 2>&1; }
[ -n "$connection_clsid" ] || fail "no ProgID Plexudo.Connection_Class after registration"
if [ "$arch" = x86 ]; then
  own='HKLM\Software\Wow6432Node\Classes\CLSID' other='HKLM\Software\Classes\CLSID'
else
  own='HKLM\Software\Classes\CLSID' other='HKLM\Software\Wow6432Node\Classes\CLSID'
fi
in_view "$own" || fail "Connection_Class is not under $own"
if in_view "$other"; then fail "Connection_Class is under $other too"; fi

step "VBScript client"
script=$(winepath -w "$here/client.vbs")
if (cd "$build" && "${wine_tools[@]}" "$cscript" //nologo "$script") 2>&1 | tr -d '\r' >"$build/client.out"; then
  diff -u "$here/client.expected" "$build/client.out" || fail "the VBScript client's lines differ"
else
  cat "$build/client.out"
  fail "the VBScript client stopped"
fi

if [ -f "$build/plexudo_windows_tests.exe" ]; then
  step "plexudo_windows_tests.exe"
  (cd "$build" && wine plexudo_windows_tests.exe) || fail "GoogleTest program"
fi

if [ -f "$build/plexudo_windows_tests.exe" ] && command -v import >/dev/null; then
  step "screenshots in $build/screenshots"
  mkdir -p "$build/screenshots"
  for form in Login_Form SelectLocation_Form ChooseFromList_Form; do
    (cd "$build" && wine plexudo_windows_tests.exe --show-form "$form" 5000) &
    shown=$!
    sleep 3
    # The root window is black but for the form: trimmed to the form.
    import -window root -trim +repage "$build/screenshots/$form.png" || fail "the screenshot of $form"
    wait "$shown" || fail "showing $form"
  done
fi

# ---- The scenario corpus through Plexudo.dll: plexudo-host run --windows (docs/windows.md) ----
# In a prefix of its own (build/scenario/wineprefix), with one Wine server for the whole corpus.
host=${PLEXUDO_HOST:-$here/../../build/tools/plexudo-host/plexudo-host}
if [ -x "$build/scenario/plexudo_win_host.exe" ] && [ -x "$host" ]; then
  step "the scenarios through Plexudo.dll ($arch): plexudo-host run --windows"
  root=$(cd "$here/../.." && pwd)
  mapfile -t corpus < <(ls "$root"/tests/scenarios/*.yaml "$root"/examples/*.yaml | grep -v -e '\.pending\.yaml$' -e '\.fails\.yaml$')
  "$host" --no-color run -q --windows --arch "$arch" --windows-build "$build" "${corpus[@]}" || fail "the scenarios through the DLL"
  # A wrong expectation still fails through the DLL.
  if "$host" --no-color run -q --windows --arch "$arch" --windows-build "$build" \
    "$root/tests/scenarios/wrong_expectation.fails.yaml" >/dev/null 2>&1; then
    fail "wrong_expectation.fails.yaml passed through the DLL"
  fi
else
  fail "the scenarios through the DLL need $build/scenario/plexudo_win_host.exe and $host (make build)"
fi
# ---- end of the scenario corpus ----

# ---- the connection check: plexudo-check.exe against the test DM (windows/check/tests/run.sh) ----
if [ -f "$build/plexudo-check.exe" ]; then
  step "plexudo-check.exe"
  bash "$here/../check/tests/run.sh" "$build" || fail "plexudo-check.exe"
fi

step "regsvr32 /u Plexudo.dll"
(cd "$build" && "${wine_tools[@]}" "$regsvr32" /s /u Plexudo.dll) || fail "unregistration"
if wine reg query 'HKCR\Plexudo.Connection_Class' >/dev/null 2>&1; then fail "a ProgID key is left after unregistration"; fi

if [ "$failures" -ne 0 ]; then
  echo "$failures Windows test step(s) failed ($arch)"
  exit 1
fi
echo "All Windows test steps passed ($arch)"
