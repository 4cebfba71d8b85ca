#!/bin/sh
# A run that is killed while a form waits for its answer removes its work folder and ends with
# 128 + the signal's number; one killed outright leaves its folder to the next run to remove.
#   interrupted.sh HOST SCENARIO FOLDER
host=$1 scenario=$2 folder=$3
rm -rf "$folder" "$folder.in" "$folder.out" && mkdir -p "$folder" && mkfifo "$folder.in" || exit 1
export TMPDIR="$folder"
# The work folder of a run killed outright (its process is gone) is removed by the next run.
mkdir "$folder/plexudo-host-$(( $(cat /proc/sys/kernel/pid_max) + 1 ))-abcdef" || exit 1
# Standard input stays open and silent, so the form waits for its answer.
"$host" run --interactive "$scenario" <"$folder.in" >"$folder.out" 2>&1 &
run=$!
exec 3>"$folder.in"
tries=0
until grep -q "Login_Form>" "$folder.out" 2>/dev/null; do
  tries=$((tries + 1))
  [ $tries -gt 400 ] && { echo "the form never came up"; cat "$folder.out"; kill $run; exit 1; }
  sleep 0.05
done
[ "$(ls "$folder" | wc -l)" -eq 1 ] || { echo "not one work folder while the run waits: $(ls "$folder")"; kill $run; exit 1; }
kill -TERM $run
wait $run
code=$?
exec 3>&-
[ $code -eq 143 ] || { echo "exit code $code, expected 143"; exit 1; }
left=$(ls "$folder")
[ -z "$left" ] || { echo "left behind: $left"; exit 1; }
echo "the work folder is gone"
