#include "window_kit/app_state.h"
#include "window_kit/message_box.h"
#include "app/download/downloads.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "city_windows/find_city_window.h"
#include "forecast_window/forecast_window.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/test_program.h"
#include "tests/support/x_session.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

XSession* session = nullptr;

const std::string kMoscow =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<search ver=\"3.0\">\r\n"
    "      <loc id=\"RSXX0063\" type=\"1\">Moscow, Russia</loc>\r\n"
    "      <loc id=\"USID0170\" type=\"1\">Moscow, ID</loc>\r\n"
    "      <loc id=\"USPA1102\" type=\"1\">Moscow Mills, MO, United States</loc>\r\n"
    "</search>\r\n";

// The windows of this process on the private display: the user's keys and clicks come
// from xdotool, as a person's would.
class FindCityX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session->Ok()) << "Xvfb did not start";
        ASSERT_TRUE(
            m_program.WriteFile(QStringLiteral("data.ini"),
                                "[Settings]\r\nFirstRun=0\r\nLastSite=1\r\nLastCity=0\r\n"));
        m_program.Start([this] {
            ServiceHosts& hosts = App().Values.Services;
            hosts.HostWFeed = hosts.HostWSearch = m_server.HostPort();
            AddCity(App().CityInfos, "W", "NOXX0029", "Oslo", "Norway");
        });
        // The sample forecast is no full one: the window's reader error box is answered
        // instead of waiting for a person.
        SetMessageBoxAnswerForTests([](const ShownMessage&) { return QMessageBox::Ok; });
    }

    static bool ClickAt(const QWidget* widget, QPoint local)
    {
        return session->MovePointer(widget->mapToGlobal(local)) && session->Click();
    }
    static bool ClickOn(const QWidget* widget) { return ClickAt(widget, widget->rect().center()); }

    // The X server shows the window where it was moved, so clicks by position reach it.
    static ::testing::AssertionResult Placed(const char* what, const QWidget* window)
    {
        return XSession::WaitUntil(what, [&] {
            for (const QString& id : session->FindWindows(window->windowTitle(), true)) {
                const std::optional<QRect> at = session->WindowGeometry(id);
                if (at && at->topLeft() == window->geometry().topLeft())
                    return true;
            }
            return false;
        });
    }

    // A round trip to the X server, then the events it sent: whatever the input so far
    // causes in this process has happened by then.
    static void RoundTrip()
    {
        QGuiApplication::sync();
        QCoreApplication::processEvents();
    }

    // The window's picture once it is drawn, for the screenshots.
    static void SaveScreenshotOf(const QWidget* window, const char* name)
    {
        EXPECT_TRUE(session->WaitUntilSteady("the window is drawn", window->frameGeometry()));
        QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
        EXPECT_TRUE(session->SaveScreenshot(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/") +
                                            QString::fromLatin1(name)));
    }

    // Opens the settings window, then the find window through its Add button, each where the
    // other leaves it free.
    static void OpenFindCity(TfmMain* main, TfmFindCity* find)
    {
        main->aSettingsExecute();
        main->move(40, 40);
        ASSERT_TRUE(XSession::WaitFor([&] { return main->isVisible(); }));
        ASSERT_TRUE(Placed("the city list is on the screen where it was moved", main));

        ASSERT_TRUE(ClickOn(main->Face->btAdd));
        ASSERT_TRUE(XSession::WaitFor([&] { return find->isVisible(); }));
        find->move(500, 120);
    }

    // Types "Moscow" into the find window's edit and presses Enter, as a person would, then
    // waits for the list of the cities found.
    static void SearchForMoscow(TfmFindCity* find)
    {
        ASSERT_TRUE(ClickOn(find->edCity));
        ASSERT_TRUE(XSession::WaitFor([&] { return find->edCity->hasFocus(); }));
        int code = -1;
        session->Run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("Moscow")},
                     &code);
        ASSERT_EQ(code, 0);
        ASSERT_TRUE(XSession::WaitFor([&] { return find->edCity->text() == "Moscow"; }));
        session->Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")},
                     &code);
        ASSERT_EQ(code, 0);
        ASSERT_TRUE(XSession::WaitFor([&] { return find->lbFindedCities->isVisible(); }, 10000))
            << find->lbStatus->text().toStdString();
    }

    TestProgram m_program;
    RawHttpServer m_server{[](const std::string& head) {
        if (head.rfind("GET /search/search?where=Moscow ", 0) == 0)
            return RawHttpServer::Ok(kMoscow);
        if (head.rfind("GET /weather/local/", 0) == 0)
            return RawHttpServer::Ok("<weather ver=\"2.0\"><cc><lsup>1/15/07 9:50 AM Local "
                                     "Time</lsup><tmp>-3</tmp></cc></weather>");
        return RawHttpServer::Status(404, "Not Found");
    }};
};

} // namespace

