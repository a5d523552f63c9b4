#include "base/text_encoding.h"

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>

namespace nimbrel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsUtf8Name(const std::string& charset)
{
    std::string folded;
    for (char c : charset)
        if (c != '-' && c != '_')
            folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return folded.empty() || folded == "utf8" || folded == "ansix3.41968" || folded == "ascii" ||
           folded == "usascii";
}

// Decodes one UTF-8 sequence at text[i]; advances i. Overlong forms, surrogates and
// truncated sequences give U+FFFD and consume one byte.
char32_t NextUtf8(std::string_view text, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        c = b0 & 0x1F;
        minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        c = b0 & 0x0F;
        minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        c = b0 & 0x07;
        minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    if (i + length > text.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return c;
}

// UTF-8 as stored, invalid sequences replaced, so that every later step sees valid text.
std::string CleanUtf8(std::string_view bytes, bool& lossless)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == '\0')
            break;
        const std::size_t start = i;
        const char32_t c = NextUtf8(bytes, i);
        if (c == kReplacement && !(i - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD")) {
            AppendUtf8(out, kReplacement);
            lossless = false;
        } else
            out.append(bytes.substr(start, i - start));
    }
    return out;
}

std::string DecodeEightBit(std::string_view bytes, const std::string& charset, bool& lossless)
{
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return CleanUtf8(bytes, lossless);
    std::string out;
    std::string input(bytes);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte the encoding has no character for.
            AppendUtf8(out, kReplacement);
            lossless = false;
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::string LegacyCharset(const std::string& localeName, const std::string& codeset)
{
    if (!codeset.empty() && !IsUtf8Name(codeset))
        return codeset;
    // The Windows ANSI code page of each language that has one other than 1252.
    static const struct
    {
        const char* Language;
        const char* Charset;
    } kPages[] = {
        {"ru", "CP1251"}, {"uk", "CP1251"}, {"be", "CP1251"}, {"bg", "CP1251"}, {"sr", "CP1251"},
        {"mk", "CP1251"}, {"kk", "CP1251"}, {"ky", "CP1251"}, {"tg", "CP1251"}, {"tt", "CP1251"},
        {"mn", "CP1251"}, {"ba", "CP1251"}, {"cs", "CP1250"}, {"pl", "CP1250"}, {"sk", "CP1250"},
        {"hu", "CP1250"}, {"sl", "CP1250"}, {"hr", "CP1250"}, {"ro", "CP1250"}, {"sq", "CP1250"},
        {"bs", "CP1250"}, {"el", "CP1253"}, {"tr", "CP1254"}, {"az", "CP1254"}, {"uz", "CP1254"},
        {"he", "CP1255"}, {"yi", "CP1255"}, {"ar", "CP1256"}, {"fa", "CP1256"}, {"ur", "CP1256"},
        {"et", "CP1257"}, {"lv", "CP1257"}, {"lt", "CP1257"}, {"vi", "CP1258"}, {"th", "CP874"},
        {"ja", "CP932"},  {"ko", "CP949"},  {"zh", "GBK"},    {"en", "CP1252"}, {"de", "CP1252"},
        {"fr", "CP1252"}, {"es", "CP1252"}, {"it", "CP1252"}, {"pt", "CP1252"}, {"nl", "CP1252"},
        {"da", "CP1252"}, {"sv", "CP1252"}, {"nb", "CP1252"}, {"nn", "CP1252"}, {"no", "CP1252"},
        {"fi", "CP1252"}, {"is", "CP1252"}, {"ca", "CP1252"}, {"eu", "CP1252"}, {"gl", "CP1252"},
        {"ga", "CP1252"}, {"af", "CP1252"}, {"id", "CP1252"}, {"ms", "CP1252"}, {"sw", "CP1252"},
    };
    const std::string language = localeName.substr(0, localeName.find_first_of("_.@"));
    // Traditional Chinese and Latin Serbian have code pages of their own.
    if (language == "zh" && (localeName.starts_with("zh_TW") || localeName.starts_with("zh_HK")))
        return "BIG5";
    if (language == "sr" && localeName.find("@latin") != std::string::npos)
        return "CP1250";
    for (const auto& page : kPages)
        if (language == page.Language)
            return page.Charset;
    return "CP1251";
}

std::string LocaleLegacyCharset()
{
    std::string name;
    if (const char* set = std::setlocale(LC_CTYPE, nullptr))
        name = set;
    if (name.empty() || name == "C" || name == "POSIX") {
        for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value && *value) {
                name = value;
                break;
            }
        }
    }
    const char* codeset = nl_langinfo(CODESET);
    return LegacyCharset(name, codeset ? codeset : "");
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string Utf8ToUtf32(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size())
        out += NextUtf8(text, i);
    return out;
}

