#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbrel::service {

// %XX sequences become bytes; a malformed sequence stays as it is. In a query '+' is a blank.
std::string percentDecode(std::string_view text, bool plusIsBlank);

// A request target split into its path and its query parameters, both decoded, parameters in
// the order received.
struct RequestTarget
{
    std::string path;
    std::string rawQuery;
    std::vector<std::pair<std::string, std::string>> params;

    static RequestTarget parse(std::string_view target);
    bool has(std::string_view name) const;
    // The first value of the parameter, or an empty text.
    std::string value(std::string_view name) const;
};

bool isValidUtf8(std::string_view text);

// The text itself when it is UTF-8, otherwise the text read as ISO-8859-1.
std::string utf8FromLatin1IfNeeded(std::string_view text);

// The form of a name that search compares: lower case, Latin letters without their marks,
// Cyrillic yo as ye, '-' as a blank, '.' and '\'' dropped, blanks collapsed and trimmed.
// Bytes that are not UTF-8 are taken as ISO-8859-1.
std::string foldForSearch(std::string_view text);

std::string escapeXml(std::string_view text);
std::string toUpperAscii(std::string_view text);
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

} // namespace nimbrel::service
