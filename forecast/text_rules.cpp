#include "forecast/text_rules.h"

#include "base/text_encoding.h"
#include "lang/lang_lookup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace nimbrel {

std::string Copy(std::string_view text, TPos start, TPos count)
{
    return std::string(CopyView(text, start, count));
}

std::string TagText(std::string_view text, std::string_view open, std::string_view close)
{
    const TPos p = PosFrom(open, text);
    const TPos q = PosFrom(close, text);
    const auto openLength = static_cast<TPos>(open.size());
    return Copy(text, p + openLength, q - p - openLength);
}

std::string TagTextAfter(std::string_view text, std::string_view open, std::string_view close)
{
    const TPos start = PosFrom(open, text) + static_cast<TPos>(open.size());
    const TPos q = PosFrom(close, text, start);
    return Copy(text, start, q - start);
}

std::string ElementCopy(std::string_view text, std::string_view open, std::string_view close,
                        TCloseSearch closeSearch)
{
    const TPos p = PosFrom(open, text);
    const TPos q =
        closeSearch == TCloseSearch::FromOpen ? PosFrom(close, text, p) : PosFrom(close, text);
    return Copy(text, p, q + static_cast<TPos>(close.size()) - p);
}

namespace {

// Knuth-Morris-Pratt automaton for one marker: the state is the length of the longest prefix
// of the marker that ends the text read so far.
class MarkerAutomaton
{
public:
    explicit MarkerAutomaton(std::string_view marker) : m_marker(marker), m_border(marker.size())
    {
        std::uint32_t k = 0;
        for (std::size_t i = 1; i < marker.size(); ++i) {
            while (k > 0 && marker[i] != marker[k])
                k = m_border[k - 1];
            if (marker[i] == marker[k])
                ++k;
            m_border[i] = k;
        }
    }

    std::uint32_t Step(std::uint32_t state, char c) const
    {
        while (state > 0 && m_marker[state] != c)
            state = m_border[state - 1];
        if (m_marker[state] == c)
            ++state;
        return state;
    }

private:
    std::string_view m_marker;
    std::vector<std::uint32_t> m_border;
};

// One clean-up rule: find the first marker; keep its first keepInMatch characters; from there
// find the next stop; delete from there up to the stop (or through it). Repeat.
struct RepeatRule
{
    std::string_view Marker;
    std::string_view Stop;
    std::size_t KeepInMatch;
    bool DeleteStop;
};

// Gives the literal "find the first, delete, repeat" result in one pass. The text already
// passed is kept in `out` with the automaton state after each of its characters; a deletion
// cuts `out` back and resumes from the state stored there, so matches that a deletion brings
// together across the cut are found exactly where the literal rule finds them. Characters of
// the marker that follow the cut are read again from `pending`.
std::string RepeatDelete(std::string_view text, const RepeatRule& rule)
{
    const std::string_view marker = rule.Marker;
    const std::string_view stop = rule.Stop;
    if (marker.empty() || stop.empty())
        return std::string(text);

    const MarkerAutomaton automaton(marker);
    std::string out;
    out.reserve(text.size());
    std::vector<std::uint32_t> states;
    states.reserve(text.size() + 1);
    states.push_back(0);
    std::uint32_t state = 0;
    std::string pending;
    std::size_t pendingPos = 0;
    std::size_t i = 0;

    auto rest = [&] {
        out.append(pending, pendingPos);
        out.append(text.substr(i));
        return std::move(out);
    };

    for (;;) {
        char c;
        if (pendingPos < pending.size())
            c = pending[pendingPos++];
        else if (i < text.size())
            c = text[i++];
        else
            break;
        state = automaton.Step(state, c);
        out.push_back(c);
        states.push_back(state);
        if (state < marker.size())
            continue;

        // The text after the kept part of the match: the rest of the marker, the pending
        // characters, then the input. A stop that starts in the first two is found in `head`.
        std::string head(marker.substr(rule.KeepInMatch));
        head.append(pending, pendingPos);
        const std::size_t headLength = head.size();
        if (i < text.size())
            head.append(text.substr(i, stop.size() - 1));
        std::size_t stopAt = head.find(stop);
        if (stopAt == std::string::npos) {
            const std::size_t found = text.find(stop, i);
            if (found == std::string_view::npos)
                return rest();
            stopAt = headLength + (found - i);
        }
        const std::size_t cut = stopAt + (rule.DeleteStop ? stop.size() : 0);
        // Deleting nothing would change nothing, and the literal rule would repeat forever.
        if (cut == 0)
            return rest();

        const std::size_t keep = out.size() - marker.size() + rule.KeepInMatch;
        out.resize(keep);
        states.resize(keep + 1);
        state = states.back();
        if (cut <= headLength) {
            pending = head.substr(cut, headLength - cut);
        } else {
            i += cut - headLength;
            pending.clear();
        }
        pendingPos = 0;
    }
    return out;
}

} // namespace

