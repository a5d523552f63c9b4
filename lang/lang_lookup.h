#pragma once

#include <string>

namespace nimbrel {

// The one lookup through which the core reads a user-visible text: the language file's text
// for the key, or the caller's default when the file has none. This base answers every key
// with its default (the built-in texts); the language engine overrides it.
class LangLookup
{
public:
    virtual ~LangLookup() = default;
    virtual std::string Lang(const std::string& /*key*/, const std::string& def) const
    {
        return def;
    }
    // The same text, but a key the file lacks is not added to it: for what is shown before
    // anything has asked for it.
    virtual std::string Known(const std::string& key, const std::string& def) const
    {
        return Lang(key, def);
    }
};

// The texts of ProgramTexts the forecast readers use (the header and humidity words). They
// are kept in variables rather than looked up on each use, so they stay the last loaded
// language's when a switch fails, while a lookup then answers with the built-in defaults.
struct ReaderTexts
{
    // First word of the day and hour headers, before a blank and the date.
    std::string sTOn = "На";
    std::string sTHumidity = "вл.";
};

// The program-wide variable texts (Texts()), for the whole run.
const ReaderTexts& CurrentReaderTexts();

} // namespace nimbrel
