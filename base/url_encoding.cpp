#include "base/url_encoding.h"

namespace nimbrel {

namespace {

// Plain comparisons rather than <cctype>, whose answers depend on the C locale.
bool Unreserved(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

bool HexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

} // namespace

std::string PercentEncode(std::string_view bytes, std::string_view alsoKept,
                          KeepEscapes keepEscapes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        const auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c) || alsoKept.find(ch) != std::string_view::npos) {
            out += ch;
        } else if (keepEscapes == KeepEscapes::Yes && ch == '%' && i + 2 < bytes.size() &&
                   HexDigit(bytes[i + 1]) && HexDigit(bytes[i + 2])) {
            out.append(bytes.substr(i, 3));
            i += 2;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace nimbrel
