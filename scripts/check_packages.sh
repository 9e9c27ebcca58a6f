#!/usr/bin/env bash
# Builds the packages from a fresh build folder, the way a distribution would,
# and holds them and their parts against the validators of the desktop, of
# AppStream, of Debian and of man.
#
#   scripts/check_packages.sh [BUILD_DIR]     (default: build-pkg, emptied first)
#
# Two packages are made: korvalin (with the window) in BUILD_DIR/gui and
# korvalin-cli (without Qt) in BUILD_DIR/cli.
#
# Needs desktop-file-utils, appstream, lintian, dpkg-dev, man-db, and rpm for
# the .rpm (left out when rpmbuild is missing); scripts/setup.sh installs them.
set -euo pipefail
cd "$(dirname "$0")/.."

build_root=${1:-build-pkg}
rm -rf "$build_root"

# Debian's own compiler and linker flags (hardening included), so that lintian
# judges the binary as it would one built by the distribution. CMake reads
# CXXFLAGS and LDFLAGS only; the preprocessor flags go along with CXXFLAGS.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS

generators=(DEB)
if command -v rpmbuild >/dev/null; then
  generators+=(RPM)
else
  echo "rpmbuild is missing: no .rpm is made"
fi

echo "== man --warnings"
warnings=$(man --warnings -l docs/korvalin.1 2>&1 >/dev/null)
if [[ -n $warnings ]]; then
  echo "$warnings" >&2
  exit 1
fi
echo "docs/korvalin.1: no warnings"

shopt -s nullglob
checked=()
# check_package NAME GUI: builds and packages one variant, then checks it.
check_package() {
  local name=$1 gui=$2
  local build_dir=$build_root/${name#korvalin-}
  [[ $name == korvalin ]] && build_dir=$build_root/gui
  cmake -S . -B "$build_dir" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DKORVALIN_GUI="$gui" >/dev/null
  cmake --build "$build_dir" -j"$(nproc)"
  for generator in "${generators[@]}"; do
    (cd "$build_dir" && cpack -G "$generator")
  done

  local debs=("$build_dir"/"${name}"_*.deb)
  ((${#debs[@]} == 1)) || { echo "expected one $name .deb in $build_dir, found ${#debs[@]}" >&2; exit 1; }
  local deb=${debs[0]}
  if [[ " ${generators[*]} " == *" RPM "* ]]; then
    local rpms=("$build_dir"/"${name}"-[0-9]*.rpm)
    ((${#rpms[@]} == 1)) || { echo "expected one $name .rpm in $build_dir, found ${#rpms[@]}" >&2; exit 1; }
    echo "== ${rpms[0]}"
    rpm -qp --qf '%{NAME} %{VERSION}-%{RELEASE} %{ARCH} %{LICENSE}\n' "${rpms[0]}"
    rpm -qpl "${rpms[0]}"
    checked+=("${rpms[0]}")
  fi

  local tree=$build_dir/deb-contents
  rm -rf "$tree"
  dpkg-deb -x "$deb" "$tree"
  echo "== $deb"
  dpkg-deb -f "$deb" Package Version Architecture Section Depends Conflicts

  if [[ $gui == ON ]]; then
    # The validators look at the files as the package installs them: the
    # desktop entry and the metainfo under the application id, as software
    # centres see them.
    echo "== desktop-file-validate"
    desktop-file-validate "$tree"/usr/share/applications/*.desktop
    echo "== appstreamcli validate"
    appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
    # The metainfo, the desktop entry and the icon checked together.
    appstreamcli validate-tree --no-net "$tree"
  elif [[ -d $tree/usr/share/applications || -d $tree/usr/share/metainfo ]]; then
    echo "$name installs a desktop entry or metainfo, but has no window" >&2
    exit 1
  fi

  echo "== lintian $deb"
  # Warnings and lower are shown but do not fail the check. Suppressed, as
  # they cannot apply to a package built here rather than uploaded to Debian:
  #   initial-upload-closes-no-bugs: there is no Debian bug report to close.
  lintian --fail-on error --display-info --suppress-tags initial-upload-closes-no-bugs "$deb"
  echo "lintian: no errors"
  checked+=("$deb")
}

check_package korvalin ON
check_package korvalin-cli OFF
echo "packages checked: ${checked[*]}"
