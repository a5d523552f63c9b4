// nimbrel-read: reads one forecast document as the program would and prints the model as JSON.
// For people who run a weather service or make picture packs, and for our tests.

#include "forecast/city_info.h"
#include "forecast/date_rules.h"
#include "forecast/forecast_readers.h"
#include "lang/lang_lookup.h"
#include "tools/nimbrel_read/model_json.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace nimbrel;

namespace {

const char* const kUsage =
    "usage: nimbrel-read SITE KIND FILE [options]\n"
    "  SITE  W (XOAP) or A (Forecastfox)\n"
    "  KIND  daily, temp or hourly\n"
    "  FILE  the document as downloaded ('-' reads standard input)\n"
    "options:\n"
    "  --now \"YYYY-MM-DD hh:mm:ss\"          the clock (default: the local time)\n"
    "  --day N --from H                     HourlyDay and HourlyFromHour (default 0 and 0)\n"
    "  --hourly-now \"YYYY-MM-DD hh:mm:ss\"   HourlyNow (default: the clock)\n"
    "  --metric V                           the city's Metric before reading (site A)\n"
    "  --xml FILE, --hourly1 FILE, --hourly2 FILE, --hourly-raw FILE\n"
    "                                       fill the city record before reading; without\n"
    "                                       --hourly-raw an hourly reading gets FILE there\n"
    "  --trimmed                            also print the record's xml, hourly1, hourly2\n"
    "                                       and metric after reading\n"
    "A daily failure prints {\"failure\", \"message\"} and exits with 2.\n";

int UsageError(const std::string& message)
{
    std::cerr << "nimbrel-read: " << message << "\n" << kUsage;
    return 1;
}

bool ReadFile(const std::string& path, std::string& text)
{
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

bool ParseClock(const std::string& text, double& result)
{
    int y, mo, d, h, mi, s;
    char tail;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) !=
        6)
        return false;
    return EncodeDateTime(y, mo, d, h, mi, s, result);
}

double LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    double result = 0;
    EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min, local.tm_sec, result);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (args.size() < 3)
        return UsageError("SITE, KIND and FILE are required");
    const std::string site = args[0];
    const std::string kind = args[1];
    if (site != "W" && site != "A")
        return UsageError("SITE must be W or A");
    if (kind != "daily" && kind != "temp" && kind != "hourly")
        return UsageError("KIND must be daily, temp or hourly");

    std::string document;
    if (!ReadFile(args[2], document))
        return UsageError("cannot read " + args[2]);

    TCityInfo city;
    city.Site = site;
    city.HourlyDay = "0";
    city.HourlyFromHour = "0";
    double now = LocalNow();
    std::optional<double> hourlyNow;
    bool trimmed = false;
    bool hourlyRawGiven = false;
    for (std::size_t i = 3; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--trimmed") {
            trimmed = true;
            continue;
        }
        if (i + 1 >= args.size())
            return UsageError(option + " needs a value");
        const std::string& value = args[++i];
        auto fileInto = [&](std::string& field) { return ReadFile(value, field); };
        if (option == "--now") {
            if (!ParseClock(value, now))
                return UsageError("--now wants \"YYYY-MM-DD hh:mm:ss\"");
        } else if (option == "--hourly-now") {
            double t;
            if (!ParseClock(value, t))
                return UsageError("--hourly-now wants \"YYYY-MM-DD hh:mm:ss\"");
            hourlyNow = t;
        } else if (option == "--day") {
            city.HourlyDay = value;
        } else if (option == "--from") {
            city.HourlyFromHour = value;
        } else if (option == "--metric") {
            city.Metric = value;
        } else if (option == "--xml") {
            if (!fileInto(city.XML))
                return UsageError("cannot read " + value);
        } else if (option == "--hourly1") {
            if (!fileInto(city.Hourly1))
                return UsageError("cannot read " + value);
        } else if (option == "--hourly2") {
            if (!fileInto(city.Hourly2))
                return UsageError("cannot read " + value);
        } else if (option == "--hourly-raw") {
            if (!fileInto(city.HourlyRaw))
                return UsageError("cannot read " + value);
            hourlyRawGiven = true;
        } else {
            return UsageError("unknown option " + option);
        }
    }
    city.HourlyNow = hourlyNow.value_or(now);
    if (kind == "hourly" && !hourlyRawGiven)
        city.HourlyRaw = document;

    const LangLookup builtIn{};
    const TDateNames names = EnglishDateNames();
    const TReadContext context{builtIn, names, now};

    nlohmann::json out;
    int status = 0;
    if (kind == "daily") {
        const TDailyReading reading = *ReadDaily(document, city, context);
        if (reading.Ok()) {
            out = DailyJson(reading.Forecast);
        } else {
            out = FailureJson(reading);
            status = 2;
        }
    } else if (kind == "temp") {
        const std::optional<std::string> temp = *ReadTemperature(document, city);
        out = {{"currentTemp", temp ? nlohmann::json(*temp) : nlohmann::json(nullptr)},
               {"xml", city.XML}};
    } else {
        out = HourlyJson(*ReadHourly(document, city, context));
    }
    if (trimmed) {
        out["xml"] = city.XML;
        out["hourly1"] = city.Hourly1;
        out["hourly2"] = city.Hourly2;
        out["metric"] = city.Metric;
    }
    // Documents are 8-bit text of any code page; bytes that are not UTF-8 print as U+FFFD.
    std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return status;
}
