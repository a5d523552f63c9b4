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
};

} // namespace nimbrel
