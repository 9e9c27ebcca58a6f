#!/usr/bin/env bash
# The Windows program end to end, under Wine, against the Linux program:
#
#   scripts/windows_end_to_end.sh WINDOWS_BUILD LINUX_BUILD
#
# Two copies of one generated collection (the demo, and a folder and a file
# with non-ASCII names) are tagged, one by LINUX_BUILD/korvalin, one by
# WINDOWS_BUILD/korvalin.exe under Wine, as ID3v1 and as ID3v2. Then, read on
# this side with TagLib (LINUX_BUILD/tools/read_tags), the tags must be the
# same, and so must the playlists (their paths compared below the collection,
# with "\" read as "/", in any order), the run's summary, the log block's lines and the exit
# statuses; a second run must find nothing to change, an undo must put back
# the tags as they were, and a missing folder or an unknown option must end
# with status 2 and touch nothing. Prints what differs and exits 1 when
# anything does; 77 when something it needs is missing.
set -uo pipefail

if (($# != 2)); then
  echo "usage: $0 WINDOWS_BUILD LINUX_BUILD" >&2
  exit 2
fi
windows_build=$(realpath "$1")
linux_build=$(realpath "$2")
exe=$windows_build/korvalin.exe
for needed in "$exe" "$linux_build/korvalin" "$linux_build/tools/make_collection" \
              "$linux_build/tools/read_tags"; do
  if [[ ! -x $needed && ! -f $needed ]]; then
    echo "missing: $needed" >&2
    exit 77
  fi
done
# The Wine loader for the build's programs (cmake/mingw-w64.cmake).
wine=${KORVALIN_WINE:-wine}
command -v "$wine" >/dev/null || { echo "missing: $wine" >&2; exit 77; }
export WINEPREFIX=${WINEPREFIX:-$windows_build/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# The collection: the demo, and names outside ASCII.
make_collection() {
  "$linux_build/tools/make_collection" demo "$1" >/dev/null
  mkdir -p "$1/Ærø"
  cp "$1/Rock/Nordlys - Harbour.mp3" "$1/Ærø/Zoë Falk - Über den Wolken.mp3"
}

# The tags of every MP3 file below $1, as paths below it.
tags_below() {
  (cd "$1" && find . -name '*.mp3' -print0 | sort -z | xargs -0 "$linux_build/tools/read_tags")
}

# The playlists below $1: name, then each entry below the collection, "\"
# read as "/" and the line ends left out. The entries are sorted: they come in
# the order in which the system lists each folder, which differs (the order
# of the directory on Linux, the file system's own on Windows).
playlists_below() {
  local root=$1 prefix=$2
  (cd "$root" && find . -name '*.m3u' | sort | while read -r list; do
    echo "== $list"
    tr -d '\r' <"$list" | sed 's|\\|/|g' | sed "s|^$prefix||" | LC_ALL=C sort
  done)
}

windows_path() { "$wine" winepath -w "$1" 2>/dev/null; }

# Runs korvalin.exe with the given arguments; its output without CRs in
# $work/out, its status in $status.
run_windows() {
  (cd "$work" && "$wine" "$exe" "$@") >"$work/out.raw" 2>"$work/err.raw"
  status=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
  tr -d '\r' <"$work/err.raw" >"$work/err"
}
run_linux() {
  (cd "$work" && "$linux_build/korvalin" "$@") >"$work/out" 2>"$work/err"
  status=$?
}

# The summary line without the log's path.
summary() { grep -E '^[0-9]+ files listed' "$work/out" | sed 's/; log: .*//'; }

# The log's lines without their timestamps.
log_lines() { tr -d '\r' <"$1" | sed -E 's/ at [0-9].*$/ at TIME/'; }

wineserver --persistent >/dev/null 2>&1 &
"$wine" wineboot >/dev/null 2>&1

for tag in id3v1 id3v2; do
  linux=$work/linux-$tag/Music
  windows=$work/windows-$tag/Music
  make_collection "$linux"
  make_collection "$windows"
  before=$(tags_below "$windows")
  linux_log=$work/linux-$tag.log
  windows_log=$work/windows-$tag.log

  run_linux tag "$linux" --tag "$tag" --log "$linux_log"
  linux_status=$status
  linux_summary=$(summary)
  run_windows tag "$(windows_path "$windows")" --tag "$tag" --log "$(windows_path "$windows_log")"
  windows_status=$status
  windows_summary=$(summary)
  if [[ $windows_status == 0 && $linux_status == 0 ]]; then
    pass "$tag: both runs end with status 0"
  else
    fail "$tag: status $windows_status on Windows, $linux_status on Linux; stderr:"
    cat "$work/err"
  fi
  if [[ -n $windows_summary && $windows_summary == "$linux_summary" ]]; then
    pass "$tag: the same summary: $windows_summary"
  else
    fail "$tag: summary \"$windows_summary\" on Windows, \"$linux_summary\" on Linux"
  fi

  diff <(tags_below "$linux") <(tags_below "$windows") >"$work/diff" &&
    pass "$tag: the same tags, read with TagLib ($(tags_below "$windows" | wc -l) files)" ||
    { fail "$tag: the tags differ (< Linux, > Windows)"; cat "$work/diff"; }
  tags_below "$windows" | grep -q $'Zoë Falk|Über den Wolken|Ærø' &&
    pass "$tag: the non-ASCII names reached the tag" ||
    fail "$tag: no tag Zoë Falk|Über den Wolken|Ærø"

  windows_root=$(windows_path "$windows" | sed 's|\\|/|g')
  diff <(playlists_below "$linux" "$linux") <(playlists_below "$windows" "$windows_root") \
    >"$work/diff" &&
    pass "$tag: the same playlists" ||
    { fail "$tag: the playlists differ (< Linux, > Windows)"; cat "$work/diff"; }
  if grep -q $'\\\\' "$windows/Rock/AllRock.m3u" && ! grep -q / "$windows/Rock/AllRock.m3u"; then
    pass "$tag: the Windows playlists hold Windows paths"
  else
    fail "$tag: the Windows playlist holds no Windows path:"
    cat "$windows/Rock/AllRock.m3u"
  fi

  diff <(log_lines "$linux_log") <(log_lines "$windows_log") >"$work/diff" &&
    grep -q "Log closed at" "$windows_log" &&
    pass "$tag: the same log block, closed" ||
    { fail "$tag: the log blocks differ (< Linux, > Windows)"; cat "$work/diff"; }

  run_windows tag "$(windows_path "$windows")" --tag "$tag" --log "$(windows_path "$windows_log")"
  if [[ $status == 0 ]] && summary | grep -q ' 0 written'; then
    pass "$tag: a second run changes nothing"
  else
    fail "$tag: the second run: status $status, $(summary)"
  fi

  run_windows undo "$(windows_path "$windows")" --log "$(windows_path "$windows_log")"
  if [[ $status == 0 && "$(tags_below "$windows")" == "$before" ]]; then
    pass "$tag: undo puts back the tags as they were"
  else
    fail "$tag: undo: status $status, tags:"
    diff <(echo "$before") <(tags_below "$windows")
    cat "$work/err"
  fi
done

untouched=$(tags_below "$work/windows-id3v1/Music")
run_windows tag 'C:\no\such\folder'
[[ $status == 2 ]] && pass "a missing folder: status 2" || fail "a missing folder: status $status"
run_windows tag "$(windows_path "$work/windows-id3v1/Music")" --no-such-option
[[ $status == 2 && "$(tags_below "$work/windows-id3v1/Music")" == "$untouched" ]] &&
  pass "an unknown option: status 2, nothing touched" ||
  fail "an unknown option: status $status"
run_windows --version
[[ $status == 0 ]] && grep -q '^korvalin ' "$work/out" && pass "--version: $(cat "$work/out")" ||
  fail "--version: status $status"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
