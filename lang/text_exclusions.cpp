#include "lang/text_exclusions.h"

#include <initializer_list>

namespace nimbrel {

namespace {

bool ContainsAny(std::string_view text, std::initializer_list<std::string_view> parts)
{
    for (std::string_view part : parts)
        if (text.find(part) != std::string_view::npos)
            return true;
    return false;
}

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

} // namespace

bool ExcludedFromLanguage(std::string_view section, std::string_view path, std::string_view value)
{
    // The order matters: Variables are tested after the forecast window and before any
    // rule on paths, so a message text whose key happens to contain "cbDay" still counts.
    if (section == "fmHint")
        return true;
    if (section == "Variables")
        return false;
    if (ContainsAny(path, {"cbSite", "cbCity", "cbDay", "cbTime", "edCity"}))
        return true;
    if (Contains(path, "WeatherCom"))
        return true;
    if (value == "-")
        return true;
    if (Contains(path, "lbFindedCities"))
        return true;
    // Also lbHeader, lbHint1 and lbHint2: their hints stay out too.
    if (Contains(path, "lbH") && Contains(section, "_Hint"))
        return true;
    if (path.starts_with("im"))
        return true;
    if (ContainsAny(path, {"IdHTTP", "mcLang", "edPort", "lbProduct", "lbAppVersion", "lbNWS",
                           "lbWWO", "cbPicturePack", ".Action", "cbLanguage"}))
        return true;
    // The weather sources' credit lines keep the words their licence asks for.
    if (ContainsAny(path, {"lbOpenMeteo", "lbMetNo", "lbWarnSources"}))
        return true;
    if (ContainsAny(path, {"lvCities", "lvCityInfos"}) && !Contains(path, "Columns"))
        return true;
    if (path == "cbMeasured" || path == "cbRefresh" || path == "cbWarnLevel" ||
        path == "cbRainAhead")
        return true;
    if (path.starts_with("a"))
        return true;
    if (section == "fmSettings" && path.starts_with("ed"))
        return true;
    return false;
}

} // namespace nimbrel
