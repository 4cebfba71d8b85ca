#!/bin/sh
# The check at a terminal (script(1)) without --password: the password is typed once the prompt
# is up, and the terminal does not echo it. Prints what the terminal showed; the exit code is
# the check's.
#   password_prompt.sh SCRIPT HOST LIBRARY FOLDER
script=$1 host=$2 library=$3 folder=$4
rm -rf "$folder" && mkdir -p "$folder" && mkfifo "$folder/in" || exit 1
"$script" -qec "'$host' check --user JSMITH --library '$library'" /dev/null <"$folder/in" >"$folder/out" 2>&1 &
check=$!
exec 3>"$folder/in"
tries=0
until grep -q "password for JSMITH: " "$folder/out" 2>/dev/null; do
  tries=$((tries + 1))
  [ $tries -gt 400 ] && { echo "the prompt never came up"; cat "$folder/out"; kill $check; exit 1; }
  sleep 0.05
done
echo demo-jsmith >&3
wait $check
code=$?
exec 3>&-
cat "$folder/out"
exit $code
