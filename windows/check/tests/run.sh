#!/usr/bin/env bash
# plexudo-check.exe under Wine: a log-in that passes every check, a refused log-in, a missing DM
# client and a file copy that cannot reach the storage path. Run by windows/tests/run.sh in its
# Wine prefix, with Plexudo.dll registered and no DM client, and leaves it so; BUILD is the folder
# holding plexudo-check.exe.
set -uo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out="$build/check-tests"
mkdir -p "$out"
failures=0
# The architecture of this build folder (x64 when the folder does not say). Wine's own regsvr32
# starts as a program of the loader that starts it: /usr/bin/wine is the 32-bit loader once
# wine32 is installed, so the 64-bit regsvr32 is started by the 64-bit loader and the 32-bit one
# named in syswow64. plexudo-check.exe starts by its PE type either way.
arch=x64
[ -f "$build/plexudo-arch" ] && arch=$(cat "$build/plexudo-arch")
regsvr32_x86=(wine 'C:\windows\syswow64\regsvr32.exe')
regsvr32_x64=(/usr/lib/wine/wine64 regsvr32)
[ -x "${regsvr32_x64[0]}" ] || regsvr32_x64=(wine regsvr32)
if [ "$arch" = x86 ]; then
  regsvr32=("${regsvr32_x86[@]}") other=x64 other_regsvr32=("${regsvr32_x64[@]}")
else
  regsvr32=("${regsvr32_x64[@]}") other=x86 other_regsvr32=("${regsvr32_x86[@]}")
fi

# The DM the check runs against, set up in this one place: the scripted test DM server
# (TestDmServer.dll), registered, with its answers from the scripts named (later ones win).
use_dm() {
  cat "$@" >"$out/dm-script.dm"
  export PLEXUDO_TEST_DM_SCRIPT
  PLEXUDO_TEST_DM_SCRIPT=$(winepath -w "$out/dm-script.dm")
  (cd "$build" && "${regsvr32[@]}" /s TestDmServer.dll)
}
# No DM client on the PC: its classes are not registered.
no_dm() {
  (cd "$build" && "${regsvr32[@]}" /s /u TestDmServer.dll)
  unset PLEXUDO_TEST_DM_SCRIPT
}
# However the script ends, the prefix is left without a DM client, as the other tests expect it.
trap no_dm EXIT

# check NAME EXIT ARGUMENTS -- PATTERN...: runs the check, then compares the exit code and looks
# for each pattern (an extended regular expression) in its output. No output may show the
# password.
check() {
  local name=$1 expected=$2
  shift 2
  local args=()
  while [ "$1" != "--" ]; do args+=("$1"); shift; done
  shift
  local code=0
  (cd "$build" && wine plexudo-check.exe "${args[@]}" </dev/null >"$out/$name.raw" 2>&1) || code=$?
  tr -d '\r' <"$out/$name.raw" >"$out/$name.out"
  local problems=""
  [ "$code" = "$expected" ] || problems+="exit code $code, expected $expected; "
  for pattern in "$@"; do
    grep -Eq -- "$pattern" "$out/$name.out" || problems+="no line matches: $pattern; "
  done
  if grep -q -- "alice-secret" "$out/$name.out"; then problems+="the password is shown; "; fi
  if [ -n "$problems" ]; then
    echo "FAILED check $name: $problems"
    sed 's/^/    /' "$out/$name.out"
    failures=$((failures + 1))
  else
    echo "ok     check $name"
  fi
}

