#pragma once

#include <string_view>

namespace nimbrel {

// The entries this program keeps out of its language files, neither applied from a file nor
// added to one: the forecast window's own texts, data shown in controls, names that must not
// change (services, product, version, languages), pictures, actions, separators and the
// settings dialog's edit fields. Variables (message texts) always take part.
bool ExcludedFromLanguage(std::string_view section, std::string_view path, std::string_view value);

} // namespace nimbrel
