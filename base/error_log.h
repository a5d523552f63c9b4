#pragma once

#include <string>

namespace nimbrel {

// Appends "yyyy-mm-dd hh:nn:ss - message" with CR LF to <folder>Error.log; every CR LF pair
// in the message becomes one blank so an entry stays on one line. Returns false when the
// log could not be written; a failing log must never take the program down. A log of
// kErrorLogLimit bytes or more becomes Error.log.1 first (replacing that), so the two never
// hold much more than twice the limit. Something that is not a regular file in the log's
// place is not written to.
bool WriteErrorLog(const std::string& folder, const std::string& message);

inline constexpr long long kErrorLogLimit = 1024 * 1024;

std::string ErrorLogLine(double now, const std::string& message);

} // namespace nimbrel
