#!/bin/sh
# Renders the voucher print (preview and designer) on the demo client's data, and a report
# printed as PDF (notes-pdf, through pdftoppm), offscreen into PNG
# files:  tools/screenshots/render_report.sh [folder] [name ...]
# The build folder is $BUILD_DIR (default: build); the pictures go to the given folder
# (default: <build folder>/screenshots/report).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1:-$build/screenshots/report}
[ $# -gt 0 ] && shift

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja
fi
cmake --build "$build" --target report_gallery
QT_QPA_PLATFORM=offscreen "$build/tools/report_gallery" "$out" "$@"
