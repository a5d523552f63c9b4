#pragma once

#include "base/atomic_file.h"
#include "cities/city_list.h"
#include "cities/settings/ini_file.h"
#include "cities/settings/settings.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// Record sections are numbered below this; a section with a higher number is not a record.
inline constexpr int kMaxRecordCount = 100000;

// Ranges outside which a hand-edited value reads as its default: a period of 0 would fire
// the refresh timer without pause, a negative one stops it, and minutes above 35,791
// overflow the timer's milliseconds; a font of 100,000 points pushes windows off screen.
inline constexpr int kMinRefreshMinutes = 1;
inline constexpr int kMaxRefreshMinutes = 10080;
inline constexpr int kMinFontPoints = 1;
inline constexpr int kMaxFontPoints = 72;

// The outcome of LoadSettings. FileKept: the file exists but could not be read, so it was
// left as it is and must not be saved over in this run. Notes: values that were read as
// their defaults, each one line ready for Error.log.
struct SettingsLoadResult : FileResult
{
    bool FileKept = false;
    // A first run's file (IsFirstRunFile): the program may choose a first city.
    bool FirstRunFile = false;
    std::vector<std::string> Notes;
};

// Whether the file is one of a first run: FirstRun is still on (or missing) and it holds no
// city records at all, not even an empty [CityInfos] or [Cities]. Every save writes both
// lists' counts, so a person who removed every city keeps an emptied list, never a fresh one.
bool IsFirstRunFile(const IniFile& ini);

// Reads data.ini into settings and both lists (cleared first) and then writes the file back
// as it was read, which drops comments and blank lines and creates a missing file (a file
// that already reads back byte for byte is left alone).
// A missing file gives every default and empty lists. On failure the values are still
// usable (defaults where the file could not be read) and Message says what went wrong;
// a file that exists but cannot be read is not written back, so it is never lost.
// A UTF-8 byte order mark is skipped; UTF-16 text is read and written back as 8-bit text.
SettingsLoadResult LoadSettings(const std::string& path, const LocaleFacts& locale,
                                Settings& settings, CityList& cities, CityList& cityInfos);

// Replaces data.ini by all settings values and both lists. The file is replaced atomically:
// on failure, or a kill at any moment, the previous file stays whole.
FileResult SaveSettings(const std::string& path, const LocaleFacts& locale,
                        const Settings& settings, const CityList& cities,
                        const CityList& cityInfos);

// At program end: saves, then frees the records of both lists.
FileResult SaveSettingsAndFree(const std::string& path, const LocaleFacts& locale,
                               const Settings& settings, CityList& cities, CityList& cityInfos);

// The two halves without the file, for callers that hold the text themselves. notes, when
// given, receives a line for each value that was ignored.
void ReadSettings(const IniFile& ini, const LocaleFacts& locale, Settings& settings,
                  CityList& cities, CityList& cityInfos, std::vector<std::string>* notes = nullptr);
IniFile WriteSettings(const LocaleFacts& locale, const Settings& settings, const CityList& cities,
                      const CityList& cityInfos);

// FontStyle text: "fsBold,fsItalic,fsUnderline,fsStrikeOut," for the styles present.
std::string FontStyleToText(unsigned style);
// Each of the four words found anywhere in the text (case counting) adds its style.
unsigned FontStyleFromText(std::string_view text);

// The record sections to load for a list, by number: those present below Count, in order.
// A Count beyond the sections present, or a negative one, gives every record section
// present; a record is never made up for a section that is not there.
std::vector<std::size_t> StoredRecordIndexes(const IniFile& ini, std::string_view countSection,
                                             std::string_view recordPrefix);

} // namespace nimbrel
