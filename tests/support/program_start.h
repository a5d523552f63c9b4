#pragma once

#include "app/download_address.h"

#include <QString>
#include <string>

namespace nimbrel {
struct TCityInfo;
}

namespace nimbrel::test {

// Writes `settingsText` as data.ini into `dir` with an empty Lang/english.lng beside it, so
// that Error.log holds only what the test causes, and loads both as a start of the program
// from that folder would. Returns false when a file could not be written.
[[nodiscard]] bool StartSharedStateIn(const QString& dir, const std::string& settingsText);

// Starts a download of one kind for `city`, as the program's timers and windows do; `day` and
// `hour` only count for the hourly one, and the current one is for the city chosen.
void StartDownload(TCityInfo& city, DownloadKind kind, const QString& day, const QString& hour);

} // namespace nimbrel::test
