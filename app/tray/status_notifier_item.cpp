#include "app/tray/status_notifier_item.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <QtEndian>

namespace nimbrel {

QDBusArgument& operator<<(QDBusArgument& arg, const TSniPixmap& pixmap)
{
    arg.beginStructure();
    arg << pixmap.width << pixmap.height << pixmap.bytes;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, TSniPixmap& pixmap)
{
    arg.beginStructure();
    arg >> pixmap.width >> pixmap.height >> pixmap.bytes;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const TSniToolTip& tip)
{
    arg.beginStructure();
    arg << tip.iconName << tip.pixmaps << tip.title << tip.description;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, TSniToolTip& tip)
{
    arg.beginStructure();
    arg >> tip.iconName >> tip.pixmaps >> tip.title >> tip.description;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const TDBusMenuLayout& layout)
{
    arg.beginStructure();
    arg << layout.id << layout.properties;
    // Each child travels as a variant holding a layout of its own.
    arg.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const QVariant& child : layout.children)
        arg << QDBusVariant(child);
    arg.endArray();
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, TDBusMenuLayout& layout)
{
    arg.beginStructure();
    arg >> layout.id >> layout.properties;
    layout.children.clear();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        QVariant value = child.variant();
        if (value.canConvert<QDBusArgument>())
            value = QVariant::fromValue(qdbus_cast<TDBusMenuLayout>(value));
        layout.children << value;
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const TDBusMenuItem& item)
{
    arg.beginStructure();
    arg << item.id << item.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, TDBusMenuItem& item)
{
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const TDBusMenuItemKeys& keys)
{
    arg.beginStructure();
    arg << keys.id << keys.names;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, TDBusMenuItemKeys& keys)
{
    arg.beginStructure();
    arg >> keys.id >> keys.names;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const TDBusMenuEvent& event)
{
    arg.beginStructure();
    arg << event.id << event.eventId << event.data << event.timestamp;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, TDBusMenuEvent& event)
{
    arg.beginStructure();
    arg >> event.id >> event.eventId >> event.data >> event.timestamp;
    arg.endStructure();
    return arg;
}

void RegisterStatusNotifierTypes()
{
    static const bool once = [] {
        qDBusRegisterMetaType<TSniPixmap>();
        qDBusRegisterMetaType<TSniPixmaps>();
        qDBusRegisterMetaType<TSniToolTip>();
        qDBusRegisterMetaType<TDBusMenuLayout>();
        qDBusRegisterMetaType<TDBusMenuItem>();
        qDBusRegisterMetaType<TDBusMenuItems>();
        qDBusRegisterMetaType<TDBusMenuItemKeys>();
        qDBusRegisterMetaType<TDBusMenuItemKeysList>();
        qDBusRegisterMetaType<TDBusMenuEvent>();
        qDBusRegisterMetaType<TDBusMenuEvents>();
        qDBusRegisterMetaType<QList<int>>();
        return true;
    }();
    Q_UNUSED(once);
}

TSniPixmap ToSniPixmap(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    TSniPixmap pixmap{argb.width(), argb.height(), {}};
    pixmap.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<uchar*>(pixmap.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x, out += 4)
            qToBigEndian<quint32>(line[x], out);
    }
    return pixmap;
}

QString DBusMenuLabel(const QString& actionText)
{
    QString label;
    label.reserve(actionText.size());
    for (qsizetype i = 0; i < actionText.size(); ++i) {
        QChar c = actionText[i];
        if (c == u'&' && i + 1 < actionText.size()) {
            c = actionText[++i];
            if (c != u'&')
                label += u'_'; // the mnemonic's mark; "&&" is a plain "&"
        }
        if (c == u'_')
            label += u'_';
        label += c;
    }
    return label;
}

