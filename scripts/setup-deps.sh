#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# As root it runs apt-get itself; otherwise it prints the exact command.
set -euo pipefail

build_pkgs="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libmpg123-dev libsndfile1-dev libsdl2-dev libpulse-dev libpng-dev libtwolame-dev libtag1-dev fonts-dejavu-core dpkg-dev"
test_pkgs="mpg123 twolame sox ffmpeg xvfb xauth xdotool x11-utils imagemagick weston qt6-wayland clang-14 libclang-rt-14-dev time
  desktop-file-utils xdg-utils shared-mime-info man-db pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber
  dbus-daemon dbus-bin libglib2.0-bin playerctl at-spi2-core python3-pyatspi openbox pcmanfm fonts-noto-core procps strace python3-matplotlib python3-numpy libpipewire-0.3-dev lintian"

want="$build_pkgs"
[ "${1:-}" = "--test" ] && want="$build_pkgs $test_pkgs"

missing=""
for p in $want; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

cmd="apt-get install -y --no-install-recommends$missing"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && $cmd" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
$cmd
