#pragma once

#include "window_kit/message_box.h"
#include "forecast/city_info.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/test_program.h"

#include <QByteArray>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

class QTreeWidget;

namespace nimbrel::test {

// A program folder of the test's own, every window created as at a real start, and one
// loopback server standing in for all services: it answers both city searches and the
// forecast documents, and keeps every request.
class CityWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Reads the settings, runs `seed` on the fresh lists, creates the windows and runs
    // the start-up sequence.
    void Start(const std::string& settingsLines, const std::function<void()>& seed = {});

    // The texts of a list's rows, "City|Boundary", top to bottom.
    static std::vector<std::string> Rows(QTreeWidget* view);
    static void SelectRow(QTreeWidget* view, const QString& city);

    // Every message box is answered with `answer`; the boxes shown are kept.
    void AnswerMessages(QMessageBox::StandardButton answer);

    QByteArray FileText(const char* name) const
    {
        return m_program.FileText(QString::fromLatin1(name));
    }
    std::vector<std::string> Requests() { return m_server.Requests(); }
    std::vector<std::string> RequestLines();

    TestProgram m_program;
    std::string m_wAnswer;
    std::string m_aAnswer;
    // A search answer held back until the test lets it go.
    std::atomic<bool> m_holdSearch{false};
    std::atomic<bool> m_releaseSearch{false};
    std::vector<ShownMessage> m_shown;
    RawHttpServer m_server{[this](const std::string& head) { return Respond(head); }};

private:
    std::string Respond(const std::string& head);
};

// Records appended to the forecast cities and to the search results.
TCityInfo& AddForecastCity(const char* site, const char* link, const char* name,
                           const char* boundary = "Land");
TCityInfo& AddFoundCity(const char* site, const char* link, const char* name,
                        const char* boundary = "Land");

// A loopback port that nothing listens on at the moment of asking.
int FreeLoopbackPort();

std::string WSearchAnswer(const std::vector<std::string>& locs);
std::string ASearchAnswer(const std::vector<std::string>& locations);

} // namespace nimbrel::test
