#!/usr/bin/env bash
# Runs a command as root inside a root file system of another Debian release (trixie,
# forky, ...) made with debootstrap, with the packages `scripts/deps.sh test` names, so
# that the suite can run on that release's compiler, Qt, X server and GNOME Shell.
#
#   scripts/root.sh RELEASE [COMMAND [ARG...]]
#
# The checkout is copied into the root's /src/SLOT (file times kept, so a build dir in
# the root stays incremental) and COMMAND runs there; without COMMAND the root is
# only made. Roots live in VIDURARA_ROOTS (/var/cache/vidurara/roots) and are made again
# only when the release or the package list changes. proc, sys, dev and a fresh /tmp are
# mounted in a mount namespace of this script's own, so they vanish with it, also after
# a failure or a kill. Exits 77 with one line saying why when it cannot run (not root
# and no password-less sudo, no debootstrap script for RELEASE).
#
# SLOT is VIDURARA_ROOT_SLOT (default vidurara): checkouts with slots of their own use
# one root at the same time, each with its own copy and build dirs (test.sh builds in
# /build/SLOT); one user per slot at a time.
set -euo pipefail
cd "$(dirname "$0")/.."

release=${1:?usage: $0 RELEASE [COMMAND [ARG...]]}
shift

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    exec sudo -n --preserve-env=VIDURARA_ROOTS,VIDURARA_DEBIAN_MIRROR,VIDURARA_ROOT_SLOT "$0" "$release" "$@"
  fi
  echo "skipped: a root of Debian $release needs root or sudo without a password"
  exit 77
fi

for tool in debootstrap unshare flock; do
  if ! command -v "$tool" >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap util-linux >/dev/null
    break
  fi
done

# Debian 12's debootstrap knows no release after trixie; those are made like sid.
script=/usr/share/debootstrap/scripts/$release
[ -e "$script" ] || script=/usr/share/debootstrap/scripts/sid
if [ ! -e "$script" ]; then
  echo "skipped: debootstrap has no script for Debian $release"
  exit 77
fi

# The mirror this machine's apt uses, so that the root comes from the same place.
mirror=${VIDURARA_DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
  mirror=$(sed -n -E 's/^URIs:[[:space:]]*([^[:space:]]*\/debian)\/?$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1)
fi
if [ -z "$mirror" ]; then
  mirror=$(sed -n -E 's/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]*\/debian)\/?[[:space:]].*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n1)
fi
mirror=${mirror:-http://deb.debian.org/debian}

slot=${VIDURARA_ROOT_SLOT:-vidurara}
if ! [[ $slot =~ ^[A-Za-z0-9_-]+$ ]]; then
  echo "VIDURARA_ROOT_SLOT may hold letters, digits, - and _ only" >&2
  exit 2
fi
export VIDURARA_ROOT_SLOT=$slot
roots=${VIDURARA_ROOTS:-/var/cache/vidurara/roots}
root=$roots/$release
mapfile -t packages < <(scripts/deps.sh --list test "$release" | sort -u)
stamp=$(printf '%s\n' "$release" "$mirror" "${packages[@]}" | sha256sum | cut -d' ' -f1)

# in_root DIR COMMAND...: runs COMMAND chrooted in DIR with proc, sys, dev and a fresh
# /tmp, all in a mount namespace of its own.
in_root() {
  local dir=$1
  shift
  unshare --mount --propagation private --fork -- /bin/bash -euc '
    dir=$1
    shift
    mount -t proc proc "$dir/proc"
    mount -t sysfs sysfs "$dir/sys"
    mount --rbind /dev "$dir/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$dir/tmp"
    mount -t tmpfs -o mode=0755 tmpfs "$dir/run"
    # Xwayland refuses to start when it cannot write here.
    mkdir -m 1777 "$dir/tmp/.X11-unix"
    cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
    exec chroot "$dir" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      VIDURARA_ROOT_SLOT="$VIDURARA_ROOT_SLOT" "$@"
  ' in_root "$dir" "$@"
}

make_root() {
  local new=$root.new
  echo "== making a root of Debian $release in $root (from $mirror)"
  rm -rf "$new"
  mkdir -p "$roots"
  debootstrap --variant=minbase "$release" "$new" "$mirror" "$script" >"$roots/$release.log" 2>&1 || {
    tail -n 20 "$roots/$release.log" >&2
    return 1
  }
  # A release still in development may have a Release file past its Valid-Until.
  echo 'Acquire::Check-Valid-Until "false";' >"$new/etc/apt/apt.conf.d/99vidurara"
  # Packages never start services in the root.
  printf '#!/bin/sh\nexit 101\n' >"$new/usr/sbin/policy-rc.d"
  chmod 755 "$new/usr/sbin/policy-rc.d"
  in_root "$new" /bin/sh -ec '
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "$@"
    apt-get clean' sh "${packages[@]}" >>"$roots/$release.log" 2>&1 || {
    tail -n 20 "$roots/$release.log" >&2
    return 1
  }
  echo "$stamp" >"$new/etc/vidurara-root"
  rm -rf "$root"
  mv "$new" "$root"
}

# The root is shared by its users and made (again) by one alone; each slot's copy of the
# checkout and its build dirs have one user at a time.
mkdir -p "$roots"
exec {lock}>"$roots/$release.lock"
flock -s "$lock"
if [ "$(cat "$root/etc/vidurara-root" 2>/dev/null)" != "$stamp" ]; then
  if ! flock -n -x "$lock"; then
    echo "== waiting for the other users of the Debian $release root to finish"
    flock -x "$lock"
  fi
  if [ "$(cat "$root/etc/vidurara-root" 2>/dev/null)" != "$stamp" ]; then
    make_root
  fi
  flock -s "$lock"
fi
[ $# -eq 0 ] && exit 0
exec {slot_lock}>"$roots/$release.$slot.lock"
if ! flock -n "$slot_lock"; then
  echo "== waiting for another user of the Debian $release root's slot $slot to finish"
  flock "$slot_lock"
fi

# A copy of the checkout, as it is now (tracked and new files, not ignored ones).
src=$root/src/$slot
rm -rf "$src"
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard |
  tar --null --no-recursion --ignore-failed-read -T - -cf - | tar -xpf - -C "$src"
in_root "$root" /bin/sh -c 'cd "/src/$VIDURARA_ROOT_SLOT" && exec "$@"' sh "$@"
