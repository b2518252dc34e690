#!/usr/bin/env bash
# Fails when a source writes again what the project does one way, in a form that has been
# retired (a four-line copy is too short for a search of duplicates to see):
#   exception-text  an exception's text read by hand (a dynamic_cast to Exception, what())
#                   instead of ExceptionText (platform/ExceptionText.cpp is that one place)
#   rename          a rename outside platform/ (::rename(, rename(, QFile::rename(,
#                   file.rename(, QDir().rename() instead of the file replacement there
#                   (Platform::ReplaceFile and its kin)
#   save-file       a QSaveFile anywhere: it writes a file whole without what the file
#                   replacement keeps (the backup, the mode and group, the synced folder,
#                   the stray temporaries of a killed save)
#   color           a second TColor type beside reportengine/uColor.h
#   progress        a new progress interface: a class that declares virtual functions
#                   without being a display of Platform::IProgressSink
#                   (platform/ProgressSink.h), when it is named ...Progress... or one of
#                   its virtual functions is a step of a progress (Step, StepIt, Advance,
#                   SetPosition, SetProgress, Cancelled), whatever the class is named;
#                   also a class template and a class written on one line
#   dialog          a message or file dialog (a call of MessageDlg, ShowMessage,
#                   PromptOpenFileName, PromptSaveFileName, PromptDirectory or
#                   PromptPrinterSetup of the dialog seam, a QMessageBox, a QFileDialog) in a
#                   folder whose library shows none (--no-dialog): its refusals go back to
#                   the caller, its messages and its questions for a file name to the grid's
#                   host; a host's own ShowMessage (a member) is no dialog of the library
#   grid-signal     a window or view that emits a signal of its grid (Q_EMIT fGrid->OnClick(),
#                   Q_EMIT grid().Invalidated()) in a forms folder (a folder named forms, and
#                   ui/): the grid's own signals tell what the grid did, a view's gestures are
#                   signals of the view
#   row-kinds       a hand-written list of row kinds beside the named kind sets: two kinds
#                   or more compared in one condition (== or !=, also over lines joined by
#                   || or &&), or three case labels of kinds or more on one branch; the
#                   balance rows' kinds (balancepanel/uBalancePanelRowObjects.h) in the
#                   balance engine's files and every file that names BalanceRowDefs, the
#                   personnel-cost lines' kinds (personnelcost/report/uHalvoniPanelRowObjects.h)
#                   in the personnel-cost program's files and every file that names
#                   HalvoniPanelDefs; except the row objects' own units, where the sets are
#                   written
#   tools/check-one-way.sh <source root> [--allow <form>=<file>]...
#                          [--no-dialog <folder>]... <file>|@<list file>...
# A list file names one file a line (the build's step passes its sources so).
# Files are named relative to the root in the output; --allow lets one file keep one form
# (its reason stands in the file and where the allowance is given).
set -euo pipefail
root=${1%/}
shift
allowed=()
no_dialog=()
files=()
while [ $# -gt 0 ]; do
  case $1 in
  --allow)
    allowed+=("$2")
    shift 2
    ;;
  --no-dialog)
    no_dialog+=("${2%/}")
    shift 2
    ;;
  @*)
    while IFS= read -r listed; do
      [ -n "$listed" ] && files+=("$listed")
    done <"${1#@}"
    shift
    ;;
  *)
    files+=("$1")
    shift
    ;;
  esac
