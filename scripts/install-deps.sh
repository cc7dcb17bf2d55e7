#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the program and the tests need and is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-qpa-plugins libgl-dev libxcb1-dev fonts-dejavu-core
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix wine wine64
  xvfb xdotool xclip imagemagick openbox x11-utils x11-xserver-utils python3
  iproute2 util-linux traceroute iputils-tracepath
  zip unzip dpkg-dev file
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    sudo=sudo
  else
    sudo=
  fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
