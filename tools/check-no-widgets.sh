#!/usr/bin/env bash
# Fails when one of the given static libraries needs a symbol that Qt's widget library
# defines: the data and service libraries stay QtCore (QtGui where they paint).
#   tools/check-no-widgets.sh <libQt6Widgets.so> <library.a>...
set -euo pipefail
widgets=$1
shift
defined=$(mktemp)
trap 'rm -f "$defined"' EXIT
nm -D --defined-only "$widgets" | awk '{ sub(/@.*/, "", $3); print $3 }' | sort -u >"$defined"
status=0
for lib in "$@"; do
  used=$(nm -u "$lib" 2>/dev/null | awk 'NF { print $NF }' | sort -u | comm -12 - "$defined")
  if [ -n "$used" ]; then
    echo "$(basename "$lib") braucht Fenster-Symbole aus QtWidgets:"
    echo "$used" | head -n 10 | c++filt | sed 's/^/  /'
    status=1
  fi
done
[ "$status" = 0 ] && echo "$# Bibliotheken ohne QtWidgets."
exit "$status"
