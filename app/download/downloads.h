#pragma once

#include "app/download/bundled_service_plan.h"
#include "app/download/download_address.h"
#include "app/download/request_profiles.h"
#include "base/http_get.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <cstdint>
#include <string>

namespace nimbrel {

struct TCityInfo;

// What the downloads report when one ends. A download never calls a window:
// app/window_wiring.cpp decides who hears these.
class TDownloadReports : public QObject
{
    Q_OBJECT
signals:
    // A usable document of `kind` arrived for `city`: the daily and hourly ones are already
    // stored in its record, the current temperature's is only handed on. The settings are
    // saved after the listeners ran.
    void DocumentReceived(nimbrel::TCityInfo& city, nimbrel::DownloadKind kind,
                          const std::string& document);
};

// The program's one reporter; it lives as long as the process, so no listener outlives it.
TDownloadReports& DownloadReports();

// One download on a thread of its own; DownloadDone runs on the UI thread when it ends,
// then the object frees itself. It never touches the city record: the completion finds
// the record again by its serial, so a city deleted meanwhile is simply not found.
class TClientThread : public QThread
{
    Q_OBJECT
public:
    TClientThread() = default;

    std::string Response;
    std::string Url;
    ServiceRoute Route;               // settled on the UI thread before the thread starts
    std::vector<std::string> Headers; // the profile, copied on the UI thread
    bool Failed = false;
    std::uint64_t ForCity = 0; // the city's serial
    bool IsCurrent = false;
    bool IsHourly = false;
    std::string EndMarker;
    double RequestTime = 0;
    QString Day;
    QString Hour;
    std::string FailureText;

protected:
    void run() override;
};

// The request's header lines from a profile; it replaces what the request held.
void CopyRequestHeaders(HttpRequestSpec& target, const RequestProfile& profile);

// The run's request profiles; the start-up sets them before the first download.
DownloadProfiles& RequestProfiles();

void DownloadForecast(TCityInfo& city);
// The current temperature of the city chosen in the forecast window; nothing when none is
// chosen (nullptr).
void DownloadCurrent(TCityInfo* city);
void DownloadHourly(TCityInfo& city, const QString& day, const QString& hour);
// The completion, on the UI thread: validate, log what is refused, store, report, save.
void DownloadDone(TClientThread* thread);

// Starts a refresh round: until the next one, each city writes at most one failure line to
// Error.log, however often a timer retries it. Refresh commands and timers call it, the
// start-up retry does not.
void BeginRefreshRound();

// How many download threads are running; tests and the measurement wait on it.
int RunningDownloads();

} // namespace nimbrel
