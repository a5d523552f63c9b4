#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts Nimbrel from its program folder;
# Nimbrel starts its weather service itself, in live mode. Without a display it brings its
# own: Xvfb with trayer as the notification area. Ctrl-C ends everything it started;
# Nimbrel saves data.ini.
set -euo pipefail
cd "$(dirname "$0")"
# Paths inside the checkout hash alike wherever it lies, so clones share cached objects.
export CCACHE_BASEDIR="$PWD"
./tools/deps.sh

# The program, its data and the weather service only: tests and benchmarks are for ./test.sh.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNIMBREL_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"

program=build/program
pids=()
nimbrel_pid=

cleanup() {
    trap - INT TERM EXIT
    if [ -n "$nimbrel_pid" ] && kill -0 "$nimbrel_pid" 2>/dev/null; then
        kill -TERM "$nimbrel_pid" 2>/dev/null || true
        wait "$nimbrel_pid" 2>/dev/null || true
    fi
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup INT TERM EXIT

if [ -z "${DISPLAY:-}" ]; then
    display_file=$(mktemp)
    Xvfb -displayfd 4 -screen 0 1280x800x24 -nolisten tcp 4>"$display_file" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
    export DISPLAY=":$(tr -d '\n' <"$display_file")"
    rm -f "$display_file"
    trayer --edge bottom --align right --widthtype request --height 24 \
        --transparent false --SetDockType true --expand false >/dev/null 2>&1 &
    pids+=($!)
    # No window manager runs here to publish the work area: publish it without trayer's
    # strip, so the forecast window opens above the tray icon instead of over it.
    xprop -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED _NET_WORKAREA
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, 1280, $((800 - 24))"
    echo "No display: started Xvfb on $DISPLAY with trayer as the notification area."
    echo "Screenshot:  DISPLAY=$DISPLAY import -window root nimbrel.png"
    echo "Hover:       DISPLAY=$DISPLAY xdotool mousemove 1270 790"
fi

# A first start shows a city right away: a fresh data.ini gets the demo city.
if [ ! -s "$program/data.ini" ]; then
    printf '%s\r\n' \
        '[Settings]' 'RefreshOnStart=1' 'LastSite=1' 'LastCity=0' '' \
        '[CityInfos]' 'Count=1' '' \
        '[CityInfo0]' 'City=New York' 'Boundary=NY' 'Link=USNY0017' 'Site=W' '' \
        >"$program/data.ini"
fi

# One look at the forecast source. Without it the program keeps its cached forecast (the
# service answers that it has none) or, with nothing cached, shows the demo weather.
export NIMBREL_WEATHER_SERVICE_ARGS="--log \"$PWD/build/weather-service.log\""
if ! timeout 4 bash -c ': </dev/tcp/api.open-meteo.com/443' 2>/dev/null; then
    if grep -q '^XML=<' "$program/data.ini" 2>/dev/null; then
        echo "No connection to api.open-meteo.com: Nimbrel shows its cached forecast."
    else
        echo "No connection to api.open-meteo.com: Nimbrel shows the demo weather."
        export NIMBREL_WEATHER_SOURCE=demo
    fi
fi

echo "Starting Nimbrel from $program (Ctrl-C to end)."
"$program/nimbrel" &
nimbrel_pid=$!
wait "$nimbrel_pid" || true
nimbrel_pid=
