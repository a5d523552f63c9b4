#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::service {

struct GazetteerCity
{
    std::string name;                 // UTF-8, as the services show it
    std::vector<std::string> aliases; // other spellings the search accepts
    std::string region;               // US state code, else the country's name
    std::string country;              // ISO 3166 code
    std::string wId;                  // W location id, such as "USNY0017"
    std::string aCode;                // A location code, such as "NAM|US|NY|NEW YORK"
    std::string gId;                  // G town number
    double latitude = 0;
    double longitude = 0;
    int elevation = 0;    // metres
    std::string timeZone; // IANA name, such as "America/New_York"

    // "New York, NY": how W's documents name the city; the name alone for a place that has no
    // region (nothing is made up to follow the comma).
    std::string displayName() const { return region.empty() ? name : name + ", " + region; }
};

// The cities the service knows. Built in from gazetteer.tsv; parse() reads the same format.
class Gazetteer
{
public:
    static const Gazetteer& builtIn();
    // Throws std::runtime_error naming the line of a malformed or duplicate entry.
    static Gazetteer parse(std::string_view tsv);

    const std::vector<GazetteerCity>& cities() const { return m_cities; }

    const GazetteerCity* findW(std::string_view id) const;
    const GazetteerCity* findA(std::string_view code) const;
    const GazetteerCity* findG(std::string_view id) const;
    // The city that stands for a time zone: the first of the file's cities in that zone (the
    // file lists the larger cities of a country first); nullptr when none is.
    const GazetteerCity* findByZone(std::string_view zone) const;

    // Cities whose name or alias starts with the query (case and accents ignored); "name, region"
    // narrows by region. Exact names first, then by name. An empty query finds nothing.
    std::vector<const GazetteerCity*> search(std::string_view query, std::size_t limit = 50) const;

private:
    std::vector<GazetteerCity> m_cities;
    std::vector<std::vector<std::string>> m_foldedKeys; // per city: name, then aliases
    std::vector<std::string> m_foldedRegions;
    std::map<std::string, std::size_t, std::less<>> m_byZone; // zone name -> index of its city
};

} // namespace nimbrel::service
