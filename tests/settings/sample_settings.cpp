/*
 * Builds deterministic sample data for the settings tests. SampleDocument makes a feed-like text
 * of a requested size. FillSampleSettings fills the Settings and two CityLists with values derived
 * from the stamp, embedding such documents in each city, so equal stamps give equal data.
 */
#include "tests/settings/sample_settings.h"

namespace nimbrel::testing {

std::string SampleDocument(std::size_t bytes, int stamp, bool crlf)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    text += crlf ? "\r\n" : "\n";
    // Whole lines are appended until the text reaches at least the requested size; it is then cut
    // back below.
    for (int line = 0; text.size() < bytes; ++line) {
        text.append("  <hour h=\"").append(std::to_string(line % 24));
        text.append("\" stamp=\"").append(std::to_string(stamp));
        text.append("\"><tmp>").append(std::to_string(line % 40 - 10));
        text.append("</tmp><t>Partly Cloudy \xE9t\xE9</t><wind s=\"12\" d=\"NNW\"/></hour>");
        text += crlf ? "\r\n" : "\n";
    }
    // Cut to size but end with a line break, as a downloaded document does.
    const std::string lineEnd = crlf ? "\r\n" : "\n";
    // For bytes=100 with CR LF the text is cut to 98 and the line end is appended, giving exactly
    // 100. When bytes is no larger than the line end, the result is the line end alone, which can
    // exceed bytes.
    text.resize(bytes > lineEnd.size() ? bytes - lineEnd.size() : 0);
    return text + lineEnd;
}

void FillSampleSettings(int stamp, std::size_t cityCount, std::size_t dailyBytes,
                        std::size_t hourlyBytes, Settings& settings, CityList& cities,
                        CityList& cityInfos)
{
    Settings& s = settings;
    s.Metric = "0";
    s.RefreshPeriod = 120;
    s.RefreshTempPeriod = 10080;
    s.RefreshOnStart = true;
    s.LastSite = 1;
    s.LastCity = stamp;
    s.ShowDays = 9;
    s.Language = "russian.lng";
    s.PicturePack = std::string("Pack ").append(std::to_string(stamp));
    s.FirstRun = false;
    s.UseProxy = true;
    s.ProxyUserName = "user";
    s.ProxyServer = "proxy.example";
    s.ProxyPort = 3128;
    // The reader splits a line at its first "=", so a value may hold "=" and blanks.
    s.ProxyPassword = "pa=ss#61 word";
    s.ProxyBasic = true;
    s.IconTextColor = 0x102030;
    s.IconBackColor = 0x405060;
    s.IconFont = FontSpec{204, 0x102030, -9, "DejaVu Sans", 7, fsItalic | fsUnderline};
    s.HintTextColor = 0x708090;
    s.HintBackColor = 0xA0B0C0;
    s.HintTopColor1 = 0x111111;
    s.HintTopColor2 = 0x222222;
    s.HintFont = FontSpec{0, 0x708090, -12, "Liberation Sans", 9, 0};
    s.Services.HostAFeed = "a-feed.example:8080";
    s.Services.HostG = "g.example";
    s.Services.XoapKey = "0123456789abcdef";

    // Both lists are cleared first, so repeated calls replace the cities instead of adding to
    // them.
    cities.Clear();
    for (int i = 0; i < 3; ++i) {
        TCityInfo& city = cities.AppendNew();
        city.City = std::string("Search ").append(std::to_string(i));
        city.Boundary = std::string("Region");
        city.Link = std::string("S").append(std::to_string(i));
        city.Site = std::string("W");
    }

    cityInfos.Clear();
    for (std::size_t i = 0; i < cityCount; ++i) {
        TCityInfo& city = cityInfos.AppendNew();
        const std::string n = std::to_string(i);
        city.City = std::string("City \xCC\xEE\xF1\xEA\xE2\xE0 ").append(n); // 8-bit text
        city.Boundary = std::string("Boundary ").append(n);
        city.Link = std::string("LINK").append(n).append("%20X");
        city.Site = std::string(i % 2 ? "A" : "W");
        city.XML = SampleDocument(dailyBytes, stamp, true);
        // Even-indexed cities get CR LF in Hourly1 and odd ones lone LF. Odd cities also get a
        // non-empty Hourly2 and Metric "1".
        city.Hourly1 = SampleDocument(hourlyBytes, stamp, i % 2 == 0);
        city.Hourly2 = i % 2 ? std::string("<table>").append(n).append("</table>") : "";
        city.HourlyDay = std::string("1");
        city.HourlyFromHour = std::to_string(i % 24);
        city.HourlyNow = 45000.25 + static_cast<double>(i);
        // XMLNow depends on the stamp, so files of different stamps differ beyond LastCity.
        city.XMLNow = 45000.123456789 + stamp;
        city.Metric = std::string(i % 2 ? "1" : "");
    }
}

} // namespace nimbrel::testing
