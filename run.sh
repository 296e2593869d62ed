#!/usr/bin/env bash
# Builds what changed and starts Marrowleaf; arguments go on to the program.
# Without a Google client configured (QEN_GOOGLE_CLIENT_ID unset), it starts
# the loopback stand-ins of Google's sign-in, the token broker and Drive and
# points the program at them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${QEN_BUILD_DIR:-$root/build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display found (DISPLAY and WAYLAND_DISPLAY are unset); start Marrowleaf from a desktop session." >&2
  exit 1
fi
"$root/tools/bootstrap.sh"

if [ -n "${QEN_GOOGLE_CLIENT_ID:-}" ]; then
  exec "$build/qen_app" "$@"
fi

data=${XDG_CACHE_HOME:-$HOME/.cache}/marrowleaf-standins
mkdir -p "$data"
rm -f "$data/addresses.env"
"$build/tools/standins/qen_standins" "$data" >"$data/standins.log" 2>&1 &
standins=$!
trap 'kill "$standins" 2>/dev/null; wait "$standins" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$data/addresses.env" ] && break
  kill -0 "$standins" 2>/dev/null || { echo "run.sh: the stand-ins did not start; see $data/standins.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$data/addresses.env" ] || { echo "run.sh: the stand-ins did not start; see $data/standins.log" >&2; exit 1; }
set -a
# shellcheck source=/dev/null
. "$data/addresses.env"
set +a
export QEN_BROWSER="$root/tools/standins/consent.sh"
echo "run.sh: signing in against the loopback stand-ins (their data: $data)"
"$build/qen_app" "$@"
