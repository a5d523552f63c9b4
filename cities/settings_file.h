#pragma once

#include "cities/atomic_file.h"
#include "cities/city_list.h"
#include "cities/ini_file.h"
#include "cities/settings.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace nimbrel {

// A stored Count above this is taken for a damaged file: the list then holds the records
// up to the highest record section present (below this limit), so no typo allocates
// without bound and no stored city is lost. A negative Count gives an empty list.
inline constexpr int kMaxRecordCount = 100000;

// Reads data.ini into settings and both lists (cleared first) and then writes the file back
// as it was read, which drops comments and blank lines and creates a missing file (a file
// that already reads back byte for byte is left alone).
// A missing file gives every default and empty lists. On failure the values are still
// usable (defaults where the file could not be read) and Message says what went wrong;
// a file that exists but cannot be read is not written back, so it is never lost.
FileResult LoadSettings(const std::string& path, const LocaleFacts& locale, Settings& settings,
                        CityList& cities, CityList& cityInfos);

// Replaces data.ini by all settings values and both lists. The file is replaced atomically:
// on failure, or a kill at any moment, the previous file stays whole.
FileResult SaveSettings(const std::string& path, const LocaleFacts& locale,
                        const Settings& settings, const CityList& cities,
                        const CityList& cityInfos);

// At program end: saves, then frees the records of both lists.
FileResult SaveSettingsAndFree(const std::string& path, const LocaleFacts& locale,
                               const Settings& settings, CityList& cities, CityList& cityInfos);

// The two halves without the file, for callers that hold the text themselves.
void ReadSettings(const IniFile& ini, const LocaleFacts& locale, Settings& settings,
                  CityList& cities, CityList& cityInfos);
IniFile WriteSettings(const LocaleFacts& locale, const Settings& settings, const CityList& cities,
                      const CityList& cityInfos);

// FontStyle text: "fsBold,fsItalic,fsUnderline,fsStrikeOut," for the styles present.
std::string FontStyleToText(unsigned style);
// Each of the four words found anywhere in the text (case counting) adds its style.
unsigned FontStyleFromText(std::string_view text);

// The number of records to load for a list: Count, with the limits described above.
std::size_t StoredRecordCount(const IniFile& ini, std::string_view countSection,
                              std::string_view recordPrefix);

} // namespace nimbrel
