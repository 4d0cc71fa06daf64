#!/usr/bin/env bash
# Installs the Debian packages that are missing for building and running (run), for
# building the Debian package (package) or for building and testing (test). Does nothing
# when all are there. With --list it only prints the names, one a line. RELEASE (a Debian
# code name) is the release the list is for, by default this machine's.
#
#   scripts/deps.sh [--list] run|package|test [RELEASE]
set -euo pipefail

run_packages=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev
  libxcb1-dev libxcb-shape0-dev libxcb-xfixes0-dev libxcb-xinput-dev libxcb-record0-dev
)
# dpkg-shlibdeps computes the package's dependencies; CPack finds the program with file.
package_packages=(
  "${run_packages[@]}"
  dpkg-dev file lintian
)
# KWin's headers (and the CMake modules its package config needs) build the Plasma
# companion where KWin is version 6 (not Debian 12's 5.27).
kwin_package_packages=(kwin-dev extra-cmake-modules libdrm-dev libvulkan-dev)
# KWin itself to run the tests in, kwriteconfig6 to turn the companion on and
# kscreen-doctor to scale the monitor.
kwin_test_packages=("${kwin_package_packages[@]}" kwin-wayland libkf6config-bin libkscreen-bin)
test_packages=(
  "${package_packages[@]}"
  xvfb xcompmgr openbox wmctrl xdotool x11-utils x11-xserver-utils
  imagemagick poppler-utils fonts-dejavu-core fonts-urw-base35
  desktop-file-utils appstream
  clang clang-format libclang-rt-dev
  python3 python3-xlib procps libx11-dev libxcb-xtest0-dev openssl
  gnome-shell mutter xwayland dbus libglib2.0-bin qt6-wayland gjs
)

list=
if [ "${1:-}" = --list ]; then
  list=1
  shift
fi
release=${2:-$(. /etc/os-release && echo "${VERSION_CODENAME:-}")}
kwin6=1
case "$release" in buster | bullseye | bookworm) kwin6= ;; esac
case "${1:-}" in
  run) wanted=("${run_packages[@]}") ;;
  package) wanted=("${package_packages[@]}" ${kwin6:+"${kwin_package_packages[@]}"}) ;;
  test) wanted=("${test_packages[@]}" ${kwin6:+"${kwin_test_packages[@]}"}) ;;
  *) echo "usage: $0 [--list] run|package|test [RELEASE]" >&2; exit 2 ;;
esac
if [ -n "$list" ]; then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
