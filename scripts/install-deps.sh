#!/usr/bin/env bash
# Installs, from Debian's packages, what is missing: scripts/install-deps.sh run|test
#   run:  what building and running the program needs (./run.sh)
#   test: that and what the tests need besides (./test.sh)
set -euo pipefail

run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core fonts-wqy-microhei
  scdoc libloc-dev libloc-database iso-codes libmaxminddb-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix wine wine64
  xvfb xdotool xclip imagemagick openbox x11-utils x11-xserver-utils libxcb1-dev
  iproute2 util-linux traceroute iputils-tracepath mtr-tiny strace locales
  zip unzip dpkg-dev file binutils
  lintian desktop-file-utils appstream man-db python3 librsvg2-bin
  location time libmaxmind-db-writer-perl libmaxmind-db-reader-perl
)

case ${1:-} in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac

# The bundled world database is made from npm packages; a Node.js that brings its own npm will do.
if ! command -v npm >/dev/null; then
  packages+=(npm)
fi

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
