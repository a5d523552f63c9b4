#pragma once

#include "tests/support/temp_folder.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace nimbrel {
struct TCityInfo;
class CityList;
} // namespace nimbrel

namespace nimbrel::test {

// Every test hook of the program back to the real thing: message boxes, the look dialogs
// and the hour choice ask a person again; the clock, the work area and the pointer are the
// real ones; the bundled service waits its own time before a restart. Only the time zone
// stays a test's: none, so that a first run's file looks up no city unless a test says so.
void ResetTestHooks();

// Resets every test hook when it ends, however the test ends.
class TestHooksScope
{
public:
    TestHooksScope() = default;
    ~TestHooksScope() { ResetTestHooks(); }
    TestHooksScope(const TestHooksScope&) = delete;
    TestHooksScope& operator=(const TestHooksScope&) = delete;
};

// The program in this test process, started from a program folder of the test's own as main
// starts it: the shared state read from the folder, every window created and wired, the
// start-up sequence run. What main does for the process alone (the single-instance lock,
// signals, the bundled service) is left to the tests about it. Ending it (Stop, or the end
// of its scope) waits for downloads and saves, destroys the windows, empties both lists,
// returns to the built-in texts and resets every test hook, so the next test starts clean.
class TestProgram
{
public:
    TestProgram();
    ~TestProgram();
    TestProgram(const TestProgram&) = delete;
    TestProgram& operator=(const TestProgram&) = delete;

    // The program folder, without a trailing separator.
    QString Folder() const { return m_folder; }
    QString FilePath(const QString& name) const { return m_folder + '/' + name; }
    // Writes a file into the program folder, making its folder; false when it failed.
    [[nodiscard]] bool WriteFile(const QString& name, const std::string& bytes) const;
    // A file's bytes once every save asked for so far is on disk; empty when there is none.
    QByteArray FileText(const QString& name) const;

    // data.ini with `text`, and an empty Lang/english.lng beside it so that Error.log holds
    // only what the test causes; false when a file could not be written.
    [[nodiscard]] bool WriteSettings(const std::string& text) const;

    // Starts from the program folder, or from `folder`; a running start is stopped first.
    // `beforeWindows` runs once the shared state is read, before any window exists.
    void Start(const std::function<void()>& beforeWindows = {});
    void StartIn(const QString& folder, const std::function<void()>& beforeWindows = {});
    // Starts with a data.ini that greets no more, service W at `hostW` ("host:port") and
    // these forecast cities of W (name, link); false when data.ini could not be written.
    [[nodiscard]] bool
    StartWithCitiesOfW(const std::string& hostW,
                       const std::vector<std::pair<std::string, std::string>>& cities);
    // Ends the start; nothing when none runs.
    void Stop();
    bool Running() const { return m_running; }

    // Warnings and rain soon ask the weather service beside the forecasts; tests of other
    // things count requests and Error.log lines, so a start asks none unless this is set.
    bool WantWarnings = false;

private:
    TempFolder m_temp;
    QString m_folder;
    bool m_running = false;
};

// Runs the events until `condition` holds or `timeoutMs` has passed; whether it holds.
bool RunEventsUntil(const std::function<bool()>& condition, int timeoutMs = 10000);
// Runs the events until no download thread runs any more (at most `timeoutMs`), then puts
// every save on disk.
void WaitForDownloads(int timeoutMs = 10000);
// Every save asked for so far, on disk: those waiting for the next event turn too.
void SettleSaves();
// A file's bytes; empty when there is none.
QByteArray FileText(const QString& path);
// A record appended to `list` (the forecast cities or the search results).
TCityInfo& AddCity(CityList& list, const char* site, const char* link, const char* name,
                   const char* boundary = "Land");

} // namespace nimbrel::test
