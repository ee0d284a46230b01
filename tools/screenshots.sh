#!/bin/sh
# Grabs every dialog of the program to PNG under a real window manager:
# each module kind's dialogs (and the dialogs their buttons open), every page
# of the data-logger dialog, the shell's dialogs, file dialogs and message
# boxes. Installs Xvfb and openbox from Debian packages when missing.
#   tools/screenshots.sh [OUTPUT_FOLDER] [CONFIGURATION...]
# Defaults: build/screenshots, tests/data/moduledlgs/demo.vdr (one module of
# every kind, and the shell's dialogs), tests/data/demo.vdr (the small set-up)
# and tests/data/loggerpages/triggers.vdr (a data logger with every page
# filled). Every screen size of SIZES (default "1280x800 1600x1000") gets a
# folder, each configuration one inside it; the pictures are named
# NNN_<module or command>_<dialog>.png, and the log beside them (screens.log)
# names each picture's window size and every grid that shows a scroll bar.
# The folder "calibration" holds one calibration run on the simulated bench.
set -e
cd "$(dirname "$0")/.."
OUT="${1:-build/screenshots}"
[ $# -gt 0 ] && shift
CONFIGS="$*"
[ -n "$CONFIGS" ] || CONFIGS="tests/data/moduledlgs/demo.vdr tests/data/demo.vdr tests/data/loggerpages/triggers.vdr"
SIZES="${SIZES:-1280x800 1600x1000}"
BUILD="${BUILD:-build}"
JOBS="${JOBS:-4}"

SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
missing=""
for p in xvfb openbox x11-utils; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

sh tools/install-deps.sh
[ -f "$BUILD/build.ninja" ] || cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Fast >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target morvalink_screens >/dev/null

# A display of our own: the first free number from 90 on (or DISPLAY_NUMBER).
n="${DISPLAY_NUMBER:-90}"
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
DISPLAY=":$n"
export DISPLAY
XVFB=""
WM=""
stop_display() {
    [ -n "$WM" ] && kill "$WM" 2>/dev/null || true
    [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null || true
    [ -n "$XVFB" ] && wait "$XVFB" 2>/dev/null || true
    WM=""
    XVFB=""
}
cleanup() {
    stop_display
    rm -rf "$WORK"
}
WORK="$(mktemp -d)"
trap cleanup EXIT INT TERM
start_display() {
    Xvfb "$DISPLAY" -screen 0 "${1}x24" -nolisten tcp >/dev/null 2>&1 &
    XVFB=$!
    i=0
    until xdpyinfo >/dev/null 2>&1; do
        i=$((i + 1)); [ $i -gt 50 ] && { echo "Xvfb did not start" >&2; exit 1; }
        sleep 0.1
    done
    openbox >/dev/null 2>&1 &
    WM=$!
    sleep 1
}

# The program's settings stay apart from the user's; each set-up is a copy.
export XDG_CONFIG_HOME="$WORK/config"
ROOT="$(pwd)"
case "$OUT" in /*) ;; *) OUT="$ROOT/$OUT" ;; esac
rm -rf "$OUT"
for SIZE in $SIZES; do
    start_display "$SIZE"
    first=""
    for CONFIG in $CONFIGS; do
        # tests/data/moduledlgs/demo.vdr -> moduledlgs_demo; elsewhere the file's name.
        name="$(echo "${CONFIG#tests/data/}" | sed 's|\.vdr$||; s|.*/tests/data/||; s|^/.*/||; s|/|_|g')"
        dir="$OUT/$SIZE/$name"
        mkdir -p "$dir"
        case "$CONFIG" in /*) ;; *) CONFIG="$ROOT/$CONFIG" ;; esac
        cp "$CONFIG" "$WORK/$name.vdr"
        # The data logger's pages name their DBC files beside the set-up.
        for dbc in "$(dirname "$CONFIG")"/*.dbc; do [ -f "$dbc" ] && cp "$dbc" "$WORK/"; done
        # Reports and logs the dialogs write land in the scratch folder.
        (cd "$WORK" && MORVALINK_CAN="vectorxl:sim=$CONFIG" QT_QPA_PLATFORM=xcb LANG=de_DE.UTF-8 \
            "$ROOT/$BUILD/bin/morvalink_screens" "$dir" $first -i "$WORK/$name.vdr" /Intern) >"$dir/screens.log" 2>&1 ||
            { cat "$dir/screens.log"; exit 1; }
        grep -E "pictures in|scroll bar" "$dir/screens.log" || true
        first="--modules-only"
    done
    stop_display
done
# One calibration on the simulated bench (MORVALINK_INSTRUMENTS=sim): the PT100
# check of tests/data/calibration/pt100_sensor.vdr with its progress window and
# the message at its end.
start_display "${SIZES##* }"
CAL="$ROOT/tests/data/calibration/pt100_sensor.vdr"
mkdir -p "$OUT/calibration"
cp "$CAL" "$WORK/calibration.vdr"
(cd "$WORK" && MORVALINK_INSTRUMENTS=sim MORVALINK_CAN="vectorxl:sim=$CAL" QT_QPA_PLATFORM=xcb LANG=de_DE.UTF-8 \
    "$ROOT/$BUILD/bin/morvalink_screens" "$OUT/calibration" --calibrate 48 -i "$WORK/calibration.vdr" /Intern)
echo "Pictures in $OUT"
