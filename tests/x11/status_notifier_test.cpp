#include "app/tray/status_notifier_item.h"
#include "app/tray/tray_icon.h"
#include "tests/support/x_session.h"

#include <QAction>
#include <QActionGroup>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>
#include <set>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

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

// Counts a D-Bus signal the host listens to.
class SignalCounter : public QObject
{
    Q_OBJECT
public:
    int count = 0;
    uint lastRevision = 0;
public slots:
    void Hit() { ++count; }
    void Layout(uint revision, int) { ++count, lastRevision = revision; }
};

// The host's side of the item: what a StatusNotifier host asks over the bus. The calls run
// the event loop while they wait, so an item served by this very process can answer.
class Host
{
public:
    Host(QDBusConnection bus, QString service) : m_bus(bus), m_service(std::move(service)) {}

    QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(m_service, path, interface, method);
        m.setArguments(args);
        return m_bus.call(m, QDBus::BlockWithGui, 5000);
    }
    QVariant Property(const QString& path, const QString& interface, const QString& name)
    {
        const QDBusMessage reply = Call(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    template <typename T> T ItemProperty(const QString& name)
    {
        return qdbus_cast<T>(Property(TStatusNotifierItem::kItemPath, kItemInterface, name));
    }
    TSniToolTip ToolTip() { return ItemProperty<TSniToolTip>(QStringLiteral("ToolTip")); }
    TSniPixmaps Pixmaps() { return ItemProperty<TSniPixmaps>(QStringLiteral("IconPixmap")); }
    TDBusMenuLayout Layout()
    {
        const QDBusMessage reply = Call(TStatusNotifierItem::kMenuPath, kMenuInterface,
                                        QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (reply.arguments().size() != 2) {
            ADD_FAILURE() << "GetLayout: " << reply.errorMessage().toStdString();
            return {};
        }
        return qdbus_cast<TDBusMenuLayout>(reply.arguments().at(1));
    }
    void MenuEvent(int id, const QString& event)
    {
        Call(TStatusNotifierItem::kMenuPath, kMenuInterface, QStringLiteral("Event"),
             {id, event, QVariant::fromValue(QDBusVariant(QString())), 0u});
    }
    bool Listen(const QString& path, const QString& interface, const QString& signal,
                QObject* receiver, const char* slot)
    {
        return m_bus.connect(m_service, path, interface, signal, receiver, slot);
    }

private:
    QDBusConnection m_bus;
    QString m_service;
};

std::vector<TDBusMenuLayout> Children(const TDBusMenuLayout& layout)
{
    std::vector<TDBusMenuLayout> children;
    for (const QVariant& child : layout.children)
        children.push_back(child.value<TDBusMenuLayout>());
    return children;
}

// The colour of pixel (x, y) of a StatusNotifier picture, read as the host reads it.
QRgb PixelOf(const TSniPixmap& pixmap, int x, int y)
{
    const auto* at = reinterpret_cast<const uchar*>(pixmap.bytes.constData()) +
                     (qsizetype(y) * pixmap.width + x) * 4;
    return qFromBigEndian<quint32>(at);
}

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
        // The demo's New York has warnings; the icon here is the plain one.
        f.write("[Settings]\r\nFirstRun=0\r\nLastSite=1\r\nLastCity=0\r\n\r\n"
                "[Warnings]\r\nWarnings=0\r\n\r\n"
                "[CityInfos]\r\nCount=1\r\n\r\n"
                "[CityInfo0]\r\nCity=New York\r\nBoundary=NY\r\nLink=USNY0017\r\nSite=W\r\n");
    }

    void TearDown() override { m_session->StopAllPrograms(); }

    // The program's item, once it has registered: "bus name" and "object path".
    std::optional<std::pair<QString, QString>> WaitForItem(int timeoutMs = 10000)
    {
        if (!XSession::WaitFor([] { return !watcher->items.isEmpty(); }, timeoutMs))
            return std::nullopt;
        const QString item = watcher->items.first();
        const int slash = item.indexOf('/');
        return std::make_pair(item.left(slash), item.mid(slash));
    }

    Host HostOf(const std::pair<QString, QString>& item)
    {
        return Host(QDBusConnection::sessionBus(), item.first);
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

    EXPECT_EQ(item->second, TStatusNotifierItem::kItemPath);
    Host host = HostOf(*item);
    // The city heads the tooltip; this folder holds no forecast, so no temperature is made up
    // under it.
    const TSniToolTip tip = host.ToolTip();
    EXPECT_EQ(tip.title, QStringLiteral("New York"));
    EXPECT_EQ(tip.description, QString());
    EXPECT_EQ(host.ItemProperty<QString>(QStringLiteral("Title")), QStringLiteral("Nimbrel"));
    // A left click activates, the right button asks for the menu.
    EXPECT_FALSE(host.ItemProperty<bool>(QStringLiteral("ItemIsMenu")));
    EXPECT_EQ(host.ItemProperty<QDBusObjectPath>(QStringLiteral("Menu")).path(),
              TStatusNotifierItem::kMenuPath);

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

// Hosts that draw the menu themselves (GNOME's extension, Xfce's plugin) read it over
// dbusmenu and send the clicks back.
TEST_F(StatusNotifierTest, ExportedMenuShowsTheItemsAndRunsThem)
{
    QProcess* program = m_session->StartProgram(m_folder);
    const auto item = WaitForItem();
    ASSERT_TRUE(item);
    Host host = HostOf(*item);
    const std::vector<TDBusMenuLayout> entries = Children(host.Layout());
    ASSERT_EQ(entries.size(), 9u) << "Settings, window look, -, refresh all, refresh one, -, "
                                     "help, About, Close";
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool separator = i == 2 || i == 5;
        EXPECT_EQ(entries[i].properties.value(QStringLiteral("type")).toString(),
                  separator ? QStringLiteral("separator") : QString())
            << i;
        EXPECT_EQ(entries[i].properties.value(QStringLiteral("label")).toString().isEmpty(),
                  separator)
            << i;
    }

    // About opens its window; Close ends the program.
    const QStringList before = m_session->FindWindowsOfProcess(program->processId(), true);
    host.MenuEvent(entries[7].id, QStringLiteral("clicked"));
    EXPECT_TRUE(XSession::WaitFor(
        [&] {
            return m_session->FindWindowsOfProcess(program->processId(), true).size() >
                   before.size();
        },
        3000))
        << "About opened no window";
    host.MenuEvent(entries[8].id, QStringLiteral("clicked"));
    EXPECT_TRUE(XSession::WaitFor([&] { return program->state() == QProcess::NotRunning; }, 5000))
        << "Close did not end the program";
}

// The icon at the two sizes panels draw, from the same painter as the tray picture: navy
// frame, the number inside.
TEST_F(StatusNotifierTest, IconComesAt16And32Pixels)
{
    m_session->StartProgram(m_folder);
    const auto item = WaitForItem();
    ASSERT_TRUE(item);
    const TSniPixmaps pixmaps = HostOf(*item).Pixmaps();
    ASSERT_EQ(pixmaps.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const TSniPixmap& p = pixmaps[i];
        const int side = 16 << i;
        SCOPED_TRACE(side);
        EXPECT_EQ(p.width, side);
        EXPECT_EQ(p.height, side);
        ASSERT_EQ(p.bytes.size(), side * side * 4);
        // Alpha first, then red, green, blue: the 15-bit navy comes out as (0, 0, 132).
        EXPECT_EQ(PixelOf(p, 0, 0), qRgb(0, 0, 132));
        EXPECT_EQ(PixelOf(p, side - 1, side - 1), qRgb(0, 0, 132));
        std::set<QRgb> inside;
        for (int y = 1; y < side - 1; ++y)
            for (int x = 1; x < side - 1; ++x)
                inside.insert(PixelOf(p, x, y));
        EXPECT_GE(inside.size(), 2u) << "no text drawn inside the frame";
    }
}

// A watcher that starts anew (panel restart) or comes after the program gets the item.
TEST_F(StatusNotifierTest, ItemRegistersWithEveryNewWatcher)
{
    m_session->StartProgram(m_folder);
    const auto item = WaitForItem();
    ASSERT_TRUE(item);
    Host host = HostOf(*item);
    watcher->items.clear();
    // The panel ends; while it is away the program answers a call, so it has heard of
    // the end before the panel comes back.
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    host.ToolTip();
    host.ToolTip();
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    const auto again = WaitForItem(5000);
    ASSERT_TRUE(again) << "the item did not register with the restarted watcher";
    // The same item, still there to be read.
    EXPECT_EQ(again->first, item->first);
    EXPECT_EQ(HostOf(*again).ToolTip().title, QStringLiteral("New York"));
}

TEST_F(StatusNotifierTest, WatcherThatComesLaterGetsTheItem)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    QProcess* program = m_session->StartProgram(m_folder);
    // Without a watcher the program runs on with Qt's tray icon, which waits for a tray.
    EXPECT_FALSE(WaitForItem(2000));
    EXPECT_EQ(program->state(), QProcess::Running);
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    const auto item = WaitForItem(5000);
    ASSERT_TRUE(item) << "the item did not come when the watcher did";
    EXPECT_EQ(HostOf(*item).ToolTip().title, QStringLiteral("New York"));
}

