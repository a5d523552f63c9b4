#pragma once

#include "app/download/download_address.h"

#include <QString>
#include <string>
#include <vector>

namespace nimbrel {
struct ServiceHosts;
struct TCityInfo;
} // namespace nimbrel

namespace nimbrel::test {

// Writes `settingsText` as data.ini into `dir` with an empty Lang/english.lng beside it, so
// that Error.log holds only what the test causes, and loads both as a start of the program
// from that folder would. Returns false when a file could not be written.
[[nodiscard]] bool StartSharedStateIn(const QString& dir, const std::string& settingsText);

// Starts a download of one kind for `city`, as the program's timers and windows do; `day` and
// `hour` only count for the hourly one, and the current one is for the city chosen.
void StartDownload(TCityInfo& city, DownloadKind kind, const QString& day, const QString& hour);

// The daily document of service W for New York (metric), fetched from `hosts` as the program
// fetches it: its body and the marker that ends a whole one. Fails the test when the download
// fails.
struct FetchedDocument
{
    std::string Body;
    std::string EndMarker;
};
void FetchNewYorkDaily(const ServiceHosts& hosts, FetchedDocument& fetched);

// A data.ini with these [Settings] lines, every service at `hosts`, and New York of service W
// as its one city, with `dailyXml` as the forecast stored for it.
std::string NewYorkIni(const std::vector<std::string>& settingsLines, const ServiceHosts& hosts,
                       const std::string& dailyXml);

} // namespace nimbrel::test
