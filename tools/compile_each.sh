#!/usr/bin/env bash
# Builds the application's libraries a second time with every source compiled on its own: no unity
# batches and no precompiled header, so a source that misses an include fails here although it builds
# in a batch. The tree sits beside the main build (<build>-each); the compiler cache keeps a second run
# short. Exits non-zero, naming the files, when a source does not compile alone.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QEN_EACH_BUILD_DIR:-${QEN_BUILD_DIR:-$root/build}-each}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEN_UNITY_BUILD=OFF \
    -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null
fi
libraries=$(ninja -C "$build" -t targets all | grep -oE '^app/[a-z_/]+/libapp_[a-z_]+\.a' | sort -u)
log="$build/compile_each.log"
if ninja -C "$build" -k 0 -j "$(nproc)" $libraries >"$log" 2>&1; then
  echo "Every source of the application compiles on its own."
  exit 0
fi
echo "These sources do not compile on their own (each needs the includes of what it uses; see $log):"
grep -E '^FAILED: ' "$log" | sed -E 's/^FAILED: //' >&2
grep -E 'error:' "$log" | sort -u | head -40 >&2
exit 1
