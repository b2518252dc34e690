#!/usr/bin/env bash
# Fails when two folders that stand beside each other reach into each other: a library of
# one links a library of the other (directly or through others), or a source of one
# includes a header of the other. Libraries and folders are told apart by their names'
# beginnings (balancepanel, balancepanel_forms; personnelcost_data, personnelcost/report).
#   tools/check-apart.sh <folder> <other>
#       [--links <library>=<library it links>,...]... [--sources <folder> <file>...]...
# The libraries a library links are all it reaches, not only the ones it names.
set -euo pipefail
one=$1
other=$2
shift 2
status=0
mode=
owner=
checked_links=0
one_sources=()
other_sources=()
# side=<the folder of the pair a library or folder name belongs to>; empty for neither
belongs() {
  case $1 in
  "$one" | "$one"[_/]*) side=$one ;;
  "$other" | "$other"[_/]*) side=$other ;;
  *) side= ;;
  esac
}
for arg in "$@"; do
  case $arg in
  --links)
    mode=links
    continue
    ;;
  --sources)
    mode=sources
    owner=
    continue
    ;;
  esac
  if [ "$mode" = links ]; then
    lib=${arg%%=*}
    belongs "$lib"
    from=$side
    checked_links=$((checked_links + 1))
    IFS=, read -r -a deps <<<"${arg#*=}"
    for dep in "${deps[@]}"; do
      belongs "$dep"
      if [ -n "$from" ] && [ -n "$side" ] && [ "$from" != "$side" ]; then
        echo "$lib linkt $dep: $one und $other stehen nebeneinander."
        status=1
      fi
    done
  elif [ "$mode" = sources ] && [ -z "$owner" ]; then
    belongs "$arg"
    owner=$side
    if [ -z "$owner" ]; then
      echo "Unbekannter Ordner: $arg"
      exit 2
    fi
  elif [ "$mode" = sources ] && [ "$owner" = "$one" ]; then
    one_sources+=("$arg")
  elif [ "$mode" = sources ]; then
    other_sources+=("$arg")
  else
    echo "Aufruf: check-apart.sh <Ordner> <Ordner> [--links ...] [--sources <Ordner> ...]"
    exit 2
  fi
done
# includes "<far>/..." in the sources of the near folder
check_includes() {
  local near=$1 far=$2
  shift 2
  [ $# -gt 0 ] || return 0
  local hits
  hits=$(grep -n -H -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]$far/" "$@" || true)
  if [ -n "$hits" ]; then
    echo "Eine Quelle aus $near bindet $far ein:"
    echo "$hits" | sed 's/^/  /'
    status=1
  fi
}
check_includes "$one" "$other" "${one_sources[@]}"
check_includes "$other" "$one" "${other_sources[@]}"
sources=$((${#one_sources[@]} + ${#other_sources[@]}))
[ "$status" = 0 ] &&
  echo "$one und $other: $checked_links Bibliotheken und $sources Quellen ohne Verbindung."
exit "$status"
