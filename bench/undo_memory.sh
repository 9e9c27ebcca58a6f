#!/usr/bin/env bash
# Measures the peak memory of an undo whose record is large: a collection of
# COUNT files whose stale ID3v2 tags hold an album of TAG_KIB KiB, which the
# run replaces (by the folder's name), so that its undo record keeps COUNT
# times TAG_KIB KiB of old tags. Prints a markdown table.
#
#   bench/undo_memory.sh [COUNT [TAG_KIB]]   (default 10000 files, 200 KiB)
#
# Environment:
#   BUILD       build folder (default build-bench beside bench/, made Release
#               when missing); korvalin and make_collection are built there
#   BENCH_DATA  where the collection is generated (default /tmp/korvalin-bench)
#   PROGRAM     the korvalin binary measured (default $BUILD/korvalin), e.g.
#               an earlier build for a figure before a change
#   KEEP        1 keeps the collection and the record afterwards
#
# The undo reads the record change by change: its peak resident memory must
# stay at most 100 MB whatever the record's size.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$root/build-bench}
BENCH_DATA=${BENCH_DATA:-/tmp/korvalin-bench}
PROGRAM=${PROGRAM:-$BUILD/korvalin}
KEEP=${KEEP:-0}
count=${1:-10000}
kib=${2:-200}
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }

if [[ ! -f $BUILD/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
fi
echo "== Building korvalin and make_collection in $BUILD" >&2
cmake --build "$BUILD" --target korvalin make_collection -j2 >/dev/null

work=$BENCH_DATA/undo-memory
rm -rf "$work"
mkdir -p "$work"
[[ $KEEP == 1 ]] || trap 'rm -rf "$work"' EXIT
# A copy of its own, so that its log and undo records lie beside it.
cp "$PROGRAM" "$work/korvalin"

echo "== Generating $count files with $kib KiB tags in $work/music" >&2
"$BUILD/tools/make_collection" bench "$work/music" "$count" --id3v2 all \
    --album-bytes $((kib * 1024))

echo "== Tagging" >&2
"$work/korvalin" tag "$work/music" --tag id3v2 --no-playlists --quiet
record_bytes=$(du -sb "$work/korvalin.undo" | cut -f1)

echo "== Undoing" >&2
/usr/bin/time -f '%M %e' -o "$work/undo.time" "$work/korvalin" undo "$work/music" --quiet
read -r peak_kib seconds <"$work/undo.time"

echo
echo "| files | tag | undo record | undo's peak RSS | undo's time | target |"
echo "|---:|---:|---:|---:|---:|---|"
printf '| %d | %d KiB | %d MiB | %d MiB | %s s | peak RSS at most 100 MB: %s |\n' \
    "$count" "$kib" $((record_bytes >> 20)) $((peak_kib >> 10)) "$seconds" \
    "$( ((peak_kib * 1024 <= 100000000)) && echo met || echo MISSED)"
