#pragma once

#include "base/http_get.h"
#include "cities/settings/settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// One city as a search answer lists it.
struct FoundCity
{
    std::string City;
    std::string Boundary;
    std::string Link;
    std::string Site;

    bool operator==(const FoundCity&) const = default;
};

// An A location code as its Link is stored: percent-encoded (base/url_encoding.h) with its
// "|" separators kept.
std::string EncodeALink(std::string_view code);

// The search address of a service for the text typed by the user (8-bit, untrimmed), which
// goes in as one percent-encoded query value; nullopt for a site code without a search ("G",
// empty, anything else).
std::optional<std::string> CitySearchUrl(const std::string& site, std::string_view typed,
                                         const ServiceHosts& hosts);

// The weather service's one place for a time zone ("Europe/Berlin") or nearest to a position,
// answered as W's search answers, at W's search host. The position goes with two decimals
// (about a kilometre), all a nearest city needs.
std::string ZonePlaceUrl(const ServiceHosts& hosts, std::string_view zone);
std::string PositionPlaceUrl(const ServiceHosts& hosts, double latitude, double longitude);

// The proxy of the city search: the settings' values when UseProxy is on, none otherwise.
HttpProxy SearchProxy(const Settings& settings);

// The cities of a search answer in the order the answer lists them. An answer without
// its service's markers gives none; malformed entries give records with empty or partial
// texts. Both loops take at least one character off the rest of the text per pass, so
// they end on any input.
std::vector<FoundCity> ReadWSearchAnswer(std::string_view response);
std::vector<FoundCity> ReadASearchAnswer(std::string_view response);
// By site code; nothing for a code without a search.
std::vector<FoundCity> ReadSearchAnswer(const std::string& site, std::string_view response);

} // namespace nimbrel
