#!/usr/bin/env bash
# Runs the Windows tests under Wine, headless, in a Wine prefix inside the build folder:
# registration with regsvr32, the VBScript client under cscript, the GoogleTest program (class
# objects, argument conversion, the C++ COM host, the Win32 screen on a virtual display), and
# unregistration.
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# Every Wine process of the run shares one virtual display: Wine's desktop process starts with the
# first of them, and the screen's tests show real windows on it.
if [ -z "${PLEXUDO_WINDOWS_DISPLAY:-}" ]; then
  export PLEXUDO_WINDOWS_DISPLAY=1
  unset DISPLAY WAYLAND_DISPLAY
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Plexudo.dll here is 64-bit: its tools (regsvr32, cscript, reg) must be the 64-bit ones, which
# the plain `wine` launcher does not start once Debian's 32-bit Wine is installed too.
wine() { /usr/lib/wine/wine64 "$@"; }
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix in $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  # Without a window manager, Wine draws the windows' captions and borders itself.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
  wineserver -w
fi
# One server for every step of the run, so each Wine start is quick (a server left running by an
# earlier run of this prefix serves as well).
wineserver -p 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT

failures=0
step() { echo "== $*"; }
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

step "regsvr32 Plexudo.dll"
(cd "$build" && wine regsvr32 /s Plexudo.dll) || fail "registration"

step "VBScript client"
script=$(winepath -w "$here/client.vbs")
if (cd "$build" && wine cscript //nologo "$script") 2>&1 | tr -d '\r' >"$build/client.out"; then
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
arch=x64
case "$(basename "$build")" in x86) arch=x86 ;; esac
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

step "regsvr32 /u Plexudo.dll"
(cd "$build" && wine regsvr32 /s /u Plexudo.dll) || fail "unregistration"
if wine reg query 'HKCR\Plexudo.Connection_Class' >/dev/null 2>&1; then fail "a ProgID key is left after unregistration"; fi

if [ "$failures" -ne 0 ]; then
  echo "$failures Windows test step(s) failed"
  exit 1
fi
echo "All Windows test steps passed"
