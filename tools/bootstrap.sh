#!/usr/bin/env bash
# Installs what is missing (Debian packages, the npm packages of the reference peer and of the fonts),
# then configures and builds. Idempotent; fast when nothing changed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QEN_BUILD_DIR:-$root/build}

missing_packages() {
  grep -vE '^\s*(#|$)' "$root/tools/debian-packages.txt" | while read -r pkg; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
  done
}

install_packages() {
  local pkgs
  pkgs=$(missing_packages)
  # Node.js for the reference peer; the machine may already have one from elsewhere.
  command -v npm >/dev/null 2>&1 || pkgs="$pkgs nodejs npm"
  [ -n "${pkgs// /}" ] || return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing Debian packages:" $pkgs
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $pkgs
}

# The pinned npm packages of a folder, as its lockfile names them.
install_npm_packages() {
  local dir=$1
  if [ ! -f "$dir/node_modules/.package-lock.json" ] || \
     [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

# The unit tests run a second time under a comma-decimal locale, to catch a
# locale leaking into stored number forms.
generate_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
}

configure_and_build() {
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$build" -j "$(nproc)"
}

install_packages
generate_locale
install_npm_packages "$root/tests/peer"
install_npm_packages "$root/tools/fonts"
configure_and_build