// org.kde.StatusNotifierItem, answered by the item.
class TSniAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ Category)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(int WindowId READ WindowId)
    Q_PROPERTY(QString IconThemePath READ Empty)
    Q_PROPERTY(QString IconName READ Empty)
    Q_PROPERTY(QList<nimbrel::TSniPixmap> IconPixmap READ IconPixmap)
    Q_PROPERTY(QString OverlayIconName READ Empty)
    Q_PROPERTY(QList<nimbrel::TSniPixmap> OverlayIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionIconName READ Empty)
    Q_PROPERTY(QList<nimbrel::TSniPixmap> AttentionIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ Empty)
    Q_PROPERTY(nimbrel::TSniToolTip ToolTip READ ToolTip)
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ Menu)
public:
    explicit TSniAdaptor(QObject* object, TStatusNotifierItem* item)
        : QDBusAbstractAdaptor(object), m_item(item)
    {
    }
    QString Category() const { return QStringLiteral("ApplicationStatus"); }
    QString Id() const { return QCoreApplication::applicationName().toLower(); }
    QString Title() const { return m_item->Title(); }
    QString Status() const { return QStringLiteral("Active"); }
    int WindowId() const { return 0; }
    QString Empty() const { return {}; }
    TSniPixmaps IconPixmap() const { return m_item->Pixmaps(); }
    TSniPixmaps NoPixmaps() const { return {}; }
    TSniToolTip ToolTip() const { return m_item->ToolTip(); }
    // A left click activates; the menu is for the right button.
    bool ItemIsMenu() const { return false; }
    QDBusObjectPath Menu() const { return QDBusObjectPath(TStatusNotifierItem::kMenuPath); }

public slots:
    void Activate(int x, int y) { m_item->HostActivate(x, y); }
    void SecondaryActivate(int, int) {}
    void ContextMenu(int x, int y) { m_item->HostContextMenu(x, y); }
    void Scroll(int, const QString&) {}

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    TStatusNotifierItem* m_item;
};

// com.canonical.dbusmenu over the item's menu, for hosts that draw the menu themselves.
// QtDBus finds the types of slots and signals by their written names, so they are spelt out
// in full (no aliases).
class TDBusMenuAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ Version)
    Q_PROPERTY(QString TextDirection READ TextDirection)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(QStringList IconThemePath READ IconThemePath)
public:
    explicit TDBusMenuAdaptor(QObject* object, TStatusNotifierItem* item)
        : QDBusAbstractAdaptor(object), m_item(item)
    {
    }
    uint Version() const { return 3; }
    QString TextDirection() const
    {
        return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                     : QStringLiteral("ltr");
    }
    QString Status() const { return QStringLiteral("normal"); }
    QStringList IconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   nimbrel::TDBusMenuLayout& layout)
    {
        layout = m_item->MenuLayout(parentId, recursionDepth, propertyNames);
        return m_item->MenuRevision();
    }
    QList<nimbrel::TDBusMenuItem> GetGroupProperties(const QList<int>& ids,
                                                     const QStringList& propertyNames)
    {
        TDBusMenuItems items;
        for (int id : ids)
            items << m_item->MenuItem(id, propertyNames);
        return items;
    }
    QDBusVariant GetProperty(int id, const QString& name)
    {
        return QDBusVariant(m_item->MenuItem(id, {name}).properties.value(name));
    }
    void Event(int id, const QString& eventId, const QDBusVariant&, uint)
    {
        m_item->MenuEvent(id, eventId);
    }
    QList<int> EventGroup(const QList<nimbrel::TDBusMenuEvent>& events)
    {
        QList<int> errors;
        for (const TDBusMenuEvent& e : events)
            if (!m_item->MenuEvent(e.id, e.eventId))
                errors << e.id;
        return errors;
    }
    bool AboutToShow(int id) { return m_item->MenuAboutToShow(id); }
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
    {
        QList<int> updates;
        for (int id : ids)
            if (m_item->MenuAboutToShow(id))
                updates << id;
        Q_UNUSED(idErrors);
        return updates;
    }

signals:
    void ItemsPropertiesUpdated(const QList<nimbrel::TDBusMenuItem>& updatedProps,
                                const QList<nimbrel::TDBusMenuItemKeys>& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    TStatusNotifierItem* m_item;
};

