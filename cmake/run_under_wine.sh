#!/bin/sh
# Runs a Windows program of the build (a test, the listing of a test program's
# tests) under Wine, through the loader in KORVALIN_WINE (default: wine).
#
# Now and then Wine 8's own Linux process dies of SIGSEGV as a program ends:
# a thread of Wine's is still starting while the process goes down (seen in
# about one run in a hundred when two run at once, after the program had
# printed its last line). That is no failure of the program, so it is started
# once more. A crash of the Windows program itself never shows this way: Wine
# turns it into an exception and ends the program with the exception's code.
attempt=1
while :; do
  "${KORVALIN_WINE:-wine}" "$@"
  status=$?
  if [ "$status" -ne 139 ] || [ "$attempt" -ge 3 ]; then
    exit "$status"
  fi
  echo "run_under_wine: Wine itself died of SIGSEGV; starting $1 again" >&2
  attempt=$((attempt + 1))
done
