#!/usr/bin/env bash
# Installs what is missing, builds everything (sanitizer variants and benchmarks
# included) and runs every test; the exit status is ctest's.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/tools/bootstrap.sh"
cd "${QEN_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen
set +e
ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
exit $?
