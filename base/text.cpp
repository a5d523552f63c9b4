#include "base/text.h"

#include <algorithm>

namespace nimbrel {

namespace {

template <typename IsTrimmed> std::string_view Trim(std::string_view text, IsTrimmed trimmed)
{
    while (!text.empty() && trimmed(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && trimmed(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string_view TrimBlanks(std::string_view text)
{
    return Trim(text, IsBlankByte);
}

std::string_view TrimBlanksAndDel(std::string_view text)
{
    return Trim(text, IsBlankOrDelByte);
}

bool IsBlankText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return IsBlankByte(static_cast<unsigned char>(c)); });
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    for (;;) {
        const std::size_t found = text.find(from, i);
        if (found == std::string_view::npos)
            break;
        out.append(text.substr(i, found - i));
        out.append(to);
        i = found + from.size();
    }
    out.append(text.substr(i));
    return out;
}

TPos PosFrom(std::string_view marker, std::string_view text, TPos from)
{
    if (marker.empty())
        return 0;
    if (from < 1)
        from = 1;
    if (from > static_cast<TPos>(text.size()))
        return 0;
    const auto found = text.find(marker, static_cast<std::size_t>(from - 1));
    return found == std::string_view::npos ? 0 : static_cast<TPos>(found) + 1;
}

std::string_view CopyView(std::string_view text, TPos start, TPos count)
{
    if (start < 1)
        start = 1;
    if (count <= 0 || start > static_cast<TPos>(text.size()))
        return {};
    return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace nimbrel
