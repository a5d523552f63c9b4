#include "marker_rules.h"

#include <algorithm>
#include <cstdio>

namespace marker_rules {

std::size_t posFrom(std::string_view marker, std::string_view text, std::size_t from)
{
    if (from < 1)
        from = 1;
    if (from > text.size() + 1)
        return 0;
    const std::size_t at = text.find(marker, from - 1);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::string copy(std::string_view text, long long start, long long count)
{
    if (start < 1)
        start = 1;
    if (count <= 0 || start > static_cast<long long>(text.size()))
        return {};
    return std::string(
        text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

std::string tagText(std::string_view text, std::string_view open, std::string_view close)
{
    const long long p = static_cast<long long>(posFrom(open, text));
    const long long q = static_cast<long long>(posFrom(close, text));
    const long long len = static_cast<long long>(open.size());
    return copy(text, p + len, q - p - len);
}

std::string elementCopy(std::string_view text, std::string_view open, std::string_view close,
                        bool closeFromOpen)
{
    const long long p = static_cast<long long>(posFrom(open, text));
    const long long q = static_cast<long long>(
        closeFromOpen ? posFrom(close, text, static_cast<std::size_t>(std::max(p, 1LL)))
                      : posFrom(close, text));
    return copy(text, p, q + static_cast<long long>(close.size()) - p);
}

std::string compactLines(std::string text)
{
    while (true) {
        const std::size_t gt = text.find(">\r\n");
        if (gt == std::string::npos)
            return text;
        const std::size_t lt = text.find('<', gt + 1);
        if (lt == std::string::npos)
            return text;
        text.erase(gt + 1, lt - gt - 1);
    }
}

std::string dropTail(std::string text, std::string_view head, std::string_view stop)
{
    while (true) {
        const std::size_t h = text.find(head);
        if (h == std::string::npos)
            return text;
        const std::size_t last = h + head.size() - 1;
        const std::size_t s = text.find(stop, last);
        if (s == std::string::npos)
            return text;
        text.erase(last, s - last);
    }
}

std::string dropRange(std::string text, std::string_view start, std::string_view stop)
{
    while (true) {
        const std::size_t a = text.find(start);
        if (a == std::string::npos)
            return text;
        const std::size_t b = text.find(stop, a);
        if (b == std::string::npos)
            return text;
        text.erase(a, b + stop.size() - a);
    }
}

std::string deleteAll(std::string text, std::string_view what)
{
    for (std::size_t at; (at = text.find(what)) != std::string::npos;)
        text.erase(at, what.size());
    return text;
}

std::string urlEncode(std::string_view bytes)
{
    static const std::string_view kept =
        "-_.?=&|*0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string out;
    for (const char c : bytes) {
        if (kept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        }
    }
    return out;
}

namespace {

// Find x in r from position `from` (1-based), 0 when absent.
long long find(const std::string& r, std::string_view x, long long from = 1)
{
    return static_cast<long long>(posFrom(x, r, static_cast<std::size_t>(std::max(from, 1LL))));
}

std::string rest(const std::string& r, long long from)
{
    return from - 1 >= static_cast<long long>(r.size())
               ? std::string()
               : r.substr(static_cast<std::size_t>(std::max(from - 1, 0LL)));
}

} // namespace

std::vector<SearchEntry> readWSearch(const std::string& response)
{
    std::vector<SearchEntry> entries;
    const std::string locId = "<loc id=\"";
    if (!find(response, "<search") || !find(response, "</search>") || !find(response, locId))
        return entries;
    std::string r = response;
    while (find(r, locId)) {
        SearchEntry e;
        const long long a = find(r, locId) + 9;
        const long long b = find(r, "\" ", a);
        e.link = copy(r, a, b - a);
        const long long c = find(r, ">", b) + 1;
        const long long d = find(r, ",", c);
        e.city = copy(r, c, d - c);
        const long long e2 = find(r, "</loc>", d + 2);
        e.boundary = copy(r, d + 2, e2 - d - 2);
        r = rest(r, e2 + 6);
        entries.push_back(e);
    }
    return entries;
}

std::vector<SearchEntry> readASearch(const std::string& response)
{
    std::vector<SearchEntry> entries;
    if (!find(response, "<location") || !find(response, "</citylist>"))
        return entries;
    const long long start = find(response, "<location");
    const long long end = find(response, "</citylist>");
    std::string r = copy(response, start, end - start);
    while (find(r, "city=\"")) {
        SearchEntry e;
        long long a = find(r, "city=\"") + 6;
        long long b = find(r, "\" ");
        e.city = copy(r, a, b - a);
        r = rest(r, b + 2);
        a = find(r, "state=\"") + 7;
        b = find(r, "\" ");
        e.boundary = copy(r, a, b - a);
        r = rest(r, b + 2);
        a = find(r, "location=\"") + 10;
        b = find(r, "\"/");
        e.link = urlEncode(copy(r, a, b - a));
        r = rest(r, b + 2);
        entries.push_back(e);
    }
    return entries;
}

std::string trimXoapDaily(const std::string& document)
{
    std::string t = elementCopy(document, "<head>", "</head>", true) +
                    elementCopy(document, "<tm>", "</tm>", true) +
                    elementCopy(document, "<cc>", "</cc>", true) +
                    elementCopy(document, "<dayf>", "</dayf>", true);
    return deleteAll(compactLines(t), "N/A");
}

std::string trimXoapHourly(const std::string& document)
{
    std::string t = elementCopy(document, "<head>", "</head>", false) +
                    elementCopy(document, "<tm>", "</tm>", false) +
                    elementCopy(document, "<hbhf>", "</hbhf>", false);
    return deleteAll(compactLines(t), "N/A");
}

std::string trimForecastfoxDaily(const std::string& document)
{
    std::string t = elementCopy(document, "<units>", "</units>", false) +
                    elementCopy(document, "<temperature>", "</temperature>", false) +
                    elementCopy(document, "<time>", "</time>", false) +
                    elementCopy(document, "<forecast>", "</forecast>", false);
    while (true) {
        const std::size_t a = t.find("<url>");
        if (a == std::string::npos)
            break;
        const std::size_t b = t.find("</url>", a);
        if (b == std::string::npos)
            break;
        t.erase(a, b + 6 - a);
    }
    return compactLines(t);
}

std::string xoapLastUpdateText(const std::string& trimmed)
{
    const std::size_t start = trimmed.find("<lsup>");
    if (start == std::string::npos)
        return {};
    std::size_t end = trimmed.find(" AM ");
    if (end == std::string::npos)
        end = trimmed.find(" PM ");
    if (end == std::string::npos || end + 4 < start + 6)
        return {};
    return trimmed.substr(start + 6, end + 4 - start - 6);
}

namespace {

std::string cutSegment(const std::string& page, std::string_view from)
{
    const long long a = find(page, from);
    const long long nav = find(page, "<div class=\"HBHprevNextNav\">", a);
    // Up to, not including, the character before the navigation block.
    return copy(page, a, nav - 1 - a);
}

std::string cleanSegment(std::string s, bool dropComments)
{
    s = compactLines(s);
    s = deleteAll(s, "\t");
    for (const char* head : {"<td ", "<tr ", "<table ", "<div "})
        s = dropTail(s, head, ">");
    if (dropComments)
        s = dropRange(s, "<!--", "-->");
    s = dropRange(s, "src=", "wxicons/");
    return dropTail(s, ".gif\" ", ">");
}

} // namespace

std::string hourSegment(const std::string& page)
{
    return cleanSegment(cutSegment(page, "<div id=\"HBHhourlyView\">"), true);
}

std::string windSegment(const std::string& page)
{
    return cleanSegment(cutSegment(page, "<!--WindDir-->"), false);
}

std::vector<PageHour> walkHourlyPage(const std::string& page)
{
    std::vector<PageHour> rows(8);
    long long k = 1;
    std::string text;
    const auto nextCell = [&] {
        const long long a = find(text, "<div>", k) + 5;
        const long long s = find(text, "<div>", a) + 5;
        const long long e = find(text, "</div>", s);
        k = e;
        return copy(text, s, e - s);
    };
    const auto skipClose = [&] { k = find(text, "</div>", k) + 6; };

    text = hourSegment(page);
    text = rest(text, find(text, "<div>") + 5);
    k = 1;
    for (auto& row : rows) {
        row.hourText = nextCell();
        const long long i = find(text, "<img", k) + 4;
        k = find(text, "\">", i);
        const std::string img = copy(text, i, k - i);
        const long long c = find(img, "31x24/") + 6;
        row.pictureCode = copy(img, c, find(img, ".gif", c) - c);
        const long long t = find(text, "<div>", k) + 5;
        row.temperature = copy(text, t, find(text, "&deg", t) - t);
        k = find(text, "</div>", t);
        skipClose();
        skipClose();
        skipClose();
    }

    text = windSegment(page);
    k = find(text, "</div>") + 6;
    for (int run = 0; run < 3; ++run) {
        for (auto& row : rows) {
            const std::string cell = nextCell();
            (run == 0 ? row.direction : run == 1 ? row.speed : row.precipitation) = cell;
            skipClose();
            skipClose();
        }
        skipClose();
        skipClose();
    }
    return rows;
}

} // namespace marker_rules
