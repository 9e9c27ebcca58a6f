#!/usr/bin/env bash
# Installs the tree already built into a temporary prefix and checks what an
# installed korvalin is made of and how the installed binary behaves.
#
#   install_test.sh BUILD_DIR CONFIGURED_BINDIR APP_ID
#
# The binary is the installed copy only when it runs from CONFIGURED_BINDIR;
# from the temporary prefix it is a portable copy that keeps its log beside
# itself. Both are run as an ordinary user (root ignores the write bits) with
# the whole prefix read-only, as a system prefix is to its users.
# Exit 77 (skipped) when no successful run could be arranged at all.
set -euo pipefail

build_dir=$1
configured_bindir=$2
app_id=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
cleanup() { chmod -R u+w "$work" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
chmod 755 "$work"
prefix=$work/prefix

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

# The layout: exactly these files, nothing missing and nothing stray.
man_page=share/man/man1/korvalin.1.gz
[[ -f $prefix/$man_page ]] || man_page=share/man/man1/korvalin.1
expected=$(sort <<LIST
bin/korvalin
share/applications/$app_id.desktop
share/bash-completion/completions/korvalin
share/doc/korvalin/LICENSE
share/icons/hicolor/scalable/apps/korvalin.svg
$man_page
share/metainfo/$app_id.metainfo.xml
share/zsh/vendor-completions/_korvalin
LIST
)
actual=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
if [[ $actual != "$expected" ]]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "installed files differ from the expected layout (< expected, > installed)"
fi
[[ -x $prefix/bin/korvalin ]] || fail "bin/korvalin is not executable"

# The pieces must name each other by what was actually installed.
desktop=$prefix/share/applications/$app_id.desktop
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[[ -x $prefix/bin/$exec_name ]] || fail "the desktop entry runs '$exec_name', which is not installed"
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[[ -f $prefix/share/icons/hicolor/scalable/apps/$icon_name.svg ]] ||
  fail "the desktop entry asks for icon '$icon_name', which is not installed"
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $app_id.desktop"
if [[ $man_page == *.gz ]]; then page=$(gzip -dc "$prefix/$man_page"); else page=$(cat "$prefix/$man_page"); fi
grep -q '^\.TH KORVALIN 1 ' <<<"$page" || fail "the manual page is not korvalin(1)"
grep -q 'complete -F _korvalin korvalin' "$prefix/share/bash-completion/completions/korvalin" ||
  fail "the bash completion does not register for korvalin"
grep -q '^MIT License' "$prefix/share/doc/korvalin/LICENSE" || fail "the licence is not the MIT licence"
"$prefix/bin/korvalin" --version | grep -q '^korvalin [0-9]' || fail "--version does not answer"

# A tiny collection: one MP3 of three silent MPEG-1 Layer III frames.
make_collection() {
  mkdir -p "$1/Harbour Songs"
  local file="$1/Harbour Songs/Nordlys - Harbour.mp3" i
  for i in 1 2 3; do
    printf '\xff\xfb\x90\x00' >>"$file"
    head -c 413 /dev/zero >>"$file"
  done
}
has_tag() {  # FILE: an ID3v1 tag with Song "Harbour" and Artist "Nordlys" at the end
  [[ $(tail -c 128 "$1" | head -c 3) == TAG ]] &&
    [[ $(tail -c 125 "$1" | head -c 30 | tr -d '\0') == Harbour ]] &&
    [[ $(tail -c 95 "$1" | head -c 30 | tr -d '\0') == Nordlys ]]
}

user_home=$work/home
mkdir -p "$user_home"
run_as_user=()
if [[ $(id -u) -eq 0 ]]; then
  run_as_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
fi
as_user_env=(env HOME="$user_home" XDG_STATE_HOME="$user_home/state" XDG_CONFIG_HOME="$user_home/config")

for name in portable logged installed; do make_collection "$work/$name"; done
if [[ $(id -u) -eq 0 ]]; then chown -R nobody "$user_home" "$work/portable" "$work/logged" "$work/installed"; fi
chmod -R a-w "$prefix"
before=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)

# The portable copy keeps its log beside itself; in a read-only prefix that
# log cannot be opened, so the run must refuse before touching anything.
track=$work/portable/Harbour\ Songs/Nordlys\ -\ Harbour.mp3
original=$(od -An -tx1 "$track")
set +e
message=$("${run_as_user[@]}" "${as_user_env[@]}" "$prefix/bin/korvalin" tag "$work/portable" 2>&1 >/dev/null)
status=$?
set -e
[[ $status -eq 2 ]] || fail "the portable copy in a read-only prefix exited $status, not 2: $message"
grep -qF "$prefix/bin/korvalin.log" <<<"$message" ||
  fail "the portable copy did not name its log beside itself: $message"
