#!/bin/sh
# Builds the component gallery and renders it offscreen to a PNG.
#   tools/screenshots/make_screenshots.sh [build-folder] [out-folder]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
out=${2:-$build/screenshots}
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" --target ui_gallery
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$build/tools/ui_gallery" "$out/ui_components.png" "$out/ui_message.png"
echo "$out/ui_components.png"
