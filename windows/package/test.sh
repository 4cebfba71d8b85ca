#!/usr/bin/env bash
# Installs, uses, upgrades and removes each package under Wine, in one fresh Wine prefix in
# WIN_DIR/package-test: a silent per-machine install (msiexec /i /qn), the files under Program
# Files (Program Files (x86) for x86) and the classes in the registry view of the package's
# architecture only, each class created from VBScript by the cscript of that architecture, a newer
# package of the same architecture replacing the installed one, and a silent removal after which
# the registry and the Program Files folders are as they were before the first install.
set -euo pipefail
usage="usage: test.sh WIN_DIR DIST_DIR ARCH..."
win_dir=$(cd "${1:?$usage}" && pwd)
dist=$(cd "${2:?$usage}" && pwd)
shift 2
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
version=$(head -n 1 "$root/VERSION")
# The newer package of the upgrade: the same files under the next patch version.
newer_version=$(echo "$version" | awk -F. '{ printf "%d.%d.%d", $1, $2, $3 + 1 }')
work="$win_dir/package-test"

export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$work"
mkdir -p "$work"
echo "Creating a fresh Wine prefix in $WINEPREFIX"
wineboot -i >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT
# The 64-bit tools start from the 64-bit loader (plain `wine` is the 32-bit one once wine32 is in).
wine64=(/usr/lib/wine/wine64)
[ -x "${wine64[0]}" ] || wine64=(wine)

failures=0
step() { echo "== $*"; }
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The registry and every file and folder under the Program Files folders and Windows Installer's
# cache, with sizes. Left out: the times Wine stamps on keys, and the keys Wine rewrites from the
# machine at each start (HKLM\System's devices, the network cards). Wine writes the registry files
# when its server ends, a few seconds after the last program.
snapshot() {
  wineserver -w
  local drive="$WINEPREFIX/drive_c"
  {
    for hive in system.reg user.reg; do
      echo "## $hive"
      sed -e '/^#time=/d' -e 's/^\(\[.*\]\) [0-9]*$/\1/' "$WINEPREFIX/$hive" |
        awk '/^\[/ { skip = ($0 ~ /^\[System\\\\/ || $0 ~ /\\\\NetworkCards(\\\\|\])/) } !skip'
    done
    echo "## files"
    local folders=()
    for folder in "Program Files" "Program Files (x86)" windows/Installer; do
      [ -d "$drive/$folder" ] && folders+=("$folder")
    done
    (cd "$drive" && find "${folders[@]}" -printf '%y %s %p\n' | sed 's/^d [0-9]* /d /' | sort)
  } >"$1"
}

msiexec_quiet() { "${wine64[@]}" msiexec "$@" /qn; }

# The data of a REG_SZ value (the default value without NAME), read by the 64-bit reg, which sees
# both views by their own names.
reg_value() {
  local which=(/ve)
  [ -z "${2:-}" ] || which=(/v "$2")
  "${wine64[@]}" reg query "$1" "${which[@]}" 2>/dev/null | tr -d '\r' |
    awk -F 'REG_SZ' '/REG_SZ/ { sub(/^[ \t]+/, "", $2); print $2 }' || true
}

# The installed products' entries (both views) of Plexudo packages for $1 (64-bit or 32-bit): a
# line with the version of each.
installed_versions() {
  local view
  for view in 'HKLM\Software' 'HKLM\Software\Wow6432Node'; do
    "${wine64[@]}" reg query "$view\Microsoft\Windows\CurrentVersion\Uninstall" /s 2>/dev/null | tr -d '\r' |
      awk -v name="Plexudo ($1)" '/^HKEY/ { shown = 0 } index($0, "DisplayName") && index($0, name) { shown = 1 }
                                  /DisplayVersion/ { version = $NF } /^$/ && shown { print version; shown = 0 }
                                  END { if (shown) print version }'
  done
}

# Windows Installer and the script host register their own keys on first use (the installer's
# product lists, the script host's type library). A small package is installed and removed and
# each cscript runs once before the first snapshot, so that the snapshots compare the packages only.
prime() {
  cat >"$work/prime.wxs" <<'WXS'
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Prime" Language="1033" Version="1.0.0" Manufacturer="Plexudo tests"
           UpgradeCode="4C1E0C0E-2B44-4F57-9B5E-0C1A4D0E7C11">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Component Id="Prime" Guid="9D7F3C52-7E11-4C8E-8E6B-3A0F2C4B5D61">
        <RegistryValue Root="HKLM" Key="Software\Plexudo package test" Name="prime" Type="string" Value="1"
                       KeyPath="yes"/>
      </Component>
    </Directory>
    <Feature Id="Prime" Level="1"><ComponentRef Id="Prime"/></Feature>
  </Product>
</Wix>
WXS
  wixl -a x64 -o "$work/prime.msi" "$work/prime.wxs" 2>/dev/null
  msiexec_quiet /i "$(winepath -w "$work/prime.msi")"
  msiexec_quiet /x "$(winepath -w "$work/prime.msi")"
  printf 'WScript.Echo "primed"\n' >"$work/prime.vbs"
  "${wine64[@]}" cscript //nologo "$(winepath -w "$work/prime.vbs")" >/dev/null
  wine 'C:\windows\syswow64\cscript.exe' //nologo "$(winepath -w "$work/prime.vbs")" >/dev/null
}

