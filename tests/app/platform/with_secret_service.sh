#!/usr/bin/env bash
# Runs a test program against a Secret Service of its own: a private D-Bus
# session with gnome-keyring-daemon, unlocked with a fixed test password,
# in a temporary home that is removed afterwards. Works headless, as root and
# without standard input; exits 77 (skipped) only when the tools are absent.
set -euo pipefail
for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (tools/debian-packages.txt lists its package)"
    exit 77
  fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache
export XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The daemon leaves with the session bus when dbus-run-session ends.
dbus-run-session -- bash -c '
  printf "%s" "marrowleaf-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' keyring-session "$@" </dev/null
