#!/usr/bin/env bash
# scripts/starts_32bit_programs.sh under both of its answers: told "cannot"
# by its switch, and left to find out, when its answer must agree with what
# the kernel does with a 32-bit program made here another way (an ELF file
# written byte by byte, which exits with 42).
#
#   starts_32bit_programs_test.sh SOURCE_DIR
set -uo pipefail

probe=$1/scripts/starts_32bit_programs.sh
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

answer=$(KORVALIN_NO_32BIT=1 "$probe")
status=$?
[[ $status == 1 ]] || fail "with KORVALIN_NO_32BIT=1 the answer is $status, not 1 (cannot)"
[[ $answer == *KORVALIN_NO_32BIT=1* ]] || fail "with the switch set the reason does not name it: $answer"

answer=$(KORVALIN_NO_32BIT= "$probe")
status=$?
[[ $status == 0 || $status == 1 ]] || fail "left to find out, the answer is $status ($answer)"
[[ -n $answer && $answer != *$'\n'* ]] || fail "the reason is not one line: '$answer'"

# _start: mov eax, 1 (exit); mov ebx, 42; int 0x80
python3 - "$work/exit42" <<'END'
import struct, sys
code = bytes([0xB8, 1, 0, 0, 0, 0xBB, 42, 0, 0, 0, 0xCD, 0x80])
base, header, entry_size = 0x08048000, 52, 32
size = header + entry_size + len(code)
elf = b"\x7fELF\x01\x01\x01" + bytes(9)
elf += struct.pack("<HHIIIIIHHHHHH", 2, 3, 1, base + header + entry_size, header, 0, 0,
                   header, entry_size, 1, 0, 0, 0)
elf += struct.pack("<8I", 1, 0, base, base, size, size, 5, 0x1000)
open(sys.argv[1], "wb").write(elf + code)
END
chmod +x "$work/exit42"
"$work/exit42" 2>/dev/null
kernel=$?
if [[ $kernel == 42 ]]; then
  [[ $status == 0 ]] || fail "this machine started a 32-bit program, yet the answer is 'cannot': $answer"
else
  [[ $status == 1 ]] || fail "this machine cannot start a 32-bit program ($kernel), yet the answer is 'can': $answer"
fi
echo "ok: told 'cannot' by the switch; left alone: $answer"
