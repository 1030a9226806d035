#!/bin/bash
# Checks the README's two commands on a minimal Debian 12, as a newcomer meets it: builds a
# debootstrap root (no make, no sudo), copies this checkout into it, runs `./build.sh demo` and
# `./build.sh test` as root, then again from a fresh copy as a user who has sudo.
# Run by hand, as root (it needs debootstrap, chroot and mounts; not part of ctest):
#   tests/fresh_machine.sh [ROOT_DIR]      (default /var/tmp/korvane-fresh)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-/var/tmp/korvane-fresh}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

[ "$(id -u)" -eq 0 ] || { echo "fresh_machine.sh: run as root" >&2; exit 2; }
command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap

cleanup() {
  for m in dev/shm dev/pts dev proc sys; do umount -l "$root/$m" 2>/dev/null || true; done
}
trap cleanup EXIT

if [ ! -x "$root/bin/sh" ]; then
  echo "== debootstrap (minbase) into $root"
  debootstrap --variant=minbase bookworm "$root" "$mirror"
fi
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount --bind /dev/shm "$root/dev/shm"
cp /etc/resolv.conf "$root/etc/resolv.conf"

copy_repo() {  # copy_repo DEST: the checkout without its build folders
  rm -rf "$root$1"
  mkdir -p "$root$1"
  (cd "$repo" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$root$1")
}

for c in make sudo; do
  if chroot "$root" sh -c "command -v $c" >/dev/null; then
    echo "fresh_machine.sh: the root already has $c; start from an empty ROOT_DIR" >&2
  fi
done

echo "== as root: ./build.sh demo, then ./build.sh test"
copy_repo /root/korvane
chroot "$root" sh -c 'cd /root/korvane && ./build.sh demo && ./build.sh test'

echo "== as a user with sudo"
chroot "$root" sh -c 'command -v sudo >/dev/null || apt-get install -y -qq sudo;
  id dev >/dev/null 2>&1 || useradd -m -s /bin/bash dev;
  echo "dev ALL=(ALL) NOPASSWD:ALL" > /etc/sudoers.d/dev;
  apt-get purge -y -qq make lua-inspect'   # so the user run has to install through sudo
copy_repo /home/dev/korvane
chroot "$root" chown -R dev:dev /home/dev/korvane
chroot "$root" su - dev -c 'cd ~/korvane && ./build.sh demo && ./build.sh test'
echo "== fresh machine: both commands passed, as root and as a user with sudo"