[[ $(od -An -tx1 "$track") == "$original" ]] || fail "a refused run changed the file"
[[ ! -e $user_home/state ]] || fail "the portable copy used the user's state folder"

ran=0

# With the log sent to a writable place, the portable copy tags.
if "$prefix/bin/korvalin" tag --help 2>&1 | grep -q -- '--log'; then
  log=$user_home/logged-run.log
  "${run_as_user[@]}" "${as_user_env[@]}" "$prefix/bin/korvalin" tag "$work/logged" --log "$log" >/dev/null ||
    fail "the portable copy with --log exited $?"
  grep -q 'Log started at' "$log" || fail "no run log in $log"
  has_tag "$work/logged/Harbour Songs/Nordlys - Harbour.mp3" || fail "the run with --log wrote no tag"
  ran=1
else
  echo "note: the command line has no --log yet; the portable run with a log elsewhere is not tried"
fi

# The installed copy: the same binary seen in the configured bin folder. A
# read-only overlay lays the temporary bin folder over it, in a mount
# namespace of this test's own, so that the programs already there (setpriv,
# env, when that folder is /usr/bin) stay in reach and nothing outside sees it.
overlay_works() {
  mkdir -p "$work/probe/a" "$work/probe/b"
  unshare --mount sh -c 'mount -t overlay overlay -o "lowerdir=$1:$2" "$2"' sh \
    "$work/probe/a" "$work/probe/b" 2>/dev/null
}
if [[ $(id -u) -eq 0 && -d $configured_bindir ]] && overlay_works; then
  output=$(unshare --mount sh -c \
    'mount -t overlay overlay -o "lowerdir=$1:$2" "$2" && shift 2 && exec "$@"' sh \
    "$prefix/bin" "$configured_bindir" \
    "${run_as_user[@]}" "${as_user_env[@]}" "$configured_bindir/korvalin" tag "$work/installed") ||
    fail "the installed copy exited $?: $output"
  log=$user_home/state/korvalin/korvalin.log
  grep -q 'Log started at' "$log" || fail "the installed copy wrote no log to \$XDG_STATE_HOME/korvalin"
  grep -qF "log: $log" <<<"$output" || fail "the installed copy's summary does not name $log: $output"
  [[ $(stat -c %a "$user_home/state/korvalin") == 700 ]] || fail "the state folder is not private"
  has_tag "$work/installed/Harbour Songs/Nordlys - Harbour.mp3" || fail "the installed copy wrote no tag"

  # The installed window keeps its settings under $XDG_CONFIG_HOME/korvalin.
  # Closed by SIGTERM, as at the end of a session, it remembers the folder
  # there. The signal is sent once the window has taken it over.
  unshare --mount sh -c \
    'mount -t overlay overlay -o "lowerdir=$1:$2" "$2" && shift 2 && exec "$@"' sh \
    "$prefix/bin" "$configured_bindir" \
    "${run_as_user[@]}" "${as_user_env[@]}" QT_QPA_PLATFORM=offscreen \
    "$configured_bindir/korvalin" >/dev/null 2>&1 &
  window=$!
  for _ in $(seq 200); do
    caught=$(sed -n 's/^SigCgt:\t//p' "/proc/$window/status" 2>/dev/null || true)
    [[ -n $caught ]] && (((16#$caught >> 14) & 1)) && break
    sleep 0.05
  done
  kill -TERM "$window"
  # A window that does not close (a dialog waiting for a click) must not hang the test.
  for _ in $(seq 300); do
    kill -0 "$window" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$window" 2>/dev/null; then
    kill -KILL "$window"
    fail "the installed window did not close within 30 s of SIGTERM"
  fi
  set +e
  wait "$window"
  status=$?
  set -e
  [[ $status -eq 0 ]] ||
    fail "the installed window ended with $status when closed by SIGTERM"
  settings=$user_home/config/korvalin/korvalin.ini
  grep -q '^LastDir=' "$settings" 2>/dev/null ||
    fail "the installed window stored no LastDir in \$XDG_CONFIG_HOME/korvalin/korvalin.ini"
  ran=1
else
  echo "note: no private mount namespace with overlays (needs root); the installed copy is not run"
fi

after=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)
[[ $before == "$after" ]] || fail "something in the prefix changed"

if [[ $ran -eq 0 ]]; then
  echo "skipped: neither a log elsewhere nor the installed copy could be tried"
  exit 77
fi
echo "install test passed"
