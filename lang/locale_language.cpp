#include "lang/locale_language.h"

#include <cctype>
#include <string_view>

namespace nimbrel {

namespace {

constexpr const char* kFallback = "english.lng";

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// language[_territory][.codeset][@modifier]; a "-" as in BCP 47 tags separates as well.
void SplitLocale(const std::string& name, std::string& language, std::string& territory)
{
    std::string_view rest(name);
    rest = rest.substr(0, rest.find_first_of(".@"));
    const std::size_t sep = rest.find_first_of("_-");
    language = Lower(rest.substr(0, sep));
    territory = sep == std::string_view::npos ? std::string() : Lower(rest.substr(sep + 1));
}

std::string FileForLanguage(const std::string& language, const std::string& territory)
{
    struct Entry
    {
        const char* language;
        const char* file;
    };
    static constexpr Entry kFiles[] = {
        {"en", "english.lng"},
        {"ru", "russian.lng"},
        {"de", "german.lng"},
        {"fr", "french.lng"},
        {"es", "spanish.lng"},
        {"it", "italian.lng"},
        {"pl", "polish.lng"},
        {"uk", "ukrainian.lng"},
        {"ja", "japanese.lng"},
        // Portugal's Portuguese reads the Brazilian file better than English.
        {"pt", "portuguese_br.lng"},
    };
    if (language == "zh") {
        // Taiwan, Hong Kong and Macau write traditional characters; Hant names that script.
        if (territory == "tw" || territory == "hk" || territory == "mo" || territory == "hant")
            return {};
        return "chinese_simplified.lng";
    }
    for (const Entry& entry : kFiles)
        if (language == entry.language)
            return entry.file;
    return {};
}

} // namespace

std::string MessagesLocaleName(const std::function<const char*(const char*)>& getEnv)
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getEnv(variable);
        if (value && *value)
            return value;
    }
    return {};
}

std::string LanguageFileForLocale(const std::string& localeName,
                                  const std::function<bool(const std::string&)>& isShipped)
{
    std::string language;
    std::string territory;
    SplitLocale(localeName, language, territory);
    const std::string file = FileForLanguage(language, territory);
    return !file.empty() && isShipped(file) ? file : kFallback;
}

} // namespace nimbrel
