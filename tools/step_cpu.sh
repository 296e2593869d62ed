#!/usr/bin/env bash
# A compiler and linker launcher for measuring the build: runs the step unchanged and appends its output
# file (relative to the log's folder, the build's, as .ninja_log names it), wall seconds and CPU seconds
# (user, system) to the log named by the first argument.
log=$1
shift
out=
prev=
for arg in "$@"; do
  [ "$prev" = "-o" ] && out=$arg
  prev=$arg
done
out=${out#"$(dirname "$log")/"}
exec /usr/bin/time -q -a -o "$log" -f "${out//%/%%} %e %U %S" "$@"