DecodedLangText DecodeUtf16(std::string_view bytes, bool bigEndian, bool untilNul)
{
    DecodedLangText decoded;
    std::string& out = decoded.Text;
    bool& lossless = decoded.Lossless;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t k) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[2 * k]);
        const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t k = 0; k < units; ++k) {
        const char16_t u = unitAt(k);
        if (u == 0 && untilNul)
            return decoded;
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const char16_t low = unitAt(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        const bool lone = u >= 0xD800 && u <= 0xDFFF;
        lossless = lossless && !lone;
        AppendUtf8(out, lone ? kReplacement : char32_t(u));
    }
    // An odd last byte is half a character.
    lossless = lossless && bytes.size() % 2 == 0;
    return decoded;
}

DecodedLangText DecodeLangFile(std::string_view bytes, const std::string& legacyCharset)
{
    DecodedLangText decoded;
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        return DecodeUtf16(bytes.substr(2), false, true);
    }
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        return DecodeUtf16(bytes.substr(2), true, true);
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        decoded.Text = CleanUtf8(bytes.substr(3), decoded.Lossless);
        return decoded;
    }
    bytes = bytes.substr(0, bytes.find('\0'));
    decoded.Text = CleanUtf8(bytes, decoded.Lossless);
    if (!decoded.Lossless && !IsUtf8Name(legacyCharset)) {
        decoded.Lossless = true;
        decoded.Text = DecodeEightBit(bytes, legacyCharset, decoded.Lossless);
    }
    return decoded;
}

std::vector<std::string> SplitLangLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t endLength = 0;
        if (text[i] == '\r')
            endLength = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        else if (text[i] == '\n')
            endLength = 1;
        else if (text.compare(i, 3, "\xE2\x80\xA8") == 0)
            endLength = 3;
        if (endLength == 0) {
            ++i;
            continue;
        }
        lines.emplace_back(text.substr(start, i - start));
        i += endLength;
        start = i;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string EncodeLangLines(const std::vector<std::string>& lines)
{
    std::string out = "\xFF\xFE";
    auto put = [&out](char16_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (const std::string& line : lines) {
        for (char32_t c : Utf8ToUtf32(line)) {
            if (c >= 0x10000) {
                put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                put(static_cast<char16_t>(c));
            }
        }
        put(u'\r');
        put(u'\n');
    }
    return out;
}

char32_t FoldCase(char32_t c)
{
    auto evenToOdd = [c] { return (c % 2 == 0) ? c + 1 : c; };
    auto oddToEven = [c] { return (c % 2 == 1) ? c + 1 : c; };
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c < 0x100)
        return c;
    // Latin Extended-A
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return evenToOdd();
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return oddToEven();
    if (c == 0x178)
        return 0xFF;
    // Greek
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 37;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 63;
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB))
        return c + 32;
    if (c == 0x3C2)
        return 0x3C3;
    // Cyrillic
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return evenToOdd();
    if (c == 0x4C0)
        return 0x4CF;
    if (c >= 0x4C1 && c <= 0x4CE)
        return oddToEven();
    // Armenian
    if (c >= 0x531 && c <= 0x556)
        return c + 48;
    // Latin Extended Additional (Vietnamese and others)
    if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF))
        return evenToOdd();
    // Fullwidth Latin
    if (c >= 0xFF21 && c <= 0xFF3A)
        return c + 32;
    return c;
}

std::u32string FoldName(std::string_view text)
{
    std::u32string folded = Utf8ToUtf32(text);
    for (char32_t& c : folded)
        c = FoldCase(c);
    return folded;
}

} // namespace nimbrel
