// The resume signal as logind sends it, on a system bus of the test's own; and the silence
// of a program that finds no system bus.

#include "app/desktop/wake_watch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace nimbrel;

namespace {

QStringList messages;

void Collect(QtMsgType, const QMessageLogContext&, const QString& text)
{
    messages << text;
}

// A private dbus-daemon on a socket in a temporary folder, ended with the test.
class PrivateBus
{
public:
    PrivateBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"),
             QStringLiteral("--print-address"),
             QStringLiteral("--address=unix:path=") + m_dir.path() + QStringLiteral("/bus")});
        m_daemon.start();
        if (!m_daemon.waitForStarted(5000))
            return;
        // The daemon prints its address once it listens.
        while (m_address.isEmpty() && m_daemon.waitForReadyRead(5000))
            m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    QString Address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

} // namespace

TEST(WakeBusTest, PrepareForSleepFalseFromLogindWakes)
{
    PrivateBus bus;
    if (bus.Address().isEmpty())
        GTEST_SKIP() << "dbus-daemon did not start";
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().toLocal8Bit());

    // logind, played by a second connection that owns its name. It runs before the program
    // starts, as on a real system: the watch then knows its owner from the start, instead of
    // racing the owner change against the first signal.
    QDBusConnection login1 = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("login1"));
    ASSERT_TRUE(login1.isConnected());
    ASSERT_TRUE(login1.registerService(QStringLiteral("org.freedesktop.login1")));

    TWakeWatch watch;
    ASSERT_TRUE(watch.OnSystemBus());
    QSignalSpy woken(&watch, &TWakeWatch::Woken);
    auto send = [&](bool goingToSleep) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        signal << goingToSleep;
        ASSERT_TRUE(login1.send(signal));
    };
    send(true);
    send(false);
    ASSERT_TRUE(woken.wait(5000));
    // Let anything else arrive: the sleep itself woke nothing.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(woken.count(), 1);

    // The same signal from someone who is not logind is not listened to.
    QDBusConnection other = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("other"));
    QDBusMessage forged = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    forged << false;
    ASSERT_TRUE(other.send(forged));
    EXPECT_FALSE(woken.wait(500));
    QDBusConnection::disconnectFromBus(QStringLiteral("login1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

TEST(WakeNoBusTest, WithoutASystemBusNothingIsSaid)
{
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/nimbrel-test-bus");
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(Collect);
    {
        TWakeWatch watch;
        EXPECT_FALSE(watch.OnSystemBus());
        EXPECT_TRUE(watch.CheckTimer()->isActive()) << "the clock is still watched";
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A main of its own: the watch needs no window system, so a plain QCoreApplication runs it.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
