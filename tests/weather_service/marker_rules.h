#pragma once

// The position rules by which Nimbrel's readers take documents apart, written out here in
// their plainest form so the service's documents can be checked against them without the
// readers themselves. Positions count from 1; a failed search gives 0.

#include <string>
#include <string_view>
#include <vector>

namespace marker_rules {

std::size_t posFrom(std::string_view marker, std::string_view text, std::size_t from = 1);
std::string copy(std::string_view text, long long start, long long count);
std::string tagText(std::string_view text, std::string_view open, std::string_view close);
// Closing marker searched from the opening one when `closeFromOpen`, else from the beginning.
std::string elementCopy(std::string_view text, std::string_view open, std::string_view close,
                        bool closeFromOpen);
std::string compactLines(std::string text);
std::string dropTail(std::string text, std::string_view head, std::string_view stop);
std::string dropRange(std::string text, std::string_view start, std::string_view stop);
std::string deleteAll(std::string text, std::string_view what);
std::string urlEncode(std::string_view bytes);

struct SearchEntry
{
    std::string link, city, boundary;
};
std::vector<SearchEntry> readWSearch(const std::string& response);
std::vector<SearchEntry> readASearch(const std::string& response);

// The XOAP daily document trimmed as the reader keeps it.
std::string trimXoapDaily(const std::string& document);
std::string trimXoapHourly(const std::string& document);
std::string trimForecastfoxDaily(const std::string& document);

// The last-update text of a trimmed XOAP document: from the first "<lsup>" to the first " AM "
// (else " PM ") inclusive.
std::string xoapLastUpdateText(const std::string& trimmed);

// The A hour-by-hour page cut into its two cleaned segments and walked.
struct PageHour
{
    std::string hourText, pictureCode, temperature;
    std::string direction, speed, precipitation;
};
std::string hourSegment(const std::string& page);
std::string windSegment(const std::string& page);
std::vector<PageHour> walkHourlyPage(const std::string& page);

} // namespace marker_rules