std::string CompactLines(std::string_view text)
{
    return RepeatDelete(text, {">\r\n", "<", 1, false});
}

std::string DropTail(std::string_view text, std::string_view head, std::string_view stop)
{
    if (head.empty())
        return std::string(text);
    return RepeatDelete(text, {head, stop, head.size() - 1, false});
}

std::string DropRange(std::string_view text, std::string_view start, std::string_view stop)
{
    return RepeatDelete(text, {start, stop, 0, true});
}

std::string DeleteAll(std::string_view text, std::string_view marker)
{
    // The stop is searched from the start of the match, so it is the match itself.
    return DropRange(text, marker, marker);
}

std::string DeleteChar(std::string_view text, char c)
{
    std::string result;
    result.reserve(text.size());
    for (char t : text)
        if (t != c)
            result.push_back(t);
    return result;
}

namespace {

// Decodes one UTF-8 character at text[i]; a malformed byte counts as one character of its own.
std::size_t Utf8Length(std::string_view text, std::size_t i, char32_t& cp)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t value = b0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        value = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        value = b0 & 0x07;
    } else {
        cp = b0 < 0x80 ? b0 : 0xFFFFFFFF; // 0xFFFFFFFF: a lone byte, copied as it is
        return 1;
    }
    if (i + length > text.size()) {
        cp = 0xFFFFFFFF;
        return 1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            cp = 0xFFFFFFFF;
            return 1;
        }
        value = (value << 6) | (b & 0x3F);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        cp = 0xFFFFFFFF;
        return 1;
    }
    cp = value;
    return length;
}

} // namespace

std::string LowerCase(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        const std::size_t length = Utf8Length(text, i, cp);
        if (cp == 0xFFFFFFFF)
            out.push_back(text[i]);
        else
            // The same folding as language-file names, so both agree on what a letter is.
            AppendUtf8(out, FoldCase(cp));
        i += length;
    }
    return out;
}

bool ParseWholeNumber(std::string_view text, int& value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    long long n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        n = n * 10 + (text[i] - '0');
        if (n > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        n = -n;
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(n);
    return true;
}

std::string TranslateWindDirection(std::string_view letters, TWindMode mode, const LangLookup& lang)
{
    std::string result;
    for (std::size_t i = 0; i < letters.size();) {
        char32_t cp;
        const std::size_t length = Utf8Length(letters, i, cp);
        const std::string letter(letters.substr(i, length));
        i += length;
        const std::string text = lang.Lang("sWindDirection" + letter, letter);
        if (mode == TWindMode::Whole) {
            result += text;
        } else if (text.empty()) {
            // An empty language text has no first character; the letter stays.
            result += letter;
        } else {
            char32_t first;
            result.append(text, 0, Utf8Length(text, 0, first));
        }
    }
    return mode == TWindMode::Whole ? LowerCase(result) : result;
}

std::optional<std::string> CalmWindText(std::string_view speed, std::string_view direction,
                                        const LangLookup& lang)
{
    if (!SameIgnoringAsciiCase(speed, "calm") && !SameIgnoringAsciiCase(direction, "calm"))
        return std::nullopt;
    return lang.Lang("sWindCalm", "calm");
}

std::string ApplyWindFactor(const std::string& speed, double factor)
{
    int value;
    if (!ParseWholeNumber(speed, value))
        return speed;
    const double product = value * factor;
    if (!std::isfinite(product) || std::fabs(product) > 1e15)
        return speed;
    // Half up: 9 km/h is 2.5 m/s and shows 3. The tolerance keeps such halves from falling
    // below .5 through the inexact factor 1/3.6.
    const auto rounded = static_cast<long long>(std::floor(product + 0.5 + 1e-7));
    return std::to_string(rounded);
}

std::string PictureHint(const std::string& code, const std::string& description,
                        const LangLookup& lang)
{
    return lang.Lang("sTxtLong" + code, description);
}

} // namespace nimbrel
