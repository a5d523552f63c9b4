#pragma once

#include "cities/city_list.h"
#include "cities/settings/settings.h"

#include <cstddef>
#include <string>

namespace nimbrel::testing {

// A document of about `bytes` bytes that looks like a forecast feed: lines ended by CR LF
// (or lone LF when crlf is false), attributes with "=", and the stamp in every line.
std::string SampleDocument(std::size_t bytes, int stamp, bool crlf);

// Fills every setting with a non-default value and both lists with cities whose daily
// document is dailyBytes and hourly document hourlyBytes long. Equal stamps give equal
// data; LastCity holds the stamp so a file tells which data it holds.
void FillSampleSettings(int stamp, std::size_t cityCount, std::size_t dailyBytes,
                        std::size_t hourlyBytes, Settings& settings, CityList& cities,
                        CityList& cityInfos);

} // namespace nimbrel::testing