prime
snapshot "$work/before.txt"
for arch in "$@"; do
  msi="$dist/Plexudo-$version-$arch.msi"
  build="$win_dir/$arch"
  if [ "$arch" = x86 ]; then
    program_files='Program Files (x86)' bits=32-bit
    own='HKLM\Software\Wow6432Node\Classes\CLSID' other='HKLM\Software\Classes\CLSID'
    cscript=(wine 'C:\windows\syswow64\cscript.exe') win=win32
  else
    program_files='Program Files' bits=64-bit
    own='HKLM\Software\Classes\CLSID' other='HKLM\Software\Wow6432Node\Classes\CLSID'
    cscript=("${wine64[@]}" cscript) win=win64
  fi
  installed="$WINEPREFIX/drive_c/$program_files/Plexudo"

  step "msiexec /i $(basename "$msi") /qn"
  msiexec_quiet /i "$(winepath -w "$msi")" || fail "the silent install of $arch"
  while read -r name; do
    case "$name" in ''|'#'*) continue ;; esac
    cmp -s "$build/$name" "$installed/$name" || fail "$name is not installed in C:\\$program_files\\Plexudo"
  done <"$here/files"
  classes=${own%\\CLSID}
  clsid=$(reg_value "$classes\\Plexudo.Connection_Class\\CLSID")
  [ -n "$clsid" ] || fail "no ProgID Plexudo.Connection_Class in the $bits view"
  server=$(reg_value "$own\\$clsid\\InprocServer32")
  [ "$server" = "C:\\$program_files\\Plexudo\\Plexudo.dll" ] || fail "Connection_Class's server is '$server'"
  if "${wine64[@]}" reg query "$other\\$clsid" >/dev/null 2>&1; then fail "Connection_Class is under $other too"; fi
  library=$(reg_value "$own\\$clsid\\TypeLib")
  typelib_version=$(reg_value "$own\\$clsid\\Version")
  typelib_path=$(reg_value "$classes\\TypeLib\\$library\\$typelib_version\\0\\$win")
  [ "$typelib_path" = "$server" ] || fail "the type library $library $typelib_version ($win) is at '$typelib_path'"

  step "VBScript creates each class ($bits cscript)"
  script=$(winepath -w "$here/classes.vbs")
  if "${cscript[@]}" //nologo "$script" 2>&1 | tr -d '\r' >"$work/classes-$arch.out"; then
    diff -u "$here/classes.expected" "$work/classes-$arch.out" || fail "the script's lines differ ($arch)"
  else
    cat "$work/classes-$arch.out"
    fail "the script stopped ($arch)"
  fi

  if grep -qx 'plexudo-check.exe' "$here/files"; then
    step "the installed plexudo-check.exe finds the installed component"
    # No DM client in this prefix: the check fails at that step (exit 1) after the component's.
    check_status=0
    "${wine64[@]}" "C:\\$program_files\\Plexudo\\plexudo-check.exe" --user ALICE --password secret </dev/null \
      2>&1 | tr -d '\r' >"$work/check-$arch.out" || check_status=$?
    grep -qF "ok      the component: registered for $arch, version $version: C:\\$program_files\\Plexudo\\Plexudo.dll" \
      "$work/check-$arch.out" || { cat "$work/check-$arch.out"; fail "plexudo-check.exe does not find the installed $arch component"; }
    [ "$check_status" = 1 ] || fail "plexudo-check.exe without a DM client exits $check_status"
  fi

  step "msiexec /i Plexudo-$newer_version-$arch.msi /qn replaces $version"
  PLEXUDO_PACKAGE_VERSION=$newer_version bash "$here/build.sh" "$build" "$work" >/dev/null 2>&1 ||
    fail "building the newer package"
  newer="$work/Plexudo-$newer_version-$arch.msi"
  msiexec_quiet /i "$(winepath -w "$newer")" || fail "the silent upgrade of $arch"
  versions=$(installed_versions "$bits" | tr '\n' ' ')
  [ "$versions" = "$newer_version " ] || fail "Plexudo ($bits) versions installed after the upgrade: $versions"
  [ -f "$installed/Plexudo.dll" ] || fail "Plexudo.dll is gone after the upgrade"
  # An older package does not replace a newer one.
  if msiexec_quiet /i "$(winepath -w "$msi")" >/dev/null 2>&1; then fail "$version installed over $newer_version"; fi

  step "msiexec /x Plexudo-$newer_version-$arch.msi /qn"
  msiexec_quiet /x "$(winepath -w "$newer")" || fail "the silent removal of $arch"
  snapshot "$work/after-$arch.txt"
  diff -u "$work/before.txt" "$work/after-$arch.txt" >"$work/after-$arch.diff" ||
    { head -n 40 "$work/after-$arch.diff"; fail "the registry or Program Files differ after removing $arch"; }
done

if [ "$failures" -ne 0 ]; then
  echo "$failures package test step(s) failed"
  exit 1
fi
echo "All package test steps passed ($*)"