// The item itself, served by this process on a connection of its own, the host on another.
class ItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session && session->Ok());
        RegisterStatusNotifierTypes();
        m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("item%1").arg(++s_count));
        ASSERT_TRUE(m_bus.isConnected());
        m_item = std::make_unique<TStatusNotifierItem>(m_bus);
        ASSERT_TRUE(m_item->Ok());
        m_host = std::make_unique<Host>(QDBusConnection::sessionBus(), m_item->Service());
    }
    void TearDown() override
    {
        m_item.reset();
        QDBusConnection::disconnectFromBus(m_bus.name());
    }
    // Lets the bus deliver what is under way.
    static void Settle(const std::function<bool()>& until) { XSession::WaitFor(until, 2000); }

    static inline int s_count = 0;
    QDBusConnection m_bus{QString()};
    std::unique_ptr<TStatusNotifierItem> m_item;
    std::unique_ptr<Host> m_host;
};

// A second item on the same connection cannot take the paths the first holds; when it goes,
// the first keeps them and still answers.
TEST_F(ItemTest, AnItemThatCouldNotRegisterLeavesTheOthersPathsAlone)
{
    {
        TStatusNotifierItem second(m_bus);
        EXPECT_FALSE(second.Ok());
    }
    EXPECT_EQ(m_bus.objectRegisteredAt(TStatusNotifierItem::kItemPath), m_item.get());
    EXPECT_NE(m_bus.objectRegisteredAt(TStatusNotifierItem::kMenuPath), nullptr);
    EXPECT_TRUE(m_bus.interface()->isServiceRegistered(m_item->Service()).value());
}

