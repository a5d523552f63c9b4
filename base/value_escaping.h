#pragma once

#include <string>
#include <string_view>

namespace nimbrel {

// Keeps a multi-line text on one line of data.ini or of a language file.
//
// Writing, each step a left-to-right pass that does not rescan what it inserted:
//   1. every CR LF pair becomes "#13#10";
//   2. every "=" becomes "#61";
//   3. every remaining lone CR becomes "=0D" and every lone LF "=0A".
// Reading undoes them in reverse order: "=0D"/"=0A", then "#61", then "#13#10".
//
// Steps 1 and 2 are the format older files were written with. Step 3 is ours: the old
// rule let a lone CR or LF break the line. Its escapes start with "=", which steps 1-2 never
// leave in a value, so every file written by the old rule decodes as before. The cost: a
// hand-typed "=0D" or "=0A" in a value now reads as a line break. As with the old rule, a
// text that itself holds "#61" or "#13#10" reads back with "=" or CR LF in its place.
std::string EscapeValue(std::string_view text);
std::string UnescapeValue(std::string_view text);

} // namespace nimbrel
