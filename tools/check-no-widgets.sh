#!/usr/bin/env bash
# Fails when one of the given static libraries needs a symbol that Qt's widget library
# defines, or when one of the given sources includes a widget or print-support header or
# names QApplication: the data and service libraries stay QtCore (QtGui where they paint).
# An include whose symbols go unused still compiles, so the sources are read as well.
#   tools/check-no-widgets.sh <libQt6Widgets.so> <library.a>... [--sources <file>...]
set -euo pipefail
widgets=$1
shift
libraries=()
sources=()
while [ $# -gt 0 ] && [ "$1" != "--sources" ]; do
  libraries+=("$1")
  shift
done
if [ $# -gt 0 ]; then
  shift
  sources=("$@")
fi
defined=$(mktemp)
trap 'rm -f "$defined"' EXIT
nm -D --defined-only "$widgets" | awk '{ sub(/@.*/, "", $3); print $3 }' | sort -u >"$defined"
status=0
for lib in "${libraries[@]}"; do
  used=$(nm -u "$lib" 2>/dev/null | awk 'NF { print $NF }' | sort -u | comm -12 - "$defined")
  if [ -n "$used" ]; then
    echo "$(basename "$lib") braucht Fenster-Symbole aus QtWidgets:"
    echo "$used" | head -n 10 | c++filt | sed 's/^/  /'
    status=1
  fi
done
if [ "${#sources[@]}" -gt 0 ]; then
  hits=$(grep -n -H -E 'QtWidgets/|QtPrintSupport/|\<QApplication\>' "${sources[@]}" || true)
  if [ -n "$hits" ]; then
    echo "Quellen der Bibliotheken binden Fenster- oder Druckklassen ein:"
    echo "$hits" | head -n 10 | sed 's/^/  /'
    status=1
  fi
fi
[ "$status" = 0 ] && echo "${#libraries[@]} Bibliotheken und ${#sources[@]} Quellen ohne QtWidgets."
exit "$status"
