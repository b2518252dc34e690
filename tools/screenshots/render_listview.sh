#!/bin/sh
# Renders the data list view (watermark, cell editor, row editor, column-order dialog)
# offscreen into PNG files:  tools/screenshots/render_listview.sh [folder] [name ...]
# The build folder is $BUILD_DIR (default: build); the pictures go to the given folder
# (default: <build folder>/screenshots/listview).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1:-$build/screenshots/listview}
[ $# -gt 0 ] && shift

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" --target listview_gallery
QT_QPA_PLATFORM=offscreen "$build/tools/listview_gallery" "$out" "$@"
