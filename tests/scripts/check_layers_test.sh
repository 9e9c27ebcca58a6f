#!/usr/bin/env bash
# scripts/check_layers.py on a copy of the tree: it passes there as it is,
# and refuses each fault planted into it, naming the file.
#
#   check_layers_test.sh SOURCE_DIR
set -uo pipefail

source_dir=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh_copy() {
  rm -rf "$work/tree" && mkdir "$work/tree"
  cp "$source_dir/CMakeLists.txt" "$work/tree/" && cp -r "$source_dir/src" "$work/tree/"
}

fresh_copy
"$source_dir/scripts/check_layers.py" "$work/tree" 2>"$work/err" || fail "the tree as it is fails: $(cat "$work/err")"

# Each planted fault: a file, the line put at its top, and what the check must say.
while IFS='|' read -r file line expected; do
  fresh_copy
  sed -i "1i $line" "$work/tree/$file"
  if "$source_dir/scripts/check_layers.py" "$work/tree" 2>"$work/err"; then
    fail "planted in $file, '$line' passes"
  fi
  grep -qF -- "$expected" "$work/err" || fail "planted in $file, '$line' gives: $(cat "$work/err")"
done <<'END'
src/base/text.h|#include "platform/file_access.h"|src/base/text.h: includes platform/
src/platform/file_access.h|#include "platform/tree_listing.h"|src/platform/: an include cycle: file_access -> tree_listing -> file_access
src/durable/undo_record.cpp|#include <unistd.h>|src/durable/undo_record.cpp: includes <unistd.h>
src/platform/file_access.h|#include <windows.h>|src/platform/file_access.h: includes <windows.h>
END
echo "check_layers refuses every planted fault"
