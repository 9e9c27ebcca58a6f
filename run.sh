#!/usr/bin/env bash
# Installs what is missing and builds; then
#   ./run.sh                    tags a small generated demo collection and shows what changed
#   ./run.sh FOLDER [options]   tags your folder (korvalin tag FOLDER [options])
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh build

if (($# > 0)); then
  exec build/korvalin tag "$@"
fi

demo=build/demo/Music
rm -rf build/demo
build/tools/make_collection demo "$demo"
echo "== Demo collection in $demo. What a run would change:"
build/korvalin tag "$demo" --dry-run
echo "== Tagging it:"
build/korvalin tag "$demo"
echo "== A second run finds nothing left to change:"
build/korvalin tag "$demo"
echo "== The playlist of Rock ($demo/Rock/AllRock.m3u):"
cat "$demo/Rock/AllRock.m3u"
echo "== The run log (build/korvalin.log), last block:"
tail -n 6 build/korvalin.log