TEST_F(ItemTest, ToolTipAndIconChangesAreAnnounced)
{
    SignalCounter tips;
    SignalCounter icons;
    ASSERT_TRUE(m_host->Listen(TStatusNotifierItem::kItemPath, kItemInterface,
                               QStringLiteral("NewToolTip"), &tips, SLOT(Hit())));
    ASSERT_TRUE(m_host->Listen(TStatusNotifierItem::kItemPath, kItemInterface,
                               QStringLiteral("NewIcon"), &icons, SLOT(Hit())));
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::white);

    struct Step
    {
        const char* what;
        QString title;
        QString description;
        QColor colour;
        bool tipAnnounced;
        bool iconAnnounced;
    };
    const Step steps[] = {
        {"start", "New York", "20°", Qt::white, true, true},
        {"new temperature", "New York", "-3°", Qt::white, true, false},
        {"another city", "Boston", "-3°", Qt::white, true, false},
        {"nothing new", "Boston", "-3°", Qt::white, false, false},
        {"new picture", "Boston", "-3°", Qt::yellow, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int tipsBefore = tips.count;
        const int iconsBefore = icons.count;
        picture.fill(step.colour);
        m_item->SetPictures({picture});
        m_item->SetToolTip(step.title, step.description);
        const TSniToolTip tip = m_host->ToolTip();
        EXPECT_EQ(tip.title, step.title);
        EXPECT_EQ(tip.description, step.description);
        const TSniPixmaps pixmaps = m_host->Pixmaps();
        ASSERT_EQ(pixmaps.size(), 1);
        EXPECT_EQ(PixelOf(pixmaps[0], 5, 5), QColor(step.colour).rgb());
        Settle([&] {
            return (tips.count > tipsBefore) == step.tipAnnounced &&
                   (icons.count > iconsBefore) == step.iconAnnounced;
        });
        EXPECT_EQ(tips.count > tipsBefore, step.tipAnnounced);
        EXPECT_EQ(icons.count > iconsBefore, step.iconAnnounced);
    }
}

