#pragma once

#include <string>

namespace nimbrel {

// Appends "yyyy-mm-dd hh:nn:ss - message" with CR LF to <folder>Error.log; every CR LF pair
// in the message becomes one blank so an entry stays on one line. Returns false when the
// log could not be written; a failing log must never take the program down.
bool WriteErrorLog(const std::string& folder, const std::string& message);

std::string ErrorLogLine(double now, const std::string& message);

} // namespace nimbrel
