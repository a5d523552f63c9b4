#include "text_utils.h"

#include <cstdint>

namespace nimbrel::service {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decodes one UTF-8 sequence at text[pos]; returns its length, or 0 when it is not valid.
std::size_t decodeUtf8(std::string_view text, std::size_t pos, char32_t& cp)
{
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (pos + len > text.size())
        return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Base letters of U+00C0..U+00FF; '*' marks the few that fold to two letters or stay.
constexpr std::string_view kLatin1Base =
    "aaaaaa*ceeeeiiiidnooooo*ouuuuy**aaaaaa*ceeeeiiiidnooooo*ouuuuy*y";
// Base letters of U+0100..U+017F (Latin Extended-A), in code point order.
constexpr std::string_view kLatinExtABase =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkk"
    "llllllllllnnnnnnnnnoooooooorrrrrrssssssssttttttuuuuuuuuuuuu"
    "wwyyyzzzzzzs";
static_assert(kLatin1Base.size() == 0x40 && kLatinExtABase.size() == 0x80);

// Appends the folded form of one code point.
void appendFolded(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        char c = static_cast<char>(cp);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c == '-')
            c = ' ';
        if (c == '.' || c == '\'')
            return;
        out += c;
        return;
    }
    if (cp >= 0xC0 && cp <= 0xFF) {
        const char base = kLatin1Base[cp - 0xC0];
        if (base != '*') {
            out += base;
            return;
        }
        switch (cp) {
        case 0xC6:
        case 0xE6:
            out += "ae";
            return;
        case 0xDE:
        case 0xFE:
            out += "th";
            return;
        case 0xDF:
            out += "ss";
            return;
        default:
            appendUtf8(out, cp);
            return;
        }
    }
    if (cp >= 0x100 && cp <= 0x17F) {
        out += kLatinExtABase[cp - 0x100];
        return;
    }
    if (cp == 0x218 || cp == 0x219) {
        out += 's';
        return;
    }
    if (cp == 0x21A || cp == 0x21B) {
        out += 't';
        return;
    }
    if (cp >= 0x410 && cp <= 0x42F)
        cp += 0x20;
    else if (cp >= 0x400 && cp <= 0x40F)
        cp += 0x50;
    if (cp == 0x451)
        cp = 0x435;
    appendUtf8(out, cp);
}

} // namespace

std::string percentDecode(std::string_view text, bool plusIsBlank)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += plusIsBlank && c == '+' ? ' ' : c;
    }
    return out;
}

RequestTarget RequestTarget::parse(std::string_view target)
{
    RequestTarget result;
    const std::size_t q = target.find('?');
    result.path = percentDecode(target.substr(0, q), false);
    if (q == std::string_view::npos)
        return result;
    std::string_view query = target.substr(q + 1);
    result.rawQuery = std::string(query);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            result.params.emplace_back(percentDecode(pair.substr(0, eq), true),
                                       eq == std::string_view::npos
                                           ? std::string()
                                           : percentDecode(pair.substr(eq + 1), true));
        }
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return result;
}

bool RequestTarget::has(std::string_view name) const
{
    for (const auto& [key, value] : params) {
        if (key == name)
            return true;
    }
    return false;
}

std::string RequestTarget::value(std::string_view name) const
{
    for (const auto& [key, value] : params) {
        if (key == name)
            return value;
    }
    return {};
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = decodeUtf8(text, i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::string utf8FromLatin1IfNeeded(std::string_view text)
{
    if (isValidUtf8(text))
        return std::string(text);
    std::string out;
    for (const char ch : text)
        appendUtf8(out, static_cast<unsigned char>(ch));
    return out;
}

std::string foldForSearch(std::string_view text)
{
    const bool utf8 = isValidUtf8(text);
    std::string folded;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t len = 1;
        if (utf8)
            len = decodeUtf8(text, i, cp);
        else
            cp = static_cast<unsigned char>(text[i]);
        appendFolded(folded, cp);
        i += len;
    }
    std::string out;
    for (const char c : folded) {
        const bool blank = c == ' ' || c == '\t' || (static_cast<unsigned char>(c) < 0x20);
        if (blank) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string escapeXml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string toUpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && toUpperAscii(a) == toUpperAscii(b);
}

} // namespace nimbrel::service
