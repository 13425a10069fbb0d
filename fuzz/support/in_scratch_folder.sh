#!/usr/bin/env bash
# Runs a fuzz target's command with TMPDIR set to a folder of its own (under /dev/shm, memory-
# backed, unless TMPDIR is set or /dev/shm cannot be written) and removes the folder when the
# command ends, also when it aborts or a sanitizer ends it: the target's own removal at exit
# does not run then. Its scratch folders, those of the processes it forks and libFuzzer's
# files all go inside.
#   in_scratch_folder.sh COMMAND [ARGUMENT...]
set -uo pipefail
base=${TMPDIR:-}
if [ -z "$base" ]; then
  if [ -w /dev/shm ]; then base=/dev/shm; else base=/tmp; fi
fi
folder=$(mktemp -d "$base/tavrin-fuzz-XXXXXX") || exit 1
trap 'rm -rf "$folder"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
TMPDIR=$folder "$@"
