// A quit request from outside the program's own commands (the session manager ending the
// session sends one) ends the main loop however many windows are open, and saves.

#include "window_kit/app_state.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "cities/find_city_window.h"
#include "cities/settings/settings_dialog.h"
#include "forecast_window/forecast_window.h"
#include "tests/support/test_program.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

using namespace nimbrel;

TEST(QuitRequest, EndsTheMainLoopWithEveryWindowOpen)
{
    test::TestProgram program;
    ASSERT_TRUE(program.WriteSettings("[Settings]\r\nFirstRun=0\r\n"));
    program.Start();
    // The city list refuses to close (it only hides); the others follow it or not in an
    // order the toolkit chooses.
    for (QWidget* window :
         {static_cast<QWidget*>(Windows().fmFindCity), static_cast<QWidget*>(Windows().fmSettings),
          static_cast<QWidget*>(Windows().fmMain), static_cast<QWidget*>(Windows().fmHint)})
        window->show();
    QTimer::singleShot(0, [] {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
    });
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(3000);
    const int code = QApplication::exec();
    EXPECT_FALSE(timedOut) << "the main loop went on after the quit request";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(Windows().fmMain->ExitRequested);

    // What main does after its loop: the save.
    QFile::remove(program.FilePath(QStringLiteral("data.ini")));
    ReleaseSharedState();
    EXPECT_TRUE(QFile::exists(program.FilePath(QStringLiteral("data.ini"))));
}
