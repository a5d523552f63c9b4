#include "forecast/forecastfox_reader.h"

#include "base/text.h"
#include "forecast/date_rules.h"
#include "forecast/reader_support.h"
#include "forecast/text_rules.h"
#include "lang/lang_lookup.h"

namespace nimbrel {

namespace {

constexpr std::string_view kNextNav = "<div class=\"HBHprevNextNav\">";

// From the first opening marker up to, but not including, the character that precedes the
// page's navigation block after it.
std::string CutBefore(std::string_view page, std::string_view open)
{
    const TPos p = PosFrom(open, page);
    const TPos q = PosFrom(kNextNav, page, p);
    return Copy(page, p, q - 1 - p);
}

// Tags lose their attributes and picture paths everything but the size folder, so that the
// stored tables are small and walked by position.
std::string CleanTable(std::string_view table, bool dropComments)
{
    std::string text = DeleteChar(CompactLines(table), '\t');
    for (const char* head : {"<td ", "<tr ", "<table ", "<div "})
        text = DropTail(text, head, ">");
    if (dropComments)
        text = DropRange(text, "<!--", "-->");
    text = DropRange(text, "src=", "wxicons/");
    return DropTail(text, ".gif\" ", ">");
}

// A cursor over a cleaned table.
class CellWalker
{
public:
    explicit CellWalker(std::string text, TPos start = 1) : m_text(std::move(text)), m_k(start) {}

    // The text of the second "<div>" from the cursor up to its "</div>"; the cursor stops at
    // that "</div>".
    std::string NextCell()
    {
        const TPos a = PosFrom("<div>", m_text, m_k) + 5;
        const TPos s = PosFrom("<div>", m_text, a) + 5;
        const TPos e = PosFrom("</div>", m_text, s);
        m_k = e;
        return Copy(m_text, s, e - s);
    }
    void SkipClose() { m_k = PosFrom("</div>", m_text, m_k) + 6; }
    void SkipClose(int times)
    {
        for (int i = 0; i < times; ++i)
            SkipClose();
    }
    const std::string& Text() const { return m_text; }
    TPos& K() { return m_k; }

private:
    std::string m_text;
    TPos m_k;
};

// The leading decimal number of text, blanks before it allowed.
int LeadingNumber(std::string_view text, const std::string& whole)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    long long value = 0;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 9) {
        value = value * 10 + (text[i++] - '0');
        ++digits;
    }
    if (digits == 0)
        throw ReadError("\"" + whole + "\" is not a valid hour");
    return static_cast<int>(value);
}

} // namespace

std::string TrimForecastfoxDaily(std::string_view document)
{
    std::string joined = ElementCopy(document, "<units>", "</units>");
    joined += ElementCopy(document, "<temperature>", "</temperature>");
    joined += ElementCopy(document, "<time>", "</time>");
    joined += ElementCopy(document, "<forecast>", "</forecast>");
    return CompactLines(DropRange(joined, "<url>", "</url>"));
}

std::string CutHourTable(std::string_view page)
{
    return CleanTable(CutBefore(page, "<div id=\"HBHhourlyView\">"), true);
}

std::string CutWindTable(std::string_view page)
{
    return CleanTable(CutBefore(page, "<!--WindDir-->"), false);
}

TDailyReading ReadForecastfoxDaily(std::string document, TCityInfo& city,
                                   const TReadContext& context)
{
    city.XML = TrimForecastfoxDaily(document);
    const std::string_view doc = city.XML;
    const LangLookup& lang = context.Lang;
    const TDateNames names = LocalizedDateNames(context.LocaleDateNames, lang);

    TUnitTexts units;
    if (TagText(doc, "<temp>", "</temp>") == "C")
        units = {lang.Lang("sGradM", "°C"), lang.Lang("sWindSpeedM", "m/s"),
                 lang.Lang("sPrecipAmountM", "cm"), 1};
    else
        units = {lang.Lang("sGradE", "°F"), lang.Lang("sWindSpeedE", "mph"),
                 lang.Lang("sPrecipAmountE", "in"), 1};

    TDailyReading reading;
    auto dateUnreadable = [&reading](const std::string& text) {
        reading.Failure = TReadFailure::DateUnreadable;
        reading.Message = "\"" + text + "\" is not a valid date";
        return reading;
    };
    const std::string obsText = TagText(doc, "<obsdate>", "</obsdate>");
    double observed;
    if (!ReadUsDate(obsText, context.Now, observed))
        return dateUnreadable(obsText);
    TDailyForecast& forecast = reading.Forecast;
    forecast.Header = context.VariableTexts.sTOn + " " + TagText(doc, "<time>", "</time>") + ", " +
                      FormatForecastDate("DDDD, d MMMM", observed, names);

    for (int n = 1; n <= 9; ++n) {
        TDayForecast& column = forecast.Days[static_cast<std::size_t>(n - 1)];
        const std::string day =
            TagTextAfter(doc, "<day number=\"" + std::to_string(n) + "\">", "</day>");
        const std::string dateText = TagText(day, "<obsdate>", "</obsdate>");
        double date;
        if (!ReadUsDate(dateText, context.Now, date))
            return dateUnreadable(dateText);
        column.Caption = FormatForecastDate("DDD dd MMM", date, names);

        const std::string dayPart = TagText(day, "<daytime>", "</daytime>");
        const std::string dayIcon = TagText(dayPart, "<weathericon>", "</weathericon>");
        column.DayPicture = TPictureOrder::MakeLoad(dayIcon, "large");
        column.DayHint = PictureHint(dayIcon, TagText(dayPart, "<txtlong>", "</txtlong>"), lang);

        // What no weather reads is N/A, not the number it overflowed into.
        const std::string high =
            Plausible(TagText(dayPart, "<hightemperature>", "</hightemperature>"),
                      kLowestTemperature, kHighestTemperature);
        const std::string low = Plausible(TagText(dayPart, "<lowtemperature>", "</lowtemperature>"),
                                          kLowestTemperature, kHighestTemperature);
        column.TempText =
            high.empty() ? low + units.Grad : high + units.Grad + "/" + low + units.Grad;
        column.WindText =
            TranslateWindDirection(TagText(dayPart, "<winddirection>", "</winddirection>"),
                                   TWindMode::Whole, lang) +
            " " + TagText(dayPart, "<windspeed>", "</windspeed>") + " " + units.WindSpeed;
        column.PrecipText = lang.Lang("sStormProbability", "precip.") + " " +
                            TagText(dayPart, "<tstormprob>", "</tstormprob>") + "%";
        column.ExtraText =
            TagText(dayPart, "<precipamount>", "</precipamount>") + " " + units.PrecipAmount;

        const std::string nightPart = TagText(day, "<nighttime>", "</nighttime>");
        const std::string nightIcon = TagText(nightPart, "<weathericon>", "</weathericon>");
        column.NightPicture = TPictureOrder::MakeLoad(nightIcon, "large");
        column.NightHint =
            PictureHint(nightIcon, TagText(nightPart, "<txtlong>", "</txtlong>"), lang);
    }
    return reading;
}

