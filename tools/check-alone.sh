#!/bin/sh
# Compiles each of a batch's sources alone in one run of the compiler (cmake/AloneCheck.cmake):
# the compiler starts once for the batch, each source is still a translation unit of its own.
#   tools/check-alone.sh <stamp> <compiler> <option>... <source>...
# Each source's dependency file is written in a folder beside the stamp; together they become
# the stamp's (<stamp>.d), and the stamp is touched once every source compiled.
set -eu
stamp=$1
shift
parts=$stamp.parts
rm -rf "$parts"
mkdir -p "$parts"
(cd "$parts" && "$@" -MD -MT "$stamp")
cat "$parts"/*.d >"$stamp.d"
touch "$stamp"
