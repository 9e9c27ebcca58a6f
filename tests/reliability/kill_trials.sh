#!/bin/sh
# Long series of kill trials, by hand: kills the real program at random moments
# of ID3v1 and ID3v2 runs and checks every file after each kill and after the
# next run (see kill_trials_posix.cpp for what is checked).
#
#   tests/reliability/kill_trials.sh BUILD_DIR [TRIALS] [FILES] [SEED]
#
# TRIALS per tag version (default 200), FILES in each tree (default 300); SEED
# repeats the kill moments of an earlier series (it is printed with the figures).
# With --ci it runs the short series that the test program runs by default.
set -eu

if [ "${1:-}" = "--ci" ]; then
    shift
    trials=5
    files=80
    build=${1:?usage: kill_trials.sh [--ci] BUILD_DIR [TRIALS] [FILES] [SEED]}
else
    build=${1:?usage: kill_trials.sh [--ci] BUILD_DIR [TRIALS] [FILES] [SEED]}
    trials=${2:-200}
    files=${3:-300}
fi
seed=${4:-}

tests="$build/tests/reliability_tests"
if [ ! -x "$tests" ]; then
    echo "kill_trials.sh: $tests not found; build the target reliability_tests first" >&2
    exit 2
fi

KORVALIN_KILL_TRIALS=$trials KORVALIN_KILL_FILES=$files KORVALIN_KILL_SEED=$seed \
    exec "$tests" --gtest_filter='Versions/KillTrials.*'
