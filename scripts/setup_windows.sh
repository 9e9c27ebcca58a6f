#!/usr/bin/env bash
# Cross-builds Korvalin for Windows into the folder given and readies Wine to
# run its tests there. Installs the Debian packages that are missing (the
# mingw-w64 compilers, Wine, what fetching TagLib's source takes), builds
# TagLib and GoogleTest for Windows once into FOLDER/deps, then configures and
# builds. Run it again at any time: what is there already is kept (remove the
# deps folder to build TagLib and GoogleTest anew).
#
#   scripts/setup_windows.sh [--arch i686|x86_64] [--program-only] [--deps DIR]
#                            [FOLDER] [cmake options...]
#   ctest --test-dir FOLDER
#
# --arch         i686 (the default): 32-bit Windows, tests under Wine's 32-bit
#                loader; x86_64: 64-bit Windows, tests under its 64-bit loader
# --program-only korvalin.exe alone, built as for users: no tests, no Wine
# --deps DIR     TagLib and GoogleTest for Windows there (default FOLDER/deps),
#                so that two trees of one architecture build them once
# FOLDER         default build-windows (i686) or build-windows64 (x86_64)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
arch=i686
program_only=no
deps=
while (($#)); do
  case $1 in
    --arch) arch=${2:?--arch needs i686 or x86_64}; shift 2 ;;
    --program-only) program_only=yes; shift ;;
    --deps) deps=${2:?--deps needs a folder}; shift 2 ;;
    *) break ;;
  esac
done
case $arch in
  # Debian's Wine runs 32-bit programs with wine32, an i386 package; its
  # plain wine command takes that loader whenever it is installed, so the
  # 64-bit loader is named directly (as in cmake/toolchain-x86_64-w64-mingw32.cmake).
  i686) compiler=g++-mingw-w64-i686-posix wine_packages=(wine wine32:i386) wine_loader=wine
        default_build_dir=build-windows ;;
  x86_64) compiler=g++-mingw-w64-x86-64-posix wine_packages=(wine wine64)
          wine_loader=/usr/lib/wine/wine64 default_build_dir=build-windows64 ;;
  *) echo "unknown architecture: $arch (i686 or x86_64)" >&2; exit 2 ;;
