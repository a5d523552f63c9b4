#include "forecast/xoap_reader.h"

#include "base/text.h"
#include "forecast/date_rules.h"
#include "forecast/icon_code_map.h"
#include "forecast/reader_support.h"
#include "forecast/text_rules.h"
#include "lang/lang_lookup.h"

#include <algorithm>

namespace nimbrel {

namespace {

// What no weather reads is shown as N/A, not as the number it overflowed into.
std::string Temperature(const std::string& text)
{
    return Plausible(text, kLowestTemperature, kHighestTemperature);
}

std::string Percent(const std::string& text)
{
    return Plausible(text, 0, 100);
}

bool IsMetric(std::string_view document)
{
    return TagText(document, "<ut>", "</ut>") == "C";
}

TUnitTexts DailyUnits(std::string_view document, const LangLookup& lang)
{
    if (IsMetric(document))
        // The speeds of a metric document are km/h; the day columns show m/s.
        return {lang.Lang("sGradM", "°C"), lang.Lang("sWindSpeedM", "m/s"),
                lang.Lang("sPrecipAmountM", "mm"), 1 / 3.6};
    return {lang.Lang("sGradE", "°F"), lang.Lang("sWindSpeedE", "mph"),
            lang.Lang("sPrecipAmountE", "in"), 1};
}

struct Picture
{
    TPictureOrder Order;
    std::string Hint;
};

// The picture of a part or an hour from its "<icon>" text. "-" and "na" mean no picture, and
// so does an empty text where emptyIsNone; any other text must be a number.
Picture IconPicture(const std::string& icon, const std::string& description, const char* size,
                    bool emptyIsNone, const LangLookup& lang)
{
    if (icon == "-" || icon == "na" || (emptyIsNone && icon.empty()))
        return {};
    int number;
    if (!ParseWholeNumber(icon, number))
        throw ReadError("\"" + icon + "\" is not a valid icon number");
    const char* code = IconCodeMap(number);
    // A number the table does not know shows no picture rather than a wrong one.
    if (code == nullptr)
        return {};
    return {TPictureOrder::MakeLoad(code, size), PictureHint(code, description, lang)};
}

// The last update: from after the first "<lsup>" through the first " AM " or " PM " after it.
bool ReadLastUpdate(std::string_view document, double now, double& result)
{
    const TPos start = PosFrom("<lsup>", document) + 6;
    const TPos am = PosFrom(" AM ", document, start);
    const TPos pm = PosFrom(" PM ", document, start);
    TPos end = am;
    if (end == 0 || (pm != 0 && pm < end))
        end = pm;
    if (end == 0)
        return false;
    return ReadUsDateTime12(Copy(document, start, end + 4 - start), now, result);
}

} // namespace

std::string TrimXoapDaily(std::string_view document)
{
    std::string joined = ElementCopy(document, "<head>", "</head>", TCloseSearch::FromOpen);
    joined += ElementCopy(document, "<tm>", "</tm>", TCloseSearch::FromOpen);
    joined += ElementCopy(document, "<cc>", "</cc>", TCloseSearch::FromOpen);
    joined += ElementCopy(document, "<dayf>", "</dayf>", TCloseSearch::FromOpen);
    return DeleteAll(CompactLines(joined), "N/A");
}

std::string TrimXoapHourly(std::string_view document)
{
    std::string joined = ElementCopy(document, "<head>", "</head>");
    joined += ElementCopy(document, "<tm>", "</tm>");
    joined += ElementCopy(document, "<hbhf>", "</hbhf>");
    return DeleteAll(CompactLines(joined), "N/A");
}

TDailyReading ReadXoapDaily(std::string document, TCityInfo& city, const TReadContext& context)
{
    city.XML = TrimXoapDaily(document);
    const std::string_view doc = city.XML;
    const LangLookup& lang = context.Lang;
    const TDateNames names = LocalizedDateNames(context.LocaleDateNames, lang);
    const TUnitTexts units = DailyUnits(doc, lang);

    TDailyReading reading;
    double lastUpdate;
    if (!ReadLastUpdate(doc, context.Now, lastUpdate)) {
        reading.Failure = TReadFailure::DateUnreadable;
        reading.Message = "the last update time of the document cannot be read";
        return reading;
    }
    TDailyForecast& forecast = reading.Forecast;
    forecast.Header = context.VariableTexts.sTOn + " " +
                      FormatForecastDate("h:nn, DDDD, d MMMM", lastUpdate, names);

    try {
        for (int n = 0; n <= 8; ++n) {
            TDayForecast& column = forecast.Days[static_cast<std::size_t>(n)];
            const std::string day = TagTextAfter(doc, "<day d=\"" + std::to_string(n), "</day>");
            // The columns count from the last update, not from the document's day names.
            column.Caption = FormatForecastDate("DDD dd MMM", lastUpdate + n, names);
            column.TempText = Temperature(TagText(day, "<hi>", "</hi>")) + units.Grad + "/" +
                              Temperature(TagText(day, "<low>", "</low>")) + units.Grad;

            const std::string dayPart = TagText(day, "<part p=\"d\">", "</part>");
            Picture picture = IconPicture(TagText(dayPart, "<icon>", "</icon>"),
                                          TagText(dayPart, "<t>", "</t>"), "large", true, lang);
            column.DayPicture = std::move(picture.Order);
            column.DayHint = std::move(picture.Hint);

            const std::string wind = TagText(dayPart, "<wind>", "</wind>");
            const std::string speed = TagText(wind, "<s>", "</s>");
            const std::string direction = TagText(wind, "<t>", "</t>");
            column.WindText =
                CalmWindText(speed, direction, lang)
                    .value_or(TranslateWindDirection(direction, TWindMode::Whole, lang) + " " +
                              ApplyWindFactor(speed, units.WindFactor) + " " + units.WindSpeed);
            column.PrecipText = lang.Lang("sStormProbability", "precip.") + " " +
                                TagText(dayPart, "<ppcp>", "</ppcp>") + "%";
            column.ExtraText = context.VariableTexts.sTHumidity + " " +
                               Percent(TagText(dayPart, "<hmid>", "</hmid>")) + " %";

            const std::string nightPart = TagTextAfter(day, "<part p=\"n\">", "</part>");
            picture = IconPicture(TagText(nightPart, "<icon>", "</icon>"),
                                  TagText(nightPart, "<t>", "</t>"), "large", true, lang);
            column.NightPicture = std::move(picture.Order);
            column.NightHint = std::move(picture.Hint);
        }
    } catch (const ReadError& e) {
        reading.Failure = TReadFailure::Other;
        reading.Message = e.what();
    }
    return reading;
}

std::optional<std::string> ReadXoapTemperature(std::string document, TCityInfo& city)
{
    return ReadCurrentTemperature(document, city.XML, "<tmp>", "</tmp>");
}

int XoapHourlyBase(long long hourlyDay, long long hourlyFromHour, int hourOfNow)
{
    const long long hours = hourlyDay * 24 + hourlyFromHour - hourOfNow + 6;
    return static_cast<int>(std::clamp<long long>(hours, 8, 48) - 8);
}

THourlyReading ReadXoapHourly(std::string document, TCityInfo& city, const TReadContext& context)
{
    THourlyReading reading;
    if (!IsBlankText(city.HourlyRaw)) {
        if (document.empty())
            return reading;
        city.Hourly1 = TrimXoapHourly(document);
    }
    const std::string doc = city.Hourly1;
    const LangLookup& lang = context.Lang;
    THourlyForecast& forecast = reading.Forecast;
    try {
        const TDateNames names = LocalizedDateNames(context.LocaleDateNames, lang);
        std::string grad;
        std::string windSpeed;
        if (IsMetric(doc)) {
            grad = lang.Lang("sGradM", "°C");
            windSpeed = lang.Lang("sWindSpeedMkph", "kph");
        } else {
            grad = lang.Lang("sGradE", "°F");
            windSpeed = lang.Lang("sWindSpeedE", "mph");
        }
        const double start =
            HourlyHeaderDate(DateOf(city.HourlyNow), city.HourlyDay, city.HourlyFromHour);
        forecast.Header = context.VariableTexts.sTOn + " " +
                          FormatForecastDate("h:nn, DDDD, d MMMM", start, names);

        const int base = XoapHourlyBase(ToInt(city.HourlyDay), ToInt(city.HourlyFromHour),
                                        HourOf(city.HourlyNow));
        for (int n = 1; n <= 8; ++n) {
            THourForecast& row = forecast.Hours[static_cast<std::size_t>(n - 1)];
            const std::string hour =
                TagTextAfter(doc, "<hour h=\"" + std::to_string(base + n), "</hour>");
            row.HourText = TagTextAfter(hour, "c=\"", "\">");
            row.TempText = Temperature(TagText(hour, "<tmp>", "</tmp>")) + grad;
            Picture picture = IconPicture(TagText(hour, "<icon>", "</icon>"),
                                          TagText(hour, "<t>", "</t>"), "small", false, lang);
            row.Picture = std::move(picture.Order);
            row.PictureHint = std::move(picture.Hint);
            row.PrecipText = TagText(hour, "<ppcp>", "</ppcp>") + " %";
            const std::string wind = TagText(hour, "<wind>", "</wind>");
            const std::string speed = TagText(wind, "<s>", "</s>");
            const std::string direction = TagText(wind, "<t>", "</t>");
            row.WindText = CalmWindText(speed, direction, lang)
                               .value_or(LowerCase(TranslateWindDirection(
                                             direction, TWindMode::First, lang)) +
                                         " " + speed + " " + windSpeed);
        }
    } catch (const ReadError& e) {
        reading.Error = e.what();
    }
    return reading;
}

} // namespace nimbrel
