#!/usr/bin/env bash
# Whether this machine starts 32-bit (i686) programs: some kernels of the
# machines we build on cannot, and there Wine's 32-bit loader cannot start
# either. Tried by starting a tiny i686 program, since no version number says
# for sure. Exits 0 where it can and 1 where it cannot, with one line on
# stdout that says why.
#
#   scripts/starts_32bit_programs.sh
#
# KORVALIN_NO_32BIT=1 makes it answer "cannot" without trying, so that what
# follows that answer can be tried on a machine that starts both.
set -uo pipefail

if [[ ${KORVALIN_NO_32BIT:-} == 1 ]]; then
  echo "KORVALIN_NO_32BIT=1 takes this machine for one that cannot start 32-bit programs"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The program ends at once through the 32-bit system call for exit, so it
# needs neither a C library nor a loader for the 32-bit architecture.
cat >"$work/probe.c" <<'END'
void _start(void) { __asm__ volatile("int $0x80" : : "a"(1), "b"(0)); }
END
if ! made=$(gcc -m32 -march=i686 -nostdlib -static -o "$work/probe" "$work/probe.c" 2>&1); then
  echo "this machine is taken for one that cannot start 32-bit programs: no i686 program could be made to try (gcc -m32: ${made//$'\n'/ })"
  exit 1
fi
if started=$("$work/probe" 2>&1); then
  echo "this machine starts 32-bit programs"
  exit 0
fi
# bash reports the kernel's refusal as "...: cannot execute binary file: Exec format error".
echo "this machine cannot start 32-bit programs (an i686 program: ${started##*: })"
exit 1
