// The hour choice under a real window manager, which frames the dialog only once it is
// mapped: its first opening must still keep the frame inside the work area.

#include "forecast_window/hour_pick.h"
#include "tests/support/x_session.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace nimbrel;
using nimbrel::test::XSession;

namespace {
XSession* session = nullptr;
} // namespace

TEST(HourPickX11Test, TheFirstOpeningKeepsTheFrameInsideTheWorkArea)
{
    if (!session->Ok() || QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "no X server";
    if (QStandardPaths::findExecutable(QStringLiteral("xfwm4")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        GTEST_SKIP() << "no xfwm4";
    QProcess wm;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), session->Display());
    // No accessibility bus: its launcher would outlive the test.
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    wm.setProcessEnvironment(env);
    // xfwm4 reads its settings through a session bus of its own.
    wm.start(QStringLiteral("dbus-run-session"),
             {QStringLiteral("--"), QStringLiteral("xfwm4"), QStringLiteral("--compositor=off")});
    ASSERT_TRUE(wm.waitForStarted(5000));
    // The manager is up once it owns the screen's WM selection.
    ASSERT_TRUE(XSession::WaitFor(
        [&] {
            const QString out =
                session->Run(QStringLiteral("xprop"),
                             {QStringLiteral("-display"), session->Display(),
                              QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            return out.contains(QStringLiteral("window id"));
        },
        10000));

    const QRect area = session->WorkArea();
    // A label whose bottom leaves room below for the client area of the dialog but not for
    // a title bar.
    const QRect label(300, area.bottom() + 1 - 20 - 55, 18, 20);
    TfmHourPick pick;
    pick.PlaceAt(label, area);
    pick.show();
    ASSERT_TRUE(XSession::WaitFor(
        [&] {
            QCoreApplication::processEvents();
            return pick.frameGeometry().height() > pick.height();
        },
        15000))
        << "the window manager framed the dialog";
    EXPECT_TRUE(XSession::WaitFor(
        [&] {
            QCoreApplication::processEvents();
            return pick.frameGeometry().bottom() <= area.bottom();
        },
        3000))
        << pick.frameGeometry().bottom() << " > " << area.bottom();
    EXPECT_EQ(pick.frameGeometry().bottom(), label.top() - 1) << "above the label";
    pick.hide();
    // dbus-run-session leaves its bus running when it is the one ended: end its children (the
    // bus and the window manager), and it follows.
    session->Run(QStringLiteral("pkill"),
                 {QStringLiteral("-TERM"), QStringLiteral("-P"), QString::number(wm.processId())});
    if (!wm.waitForFinished(5000)) {
        wm.kill();
        wm.waitForFinished(2000);
    }
}

int main(int argc, char** argv)
{
    return nimbrel::test::RunTestsInXSession(argc, argv, session);
}