TStatusNotifierItem::TStatusNotifierItem(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus)
{
    RegisterStatusNotifierTypes();
    static int count = 0;
    // The name the protocol asks items to take: process and a number within it.
    m_service = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(++count);
    m_itemAdaptor = new TSniAdaptor(this, this);
    m_menuObject = new QObject(this);
    m_menuAdaptor = new TDBusMenuAdaptor(m_menuObject, this);
    // Each path and name taken is noted: another item of this process (or another part of
    // it) may hold a path this one failed to take, and must keep it.
    m_itemRegistered = m_bus.isConnected() &&
                       m_bus.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors);
    m_menuRegistered = m_itemRegistered && m_bus.registerObject(kMenuPath, m_menuObject,
                                                                QDBusConnection::ExportAdaptors);
    m_serviceRegistered = m_menuRegistered && m_bus.registerService(m_service);
    m_ok = m_serviceRegistered;
    if (!m_ok)
        return;
    // A watcher that starts anew (a panel restart) knows no item until it is told again.
    auto* watch = new QDBusServiceWatcher(kWatcherService, m_bus,
                                          QDBusServiceWatcher::WatchForRegistration, this);
    connect(watch, &QDBusServiceWatcher::serviceRegistered, this, &TStatusNotifierItem::Register);
    Register();
}

TStatusNotifierItem::~TStatusNotifierItem()
{
    if (!m_bus.isConnected())
        return;
    if (m_serviceRegistered)
        m_bus.unregisterService(m_service);
    if (m_menuRegistered)
        m_bus.unregisterObject(kMenuPath);
    if (m_itemRegistered)
        m_bus.unregisterObject(kItemPath);
}

bool TStatusNotifierItem::WatcherPresent(const QDBusConnection& bus)
{
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(kWatcherService).value();
}

void TStatusNotifierItem::Register()
{
    // Never waited for: the watcher may be slow, or live in this very process.
    m_bus.asyncCall(QDBusMessage::createMethodCall(
                        kWatcherService, QStringLiteral("/StatusNotifierWatcher"), kWatcherService,
                        QStringLiteral("RegisterStatusNotifierItem"))
                    << m_service);
}

QString TStatusNotifierItem::Title() const
{
    return QCoreApplication::applicationName();
}

void TStatusNotifierItem::SetPictures(const QList<QImage>& pictures)
{
    TSniPixmaps pixmaps;
    for (const QImage& picture : pictures)
        if (!picture.isNull())
            pixmaps << ToSniPixmap(picture);
    const auto same = [](const TSniPixmap& a, const TSniPixmap& b) {
        return a.width == b.width && a.height == b.height && a.bytes == b.bytes;
    };
    if (std::equal(pixmaps.begin(), pixmaps.end(), m_pixmaps.begin(), m_pixmaps.end(), same))
        return;
    m_pixmaps = pixmaps;
    emit m_itemAdaptor->NewIcon();
    // Hosts that show the picture in the tooltip read it again.
    emit m_itemAdaptor->NewToolTip();
}

void TStatusNotifierItem::SetToolTip(const QString& title, const QString& description)
{
    if (title == m_title && description == m_description)
        return;
    m_title = title;
    m_description = description;
    emit m_itemAdaptor->NewToolTip();
}

TSniToolTip TStatusNotifierItem::ToolTip() const
{
    return {QString(), m_pixmaps, m_title, m_description};
}

void TStatusNotifierItem::HostActivate(int, int)
{
    emit Activated();
}

void TStatusNotifierItem::HostContextMenu(int x, int y)
{
    emit MenuRequested(QPoint(x, y));
}

void TStatusNotifierItem::SetMenu(QMenu* menu)
{
    if (m_menu == menu)
        return;
    if (m_menu)
        m_menu->removeEventFilter(this);
    m_menu = menu;
    WatchMenu(menu);
    MenuChanged();
}

void TStatusNotifierItem::WatchMenu(QMenu* menu)
{
    if (!menu)
        return;
    menu->installEventFilter(this);
    for (QAction* action : menu->actions())
        if (action->menu())
            WatchMenu(action->menu());
}

