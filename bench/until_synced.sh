#!/bin/sh
# Runs a command and then sync, so that timing the whole measures the time
# until what the command wrote is on disk: a tagger that flushes as it goes
# and one that leaves it to the kernel are timed alike. Exits with the
# command's status.
status=0
"$@" || status=$?
sync
exit "$status"
