#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libsqlite3-dev libsdl2-dev nlohmann-json3-dev libopenal-dev libbullet-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgl-dev libegl-dev libgles-dev libgl1-mesa-dri libegl-mesa0 libstb-dev fonts-dejavu-core
  libtinygltf-dev python3
  xvfb xauth xdotool imagemagick
  clang-14 libclang-rt-14-dev
  libcurl4-openssl-dev libcpp-httplib-dev libmosquitto-dev mosquitto mosquitto-clients xdg-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
