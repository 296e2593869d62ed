#!/usr/bin/env bash
# Installs what is missing, builds everything (sanitizer variants and benchmarks
# included), checks that every source of the application compiles on its own,
# runs the unit tests under a comma-decimal locale and then every test; the exit
# status is non-zero when the check or either run failed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/tools/bootstrap.sh"
"$root/tools/compile_each.sh"
cd "${QEN_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen
set +e
# Unit tests once more under a comma-decimal locale (the shuffled pass of every program, which looks for
# state left between tests, only once, in the run of every test), then every test.
LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 ctest --output-on-failure -j "$(nproc)" --timeout 600 -L '^unit$' \
  -E '^app_tests_shuffled\.' "$@"
localized=$?
ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
all=$?
[ "$localized" -eq 0 ] || echo "The unit tests failed under de_DE.UTF-8 (see above)."
[ "$all" -ne 0 ] && exit "$all"
exit "$localized"
