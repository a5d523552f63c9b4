#!/usr/bin/env bash
# Checks that the program's own includes run one way: base/ at the bottom, the language
# engine and the forecast core above it, the city records and settings file (cities/, no
# window) beside them, the shared window helpers (window_kit/) above those, the windows
# (city_windows/, settings_window/, forecast_window/, dialogs/) above the helpers, and app/
# on top, the only place that knows the main form and the window set. app/'s inner folders
# (the downloads, the desktop glue, the tray) work below the wiring: they report through
# signals and include no window and no file of app/ itself. The weather service is a program
# of its own and sees only itself and the pieces of base/ it shares with the program (the URL
# encoder, the libcurl wrapper and atomic file writing).
#
#   tools/check_includes.sh [--list] [ROOT]
#
# Prints one line per include that crosses these lines ("file:line: includes x (rule)") and
# exits 1; prints nothing and exits 0 when there is none. --list prints the same lines but
# exits 0, to survey what is left. ROOT is the source tree (default: this checkout).
# tests/, bench/ and tools/ may include anything and are not read.
set -euo pipefail

list_only=0
root=""
for arg in "$@"; do
    case "$arg" in
    --list) list_only=1 ;;
    -h | --help)
        sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    -*)
        echo "check_includes.sh: unknown option $arg" >&2
        exit 2
        ;;
    *) root="$arg" ;;
    esac
done
[ -n "$root" ] || root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

folders=()
for dir in app base cities city_windows controls dialogs forecast forecast_window lang \
    settings_window weather_service window_kit; do
    [ -d "$dir" ] && folders+=("$dir")
done
[ ${#folders[@]} -gt 0 ] || exit 0

violations=$(
    grep -rnE --include='*.h' --include='*.cpp' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${folders[@]}" |
        LC_ALL=C sort -t: -k1,1 -k2,2n |
        awk '
# The part of the program a file belongs to, by its path.
#   base, langcore (the language engine), forecast, citycore (city records and settings
#   file), controls, windowkit (the shared window helpers), app, appmain (main form and
#   window set), appinner:<folder> for the inner folders of app/, service, and window:<folder>
#   for the windows of a folder.
function part(path,    name) {
    if (path ~ /^base\//) return "base"
    if (path ~ /^controls\//) return "controls"
    if (path ~ /^forecast\//) return "forecast"
    if (path ~ /^weather_service\//) return "service"
    if (path ~ /^window_kit\//) return "windowkit"
    if (path ~ /^app\/(main_form|windows)\.h$/) return "appmain"
    if (path ~ /^app\/[^\/]+\//) {
        name = path
        sub(/^app\//, "", name)
        sub(/\/.*$/, "", name)
        return "appinner:" name
    }
    if (path ~ /^app\//) return "app"
    if (path ~ /^forecast_window\//) return "window:forecast_window"
    if (path ~ /^dialogs\//) return "window:dialogs"
    if (path ~ /^city_windows\//) return "window:city_windows"
    if (path ~ /^settings_window\//) return "window:settings_window"
    if (path ~ /^lang\//) {
        name = path
        sub(/^lang\//, "", name)
        sub(/\.(h|cpp)$/, "", name)
        if (name ~ /^(lang_engine|lang_table|locale_language|program_texts|text_exclusions|lang_lookup)$/)
            return "langcore"
        return "window:lang"
    }
    if (path ~ /^cities\//) return "citycore"
    return "other"
}

# Empty when the include is allowed, else the rule it breaks.
function broken(from, target, fromPath,    to) {
    to = part(target)
    if (from == "app" || from == "appmain") return ""
    if (from == "service")
        return (to == "service" || target == "base/url_encoding.h" || \
                target == "base/curl_transfer.h" || target == "base/atomic_file.h") ? "" : \
            "the weather service includes only itself and the shared base/url_encoding.h, base/curl_transfer.h and base/atomic_file.h"
    if (to == "service") return "only the weather service includes its own files"
    if (from == "base")
        return to == "base" ? "" : "base/ includes only base/"
    if (from == "langcore")
        return (to == "base" || to == "langcore") ? "" : \
            "the language engine includes only base/ and the engine"
    if (from == "forecast") {
        if (to == "base" || to == "forecast") return ""
        if (target == "lang/lang_lookup.h") return ""
        return "forecast/ includes base/, forecast/ and lang/lang_lookup.h only"
    }
    if (from == "citycore")
        return (to == "base" || to == "citycore" || to == "langcore" || to == "forecast") ? "" : \
            "cities/ includes base/, cities/, the language engine and forecast/ only: " \
            "no window, nothing of window_kit/ or app/"
    if (from == "windowkit")
        return (to == "base" || to == "langcore" || to == "forecast" || to == "citycore" || \
                to == "windowkit") ? "" : \
            "window_kit/ includes no window and nothing of app/"
    if (from ~ /^appinner:/) {
        if (to == "base" || to == "langcore" || to == "forecast" || to == "citycore" || \
            to == "controls" || to == "windowkit" || to ~ /^appinner:/) return ""
        if (to == "app" || to == "appmain")
            return "app/'"'"'s inner folders report through signals and include nothing of app/ itself"
        return "app/'"'"'s inner folders include no window"
    }
    if (from == "controls")
        return (to == "base" || to == "controls") ? "" : "controls/ includes base/ and controls/ only"
    # The language walk sits below the shared window helpers, which use the language engine:
    # its messages go to its owner through callbacks.
    if (from == "window:lang" && to == "windowkit")
        return "lang/ includes no window helper: its messages go to its owner"
    if (from ~ /^window:/) {
        if (to == "base" || to == "langcore" || to == "forecast" || to == "citycore" || \
            to == "controls" || to == "windowkit" || to == from) return ""
        if (to == "appmain") return "a window never includes the main form or the window set"
        if (to == "app" || to ~ /^appinner:/) return "a window includes nothing of app/"
        return "a window never includes another folder'"'"'s windows"
    }
    return ""
}

{
    # path:line:text
    first = index($0, ":")
    path = substr($0, 1, first - 1)
    rest = substr($0, first + 1)
    second = index(rest, ":")
    line = substr(rest, 1, second - 1)
    text = substr(rest, second + 1)
    target = text
    sub(/^[^"]*"/, "", target)
    sub(/".*$/, "", target)
    # A bare name is a file of the including file'"'"'s own folder.
    if (target !~ /\//) {
        dir = path
        sub(/\/[^\/]*$/, "", dir)
        target = dir "/" target
    }
    from = part(path)
    rule = broken(from, target, path)
    if (rule != "") printf "%s:%s: includes %s (%s)\n", path, line, target, rule
}
'
)

[ -z "$violations" ] && exit 0
printf '%s\n' "$violations"
[ "$list_only" -eq 1 ] && exit 0
exit 1
