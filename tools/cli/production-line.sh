#!/bin/sh
# Every instrument at a production-line station, all at once:
#   production-line.sh FIRMWARE.h20 TYPELIST TYPE PRINTER.txt REFERENCE.dat
# finds the instruments (every port where one answers), uploads the
# firmware, applies device type TYPE of the type list, writes the printer
# texts and compares the parameter memory with the reference dump, each step
# on every instrument at the same time. An instrument that fails a step
# drops out and the others go on. Exit 0 when every instrument is done, 1
# when any failed (named on stderr), 2 usage, 3 file (before any instrument
# is touched).
# SETUP720_CLI names the tool when it is not on the PATH.
cli=${SETUP720_CLI:-setup720-cli}

if [ "$#" -ne 5 ]; then
  echo "usage: $0 FIRMWARE.h20 TYPELIST TYPE PRINTER.txt REFERENCE.dat" >&2
  exit 2
fi
firmware=$1
typelist=$2
type=$3
printer=$4
reference=$5
tab=$(printf '\t')

# "COM3<TAB>/dev/ttyUSB0<TAB>ORX 720 V3.21", one line per instrument.
found=$("$cli" --quiet find --all) || exit $?
echo "$found" | sed 's/^/instrument on /' >&2

# The ports that are still good, as a list for --port ("1,3,8"); a range
# of one ("3-3") keeps the station's output for a single instrument.
ports=$(echo "$found" | sed "s/^COM\([0-9]*\)$tab.*/\1/" | paste -sd, -)
as_list() {
  case $1 in
    *,*) echo "$1" ;;
    *) echo "$1-$1" ;;
  esac
}
failed=0

# One step on every good port; the ports it failed on drop out. The station
# prints "COMn<TAB>device<TAB>serial<TAB>ok|failed" per port on stdout.
step() {
  [ -n "$ports" ] || return 0
  results=$("$cli" --port "$(as_list "$ports")" --quiet "$@")
  code=$?
  # A file or usage error stops everything: nothing was sent.
  if [ "$code" -eq 2 ] || [ "$code" -eq 3 ]; then exit "$code"; fi
  [ "$code" -eq 0 ] || failed=1
  ports=$(echo "$results" | awk -F "$tab" '$4 == "ok" { sub(/^COM/, "", $1); print $1 }' | paste -sd, -)
}

step upload --hex "$firmware"
step --verify options write --type-list "$typelist" --type "$type"
step --verify printer write "$printer"
step eeprom compare "$reference"

# "done: COM3<TAB>ORX 720 V3.21" for each instrument that went through.
for port in $(echo "$ports" | tr , ' '); do
  echo "$found" | awk -F "$tab" -v com="COM$port" '$1 == com { print "done: " $1 "\t" $3 }' >&2
done
[ "$failed" -eq 0 ] || exit 1
[ -n "$ports" ] || exit 1
exit 0