TEST_F(ItemTest, ActivateAndContextMenuReachTheProgram)
{
    int activated = 0;
    QPoint menuAt;
    QObject::connect(m_item.get(), &TStatusNotifierItem::Activated, [&] { ++activated; });
    QObject::connect(m_item.get(), &TStatusNotifierItem::MenuRequested,
                     [&](QPoint at) { menuAt = at; });
    m_host->Call(TStatusNotifierItem::kItemPath, kItemInterface, QStringLiteral("Activate"),
                 {10, 20});
    EXPECT_EQ(activated, 1);
    m_host->Call(TStatusNotifierItem::kItemPath, kItemInterface, QStringLiteral("ContextMenu"),
                 {900, 700});
    EXPECT_EQ(menuAt, QPoint(900, 700));
    EXPECT_EQ(activated, 1);
}

TEST_F(ItemTest, ExportedMenuFollowsTheMenu)
{
    QMenu menu;
    QAction* settings = menu.addAction(QStringLiteral("&Settings"));
    menu.addSeparator();
    QAction* off = menu.addAction(QStringLiteral("Refresh_all"));
    off->setEnabled(false);
    auto* group = new QActionGroup(&menu);
    QAction* hourly = menu.addAction(QStringLiteral("Hourly"));
    hourly->setCheckable(true);
    hourly->setChecked(true);
    group->addAction(hourly);
    QAction* sub = menu.addMenu(QStringLiteral("More"))->menuAction();
    sub->menu()->addAction(QStringLiteral("Help"));
    m_item->SetMenu(&menu);

    SignalCounter layouts;
    ASSERT_TRUE(m_host->Listen(TStatusNotifierItem::kMenuPath, kMenuInterface,
                               QStringLiteral("LayoutUpdated"), &layouts, SLOT(Layout(uint, int))));
    const TDBusMenuLayout root = m_host->Layout();
    EXPECT_EQ(root.id, 0);
    EXPECT_EQ(root.properties.value(QStringLiteral("children-display")).toString(),
              QStringLiteral("submenu"));
    const std::vector<TDBusMenuLayout> entries = Children(root);
    ASSERT_EQ(entries.size(), 5u);
    struct Expected
    {
        const char* key;
        QVariant value;
    };
    const std::vector<std::vector<Expected>> expected = {
        {{"label", QStringLiteral("_Settings")}, {"enabled", true}},
        {{"type", QStringLiteral("separator")}},
        {{"label", QStringLiteral("Refresh__all")}, {"enabled", false}},
        {{"label", QStringLiteral("Hourly")},
         {"toggle-type", QStringLiteral("radio")},
         {"toggle-state", 1}},
        {{"label", QStringLiteral("More")}, {"children-display", QStringLiteral("submenu")}},
    };
    for (size_t i = 0; i < entries.size(); ++i)
        for (const Expected& e : expected[i])
            EXPECT_EQ(entries[i].properties.value(QString::fromLatin1(e.key)), e.value)
                << i << " " << e.key;
    const std::vector<TDBusMenuLayout> inner = Children(entries[4]);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].properties.value(QStringLiteral("label")).toString(),
              QStringLiteral("Help"));

    // A click runs the item's command; a disabled one stays quiet.
    int settingsRun = 0;
    int offRun = 0;
    QObject::connect(settings, &QAction::triggered, [&] { ++settingsRun; });
    QObject::connect(off, &QAction::triggered, [&] { ++offRun; });
    m_host->MenuEvent(entries[0].id, QStringLiteral("clicked"));
    m_host->MenuEvent(entries[2].id, QStringLiteral("clicked"));
    Settle([&] { return settingsRun == 1; });
    EXPECT_EQ(settingsRun, 1);
    EXPECT_EQ(offRun, 0);

    // A retitled item (another language) reaches the host.
    const uint revision = layouts.lastRevision;
    settings->setText(QStringLiteral("Настройки"));
    Settle([&] { return layouts.lastRevision > revision; });
    EXPECT_GT(layouts.lastRevision, revision);
    EXPECT_EQ(Children(m_host->Layout())[0].properties.value(QStringLiteral("label")).toString(),
              QStringLiteral("Настройки"));
}

