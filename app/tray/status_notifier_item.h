#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class QAction;
class QMenu;

namespace nimbrel {

// One picture of a StatusNotifier icon: ARGB32 pixels, each in network byte order.
struct TSniPixmap
{
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using TSniPixmaps = QList<TSniPixmap>;

// The StatusNotifier tooltip: icon name, icon pictures, title and description.
struct TSniToolTip
{
    QString iconName;
    TSniPixmaps pixmaps;
    QString title;
    QString description;
};

// A menu entry as com.canonical.dbusmenu lays it out; children are variants of the same.
struct TDBusMenuLayout
{
    int id = 0;
    QVariantMap properties;
    QVariantList children;
};

struct TDBusMenuItem
{
    int id = 0;
    QVariantMap properties;
};
using TDBusMenuItems = QList<TDBusMenuItem>;

struct TDBusMenuItemKeys
{
    int id = 0;
    QStringList names;
};
using TDBusMenuItemKeysList = QList<TDBusMenuItemKeys>;

struct TDBusMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using TDBusMenuEvents = QList<TDBusMenuEvent>;

QDBusArgument& operator<<(QDBusArgument& arg, const TSniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& arg, TSniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& arg, const TSniToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& arg, TSniToolTip& tip);
QDBusArgument& operator<<(QDBusArgument& arg, const TDBusMenuLayout& layout);
const QDBusArgument& operator>>(const QDBusArgument& arg, TDBusMenuLayout& layout);
QDBusArgument& operator<<(QDBusArgument& arg, const TDBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& arg, TDBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& arg, const TDBusMenuItemKeys& keys);
const QDBusArgument& operator>>(const QDBusArgument& arg, TDBusMenuItemKeys& keys);
QDBusArgument& operator<<(QDBusArgument& arg, const TDBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& arg, TDBusMenuEvent& event);

// Makes the types above known to QtDBus; safe to call more than once.
void RegisterStatusNotifierTypes();

// The picture as StatusNotifier hosts take it.
TSniPixmap ToSniPixmap(const QImage& picture);

// A menu item's text as dbusmenu writes it: "_" marks the mnemonic, "__" is an underscore.
QString DBusMenuLabel(const QString& actionText);

class TSniAdaptor;
class TDBusMenuAdaptor;

// The tray icon as a StatusNotifier item of its own (org.kde.StatusNotifierItem with the
// menu exported over com.canonical.dbusmenu), for desktops whose tray speaks only that
// protocol. Qt's own item leaves the tooltip's description empty and offers no way to fill
// it, which is why the program serves the item itself. The item registers with the
// watcher, and again whenever a watcher starts anew.
class TStatusNotifierItem : public QObject
{
    Q_OBJECT
public:
    static inline const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString kItemPath = QStringLiteral("/StatusNotifierItem");
    static inline const QString kMenuPath = QStringLiteral("/MenuBar");

    explicit TStatusNotifierItem(const QDBusConnection& bus, QObject* parent = nullptr);
    ~TStatusNotifierItem() override;

    // Whether the bus name and both objects were taken on the bus.
    bool Ok() const { return m_ok; }
    QString Service() const { return m_service; }
    // Whether a watcher is on the bus to register with.
    static bool WatcherPresent(const QDBusConnection& bus);

    // The pictures of the icon, one a size; hosts pick the size they draw.
    void SetPictures(const QList<QImage>& pictures);
    void SetToolTip(const QString& title, const QString& description);
    void SetMenu(QMenu* menu);

    // What the host reads.
    TSniPixmaps Pixmaps() const { return m_pixmaps; }
    TSniToolTip ToolTip() const;
    QString Title() const;

    // Calls from the host.
    void HostActivate(int x, int y);
    void HostContextMenu(int x, int y);

    // The menu, as dbusmenu hands it out.
    uint MenuRevision() const { return m_revision; }
    TDBusMenuLayout MenuLayout(int id, int depth, const QStringList& names);
    TDBusMenuItem MenuItem(int id, const QStringList& names);
    // Whether an entry of that id exists; runs its event ("clicked", "opened", "closed").
    bool MenuEvent(int id, const QString& eventId);
    bool MenuAboutToShow(int id);

signals:
    // A left click (Activate).
    void Activated();
    // The host asks for the menu at (x, y) (ContextMenu), or is about to open the
    // exported one itself.
    void MenuRequested(QPoint at);
    void MenuOpening();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Register();
    int IdOf(QAction* action);
    // The action of a menu item, null for the menu itself (id 0); false for an id that
    // names no item (any more).
    bool ActionOf(int id, QAction*& action) const;
    QVariantMap Properties(QAction* action, const QStringList& names) const;
    void WatchMenu(QMenu* menu);
    void MenuChanged();

    QDBusConnection m_bus;
    QString m_service;
    bool m_ok = false;
    bool m_itemRegistered = false;
    bool m_menuRegistered = false;
    bool m_serviceRegistered = false;
    TSniPixmaps m_pixmaps;
    QString m_title;
    QString m_description;
    QPointer<QMenu> m_menu;
    QHash<int, QPointer<QAction>> m_actions;
    QHash<QAction*, int> m_ids;
    int m_nextId = 1;
    uint m_revision = 1;
    bool m_layoutUpdateQueued = false;
    bool m_menuAnnounced = false;
    QObject* m_menuObject = nullptr;
    TSniAdaptor* m_itemAdaptor = nullptr;
    TDBusMenuAdaptor* m_menuAdaptor = nullptr;
};

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::TSniPixmap)
Q_DECLARE_METATYPE(nimbrel::TSniToolTip)
Q_DECLARE_METATYPE(nimbrel::TDBusMenuLayout)
Q_DECLARE_METATYPE(nimbrel::TDBusMenuItem)
Q_DECLARE_METATYPE(nimbrel::TDBusMenuItemKeys)
Q_DECLARE_METATYPE(nimbrel::TDBusMenuEvent)
