#!/usr/bin/env bash
# Runs the include check on a small tree: every include the rules forbid gives one line
# naming its file and line and status 1 (status 0 with --list); a tree with only allowed
# includes leaves it silent with status 0.
set -uo pipefail
check="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# file | include | allowed
cases='
base/text.cpp|base/text.h|yes
base/clock.cpp|forecast/date_rules.h|no
lang/lang_engine.cpp|base/text.h|yes
lang/lang_engine.cpp|forecast/reader_support.h|no
lang/lang_table.cpp|lang/lang_walk.h|no
forecast/forecast_model.h|lang/lang_lookup.h|yes
forecast/forecast_model.h|lang/program_texts.h|no
forecast/date_rules.h|forecast/city_info.h|yes
forecast/date_rules.h|cities/city_list.h|no
forecast/forecast_readers.h|cities/city_info.h|no
cities/city_list.h|forecast/city_info.h|yes
cities/settings/settings_file.cpp|forecast/forecast_model.h|yes
app/download/downloads.cpp|forecast/forecast_readers.h|yes
app/download/downloads.cpp|app/download/bundled_service.h|yes
app/download/downloads.cpp|window_kit/app_state.h|yes
app/download/downloads.cpp|app/main_form.h|no
app/download/downloads.cpp|app/refresh_timers.h|no
app/download/downloads.cpp|forecast_window/forecast_window.h|no
app/tray/tray_icon.cpp|app/desktop/qt_platform.h|yes
app/tray/tray_icon.cpp|dialogs/greet_window.h|no
app/desktop/wake_watch.cpp|app/windows.h|no
app/window_wiring.cpp|app/download/downloads.h|yes
forecast_window/forecast_window.cpp|app/download/downloads.h|no
window_kit/app_state.h|cities/city_list.h|yes
window_kit/message_box.cpp|app/main_form.h|no
lang/lang_walk.cpp|window_kit/message_box.h|no
cities/city_search.h|base/http_get.h|yes
cities/city_search.h|app/download/http_get.h|no
cities/settings/settings.h|lang/lang_engine.h|yes
cities/settings/settings.h|window_kit/fonts.h|no
cities/first_city.cpp|cities/city_search.h|yes
cities/city_list.cpp|city_windows/city_list_window.h|no
cities/settings/settings_file.cpp|settings_window/settings_dialog.h|no
cities/first_city.cpp|window_kit/app_state.h|no
cities/city_search.cpp|app/windows.h|no
window_kit/app_state.h|city_windows/city_list_window.h|no
settings_window/settings_dialog.cpp|window_kit/fonts.h|yes
settings_window/settings_dialog.cpp|cities/settings/settings.h|yes
settings_window/settings_dialog.cpp|settings_window/language_item_delegate.h|yes
settings_window/settings_dialog.cpp|app/main_form.h|no
city_windows/find_city_window.cpp|city_windows/city_window_parts.h|yes
city_windows/find_city_window.cpp|cities/city_search.h|yes
city_windows/find_city_window.cpp|window_kit/app_state.h|yes
city_windows/find_city_window.cpp|settings_window/settings_dialog.h|no
city_windows/find_city_window.cpp|forecast_window/forecast_window.h|no
city_windows/city_list_window.cpp|app/download/downloads.h|no
controls/many_shape.cpp|base/colours.h|yes
controls/many_shape.cpp|window_kit/fonts.h|no
dialogs/about_window.cpp|controls/window_drag.h|yes
dialogs/about_window.cpp|app/windows.h|no
dialogs/about_window.cpp|app/download/downloads.h|no
forecast_window/hour_pick.cpp|forecast/forecast_readers.h|yes
forecast_window/hour_pick.cpp|dialogs/about_window.h|no
lang/mc_lang.cpp|lang/lang_walk.h|yes
lang/mc_lang.cpp|app/tray/tray_icon.h|no
app/main_form.cpp|dialogs/about_window.h|yes
window_kit/fonts.h|cities/settings/settings.h|yes
window_kit/app_state.cpp|lang/program_texts.h|yes
window_kit/app_state.h|app/download/request_profiles.h|no
window_kit/message_box.cpp|forecast_window/forecast_window.h|no
weather_service/live_source.cpp|text_utils.h|yes
weather_service/live_source.cpp|base/text.h|no
weather_service/live_source.cpp|base/url_encoding.h|yes
weather_service/upstream.h|base/curl_transfer.h|yes
weather_service/answer_cache.cpp|base/atomic_file.h|yes
weather_service/upstream.h|base/curl_get.h|no
'

# All cases in one tree: each include is a line of its file, so every forbidden one is
# expected as exactly one "file:line: " line of the output.
tree="$work/tree"
expected="$work/expected"
: >"$expected"
while IFS='|' read -r file include allowed; do
    [ -n "$file" ] || continue
    mkdir -p "$tree/$(dirname "$file")"
    printf '#include "%s"\n#include <string>\n' "$include" >>"$tree/$file"
    line=$(($(wc -l <"$tree/$file") - 1))
    [ "$allowed" = no ] && echo "$file:$line: includes $include" >>"$expected"
done <<<"$cases"

out=$("$check" "$tree")
status=$?
listed=$("$check" --list "$tree")
listStatus=$?
got=$(printf '%s\n' "$out" | sed 's/ (.*)$//' | sort)
want=$(sort "$expected")
if [ "$got" != "$want" ]; then
    echo "FAIL: the check reported"
    printf '%s\n' "$out"
    echo "but these were expected:"
    printf '%s\n' "$want"
    failures=$((failures + 1))
fi
[ $status -eq 1 ] || { echo "FAIL: status $status with violations"; failures=$((failures + 1)); }
if [ $listStatus -ne 0 ] || [ "$listed" != "$out" ]; then
    echo "FAIL: --list gave status $listStatus or other lines"
    failures=$((failures + 1))
fi

# Without the forbidden includes the tree is clean: no output, status 0.
clean="$work/clean"
while IFS='|' read -r file include allowed; do
    [ "$allowed" = yes ] || continue
    mkdir -p "$clean/$(dirname "$file")"
    printf '#include "%s"\n' "$include" >>"$clean/$file"
done <<<"$cases"
cleanOut=$("$check" "$clean")
cleanStatus=$?
if [ $cleanStatus -ne 0 ] || [ -n "$cleanOut" ]; then
    echo "FAIL: a clean tree gave status $cleanStatus: $cleanOut"
    failures=$((failures + 1))
fi

[ $failures -eq 0 ] && echo "all cases pass"
exit $((failures > 0))
