#include "tests/support/x_session.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace nimbrel::test;

namespace {

// The StatusNotifier watcher with a host registered, as GNOME's extension or a Wayland
// panel offers it, played by the test on the session's bus. No XEmbed tray runs.
class Watcher : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)
public:
    explicit Watcher(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    bool HostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }
    QStringList Items() const { return items; }
    // Where the registered items live: bus name and object path.
    QStringList items;

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
    {
        // An item names its object path or its bus name; the sender is the bus name then.
        const QString path =
            service.startsWith('/') ? service : QStringLiteral("/StatusNotifierItem");
        const QString name = service.startsWith('/') ? message.service() : service;
        items << name + path;
        emit StatusNotifierItemRegistered(name + path);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierHostRegistered();
};

XSession* session = nullptr;
Watcher* watcher = nullptr;

class StatusNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_session = session;
        ASSERT_TRUE(m_session->Ok()) << "Xvfb with a session bus did not start";
        ASSERT_TRUE(watcher) << "the watcher's name could not be taken on the bus";
        watcher->items.clear();
        m_folder = XSession::MakeProgramFolder(m_session->TempDir(), NIMBREL_PROGRAM_DIR);
        QFile f(m_folder + QStringLiteral("data.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Settings]\r\nFirstRun=0\r\nLastSite=1\r\nLastCity=0\r\n\r\n"
                "[CityInfos]\r\nCount=1\r\n\r\n"
                "[CityInfo0]\r\nCity=New York\r\nBoundary=NY\r\nLink=USNY0017\r\nSite=W\r\n");
    }

    void TearDown() override { m_session->StopAllPrograms(); }

    // The program's item, once it has registered: "bus name" and "object path".
    std::optional<std::pair<QString, QString>> WaitForItem()
    {
        if (!XSession::WaitFor([] { return !watcher->items.isEmpty(); }, 10000))
            return std::nullopt;
        const QString item = watcher->items.first();
        const int slash = item.indexOf('/');
        return std::make_pair(item.left(slash), item.mid(slash));
    }

    QString Call(const std::pair<QString, QString>& item, const QStringList& args)
    {
        QStringList all{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                        QStringLiteral("--dest=") + item.first, item.second};
        return m_session->Run(QStringLiteral("dbus-send"), all + args);
    }

    bool HintVisible() { return !m_session->FindWindows(QStringLiteral("fmHint"), true).isEmpty(); }

    XSession* m_session = nullptr;
    QString m_folder;
};

} // namespace

TEST_F(StatusNotifierTest, ItemTellsCityAndTemperatureAndAClickToggles)
{
    m_session->StartProgram(m_folder);
    const auto item = WaitForItem();
    ASSERT_TRUE(item) << "the program registered no StatusNotifier item";

    const QString tip = Call(*item, {QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                     QStringLiteral("string:org.kde.StatusNotifierItem"),
                                     QStringLiteral("string:ToolTip")});
    EXPECT_TRUE(tip.contains(QStringLiteral("New York: 20°"))) << tip.toStdString();

    const QStringList activate{QStringLiteral("org.kde.StatusNotifierItem.Activate"),
                               QStringLiteral("int32:500"), QStringLiteral("int32:760")};
    Call(*item, activate);
    ASSERT_TRUE(XSession::WaitFor([&] { return HintVisible(); }, 3000))
        << "a click opens the window";
    const auto geometry =
        m_session->WindowGeometry(m_session->FindWindows(QStringLiteral("fmHint"), true).first());
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->right(), m_session->WorkArea().right() - 2);
    EXPECT_EQ(geometry->bottom(), m_session->WorkArea().bottom() - 2);
    Call(*item, activate);
    EXPECT_TRUE(XSession::WaitFor([&] { return !HintVisible(); }, 3000))
        << "the next click closes it";
}

TEST_F(StatusNotifierTest, ContextMenuRequestOpensTheMenu)
{
    QProcess* program = m_session->StartProgram(m_folder);
    const auto item = WaitForItem();
    ASSERT_TRUE(item);
    const QStringList before = m_session->FindWindowsOfProcess(program->processId(), true);
    m_session->MovePointer(QPoint(900, 700));
    Call(*item, {QStringLiteral("org.kde.StatusNotifierItem.ContextMenu"),
                 QStringLiteral("int32:900"), QStringLiteral("int32:700")});
    std::optional<QRect> menu;
    XSession::WaitFor(
        [&] {
            for (const QString& id : m_session->FindWindowsOfProcess(program->processId(), true))
                if (!before.contains(id))
                    menu = m_session->WindowGeometry(id);
            return menu.has_value();
        },
        3000);
    ASSERT_TRUE(menu) << "no menu window appeared";
    EXPECT_GT(menu->height(), 50);
    EXPECT_LE(menu->bottom(), m_session->WorkArea().bottom());
}

int main(int argc, char** argv)
{
    // The watcher must be on the bus before the program starts, so it is set up with the
    // application, ahead of the tests.
    return RunTestsInXSession(argc, argv, session, XSession::Desktop::StatusNotifierOnly, [] {
        static QObject root;
        watcher = new Watcher(&root);
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &root) ||
            !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")))
            watcher = nullptr;
    });
}

#include "status_notifier_test.moc"
