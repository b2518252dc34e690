#!/bin/sh
# Renders the invoice editor on the demo client's data offscreen into PNG
# files:  tools/screenshots/render_editor.sh [folder] [name ...]
# The build folder is $BUILD_DIR (default: build); the pictures go to the given folder
# (default: <build folder>/screenshots/editor).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1:-$build/screenshots/editor}
[ $# -gt 0 ] && shift

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" --target editor_gallery
QT_QPA_PLATFORM=offscreen "$build/tools/editor_gallery" "$out" "$@"
