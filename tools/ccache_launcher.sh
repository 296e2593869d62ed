#!/usr/bin/env bash
# The compiler launcher when ccache is found: runs the compile under ccache (with the settings the build
# puts in its environment, CCACHE_BASEDIR the source folder) and, after compiling a precompiled header,
# writes "<header>.gch.sum" beside it.
# GCC writes different bytes each time it compiles the same precompiled header, and ccache keys every
# source that uses the header by those bytes, or, with pch_external_checksum, by the .sum file beside it.
# The .sum names what the header is made of: the compiler, the command with the source folder as ".", and
# the preprocessed text with its macro definitions. A header compiled again, in this checkout or another,
# then leaves the cached objects of the sources that use it valid.
# Usage: tools/ccache_launcher.sh CCACHE COMPILER ARGS...
set -uo pipefail
ccache=$1
shift
out=
prev=
for arg in "$@"; do
  [ "$prev" = "-o" ] && out=$arg
  prev=$arg
done
[[ "$out" == *.gch ]] || exec "$ccache" "$@"

# The compile's command as a preprocessing one: no object, no dependency file, no precompiled header
# used; the text and the defines.
preprocess=()
skip=0
for arg in "$@"; do
  if [ "$skip" = 1 ]; then
    skip=0
    continue
  fi
  case $arg in
    -o | -MT | -MF | -MQ) skip=1 ;;
    -c | -MD | -MMD | -fpch-preprocess) ;;
    *) preprocess+=("$arg") ;;
  esac
done
rm -f "$out" "$out.sum"
sum=$(
  {
    "$1" --version
    printf '%s\n' "${@//${CCACHE_BASEDIR}/.}"
    "${preprocess[@]}" -E -P -dD -o -
  } | sha256sum
) || exit
"$ccache" "$@" || exit
printf '%s\n' "${sum%% *}" > "$out.sum.tmp" && mv "$out.sum.tmp" "$out.sum"
