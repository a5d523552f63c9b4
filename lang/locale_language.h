#pragma once

#include <functional>
#include <string>

namespace nimbrel {

// The locale that names the language of messages, as POSIX decides it: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty. getEnv returns nullptr for an
// unset variable.
std::string MessagesLocaleName(const std::function<const char*(const char*)>& getEnv);

// The shipped language file for a locale name such as "de_DE.UTF-8", "pt_BR" or
// "zh_CN.GB18030@stroke": the file of the locale's language (and, where the language's
// files differ by country or script, of its territory), when isShipped says the file is
// there; else "english.lng". "C", "POSIX" and names that are no locale give English too.
std::string LanguageFileForLocale(const std::string& localeName,
                                  const std::function<bool(const std::string&)>& isShipped);

} // namespace nimbrel
