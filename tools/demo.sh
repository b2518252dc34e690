#!/usr/bin/env bash
# Starts the invoice book (or with "halvoni" the personnel-cost program, with "sarvelo" the
# host program of the balance engine) on a fresh demo client in ./demo:
#   tools/demo.sh [halvoni|sarvelo] [build folder] [--login]
# The demo user ADMIN is handed over (as the suite's main program would do it) and works
# on client 1; with --login the program asks for user, password and client itself. The
# personnel-cost program finds the demo's ready reports in its recent files and in
# ./demo/Berichte; so does the balance engine's host with its three demo balance reports.
# Without a display the program runs in a virtual one (xvfb-run).
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
build=$root/build
login=no
program=lumerant
for arg in "$@"; do
  case "$arg" in
    --login) login=yes ;;
    halvoni) program=halvoni ;;
    sarvelo) program=sarvelo ;;
    -*) echo "usage: $0 [halvoni|sarvelo] [build folder] [--login]" >&2; exit 2 ;;
    *) build=$(cd "$arg" && pwd) ;;
  esac
done

demo=${DEMO_DIR:-$root/demo} # the folder the demo client is made in
"$build/tools/makedemoclient" "$demo"

export ODBCSYSINI=$demo/odbc
export ODBCINI=$demo/odbc/odbc.ini
export MORVEK_CONFIG_DIR=$demo/config
# "Import" reads the records the demo maker wrote for the filter library.
export LUMERANT_FILTER_DIR=$demo/import

if [ "$program" = halvoni ]; then
  executable=$build/personnelcost/forms/halvoni
  cfgname=Halvoni.CFG
elif [ "$program" = sarvelo ]; then
  executable=$build/balancepanel/forms/sarvelo
  cfgname=Sarvelo.CFG
else
  executable=$build/invoicebook/lumerant
  cfgname=Lumerant.CFG
fi

args=()
if [ "$login" = no ] && [ -n "$cfgname" ]; then
  # The hand-over file: user, client, access level. The program takes it only when it is
  # ours and nobody else may write it, and deletes it after reading.
  cfg=$demo/$cfgname
  (umask 077; printf 'p010=ADMIN\r\np001=1\r\np011=1\r\n' >"$cfg")
  args+=("$cfg")
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # Nothing to see: say so, and how to end it, before the program waits for input.
  cat >&2 <<TEXT
Keine Anzeige gefunden (DISPLAY und WAYLAND_DISPLAY sind leer): das Programm läuft in einer
unsichtbaren virtuellen Anzeige (xvfb-run) und wartet dort auf Eingaben, die niemand machen
kann. Beenden mit Strg+C in diesem Terminal. Zum Ansehen auf einem Rechner mit Anzeige
starten (oder über "ssh -X" mit weitergeleiteter Anzeige).
TEXT
  exec xvfb-run -a -s '-screen 0 1280x800x24' "$executable" "${args[@]}"
fi
exec "$executable" "${args[@]}"
