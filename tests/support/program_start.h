#pragma once

#include <QString>
#include <string>

namespace nimbrel::test {

// Writes `settingsText` as data.ini into `dir` with an empty Lang/english.lng beside it, so
// that Error.log holds only what the test causes, and loads both as a start of the program
// from that folder would. Returns false when a file could not be written.
[[nodiscard]] bool StartSharedStateIn(const QString& dir, const std::string& settingsText);

} // namespace nimbrel::test