bool TStatusNotifierItem::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionChanged:
    case QEvent::ActionRemoved:
        MenuChanged();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TStatusNotifierItem::MenuChanged()
{
    // A retranslation changes every item at once; the host hears of it once.
    if (m_layoutUpdateQueued)
        return;
    m_layoutUpdateQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_layoutUpdateQueued = false;
        ++m_revision;
        emit m_menuAdaptor->LayoutUpdated(m_revision, 0);
    });
}

int TStatusNotifierItem::IdOf(QAction* action)
{
    auto found = m_ids.constFind(action);
    if (found != m_ids.constEnd())
        return *found;
    const int id = m_nextId++;
    m_ids.insert(action, id);
    m_actions.insert(id, action);
    connect(action, &QObject::destroyed, this, [this, action, id] {
        m_ids.remove(action);
        m_actions.remove(id);
    });
    if (action->menu())
        WatchMenu(action->menu());
    return id;
}

bool TStatusNotifierItem::ActionOf(int id, QAction*& action) const
{
    action = id == 0 ? nullptr : m_actions.value(id).data();
    return id == 0 || action;
}

QVariantMap TStatusNotifierItem::Properties(QAction* action, const QStringList& names) const
{
    QVariantMap all;
    if (!action) {
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (action->isSeparator()) {
        all.insert(QStringLiteral("type"), QStringLiteral("separator"));
        all.insert(QStringLiteral("visible"), action->isVisible());
    } else {
        all.insert(QStringLiteral("label"), DBusMenuLabel(action->text()));
        all.insert(QStringLiteral("enabled"), action->isEnabled());
        all.insert(QStringLiteral("visible"), action->isVisible());
        if (action->isCheckable()) {
            const bool radio = action->actionGroup() && action->actionGroup()->isExclusive();
            all.insert(QStringLiteral("toggle-type"),
                       radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
            all.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
        }
        if (action->menu())
            all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    if (names.isEmpty())
        return all;
    QVariantMap chosen;
    for (const QString& name : names)
        if (all.contains(name))
            chosen.insert(name, all.value(name));
    return chosen;
}

TDBusMenuLayout TStatusNotifierItem::MenuLayout(int id, int depth, const QStringList& names)
{
    TDBusMenuLayout layout;
    layout.id = id;
    QAction* action = nullptr;
    if (!ActionOf(id, action))
        return layout;
    layout.properties = Properties(action, names);
    QMenu* menu = action ? action->menu() : m_menu.data();
    if (!menu || depth == 0)
        return layout;
    for (QAction* child : menu->actions())
        layout.children << QVariant::fromValue(
            MenuLayout(IdOf(child), depth < 0 ? -1 : depth - 1, names));
    return layout;
}

TDBusMenuItem TStatusNotifierItem::MenuItem(int id, const QStringList& names)
{
    QAction* action = nullptr;
    if (!ActionOf(id, action))
        return {id, {}};
    return {id, Properties(action, names)};
}

bool TStatusNotifierItem::MenuEvent(int id, const QString& eventId)
{
    QAction* action = nullptr;
    if (!ActionOf(id, action))
        return false;
    if (eventId == QLatin1String("clicked")) {
        if (action && action->isEnabled() && !action->menu()) {
            // Run after the reply, as a menu's own click would after it closed.
            QPointer<QAction> later(action);
            QTimer::singleShot(0, this, [later] {
                if (later)
                    later->trigger();
            });
        }
    } else if (eventId == QLatin1String("opened") && id == 0) {
        if (!m_menuAnnounced)
            emit MenuOpening();
        m_menuAnnounced = false;
    } else if (eventId == QLatin1String("closed") && id == 0) {
        m_menuAnnounced = false;
    }
    return true;
}

bool TStatusNotifierItem::MenuAboutToShow(int id)
{
    // Some hosts ask before they open the menu, some send "opened" after, some both; the
    // window hears of each opening once.
    if (id == 0) {
        m_menuAnnounced = true;
        emit MenuOpening();
    }
    return false;
}

} // namespace nimbrel

#include "status_notifier_item.moc"
