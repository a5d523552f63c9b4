#include "cities/value_escaping.h"

#include <algorithm>
#include <cstring>

namespace nimbrel {

namespace {

// Replaces every occurrence of pattern, scanning left to right and resuming after each
// replaced occurrence, so inserted text is never scanned again.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view by)
{
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(pattern, from)) != std::string_view::npos;
         from = at + pattern.size()) {
        result.append(text, from, at - from);
        result.append(by);
    }
    result.append(text, from);
    return result;
}

} // namespace

std::string EscapeValue(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 8);
    const char* const data = text.data();
    const std::size_t size = text.size();
    // Next position of each byte that needs escaping; documents are long and the bytes rare,
    // so runs between them are copied whole.
    auto next = [&](char c, std::size_t from) {
        const void* hit = std::memchr(data + from, c, size - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : size;
    };
    std::size_t nextCr = next('\r', 0);
    std::size_t nextLf = next('\n', 0);
    std::size_t nextEq = next('=', 0);
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = std::min({nextCr, nextLf, nextEq});
        result.append(data + from, at - from);
        if (at == size)
            break;
        from = at + 1;
        if (at == nextEq) {
            result += "#61";
            nextEq = next('=', from);
        } else if (at == nextCr && at + 1 < size && data[at + 1] == '\n') {
            result += "#13#10";
            from = at + 2;
            nextCr = next('\r', from);
            nextLf = next('\n', from);
        } else if (at == nextCr) {
            result += "=0D";
            nextCr = next('\r', from);
        } else {
            result += "=0A";
            nextLf = next('\n', from);
        }
    }
    return result;
}

std::string UnescapeValue(std::string_view text)
{
    // Our lone CR/LF escapes go first, as they were added last; then the old two steps.
    std::string lineBreaks;
    lineBreaks.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('=', from)) != std::string_view::npos;) {
        if (at + 2 < text.size() && text[at + 1] == '0' &&
            (text[at + 2] == 'D' || text[at + 2] == 'A')) {
            lineBreaks.append(text, from, at - from);
            lineBreaks += text[at + 2] == 'D' ? '\r' : '\n';
            from = at + 3;
        } else {
            lineBreaks.append(text, from, at + 1 - from);
            from = at + 1;
        }
    }
    lineBreaks.append(text, from);
    return ReplaceAll(ReplaceAll(lineBreaks, "#61", "="), "#13#10", "\r\n");
}

} // namespace nimbrel
