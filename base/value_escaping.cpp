#include "base/value_escaping.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace nimbrel {

namespace {

// Documents are long and the bytes to escape comparatively rare, so both directions look at
// eight bytes at a time and copy runs of ordinary bytes whole.
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

// The high bit of every byte of word that equals b, and no other bit.
std::uint64_t BytesEqual(std::uint64_t word, unsigned char b)
{
    const std::uint64_t x = word ^ (0x0101010101010101ULL * b);
    return ~(((x & kLow7) + kLow7) | x) & kHigh;
}

std::uint64_t Load8(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Bytes ahead of the first marked one in a mask from BytesEqual.
int LeadingPlainBytes(std::uint64_t mask)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(mask) / 8;
    else
        return std::countl_zero(mask) / 8;
}

std::uint64_t EscapeMask(std::uint64_t word)
{
    return BytesEqual(word, '=') | BytesEqual(word, '\r') | BytesEqual(word, '\n');
}

std::uint64_t UnescapeMask(std::uint64_t word)
{
    return BytesEqual(word, '=') | BytesEqual(word, '#');
}

// The number of bytes a mask from BytesEqual marks: the marks moved to the low bit of their
// bytes and summed into the top byte (without relying on a popcount instruction).
std::size_t MarkedBytes(std::uint64_t mask)
{
    return static_cast<std::size_t>(((mask >> 7) * 0x0101010101010101ULL) >> 56);
}

bool IsEscapeByte(char c)
{
    return c == '=' || c == '\r' || c == '\n';
}

// Copies plain bytes from in to out up to the next byte that the mask marks (or the last
// eight bytes of the text), and returns with in at that byte.
template <std::uint64_t (*Mask)(std::uint64_t)>
void CopyPlainRun(const char*& in, const char* end, char*& out)
{
    while (end - in >= 8) {
        const std::uint64_t word = Load8(in);
        const std::uint64_t mask = Mask(word);
        if (mask == 0) {
            std::memcpy(out, in, 8);
            in += 8;
            out += 8;
            continue;
        }
        const int plain = LeadingPlainBytes(mask);
        std::memcpy(out, in, static_cast<std::size_t>(plain));
        in += plain;
        out += plain;
        return;
    }
}

} // namespace

// One pass does the three writing steps: each looks at bytes the others leave alone.
// Every escaped byte grows by two ("=" to "#61", CR LF to "#13#10", a lone CR or LF to
// "=0D"/"=0A"), so the result's size is known before writing it.
std::string EscapeValue(std::string_view text)
{
    const char* const end = text.data() + text.size();
    std::size_t special = 0;
    const char* in = text.data();
    for (; end - in >= 8; in += 8)
        special += MarkedBytes(EscapeMask(Load8(in)));
    for (; in != end; ++in)
        special += IsEscapeByte(*in);

    std::string result(text.size() + 2 * special, '\0');
    char* out = result.data();
    for (in = text.data(); in != end; ++in) {
        CopyPlainRun<EscapeMask>(in, end, out);
        if (in == end)
            break;
        const char c = *in;
        if (!IsEscapeByte(c)) {
            *out++ = c;
            continue;
        }
        const char* by = "#61";
        if (c == '\r' && in + 1 != end && in[1] == '\n') {
            by = "#13#10";
            ++in;
        } else if (c != '=') {
            by = c == '\r' ? "=0D" : "=0A";
        }
        while (*by)
            *out++ = *by++;
    }
    return result;
}

// One pass gives what the three reading steps in order give: the patterns "=0D", "=0A",
// "#61" and "#13#10" cannot overlap, none overlaps itself, and what one step inserts (CR,
// LF, "=") can never form part of a pattern of a later step.
std::string UnescapeValue(std::string_view text)
{
    std::string result(text.size(), '\0');
    char* out = result.data();
    const char* const end = text.data() + text.size();
    for (const char* in = text.data(); in != end; ++in) {
        CopyPlainRun<UnescapeMask>(in, end, out);
        if (in == end)
            break;
        const std::size_t left = static_cast<std::size_t>(end - in);
        if (in[0] == '=' && left >= 3 && in[1] == '0' && (in[2] == 'D' || in[2] == 'A')) {
            *out++ = in[2] == 'D' ? '\r' : '\n';
            in += 2;
        } else if (in[0] == '#' && left >= 3 && in[1] == '6' && in[2] == '1') {
            *out++ = '=';
            in += 2;
        } else if (in[0] == '#' && left >= 6 && std::memcmp(in, "#13#10", 6) == 0) {
            *out++ = '\r';
            *out++ = '\n';
            in += 5;
        } else {
            *out++ = *in;
        }
    }
    result.resize(static_cast<std::size_t>(out - result.data()));
    return result;
}

} // namespace nimbrel