storage=$(winepath -u 'C:\plexudo-check-storage')
mkdir -p "$storage"
rm -f "$storage"/*
printf 'a scanned page\n' >"$out/scan.pdf"
scan=$(winepath -w "$out/scan.pdf")
login=(--user ALICE --password alice-secret --dm-library MAIN)
# The version the DLL's version resource carries: the project's.
version=$(head -n 1 "$here/../../../VERSION")

use_dm "$here/dm/catalogue.dm"
check login 0 "${login[@]}" --try-filing "$scan" -- \
  "^ok +the component: registered for $arch, version $version: .*Plexudo\\.dll" \
  '^ok +the DM client: installed' '^ok +the log-in: ALICE is logged in to MAIN' \
  '^ok +the libraries: 2 libraries: MAIN, ARCHIVE' '^ok +the profile forms: 1 in MAIN' \
  'DEF_PROF: DOCNAME String, CREATION_DATE Date \(read-only\), PAGE_COUNT Integer' \
  '^ok +RequiresRecordInFile: True' \
  '^ok +filing a document: filed as document 4711; its file was copied to C:\\plexudo-check-storage\\4711_v1\.pdf' \
  '^every check passed: 8 passed'
cmp -s "$out/scan.pdf" "$storage/4711_v1.pdf" || { echo "FAILED check login: the file is not in the storage"; failures=$((failures + 1)); }
check json 0 "${login[@]}" --json -- '"id": "log_in"' '"verdict": "passed"' '"exit_code": 0' '"libraries": \['
# The JSON report is all the output there is, and any JSON reader takes it.
if ! python3 -m json.tool "$out/json.out" >/dev/null; then
  echo "FAILED check json: the output is not JSON"
  failures=$((failures + 1))
fi

# At a console (a terminal through script(1)) the password is asked for and not echoed. It is
# typed once the prompt is up, ending with Enter as Wine's console reads it (a carriage return).
# Wine draws the console with escape sequences: a space is a cursor move.
if command -v script >/dev/null; then
  rm -f "$out/prompt.fifo" "$out/prompt.raw"
  mkfifo "$out/prompt.fifo"
  (cd "$build" && exec script -qec "wine plexudo-check.exe --user ALICE --dm-library MAIN" /dev/null \
     <"$out/prompt.fifo" >"$out/prompt.raw" 2>&1) &
  running=$!
  exec 3>"$out/prompt.fifo"
  for _ in $(seq 150); do
    sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$out/prompt.raw" 2>/dev/null | grep -q 'ALICE' && break
    sleep 0.1
  done
  printf 'alice-secret\r' >&3
  code=0
  wait "$running" || code=$?
  exec 3>&-
  sed 's/\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[a-zA-Z]//g' "$out/prompt.raw" | tr -d '\r' >"$out/prompt.out"
  problems=""
  [ "$code" = 0 ] || problems+="exit code $code, expected 0; "
  for pattern in 'password for ALICE:' 'the log-in: ALICE is logged in to MAIN' 'every check passed'; do
    grep -q -- "$pattern" "$out/prompt.out" || problems+="no line matches: $pattern; "
  done
  if grep -q -- "alice-secret" "$out/prompt.out"; then problems+="the password is echoed or shown; "; fi
  if [ -n "$problems" ]; then
    echo "FAILED check password_prompt: $problems"
    sed 's/^/    /' "$out/prompt.out"
    failures=$((failures + 1))
  else
    echo "ok     check password_prompt"
  fi
fi

use_dm "$here/dm/catalogue.dm" "$here/dm/refused.dm"
check refused 1 "${login[@]}" -- \
  '^FAILED +the log-in: refused for ALICE on MAIN' 'the DM says: Invalid user name or password\.' \
  '^skipped the libraries: not logged in'

# A DM text that repeats the password: masked in the text and in the JSON report alike.
use_dm "$here/dm/catalogue.dm" "$here/dm/refused_naming_password.dm"
check refused_naming_password 1 "${login[@]}" -- 'the DM says: Password \*+ is not valid for ALICE\.'
check refused_naming_password_json 1 "${login[@]}" --json -- '"dm_text": "Password \*+ is not valid for ALICE\."'

use_dm "$here/dm/catalogue.dm" "$here/dm/storage_unreachable.dm"
check storage_unreachable 1 "${login[@]}" --try-filing "$scan" -- \
  '^FAILED +filing a document: the file could not be copied to the storage path Q:\\dmserver\\docs\\4712_v1\.pdf' \
  'File Copy Failed\. Most likely because the NFS Server is not started on the DM Server!'

no_dm
check no_dm_client 1 "${login[@]}" -- \
  '^FAILED +the DM client: not installed' \
  'Unable to initialize eDocs plugin! Please ensure DM Extensions is installed on this PC\.' \
  'what to do: install the eDocs DM client' '^skipped the log-in: no DM client'
check no_password 2 --user ALICE -- 'no --password given, and no console to ask for it on'
check no_user 2 --password alice-secret -- '--user is required' '^usage: plexudo-check\.exe --user U'
check unknown_argument 2 "${login[@]}" --library MAIN -- 'unknown argument --library'
check no_filing_file 2 "${login[@]}" --try-filing 'C:\no\such\scan.pdf' -- '--try-filing: no such file: C:\\no\\such\\scan\.pdf'

# No Plexudo.dll registered for this architecture: the component fails, nothing else is tried.
(cd "$build" && "${regsvr32[@]}" /s /u Plexudo.dll)
check no_component 1 "${login[@]}" -- \
  "^FAILED +the component: not usable for $arch" 'Plexudo\.Connection_Class is not registered' \
  '^skipped the log-in: no Connection_Class' '^the connection check FAILED: 0 passed, 1 failed, 6 skipped'
# Only the DLL of the other architecture registered (from the build folder beside this one, when
# it is built): its class is in the other registry view, where this program's COM does not look.
other_build="$build/../$other"
if [ -f "$other_build/Plexudo.dll" ] && [ "$(cat "$other_build/plexudo-arch" 2>/dev/null)" = "$other" ]; then
  (cd "$other_build" && "${other_regsvr32[@]}" /s Plexudo.dll)
  check other_architecture 1 "${login[@]}" -- \
    "^FAILED +the component: not usable for $arch" "is not registered for $arch programs: install the $arch Plexudo package"
  (cd "$other_build" && "${other_regsvr32[@]}" /s /u Plexudo.dll)
fi
(cd "$build" && "${regsvr32[@]}" /s Plexudo.dll)

if [ "$failures" -ne 0 ]; then
  echo "$failures plexudo-check.exe check(s) failed"
  exit 1
fi
