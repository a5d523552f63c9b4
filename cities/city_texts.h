#pragma once

#include "lang/lang_lookup.h"

#include <QString>

namespace nimbrel {

// The message texts of the city windows by language key, with their built-in texts. The one
// place where the city windows look texts up: the built-in lookup answers every key with its
// default until the language engine takes its place here.
inline QString Text(const char* key, const char* builtIn)
{
    static const LangLookup builtInTexts;
    return QString::fromUtf8(builtInTexts.Lang(key, builtIn));
}

} // namespace nimbrel