done
status=0
# the file's name below the root
relative() {
  case $1 in
  "$root"/*) rel=${1#"$root"/} ;;
  *) rel=$1 ;;
  esac
}
is_allowed() {
  local form=$1 entry
  for entry in ${allowed[@]+"${allowed[@]}"}; do
    [ "$entry" = "$form=$rel" ] && return 0
  done
  return 1
}
# whether the file lies directly in a folder that shows no dialog
in_no_dialog_folder() {
  local folder
  for folder in ${no_dialog[@]+"${no_dialog[@]}"}; do
    [ "${rel%/*}" = "$folder" ] && return 0
  done
  return 1
}
report() {
  local form=$1 text=$2 hits=$3
  if [ -n "$hits" ]; then
    echo "$text ($form):"
    echo "$hits" | sed 's/^/  /'
    status=1
  fi
}
exception_files=()
rename_files=()
save_files=()
color_files=()
progress_files=()
dialog_files=()
grid_signal_files=()
row_kind_files=()
row_kind_other_files=()
line_kind_files=()
line_kind_other_files=()
for file in ${files[@]+"${files[@]}"}; do
  relative "$file"
  if [ "$rel" != platform/ExceptionText.cpp ] && ! is_allowed exception-text; then
    exception_files+=("$file")
  fi
  if [[ $rel != platform/* ]] && ! is_allowed rename; then
    rename_files+=("$file")
  fi
  if ! is_allowed save-file; then
    save_files+=("$file")
  fi
  if [ "$rel" != reportengine/uColor.h ] && ! is_allowed color; then
    color_files+=("$file")
  fi
  if [ "$rel" != platform/ProgressSink.h ] && ! is_allowed progress; then
    progress_files+=("$file")
  fi
  if in_no_dialog_folder && ! is_allowed dialog; then
    dialog_files+=("$file")
  fi
  case $rel in
  */forms/* | forms/* | ui/*) is_allowed grid-signal || grid_signal_files+=("$file") ;;
  esac
  case $rel in
  balancepanel/uBalancePanelRowObjects.h | balancepanel/uBalancePanelRowObjects.cpp) ;;
  balancepanel/*) is_allowed row-kinds || row_kind_files+=("$file") ;;
  *) is_allowed row-kinds || row_kind_other_files+=("$file") ;;
  esac
  case $rel in
  personnelcost/report/uHalvoniPanelRowObjects.h | personnelcost/report/uHalvoniPanelRowObjects.cpp) ;;
  personnelcost/*) is_allowed row-kinds || line_kind_files+=("$file") ;;
  *) is_allowed row-kinds || line_kind_other_files+=("$file") ;;
  esac
done
# outside the engine (the program), the files that name the kinds' namespace (one search for
# all)
if [ ${#row_kind_other_files[@]} -gt 0 ]; then
  while IFS= read -r file; do
    row_kind_files+=("$file")
  done < <(grep -l -e BalanceRowDefs -- "${row_kind_other_files[@]}" || true)
fi
if [ ${#line_kind_other_files[@]} -gt 0 ]; then
  while IFS= read -r file; do
    line_kind_files+=("$file")
  done < <(grep -l -e HalvoniPanelDefs -- "${line_kind_other_files[@]}" || true)
fi
# "file:line:text" of the lines that match, with the files named below the root
find_lines() {
  local pattern=$1
  shift
  [ $# -gt 0 ] || return 0
  grep -n -H -E "$pattern" "$@" | sed "s|^$root/||" || true
}
exception_hits=$(find_lines \
  'dynamic_cast<[[:space:]]*(const[[:space:]]+)?Exception[[:space:]]*[*&]|(\.|->)what\(\)' \
  ${exception_files[@]+"${exception_files[@]}"})
rename_hits=$(find_lines '(^|[^A-Za-z0-9_])rename[[:space:]]*\(' ${rename_files[@]+"${rename_files[@]}"})
save_hits=$(find_lines '(^|[^A-Za-z0-9_])QSaveFile([^A-Za-z0-9_]|$)' ${save_files[@]+"${save_files[@]}"})
color_hits=$(find_lines \
  'using[[:space:]]+TColor[[:space:]]*=|typedef\b.*\bTColor[[:space:]]*;|\b(class|struct|enum|union)([[:space:]]+(class|struct))?[[:space:]]+TColor\b' \
  ${color_files[@]+"${color_files[@]}"})
# a call of the seam, also as ::ShowMessage (not a member's: after "." or "->", nor a host's
# declaration or definition of its own ShowMessage), or a QMessageBox or QFileDialog; comment
# lines are left out
dialog_hits=$(find_lines \
  '(^|[^A-Za-z0-9_.>:])(::)?(MessageDlg|ShowMessage|PromptOpenFileName|PromptSaveFileName|PromptDirectory|PromptPrinterSetup)[[:space:]]*\(|(^|[^A-Za-z0-9_])(QMessageBox|QFileDialog)([^A-Za-z0-9_]|$)' \
  ${dialog_files[@]+"${dialog_files[@]}"} |
  grep -Ev '^[^:]*:[0-9]+:[[:space:]]*(//|(virtual[[:space:]]+)?void[[:space:]]+([A-Za-z0-9_]+::)?ShowMessage[[:space:]]*\()' ||
  true)
# a signal emitted on an object whose name ends in grid (fGrid->, PersGrid()., d->grid.), not
# on the emitting object itself (nor a grid read for an argument); comment lines are left out
grid_signal_hits=$(find_lines \
  '(^|[^A-Za-z0-9_])(Q_EMIT|emit)[[:space:]]+([A-Za-z0-9_]+(\(\))?(->|\.|::))*[A-Za-z0-9_]*[Gg]rid(\(\))?[[:space:]]*(->|\.)[[:space:]]*[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\(' \
  ${grid_signal_files[@]+"${grid_signal_files[@]}"} |
  grep -Ev '^[^:]*:[0-9]+:[[:space:]]*//' || true)
# inside a class (from its head to the brace that closes it), a virtual function, when the
# class is named ...Progress... or the function is a step of a progress, unless the head
# names IProgressSink as a base
progress_hits=
if [ ${#progress_files[@]} -gt 0 ]; then
  progress_hits=$(awk '
    function braces(line,   opened, closed) {
      opened = gsub(/\{/, "{", line); closed = gsub(/\}/, "}", line)
      depth += opened - closed
      if (opened) entered = 1
    }
    FNR == 1 { inside = 0 }
    # a class head, also behind "template <...>" on its line; a declaration (a semicolon
    # before any brace) is none
    !inside && /^[[:space:]]*(template[[:space:]]*<.*>[[:space:]]*)?(class|struct)[[:space:]]+[A-Za-z_]/ &&
        $0 !~ /^[^{]*;/ {
      inside = 1; head = ""; depth = 0; entered = 0
      name = $0
      sub(/^[[:space:]]*(template[[:space:]]*<.*>[[:space:]]*)?(class|struct)[[:space:]]+/, "", name)
      sub(/[^A-Za-z0-9_].*$/, "", name)
      named = name ~ /Progress/
    }
    # a class on one line is its head and its body at once
    inside {
      if (!entered) head = head " " $0
      if (head !~ /IProgressSink/ && $0 ~ /(^|[^A-Za-z0-9_])virtual([^A-Za-z0-9_]|$)/ &&
          (named || $0 ~ /[^A-Za-z0-9_](Step|StepIt|Advance|SetPosition|SetProgress|Cancelled)[[:space:]]*\(/))
        print FILENAME ":" FNR ":" $0
      braces($0)
      if (entered && depth <= 0) inside = 0
    }' "${progress_files[@]}" | sed "s|^$root/||")
fi
# kinds compared in a chain of conditions, or named by the case labels of one branch; a chain
# goes on while a line ends with || or && or the next begins with them. The files, then the
# kinds (a regular expression) of their namespace.
find_kind_lists() {
  local kind=$1
  shift
  [ $# -gt 0 ] || return 0
  awk -v kind="$kind" '
    BEGIN {
      compared = "[=!]=[[:space:]]*" kind "([^A-Za-z0-9_]|$)|" kind "[[:space:]]*[=!]="
      label = "case[[:space:]]+" kind "[[:space:]]*:"
    }
    function count(line, pattern,   n) {
      n = 0
      while (match(line, pattern)) { n++; line = substr(line, RSTART + RLENGTH) }
      return n
    }
    FNR == 1 { chain = 0; labels = 0; joined = 0 }
    {
      # a chain of comparisons, reported at its first line when it names the second kind
      if (!joined && $0 !~ /^[[:space:]]*(\|\||&&)/)
        chain = 0
      named = $0 ~ /pt[A-Z]/
      n = named ? count($0, compared) : 0
      if (n > 0 && chain == 0) { chainLine = FNR; chainText = $0 }
      if (chain < 2 && chain + n >= 2) print FILENAME ":" chainLine ":" chainText
      chain += n
      joined = chain > 0 && $0 ~ /(\|\||&&)[[:space:]]*$/
      # the case labels of one branch: lines of labels alone, up to the one with the branch
      m = named ? count($0, label) : 0
      if (m > 0 && labels == 0) { labelLine = FNR; labelText = $0 }
      if (labels < 3 && labels + m >= 3) print FILENAME ":" labelLine ":" labelText
      labels += m
      rest = $0
      gsub(/case[[:space:]]+[A-Za-z0-9_:]+[[:space:]]*:/, "", rest)
      if (m == 0 || rest !~ /^[[:space:]]*(\/\/.*)?$/)
        labels = 0
    }
    ' "$@" | sed "s|^$root/||"
}
row_kind_hits=$(find_kind_lists \
  "(BalanceRowDefs::)?pt(Account|Capital|Loss|CapitalLoss|Sum|Const|ColHeader|Left|Center|Right|FF|Space|SingleAccount|Manual|Calc|KST|WZ|SingleKST|SingleWZ|PersStat|KOA|SingleKOA|LeftPage|CenterCol|RightPage|KelboStat|KelboArtikel|KelboKassen)" \
  ${row_kind_files[@]+"${row_kind_files[@]}"})
line_kind_hits=$(find_kind_lists \
  "(HalvoniPanelDefs::)?pt(Value|Sum|Const|ColHeader|Left|Center|Right|FF|Space|Manual|SumPrevious)" \
  ${line_kind_files[@]+"${line_kind_files[@]}"})
report exception-text \
  "Der Text einer Ausnahme wird von Hand gelesen; ExceptionText (platform/ExceptionText.h) liest ihn" \
  "$exception_hits"
report rename \
  "Eine Datei wird außerhalb von platform/ umbenannt; Platform::ReplaceFile ersetzt Dateien" \
  "$rename_hits"
report save-file \
  "Eine Datei wird mit QSaveFile geschrieben; Platform::ReplaceFile ersetzt Dateien" \
  "$save_hits"
report color \
  "Ein zweiter Typ TColor; TColor steht in reportengine/uColor.h" \
  "$color_hits"
report progress \
  "Eine neue Fortschrittsschnittstelle; Platform::IProgressSink (platform/ProgressSink.h) ist die eine" \
  "$progress_hits"
report dialog \
  "Eine Bibliothek ohne Dialoge zeigt eine Meldung oder einen Dateidialog; Ablehnungen gehen an den Aufrufer, Meldungen und Fragen nach Dateinamen an den Host des Rasters" \
  "$dialog_hits"
report grid-signal \
  "Ein Fenster sendet ein Signal seines Rasters; das Raster meldet selbst, was es tat, die Gesten einer Ansicht sind Signale der Ansicht" \
  "$grid_signal_hits"
report row-kinds \
  "Eine Liste von Zeilenarten von Hand; die benannten Mengen stehen in balancepanel/uBalancePanelRowObjects.h" \
  "$row_kind_hits"
report row-kinds \
  "Eine Liste von Zeilenarten des Personalkostenberichts von Hand; die benannten Mengen stehen in personnelcost/report/uHalvoniPanelRowObjects.h" \
  "$line_kind_hits"
[ "$status" = 0 ] && echo "${#files[@]} Quellen ohne abgelöste Formen."
exit "$status"
