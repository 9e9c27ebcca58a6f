#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are
# missing, then configures and builds into the folder given (default: build).
set -euo pipefail

packages=(
  g++ cmake pkg-config
  qt6-base-dev libtag1-dev libicu-dev libglib2.0-dev libcli11-dev
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  xvfb xauth
  desktop-file-utils appstream lintian dpkg-dev rpm man-db
  xfsprogs btrfs-progs
  python3-mutagen
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
