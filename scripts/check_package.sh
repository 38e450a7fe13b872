#!/usr/bin/env bash
# Checks the packages package.sh made: their metadata files validate,
# lintian finds nothing that matters, the command line needs no display
# library, and the installed programs start from a throw-away root with a
# fresh HOME (the desktop program fills its per-user program folder).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/common.sh"
install_missing desktop-file-utils appstream lintian
APP=$(ls "$ROOT"/build/setup720_*_amd64.deb)
CLI=$(ls "$ROOT"/build/setup720-cli_*_amd64.deb)

desktop-file-validate "$ROOT/packaging/setup720.desktop" "$ROOT/packaging/setup720-station.desktop"
appstreamcli validate --no-net "$ROOT/packaging/de.orx_messtechnik.setup720.metainfo.xml"
# Errors and warnings fail; the informational tags left are listed in README.
allow_root=()
[ "$(id -u)" -ne 0 ] || allow_root=(--allow-root)
lintian "${allow_root[@]}" --fail-on error,warning "$APP" "$CLI"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
dpkg -x "$APP" "$WORK/root"
dpkg -x "$CLI" "$WORK/root"
dpkg-deb -f "$CLI" Depends | grep -vq -i 'qt6-gui\|libqt6gui\|libqt6widgets' ||
  { echo "setup720-cli depends on a display library"; exit 1; }
if ldd "$WORK/root/usr/bin/setup720-cli" | grep -q 'libQt6Gui\|libQt6Widgets'; then
  echo "setup720-cli links a display library"; exit 1
fi
"$WORK/root/usr/bin/setup720-cli" --version

# The desktop program, offscreen, with a fresh HOME: it runs until stopped.
mkdir -p "$WORK/home"
set +e
HOME="$WORK/home" XDG_DATA_HOME= XDG_CONFIG_HOME= SETUP720_HOME= QT_QPA_PLATFORM=offscreen \
  timeout 10 "$WORK/root/usr/bin/Setup720"
status=$?
set -e
[ $status -eq 124 ] || { echo "Setup720 ended with $status instead of running"; exit 1; }
FOLDER="$WORK/home/.local/share/Setup720"
for f in DEU_SETUP720.LNG ENG_SETUP720.LNG Readme.txt Hilfe/Setup720.htm Hilfe/Setup720E_GB.htm \
         report/Disclaim.PFM; do
  [ -f "$FOLDER/$f" ] || { echo "missing in the per-user program folder: $f"; exit 1; }
done
echo "packages checked: $(basename "$APP") $(basename "$CLI")"