// A method QtDBus cannot marshal is left out of the object without a word; hosts then find
// no menu or no tooltip. Each one the hosts call must be there.
TEST_F(ItemTest, EveryMethodAndPropertyHostsUseIsServed)
{
    const struct
    {
        QString path;
        QString interface;
        QStringList names;
    } objects[] = {
        {TStatusNotifierItem::kItemPath,
         kItemInterface,
         {"<method name=\"Activate\"", "<method name=\"SecondaryActivate\"",
          "<method name=\"ContextMenu\"", "<method name=\"Scroll\"", "<signal name=\"NewIcon\"",
          "<signal name=\"NewToolTip\"", "<signal name=\"NewTitle\"", "<signal name=\"NewStatus\"",
          "<property name=\"IconPixmap\" type=\"a(iiay)\"",
          "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\"", "<property name=\"Menu\" type=\"o\"",
          "<property name=\"ItemIsMenu\" type=\"b\"", "<property name=\"Status\" type=\"s\"",
          "<property name=\"Id\" type=\"s\""}},
        {TStatusNotifierItem::kMenuPath,
         kMenuInterface,
         {"<method name=\"GetLayout\"", "<method name=\"GetGroupProperties\"",
          "<method name=\"GetProperty\"", "<method name=\"Event\"", "<method name=\"EventGroup\"",
          "<method name=\"AboutToShow\"", "<method name=\"AboutToShowGroup\"",
          "<signal name=\"LayoutUpdated\"", "<signal name=\"ItemsPropertiesUpdated\"",
          "type=\"(ia{sv}av)\"", "<property name=\"Version\" type=\"u\""}},
    };
    for (const auto& object : objects) {
        const QDBusMessage reply =
            m_host->Call(object.path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                         QStringLiteral("Introspect"));
        ASSERT_EQ(reply.arguments().size(), 1);
        const QString xml = reply.arguments().first().toString();
        ASSERT_TRUE(xml.contains(object.interface));
        for (const QString& name : object.names)
            EXPECT_TRUE(xml.contains(name))
                << object.path.toStdString() << ": " << name.toStdString();
    }
}

TEST_F(ItemTest, MenuAnswersGroupCallsAndAnnouncesItsOpening)
{
    QMenu menu;
    menu.addAction(QStringLiteral("&Settings"));
    menu.addAction(QStringLiteral("About"));
    m_item->SetMenu(&menu);
    const std::vector<TDBusMenuLayout> entries = Children(m_host->Layout());
    ASSERT_EQ(entries.size(), 2u);

    const QDBusMessage group = m_host->Call(
        TStatusNotifierItem::kMenuPath, kMenuInterface, QStringLiteral("GetGroupProperties"),
        {QVariant::fromValue(QList<int>{entries[1].id, entries[0].id}),
         QStringList{QStringLiteral("label")}});
    ASSERT_EQ(group.arguments().size(), 1) << group.errorMessage().toStdString();
    const auto items = qdbus_cast<TDBusMenuItems>(group.arguments().first());
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, entries[1].id);
    EXPECT_EQ(items[0].properties,
              (QVariantMap{{QStringLiteral("label"), QStringLiteral("About")}}));
    EXPECT_EQ(items[1].properties.value(QStringLiteral("label")), QStringLiteral("_Settings"));

    const QDBusMessage one =
        m_host->Call(TStatusNotifierItem::kMenuPath, kMenuInterface, QStringLiteral("GetProperty"),
                     {entries[1].id, QStringLiteral("label")});
    ASSERT_EQ(one.arguments().size(), 1) << one.errorMessage().toStdString();
    EXPECT_EQ(one.arguments().first().value<QDBusVariant>().variant().toString(),
              QStringLiteral("About"));

    // An id the menu never had comes back as an error.
    TDBusMenuEvents events{{entries[0].id, QStringLiteral("hovered"), QDBusVariant(0), 0},
                           {4711, QStringLiteral("clicked"), QDBusVariant(0), 0}};
    const QDBusMessage errors =
        m_host->Call(TStatusNotifierItem::kMenuPath, kMenuInterface, QStringLiteral("EventGroup"),
                     {QVariant::fromValue(events)});
    ASSERT_EQ(errors.arguments().size(), 1) << errors.errorMessage().toStdString();
    EXPECT_EQ(qdbus_cast<QList<int>>(errors.arguments().first()), QList<int>{4711});

    // The window hears of each opening once, whether the host asks first, tells after,
    // or both.
    int openings = 0;
    QObject::connect(m_item.get(), &TStatusNotifierItem::MenuOpening, [&] { ++openings; });
    const auto aboutToShow = [&] {
        m_host->Call(TStatusNotifierItem::kMenuPath, kMenuInterface, QStringLiteral("AboutToShow"),
                     {0});
    };
    aboutToShow();
    m_host->MenuEvent(0, QStringLiteral("opened"));
    m_host->MenuEvent(0, QStringLiteral("closed"));
    EXPECT_EQ(openings, 1);
    m_host->MenuEvent(0, QStringLiteral("opened"));
    m_host->MenuEvent(0, QStringLiteral("closed"));
    EXPECT_EQ(openings, 2);
    aboutToShow();
    EXPECT_EQ(openings, 3);
}

