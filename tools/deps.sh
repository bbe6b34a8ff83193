#!/bin/sh
# Installs the Debian packages the build and the tests need (idempotent); given package
# names, installs those instead (tools/windows-deps.sh names the Windows tool chain's).
set -e
# ccache and ninja-build: builds that take what an earlier one made, and start fast.
# xvfb, xauth, libx11-dev and libgl1-mesa-dri (Mesa's software GL): the window tests under Xvfb.
PKGS="build-essential cmake pkg-config binutils-m68k-linux-gnu libsdl2-dev nlohmann-json3-dev
libstb-dev libpng-dev libjpeg62-turbo-dev libzip-dev zlib1g-dev libgtest-dev libgmock-dev googletest libbenchmark-dev clang clang-format xvfb xauth
libx11-dev libgl1-mesa-dri ccache ninja-build"
missing=""
[ $# -gt 0 ] && PKGS="$*"
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another apt run holding dpkg's lock is waited for, as apt itself can.
lock="-o DPkg::Lock::Timeout=600"
$SUDO apt-get $lock update -q
$SUDO apt-get $lock install -y -q $missing
