#pragma once

#include <QString>

namespace nimbrel {

// The message texts of the city windows by language key, with their built-in texts. The
// one place where these texts are looked up, until a language engine serves them.
inline QString Text(const char* /*key*/, const char* builtIn)
{
    return QString::fromUtf8(builtIn);
}

} // namespace nimbrel
