#!/usr/bin/env bash
# Fails, naming the file and line, where a tracked C++ file is off the
# repository's .clang-format. Fix a file with `clang-format -i FILE`.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null; then
  echo "format_check: $format not found (tools/bootstrap.sh installs it)" >&2
  exit 1
fi
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -n 64 -P "$(nproc)" "$format" --dry-run --Werror
