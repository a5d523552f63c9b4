// A quit request from outside the program's own commands (the session manager ending the
// session sends one) ends the main loop however many windows are open, and saves.

#include "app/desktop/unix_signals.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "city_windows/find_city_window.h"
#include "forecast_window/forecast_window.h"
#include "settings_window/settings_dialog.h"
#include "tests/support/test_program.h"
#include "window_kit/app_state.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>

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

namespace {
std::set<int> OpenDescriptors()
{
    std::set<int> fds;
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files))
        fds.insert(name.toInt());
    return fds;
}
} // namespace

// A signal of a closing session becomes Terminate on the UI thread. The handler leaves errno
// as the interrupted code had it, and the socket pair it writes to is not handed on to the
// programs started later (the weather service, the HTTP helper).
TEST(UnixSignals, ASignalBecomesTerminateAndTheSocketPairStaysWithTheProgram)
{
    const std::set<int> before = OpenDescriptors();
    UnixSignals unixSignals;
    int made = 0;
    for (const int fd : OpenDescriptors()) {
        if (before.count(fd) > 0)
            continue;
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags < 0)
            continue; // the listing's own descriptor, closed by now
        ++made;
        EXPECT_TRUE(flags & FD_CLOEXEC) << "descriptor " << fd << " would be inherited";
    }
    EXPECT_GE(made, 2);

    QSignalSpy terminate(&unixSignals, &UnixSignals::Terminate);
    errno = EDOM;
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_EQ(errno, EDOM);
    EXPECT_TRUE(terminate.wait(5000));
    EXPECT_EQ(terminate.count(), 1);
}
