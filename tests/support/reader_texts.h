#pragma once

#include "forecast/date_rules.h"
#include "lang/lang_lookup.h"

namespace nimbrel::test {

// What the program's readers are given when no language file is loaded: the built-in texts
// and English day and month names.
inline const LangLookup& BuiltInTexts()
{
    static const LangLookup lang;
    return lang;
}

inline const TDateNames& EnglishNames()
{
    static const TDateNames names = EnglishDateNames();
    return names;
}

} // namespace nimbrel::test
