#!/usr/bin/env bash
# Cross-builds Korvalin for 32-bit Windows into the folder given (default:
# build-windows) and readies Wine to run its tests there. Installs the Debian
# packages that are missing (the mingw-w64 compilers, Wine, what fetching
# TagLib's source takes), builds TagLib and GoogleTest for Windows once into
# the build folder, then configures and builds. Run it again at any time: what
# is there already is kept (remove FOLDER/deps to build TagLib and GoogleTest
# anew).
#
#   scripts/setup_windows.sh [FOLDER] [cmake options...]
#   ctest --test-dir FOLDER
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-build-windows}
shift || true
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)
toolchain=$source_dir/cmake/toolchain-i686-w64-mingw32.cmake
# The libraries cross-built for Windows, and their sources and build trees.
deps=$build_dir/deps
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

# Wine for 32-bit programs is an i386 package.
updated=no
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Adding the i386 architecture (for wine32)"
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  "${sudo_cmd[@]}" apt-get update -qq
  updated=yes
fi

packages=(
  g++-mingw-w64-i686-posix cmake pkg-config
  wine wine32:i386
  dpkg-dev xz-utils libutfcpp-dev googletest
)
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
if [[ ! -f $prefix/lib/cmake/GTest/GTestConfig.cmake ]]; then
  rm -rf "$deps/googletest-build"
  "${yielding[@]}" cmake -S /usr/src/googletest -B "$deps/googletest-build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF >/dev/null
  "${yielding[@]}" cmake --build "$deps/googletest-build" -j"$jobs"
  "${yielding[@]}" cmake --install "$deps/googletest-build" >/dev/null
fi

# Wine's Windows folder for the tests, made once (its first start takes a while).
if [[ ! -f $build_dir/wine/system.reg ]]; then
  echo "Making Wine's folder in $build_dir/wine"
  WINEPREFIX=$build_dir/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
    "${yielding[@]}" wineboot --init
  WINEPREFIX=$build_dir/wine wineserver --wait
fi

# TagLib and GoogleTest come from the prefix; beside it, the toolchain file
# looks only in the mingw-w64 tree.
"${yielding[@]}" cmake -S "$source_dir" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALIN_GUI=OFF \
  "$@" >/dev/null
"${yielding[@]}" cmake --build "$build_dir" -j"$jobs"
