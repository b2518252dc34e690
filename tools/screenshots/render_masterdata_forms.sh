#!/bin/sh
# Renders the master-data dialogs (account selection on each kind of tab, the cost-object
# and value-line pickers, the column chooser) offscreen into PNG files:
#   tools/screenshots/render_masterdata_forms.sh [folder] [name ...]
# The build folder is $BUILD_DIR (default: build); the pictures go to the given folder
# (default: <build folder>/screenshots/masterdata).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1:-$build/screenshots/masterdata}
[ $# -gt 0 ] && shift

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" --target masterdata_gallery
QT_QPA_PLATFORM=offscreen "$build/tools/masterdata_gallery" "$out" "$@"
