#pragma once

#include "lang/lang_lookup.h"

#include <array>
#include <optional>
#include <string>

namespace nimbrel {

// What to do with one weather picture. Clear: no picture and an empty hint. Load: the pack's
// file for Code in the Size folder ("large" or "small"), kept as it is when the file is missing.
struct TPictureOrder
{
    enum class TKind
    {
        Clear,
        Load,
    };
    TKind Kind = TKind::Clear;
    std::string Code;
    std::string Size;

    static TPictureOrder MakeClear() { return {}; }
    static TPictureOrder MakeLoad(std::string code, std::string size)
    {
        return {TKind::Load, std::move(code), std::move(size)};
    }
    bool operator==(const TPictureOrder&) const = default;
};

// The pack-relative file of a Load order ("large/12.png"), or empty when the order names no
// file. A code comes from the document, so one that could leave the pack folder names no file.
std::string PictureRelativePath(const TPictureOrder& order);

// One day column.
struct TDayForecast
{
    std::string Caption;
    TPictureOrder DayPicture;
    std::string DayHint;
    TPictureOrder NightPicture;
    std::string NightHint;
    std::string TempText;
    std::string WindText;
    std::string PrecipText;
    std::string ExtraText; // humidity (XOAP) or precipitation amount (Forecastfox)
    bool operator==(const TDayForecast&) const = default;
};

struct TDailyForecast
{
    std::string Header;
    std::array<TDayForecast, 9> Days; // Days[0] is column 1
    bool operator==(const TDailyForecast&) const = default;
};

// One hour row. A field left empty (nullopt) was not reached: an error stopped the reading
// before it, and the window keeps what the control showed before.
struct THourForecast
{
    std::optional<std::string> HourText;
    std::optional<std::string> HourHint; // also absent when the reader gives no hint
    std::optional<TPictureOrder> Picture;
    std::optional<std::string> PictureHint;
    std::optional<std::string> TempText;
    std::optional<std::string> WindText;
    std::optional<std::string> PrecipText;
    bool Touched() const
    {
        return HourText || HourHint || Picture || PictureHint || TempText || WindText || PrecipText;
    }
    bool operator==(const THourForecast&) const = default;
};

struct THourlyForecast
{
    std::optional<std::string> Header;
    std::array<THourForecast, 8> Hours; // Hours[0] is row 1
    bool operator==(const THourlyForecast&) const = default;
};

// The units of one reading.
struct TUnitTexts
{
    std::string Grad;
    std::string WindSpeed;
    std::string PrecipAmount;
    double WindFactor = 1;
};

// Day and month names for the forecast dates; index 0 is unused so that 1 = Sunday and
// 1 = January as in the language keys.
struct TDateNames
{
    std::array<std::string, 8> LongDayNames;
    std::array<std::string, 8> ShortDayNames;
    std::array<std::string, 13> LongMonthNames;
    std::array<std::string, 13> ShortMonthNames;
    std::string TimeSeparator = ":";
    bool operator==(const TDateNames&) const = default;
};

// How a daily reading ended.
enum class TReadFailure
{
    None,
    DateUnreadable, // the caller shows sEFailedTimeZoneInfo
    Other,          // the caller shows sTError with Message
};

struct TDailyReading
{
    TDailyForecast Forecast; // meaningful only without a failure
    TReadFailure Failure = TReadFailure::None;
    std::string Message;
    bool Ok() const { return Failure == TReadFailure::None; }
};

// Hourly readings have no failure result: an error stops the reading, the fields produced
// before it stay in Forecast and the rest are absent.
struct THourlyReading
{
    THourlyForecast Forecast;
    std::optional<std::string> Error;
};

// What a reader needs besides the document and the city: the language texts, the day and
// month names as the user's locale gives them (the reader applies the language on top), the
// clock, as a date-time (days since 1899-12-30, local time), and the texts the program keeps
// in variables (the header and humidity words): those stay the last loaded language's when
// a switch fails, while Lang then answers with the built-in defaults.
struct TReadContext
{
    const LangLookup& Lang;
    const TDateNames& LocaleDateNames;
    double Now = 0;
    const ReaderTexts& VariableTexts = CurrentReaderTexts();
};

} // namespace nimbrel