esac
build_dir=${1:-$default_build_dir}
shift || true
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)
toolchain=$source_dir/cmake/toolchain-$arch-w64-mingw32.cmake
# The libraries cross-built for Windows, and their sources and build trees.
deps=${deps:-$build_dir/deps}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)
prefix=$deps/prefix
# Compiles and installs yield to everything else on the machine.
jobs=${JOBS:-$(nproc)}
yielding=(nice -n 19 ionice -c3)

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# Adds the source packages of the suite this machine runs, from the mirror and
# with the key its binary packages come with (apt refuses two keys for one
# mirror and suite).
add_debian_sources() {
  local suite uri="" key="" list
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  for list in /etc/apt/sources.list.d/*.sources; do
    [[ -f $list ]] || continue
    read -r uri key < <(awk -v suite="$suite" '
      BEGIN { RS = ""; FS = "\n" }
      {
        types = uris = suites = key = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^#/) continue
          n = index($i, ":"); name = tolower(substr($i, 1, n - 1)); value = substr($i, n + 1)
          gsub(/^[ \t]+|[ \t]+$/, "", value)
          if (name == "types") types = value
          else if (name == "uris") uris = value
          else if (name == "suites") suites = value
          else if (name == "signed-by") key = value
        }
        if ((" " types " ") ~ / deb / && (" " suites " ") ~ (" " suite " ")) {
          split(uris, first, " "); print first[1], key; exit
        }
      }' "$list") || true
    [[ -z $uri ]] || break
  done
  echo "Adding the Debian sources of $suite"
  if [[ -n $uri ]]; then
    {
      printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n' "$uri" "$suite"
      [[ -z $key ]] || printf 'Signed-By: %s\n' "$key"
    } | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/korvalin-deb-src.sources >/dev/null
  else
    # A one-line sources.list: the options and mirror of its "deb" line.
    local line
    line=$(awk -v suite="$suite" '
      $1 == "deb" {
        options = ""; i = 2
        if ($2 ~ /^\[/) { while ($i !~ /\]$/) options = options $(i++) " "; options = options $(i++) " " }
        if ($(i + 1) == suite) { print "deb-src " options $i " " suite " main"; exit }
      }' /etc/apt/sources.list 2>/dev/null || true)
    echo "${line:-deb-src http://deb.debian.org/debian $suite main}" |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/korvalin-deb-src.list >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -qq
}

packages=("$compiler" cmake pkg-config dpkg-dev xz-utils libutfcpp-dev googletest)
if [[ $program_only == no ]]; then
  packages+=("${wine_packages[@]}")
fi

updated=no
if [[ " ${packages[*]} " == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Adding the i386 architecture (for wine32)"
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  "${sudo_cmd[@]}" apt-get update -qq
  updated=yes
fi

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  [[ $updated == yes ]] || "${sudo_cmd[@]}" apt-get update -qq
  updated=yes
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" "${yielding[@]}" \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# TagLib from Debian's source package, built as a static library without zlib
# (no Windows library comes with it) and without its warnings. Debian's source
# takes the UTF-8 helpers from libutfcpp-dev, headers only, which serve any
# target.
if [[ ! -f $prefix/lib/pkgconfig/taglib.pc ]]; then
  if ! apt-cache showsrc taglib 2>/dev/null | grep -q '^Package: taglib$'; then
    add_debian_sources
  fi
  rm -rf "$deps/taglib-source" "$deps/taglib-build"
  mkdir -p "$deps/taglib-source"
  (cd "$deps/taglib-source" && apt-get source -qq taglib)
  taglib_source=$(find "$deps/taglib-source" -mindepth 1 -maxdepth 1 -type d -name 'taglib-*' | head -n 1)
  [[ -n $taglib_source ]] || { echo "apt-get source taglib gave no source tree" >&2; exit 1; }
  "${yielding[@]}" cmake -S "$taglib_source" -B "$deps/taglib-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DWITH_ZLIB=OFF -DBUILD_BINDINGS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="-w -isystem /usr/include/utf8cpp" >/dev/null
  "${yielding[@]}" cmake --build "$deps/taglib-build" -j"$jobs"
  "${yielding[@]}" cmake --install "$deps/taglib-build" >/dev/null
  # A static TagLib must be told so, or its headers ask for a DLL's symbols.
  sed -i 's/^Cflags: .*/& -DTAGLIB_STATIC/' "$prefix/lib/pkgconfig/taglib.pc"
fi

# GoogleTest from the sources Debian ships in /usr/src/googletest.
if [[ $program_only == no && ! -f $prefix/lib/cmake/GTest/GTestConfig.cmake ]]; then
  rm -rf "$deps/googletest-build"
  "${yielding[@]}" cmake -S /usr/src/googletest -B "$deps/googletest-build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF >/dev/null
  "${yielding[@]}" cmake --build "$deps/googletest-build" -j"$jobs"
  "${yielding[@]}" cmake --install "$deps/googletest-build" >/dev/null
fi

# Where Wine cannot start this build's programs, no test of it can run: said
# in plain words, with status 3.
wine_cannot_start() {
  echo "Wine's loader for $arch programs ($wine_loader) cannot start $1 on this machine: ${2//$'\n'/ }" >&2
  exit 3
}

# Wine's Windows folder for the tests, made once (its first start takes a while).
if [[ $program_only == no && ! -f $build_dir/wine/system.reg ]]; then
  echo "Making Wine's folder in $build_dir/wine"
  if ! started=$(WINEPREFIX=$build_dir/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
                 "${yielding[@]}" "$wine_loader" wineboot --init 2>&1); then
    wine_cannot_start "wineboot" "$started"
  fi
  WINEPREFIX=$build_dir/wine wineserver --wait
fi

# TagLib and GoogleTest come from the prefix; beside it, the toolchain file
# looks only in the mingw-w64 tree. A program for users is built with the same
# options as the tested one, but without tests: only a test build can be told
# to crash at a chosen step.
build_options=() targets=()
if [[ $program_only == yes ]]; then
  build_options=(-DBUILD_TESTING=OFF) targets=(--target korvalin)
fi
"${yielding[@]}" cmake -S "$source_dir" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALIN_GUI=OFF \
  "${build_options[@]}" "$@" >/dev/null
if [[ $program_only == no ]]; then
  # The build starts its test programs under Wine to list their tests, so
  # whether Wine starts a program of this build here is asked first, with the
  # program itself.
  "${yielding[@]}" cmake --build "$build_dir" -j"$jobs" --target korvalin
  if ! started=$(cd "$build_dir" && WINEPREFIX=$build_dir/wine WINEDEBUG=-all \
                 "$wine_loader" korvalin.exe --version 2>&1); then
    wine_cannot_start korvalin.exe "$started"
  fi
fi
"${yielding[@]}" cmake --build "$build_dir" -j"$jobs" "${targets[@]}"
