#pragma once

#include "civil_time.h"
#include "gazetteer.h"
#include "live_source.h"

#include <string>

namespace nimbrel::service {

// The demo mode's warnings and rain soon: a fixed script over the service clock's day, so that
// tests move the clock to see a warning issued, raised, updated, cancelled and ended, and rain
// that starts about 25 minutes after the clock's now. Times are the machine's local time, as
// every demo document's.
//
//   New York  (nws)        00:00 Winter Storm Watch, moderate, until 06:00 the next day;
//                          from 12:00 updated to a Winter Storm Warning, severe; a minor Wind
//                          Advisory from 18:00 to 03:00 the next day, announced from 00:00
//   Berlin    (meteoalarm) yellow ice (German and English) 00:00 to 21:00
//   Oslo      (metalerts)  orange gale 06:00 to 24:00, cancelled at 20:00; rain from 25 min
//                          after now for 45 min (5-minute radar steps)
//   Tromsø    (metalerts)  red storm 00:00 to 12:00 the next day
//   München   (meteoalarm) the source fails: unknown (503)
//   Seattle                raining now, until 30 to 45 minutes from now (15-minute steps)
// Every other known place: no warnings, and no rain in the next two hours.
LiveAnswer demoWarnings(const Gazetteer& gazetteer, const LocalTime& now, const std::string& link,
                        const std::string& lang);
LiveAnswer demoRainSoon(const Gazetteer& gazetteer, const LocalTime& now, const std::string& link);

// The place's country as an ISO 3166 code, from a code or an English country name; empty when
// not known.
std::string countryCodeOf(const std::string& countryOrCode);
// Which warning sources cover a country: "nws", "meteoalarm", "metalerts".
std::vector<std::string> warningSourcesFor(const std::string& countryCode);
// MeteoAlarm's name of a member country in its feed addresses ("germany"); empty: not a member.
std::string meteoalarmFeedName(const std::string& countryCode);
// MET Norway's Nowcast covers the Nordic countries with radar.
bool nowcastCovers(const std::string& countryCode);
// Open-Meteo's 15-minute steps are its own in Europe and North America, else interpolated.
bool minutelyIsNative(double latitude, double longitude);

} // namespace nimbrel::service
