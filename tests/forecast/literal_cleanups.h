#pragma once

// The clean-ups done literally, "find the first, delete, repeat", in quadratic time: the
// reference that the one-pass clean-ups are held to by the tests and the fuzzers.

#include <string>

namespace nimbrel::test {

inline std::string LiteralCompactLines(std::string s)
{
    for (;;) {
        const auto p = s.find(">\r\n");
        if (p == std::string::npos)
            break;
        const auto q = s.find('<', p + 1);
        if (q == std::string::npos)
            break;
        s.erase(p + 1, q - (p + 1));
    }
    return s;
}

inline std::string LiteralDropTail(std::string s, const std::string& head, const std::string& stop)
{
    if (head.empty() || stop.empty())
        return s;
    for (;;) {
        const auto p = s.find(head);
        if (p == std::string::npos)
            break;
        const auto last = p + head.size() - 1;
        const auto q = s.find(stop, last);
        if (q == std::string::npos || q == last) // q == last would repeat forever
            break;
        s.erase(last, q - last);
    }
    return s;
}

inline std::string LiteralDropRange(std::string s, const std::string& start,
                                    const std::string& stop)
{
    if (start.empty() || stop.empty())
        return s;
    for (;;) {
        const auto p = s.find(start);
        if (p == std::string::npos)
            break;
        const auto q = s.find(stop, p);
        if (q == std::string::npos)
            break;
        s.erase(p, q + stop.size() - p);
    }
    return s;
}

} // namespace nimbrel::test
