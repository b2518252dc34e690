#!/bin/sh
# Renders the windows of a program's start (splash, about box, ...) offscreen into PNG
# files:  tools/screenshots/render_startup_forms.sh [folder] [name ...]
# The build folder is $BUILD_DIR (default: build); the pictures go to the given folder
# (default: <build folder>/screenshots/startup).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1:-$build/screenshots/startup}
[ $# -gt 0 ] && shift

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" --target startup_gallery
QT_QPA_PLATFORM=offscreen "$build/tools/startup_gallery" "$out" "$@"
