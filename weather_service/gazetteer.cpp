#include "gazetteer.h"

#include "text_utils.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <stdexcept>

namespace nimbrel::service {

extern const char* const kGazetteerTsv;

namespace {

std::vector<std::string_view> split(std::string_view text, char sep)
{
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t at = text.find(sep);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

double parseDouble(std::string_view text, bool& ok)
{
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    ok = ok && ec == std::errc() && end == text.data() + text.size();
    return value;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

const Gazetteer& Gazetteer::builtIn()
{
    static const Gazetteer gazetteer = parse(kGazetteerTsv);
    return gazetteer;
}

Gazetteer Gazetteer::parse(std::string_view tsv)
{
    Gazetteer g;
    std::set<std::string> wIds, aCodes, gIds;
    int lineNo = 0;
    for (std::string_view line : split(tsv, '\n')) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const auto fields = split(line, '\t');
        const auto fail = [&](const std::string& why) {
            throw std::runtime_error("gazetteer line " + std::to_string(lineNo) + ": " + why);
        };
        if (fields.size() != 11)
            fail("expected 11 fields, found " + std::to_string(fields.size()));
        GazetteerCity c;
        c.name = fields[0];
        for (std::string_view alias : split(fields[1], ';')) {
            if (!alias.empty())
                c.aliases.emplace_back(alias);
        }
        c.region = fields[2];
        c.country = fields[3];
        c.wId = fields[4];
        c.aCode = fields[5];
        c.gId = fields[6];
        bool ok = true;
        c.latitude = parseDouble(fields[7], ok);
        c.longitude = parseDouble(fields[8], ok);
        c.elevation = static_cast<int>(parseDouble(fields[9], ok));
        c.timeZone = fields[10];
        if (!ok || c.latitude < -90 || c.latitude > 90 || c.longitude < -180 || c.longitude > 180)
            fail("bad coordinates");
        // Names end up between markers and in attribute values that clients read by position.
        for (const std::string* text : {&c.name, &c.region, &c.aCode}) {
            if (text->empty() || text->find_first_of("\",<>&") != std::string::npos)
                fail("empty field or a character the documents cannot carry: " + *text);
        }
        // An IANA name such as "America/Argentina/Buenos_Aires": the tz database finds it.
        if (c.timeZone.empty() ||
            c.timeZone.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                         "0123456789/_-+") != std::string::npos)
            fail("missing or malformed time zone: " + c.timeZone);
        if (c.wId.empty() || !wIds.insert(c.wId).second)
            fail("missing or repeated W id " + c.wId);
        if (c.aCode.find('|') == std::string::npos || !aCodes.insert(c.aCode).second)
            fail("A code without '|' or repeated: " + c.aCode);
        if (c.gId.empty() || !gIds.insert(c.gId).second)
            fail("missing or repeated G id " + c.gId);
        std::vector<std::string> keys{foldForSearch(c.name)};
        for (const auto& alias : c.aliases)
            keys.push_back(foldForSearch(alias));
        g.m_foldedKeys.push_back(std::move(keys));
        g.m_foldedRegions.push_back(foldForSearch(c.region));
        g.m_byZone.emplace(c.timeZone, g.m_cities.size()); // the first city of a zone leads
        g.m_cities.push_back(std::move(c));
    }
    return g;
}

const GazetteerCity* Gazetteer::findW(std::string_view id) const
{
    for (const auto& c : m_cities) {
        if (equalsIgnoreAsciiCase(c.wId, id))
            return &c;
    }
    return nullptr;
}

const GazetteerCity* Gazetteer::findA(std::string_view code) const
{
    for (const auto& c : m_cities) {
        if (c.aCode == code)
            return &c;
    }
    for (const auto& c : m_cities) {
        if (equalsIgnoreAsciiCase(c.aCode, code))
            return &c;
    }
    return nullptr;
}

const GazetteerCity* Gazetteer::findByZone(std::string_view zone) const
{
    const auto it = m_byZone.find(zone);
    return it == m_byZone.end() ? nullptr : &m_cities[it->second];
}

const GazetteerCity* Gazetteer::findG(std::string_view id) const
{
    for (const auto& c : m_cities) {
        if (c.gId == id)
            return &c;
    }
    return nullptr;
}

std::vector<const GazetteerCity*> Gazetteer::search(std::string_view query, std::size_t limit) const
{
    std::string namePart = foldForSearch(query);
    std::string regionPart;
    if (const std::size_t comma = namePart.find(','); comma != std::string::npos) {
        regionPart = foldForSearch(std::string_view(namePart).substr(comma + 1));
        namePart = foldForSearch(std::string_view(namePart).substr(0, comma));
    }
    if (namePart.empty())
        return {};

    struct Hit
    {
        int rank;
        const std::string* key;
        std::size_t index;
    };
    std::vector<Hit> hits;
    for (std::size_t i = 0; i < m_cities.size(); ++i) {
        if (!regionPart.empty() && !startsWith(m_foldedRegions[i], regionPart) &&
            foldForSearch(m_cities[i].country) != regionPart)
            continue;
        int rank = 2;
        for (const auto& key : m_foldedKeys[i]) {
            if (key == namePart)
                rank = 0;
            else if (rank > 1 && startsWith(key, namePart))
                rank = 1;
        }
        if (rank < 2)
            hits.push_back({rank, &m_foldedKeys[i].front(), i});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return a.rank != b.rank ? a.rank < b.rank : *a.key < *b.key;
    });
    std::vector<const GazetteerCity*> result;
    for (const Hit& hit : hits) {
        if (result.size() == limit)
            break;
        result.push_back(&m_cities[hit.index]);
    }
    return result;
}

} // namespace nimbrel::service