// The tray icon of this process, with no XEmbed tray but a watcher: it serves the item and
// hands on what the main form gives it.
TEST(TrayIconOnStatusNotifier, HandsTooltipPicturesAndClicksToTheItem)
{
    ASSERT_TRUE(session && session->Ok() && watcher);
    watcher->items.clear();
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::white);
    QImage large(32, 32, QImage::Format_RGB32);
    large.fill(Qt::white);
    TTrayIcon icon;
    int toldOnScreen = 0;
    QObject::connect(&icon, &TTrayIcon::OnScreen, [&] { ++toldOnScreen; });
    icon.SetPicture(small, {small, large});
    icon.SetToolTip(MakeTrayToolTip(QStringLiteral("Nimbrel"), QStringLiteral("New York"),
                                    QStringLiteral("20")));
    icon.show();
    ASSERT_TRUE(XSession::WaitFor([] { return !watcher->items.isEmpty(); }, 5000));
    EXPECT_TRUE(XSession::WaitFor([&] { return toldOnScreen == 1; }, 1000))
        << "the item did not say it is on screen";
    EXPECT_TRUE(icon.StatusNotifier());
    EXPECT_FALSE(icon.Embedded());
    const QString item = watcher->items.first();
    Host host(QDBusConnection::sessionBus(), item.left(item.indexOf('/')));
    EXPECT_EQ(host.ToolTip().title, QStringLiteral("New York"));
    EXPECT_EQ(host.ToolTip().description, QStringLiteral("20°"));
    ASSERT_EQ(host.Pixmaps().size(), 2);
    EXPECT_EQ(host.Pixmaps()[1].width, 32);

    icon.SetToolTip(
        MakeTrayToolTip(QStringLiteral("Nimbrel"), QStringLiteral("Boston"), QStringLiteral("-3")));
    EXPECT_EQ(host.ToolTip().title, QStringLiteral("Boston"));
    EXPECT_EQ(host.ToolTip().description, QStringLiteral("-3°"));
    small.fill(Qt::yellow);
    icon.SetPicture(small, {small, large});
    EXPECT_EQ(PixelOf(host.Pixmaps()[0], 8, 8), QColor(Qt::yellow).rgb());

    int clicks = 0;
    QObject::connect(&icon, &TTrayIcon::Click, [&] { ++clicks; });
    host.Call(TStatusNotifierItem::kItemPath, kItemInterface, QStringLiteral("Activate"), {0, 0});
    EXPECT_EQ(clicks, 1);

    // Hidden, the icon leaves the bus.
    icon.hide();
    EXPECT_FALSE(icon.StatusNotifier());
    EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        item.left(item.indexOf('/'))));
}

TEST(DBusMenuLabelTest, MnemonicsBecomeUnderscores)
{
    const struct
    {
        const char* text;
        const char* label;
    } cases[] = {
        {"&Settings", "_Settings"},
        {"Refresh_all", "Refresh__all"},
        {"Fish && Chips", "Fish & Chips"},
        {"&_x", "___x"},
        {"End&", "End&"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DBusMenuLabel(QString::fromUtf8(c.text)), QString::fromUtf8(c.label)) << c.text;
}

int main(int argc, char** argv)
{
    // The watcher must be on the bus before the program starts, so it is set up with the
    // application, ahead of the tests.
    return RunTestsInXSession(argc, argv, session, XSession::Desktop::StatusNotifierOnly, [] {
        RegisterStatusNotifierTypes();
        static QObject root;
        watcher = new Watcher(&root);
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &root) ||
            !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")))
            watcher = nullptr;
    });
}

#include "status_notifier_test.moc"
