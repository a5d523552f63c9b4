#pragma once

#include "forecast_window/forecast_window.h"
#include "tests/support/test_program.h"

#include <QColor>
#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nimbrel::test {

std::string ReadFixture(const std::string& name);

// One CityInfo record of the data.ini a test starts with.
struct CityRecord
{
    std::string site = "W";
    std::string city = "Moscow";
    std::string xml;
    double hourlyNow = 0;
    std::string hourlyDay;
    std::string hourlyFromHour;
};

// A program folder of the test's own (data.ini, a picture pack), the shared state read
// from it and every window created, as at a real start; a fixed clock, work area and pointer.
// Everything ends with the test, the hooks too.
class WindowTest : public ::testing::Test
{
protected:
    void Start(const std::string& settingsLines = {}, const std::vector<CityRecord>& cities = {});
    // Stops the program and resets the hooks, as the end of the test does; a test may start
    // it again.
    void TearDown() override
    {
        m_program.Stop();
        ResetTestHooks();
    }

    // A one-colour picture in the default pack.
    void WritePicture(const std::string& size, const std::string& code, const QColor& color);
    QString PicturePath(const std::string& size, const std::string& code) const;

    TfmHint* Hint() const;
    static bool Shown(const QWidget* w) { return !w->isHidden(); }
    // The colour of a picture an image shows; invalid when it shows none.
    static QColor PictureColor(const QWidget* image);

    QString Folder() const { return m_program.Folder(); }

    TestProgram m_program;
    QString m_messages; // every message box, caption and text
    int m_messageCount = 0;
};

// 15 January 2007, the day of the sample documents.
double At(int hour, int minute = 0);

} // namespace nimbrel::test
