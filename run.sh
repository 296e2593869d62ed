#!/usr/bin/env bash
# Builds what changed and starts Marrowleaf; arguments go on to the program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display found (DISPLAY and WAYLAND_DISPLAY are unset); start Marrowleaf from a desktop session." >&2
  exit 1
fi
"$root/tools/bootstrap.sh"
exec "${QEN_BUILD_DIR:-$root/build}/qen_app" "$@"