std::optional<std::string> ReadForecastfoxTemperature(std::string document, TCityInfo& city)
{
    return ReadCurrentTemperature(document, city.XML, "<temperature>", "</temperature>");
}

int ForecastfoxHour(const std::string& text)
{
    const TPos pm = PosFrom("pm", text);
    if (pm > 0) {
        const int n = LeadingNumber(std::string_view(text).substr(0, pm - 1), text);
        return n == 12 ? 12 : n + 12;
    }
    const TPos am = PosFrom("am", text);
    if (am > 0) {
        const int n = LeadingNumber(std::string_view(text).substr(0, am - 1), text);
        return n == 12 ? 0 : n;
    }
    return 12;
}

THourlyReading ReadForecastfoxHourly(std::string page, TCityInfo& city, const TReadContext& context)
{
    if (!IsBlankText(city.HourlyRaw)) {
        city.Hourly1 = CutHourTable(page);
        city.Hourly2 = CutWindTable(page);
        city.HourlyRaw.clear();
    }
    const LangLookup& lang = context.Lang;
    THourlyReading reading;
    THourlyForecast& forecast = reading.Forecast;
    try {
        const TDateNames names = LocalizedDateNames(context.LocaleDateNames, lang);
        const double start = HourlyHeaderDate(city.HourlyNow, city.HourlyDay, city.HourlyFromHour);
        forecast.Header = context.VariableTexts.sTOn + " " +
                          FormatForecastDate("h:nn, DDDD, d MMMM", start, names);

        if (PosFrom("&deg;&nbsp;C", page) > 0)
            city.Metric = "1";
        else if (PosFrom("&deg;&nbsp;F", page) > 0)
            city.Metric = "0";
        // These two temperature units are fixed texts, not language texts.
        std::string grad = "°C";
        std::string windSpeed;
        if (city.Metric == "0") {
            grad = "°F";
            windSpeed = lang.Lang("sWindSpeedEmph", "mph");
        } else {
            windSpeed = lang.Lang("sWindSpeedMkph", "kph");
        }

        const std::string hourTable = city.Hourly1;
        const TPos firstDiv = PosFrom("<div>", hourTable);
        CellWalker hours(hourTable.substr(
            std::min<std::size_t>(hourTable.size(), static_cast<std::size_t>(firstDiv + 4))));
        const std::string& h = hours.Text();
        for (std::size_t n = 0; n < 8; ++n) {
            THourForecast& row = forecast.Hours[n];
            const std::string hourCell = hours.NextCell();
            row.HourText = std::to_string(ForecastfoxHour(hourCell));
            row.HourHint = lang.Lang("sTHourPick", "Hour pick");

            TPos& k = hours.K();
            const TPos i = PosFrom("<img", h, k) + 4;
            k = PosFrom("\">", h, i);
            const std::string code = TagTextAfter(Copy(h, i, k - i), "31x24/", ".gif");
            row.Picture = TPictureOrder::MakeLoad(code, "small");
            row.PictureHint = lang.Lang("sTxtLong" + code, code);

            const TPos t = PosFrom("<div>", h, k) + 5;
            row.TempText = Plausible(Copy(h, t, PosFrom("&deg", h, t) - t), kLowestTemperature,
                                     kHighestTemperature) +
                           grad;
            k = PosFrom("</div>", h, t);
            hours.SkipClose(3);
        }

        CellWalker wind(city.Hourly2, PosFrom("</div>", city.Hourly2) + 6);
        for (std::size_t n = 0; n < 8; ++n) {
            forecast.Hours[n].WindText =
                TranslateWindDirection(wind.NextCell(), TWindMode::First, lang);
            wind.SkipClose(2);
        }
        wind.SkipClose(2);
        for (std::size_t n = 0; n < 8; ++n) {
            *forecast.Hours[n].WindText += " " + wind.NextCell() + " " + windSpeed;
            wind.SkipClose(2);
        }
        wind.SkipClose(2);
        for (std::size_t n = 0; n < 8; ++n) {
            const std::string cell = wind.NextCell();
            forecast.Hours[n].PrecipText = lang.Lang("sPrecip" + cell, cell);
            wind.SkipClose(2);
        }
    } catch (const ReadError& e) {
        reading.Error = e.what();
    }
    return reading;
}

} // namespace nimbrel