TEST_F(FindCityX11Test, TypeSearchPickAndAddACity)
{
    TfmMain* main = Windows().fmMain;
    TfmFindCity* find = Windows().fmFindCity;
    TfmHint* hint = Windows().fmHint;
    ASSERT_NO_FATAL_FAILURE(OpenFindCity(main, find));
    ASSERT_TRUE(Placed("the find window is on the screen where it was moved", find));

    ASSERT_NO_FATAL_FAILURE(SearchForMoscow(find));
    EXPECT_EQ(find->lbFindedCities->text(), QStringLiteral("3"));
    // Enter in the edit searches once, whichever of the edit and the window takes the key.
    RoundTrip();
    EXPECT_EQ(m_server.Requests().size(), 1u);

    const QList<QTreeWidgetItem*> rows =
        find->lvCities->findItems(QStringLiteral("Moscow Mills"), Qt::MatchExactly, 0);
    ASSERT_EQ(rows.size(), 1);
    const QRect rowRect = find->lvCities->visualItemRect(rows.first());
    ASSERT_TRUE(ClickAt(find->lvCities->viewport(), rowRect.center()));
    ASSERT_TRUE(XSession::WaitFor([&] { return rows.first()->isSelected(); }));
    SaveScreenshotOf(find, "city_search.png");

    ASSERT_TRUE(ClickOn(find->btAdd));
    ASSERT_TRUE(XSession::WaitFor([&] { return !find->isVisible(); }));
    ASSERT_EQ(App().CityInfos.Count(), 2u);
    EXPECT_EQ(App().CityInfos[1].Link, "USPA1102");
    ASSERT_TRUE(XSession::WaitFor([&] { return App().CityInfos[1].XMLNow != 0; }, 10000));
    EXPECT_EQ(hint->SelectedCity(), &App().CityInfos[1]);
    EXPECT_EQ(hint->cbCity->currentText(), QStringLiteral("W. Moscow Mills - MO, United States"));
    EXPECT_EQ(main->Face->lvCityInfos->topLevelItemCount(), 2);

    hint->WmUser();
    ASSERT_TRUE(XSession::WaitFor([&] { return hint->isVisible(); }));
    SaveScreenshotOf(hint, "city_added.png");
}

namespace {

// The same windows with the shipped English file loaded, as the settings name it by default.
class FindCityEnglishX11Test : public FindCityX11Test
{
protected:
    void SetUp() override
    {
        QDir(m_program.Folder()).mkpath(QStringLiteral("Lang"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(NIMBREL_LANG_FILES "/english.lng"),
                                m_program.FilePath(QStringLiteral("Lang/english.lng"))));
        FindCityX11Test::SetUp();
    }
};

} // namespace

TEST_F(FindCityEnglishX11Test, AddAndSearchSpeakTheLoadedLanguage)
{
    TfmMain* main = Windows().fmMain;
    TfmFindCity* find = Windows().fmFindCity;
    ASSERT_NO_FATAL_FAILURE(OpenFindCity(main, find));
    EXPECT_EQ(find->lbHint1->text(),
              QStringLiteral("Type the city's name in English (Moscow) and press \"Enter\"."));

    ASSERT_NO_FATAL_FAILURE(SearchForMoscow(find));
    EXPECT_EQ(find->lbStatus->text(), QStringLiteral("Cities found:"));
    SaveScreenshotOf(find, "city_search_english.png");
}

int main(int argc, char** argv)
{
    return RunTestsInXSession(argc, argv, session);
}
