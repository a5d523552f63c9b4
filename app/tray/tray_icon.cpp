#include "app/tray/tray_icon.h"

#include "window_kit/screen_facts.h"
#include "window_kit/window_hints.h"
#include "app/tray/status_notifier_item.h"
#include "app/tray/tray_balloon.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace nimbrel {

namespace {

// Values of the freedesktop system tray and XEmbed protocols.
constexpr uint32_t kSystemTrayRequestDock = 0;
constexpr uint32_t kXEmbedVersion = 0;
constexpr uint32_t kXEmbedMapped = 1;
// The size GNOME-style trays start icons at; the tray gives the final size.
constexpr int kStartSide = 22;

// The screen number DISPLAY names (":0.1" is screen 1), the screen Qt connected to.
int ScreenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    const int dot = display.indexOf('.', colon < 0 ? 0 : colon);
    return dot < 0 ? 0 : display.mid(dot + 1).toInt();
}

} // namespace

TTrayToolTip MakeTrayToolTip(const QString& program, const QString& city,
                             const QString& temperature)
{
    const QString degrees = temperature.isEmpty() ? QString() : temperature + QStringLiteral("°");
    TTrayToolTip tip;
    tip.title = city.isEmpty() ? program : city;
    tip.description = degrees;
    if (city.isEmpty())
        tip.line = degrees.isEmpty() ? program : degrees;
    else
        tip.line = degrees.isEmpty() ? city : city + QStringLiteral(": ") + degrees;
    return tip;
}

struct TTrayIcon::X11
{
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_atom_t selection = XCB_ATOM_NONE; // _NET_SYSTEM_TRAY_S<screen>
    xcb_atom_t opcode = XCB_ATOM_NONE;
    xcb_atom_t manager = XCB_ATOM_NONE;
    xcb_atom_t xembedInfo = XCB_ATOM_NONE;
    xcb_atom_t trayVisual = XCB_ATOM_NONE;
    xcb_window_t owner = XCB_WINDOW_NONE;   // the tray manager we know of
    xcb_window_t docked = XCB_WINDOW_NONE;  // the one our window is docked into
    xcb_window_t awaited = XCB_WINDOW_NONE; // our window, until the tray has taken it in
    bool updateQueued = false;

    // Depth of the visual the tray asks icons to use; 0 when it names none.
    int TrayVisualDepth(xcb_window_t tray) const
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, tray, trayVisual, XCB_ATOM_VISUALID, 0, 1), nullptr);
        xcb_visualid_t visual = 0;
        if (reply && xcb_get_property_value_length(reply) >= 4)
            std::memcpy(&visual, xcb_get_property_value(reply), 4);
        std::free(reply);
        if (!visual)
            return 0;
        for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return d.data->depth;
        return 0;
    }
};

TXEmbedIconWindow::TXEmbedIconWindow(bool translucent)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint),
      m_translucent(translucent)
{
    setObjectName(QStringLiteral("icTempWindow"));
    setWindowTitle(QStringLiteral("Nimbrel"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    // Off the screen until the tray takes it in, so it never flashes in a corner.
    setGeometry(-kStartSide * 4, -kStartSide * 4, kStartSide, kStartSide);
    // Trays size a foreign icon window by its minimum size hint; without one some (Xfce's)
    // take it for an empty icon and keep it out of sight.
    setMinimumSize(kStartSide, kStartSide);
}

void TXEmbedIconWindow::SetPicture(const QImage& picture)
{
    m_picture = picture;
    UpdateShape();
    update();
}

QRect TXEmbedIconWindow::PictureRect() const
{
    const qreal ratio = m_picture.isNull() ? 1 : m_picture.devicePixelRatio();
    const QSize size =
        m_picture.isNull() ? QSize(16, 16) : (QSizeF(m_picture.size()) / ratio).toSize();
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void TXEmbedIconWindow::UpdateShape()
{
    // Without alpha the tray's background shows round the picture through the shape.
    if (!m_translucent)
        setMask(QRegion(PictureRect()));
}

void TXEmbedIconWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_translucent) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p.drawImage(PictureRect().topLeft(), m_picture);
    emit Painted();
}

void TXEmbedIconWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateShape();
}

void TXEmbedIconWindow::enterEvent(QEnterEvent*)
{
    emit MouseEnter();
}

void TXEmbedIconWindow::leaveEvent(QEvent*)
{
    emit MouseExit();
}

void TXEmbedIconWindow::mousePressEvent(QMouseEvent* event)
{
    emit MouseDown(event->button());
}

void TXEmbedIconWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is no second click: a window a double click
    // opened stays open, as with the other tray icons.
    if (event->button() != Qt::LeftButton)
        emit MouseDown(event->button());
}

TTrayIcon::TTrayIcon(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // A StatusNotifier watcher that comes after the program takes the icon from Qt's.
        auto* watch = new QDBusServiceWatcher(TStatusNotifierItem::kWatcherService, bus,
                                              QDBusServiceWatcher::WatchForRegistration, this);
        connect(watch, &QDBusServiceWatcher::serviceRegistered, this,
                [this] { QTimer::singleShot(0, this, &TTrayIcon::Update); });
    }
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_x11 = new X11;
    X11& x = *m_x11;
    x.c = x11->connection();
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(x.c));
    for (int i = ScreenNumber(); i > 0 && roots.rem > 1; --i)
        xcb_screen_next(&roots);
    x.screen = roots.data;
    x.selection = InternAtom(x.c, "_NET_SYSTEM_TRAY_S" + QByteArray::number(ScreenNumber()));
    x.opcode = InternAtom(x.c, "_NET_SYSTEM_TRAY_OPCODE");
    x.manager = InternAtom(x.c, "MANAGER");
    x.xembedInfo = InternAtom(x.c, "_XEMBED_INFO");
    x.trayVisual = InternAtom(x.c, "_NET_SYSTEM_TRAY_VISUAL");
    // A new tray manager announces itself to the root window's structure listeners; add
    // that to what Qt already listens to there.
    xcb_get_window_attributes_reply_t* attrs = xcb_get_window_attributes_reply(
        x.c, xcb_get_window_attributes(x.c, x.screen->root), nullptr);
    const uint32_t mask = (attrs ? attrs->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::free(attrs);
    xcb_change_window_attributes(x.c, x.screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x.c);
    qGuiApp->installNativeEventFilter(this);
}

TTrayIcon::~TTrayIcon()
{
    if (m_x11 && qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    delete m_window.data();
    delete m_balloon;
    delete m_x11;
}

void TTrayIcon::SetPicture(const QImage& picture, const QList<QImage>& sizes)
{
    m_picture = picture;
    m_sizes = sizes.isEmpty() ? QList<QImage>{picture} : sizes;
    if (m_window)
        m_window->SetPicture(picture);
    if (m_fallback)
        m_fallback->setIcon(QIcon(QPixmap::fromImage(picture)));
    if (m_item)
        m_item->SetPictures(m_sizes);
}

void TTrayIcon::SetToolTip(const TTrayToolTip& tip)
{
    m_toolTip = tip;
    if (m_fallback)
        m_fallback->setToolTip(tip.line);
    if (m_item)
        m_item->SetToolTip(tip.title, tip.description);
}

void TTrayIcon::setContextMenu(QMenu* menu)
{
    m_menu = menu;
    if (m_fallback)
        m_fallback->setContextMenu(menu);
    if (m_item)
        m_item->SetMenu(menu);
}

void TTrayIcon::show()
{
    m_shown = true;
    Update();
}

void TTrayIcon::hide()
{
    m_shown = false;
    Update();
}

bool TTrayIcon::Embedded() const
{
    return m_window && m_x11 && m_x11->docked != XCB_WINDOW_NONE;
}

bool TTrayIcon::StatusNotifier() const
{
    return m_item && m_item->Ok();
}

qreal TTrayIcon::DevicePixelRatio() const
{
    if (m_window)
        return m_window->devicePixelRatioF();
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1;
}

QRect TTrayIcon::Geometry() const
{
    if (Embedded()) {
        // The window's position is relative to the tray's; ask the server for the screen's.
        xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
            m_x11->c,
            xcb_translate_coordinates(m_x11->c, static_cast<xcb_window_t>(m_window->winId()),
                                      m_x11->screen->root, 0, 0),
            nullptr);
        if (!r)
            return {};
        const qreal ratio = m_window->devicePixelRatioF();
        const QPoint at(qRound(r->dst_x / ratio), qRound(r->dst_y / ratio));
        std::free(r);
        return QRect(at, m_window->size());
    }
    return m_fallback && m_fallback->isVisible() ? m_fallback->geometry() : QRect();
}

QPoint TTrayIcon::MenuPosition(QPoint pointer, QSize menu, QRect workArea)
{
    const int areaRight = workArea.x() + workArea.width();
    const int areaBottom = workArea.y() + workArea.height();
    int x = std::min(pointer.x(), areaRight - menu.width());
    int y = pointer.y();
    if (y + menu.height() > areaBottom)
        y = std::min(y, areaBottom) - menu.height();
    x = std::max(x, workArea.x());
    y = std::max(y, workArea.y());
    return QPoint(x, y);
}

unsigned TTrayIcon::FindManager()
{
    X11& x = *m_x11;
    // Held so the owner cannot go between finding it and listening for its end.
    xcb_grab_server(x.c);
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(x.c, xcb_get_selection_owner(x.c, x.selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    if (owner != XCB_WINDOW_NONE) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(x.c, owner, XCB_CW_EVENT_MASK, &mask);
    }
    xcb_ungrab_server(x.c);
    xcb_flush(x.c);
    x.owner = owner;
    return owner;
}

bool TTrayIcon::DockInto(unsigned manager)
{
    X11& x = *m_x11;
    m_window = new TXEmbedIconWindow(x.TrayVisualDepth(manager) == 32);
    connect(m_window, &TXEmbedIconWindow::MouseEnter, this, &TTrayIcon::MouseEnter);
    connect(m_window, &TXEmbedIconWindow::MouseExit, this, &TTrayIcon::MouseExit);
    connect(m_window, &TXEmbedIconWindow::MouseDown, this, &TTrayIcon::IconWindowMouseDown);
    connect(m_window, &TXEmbedIconWindow::Painted, this, &TTrayIcon::TellOnScreen);
    m_window->SetPicture(m_picture);
    const auto window = static_cast<xcb_window_t>(m_window->winId());
    // The tray maps the window once it has taken it in.
    const uint32_t info[] = {kXEmbedVersion, kXEmbedMapped};
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, x.xembedInfo, x.xembedInfo, 32, 2,
                        info);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = manager;
    request.type = x.opcode;
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = kSystemTrayRequestDock;
    request.data.data32[2] = window;
    xcb_send_event(x.c, 0, manager, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(x.c);
    // Shown once the tray has taken it in: mapped earlier, the reparenting unmaps it again,
    // and a tray may then take it for an icon that hid itself (Xfce's does).
    x.awaited = window;
    x.docked = manager;
    QTimer::singleShot(2000, m_window, [this] { ShowIconWindow(); });
    return true;
}

void TTrayIcon::ShowIconWindow()
{
    if (m_x11)
        m_x11->awaited = XCB_WINDOW_NONE;
    if (m_window && !m_window->isVisible())
        m_window->show();
}

void TTrayIcon::DropEmbedded()
{
    if (m_x11)
        m_x11->docked = m_x11->awaited = XCB_WINDOW_NONE;
    if (m_window) {
        m_window->hide();
        delete m_window.data();
    }
}

void TTrayIcon::ShowMessage(const QString& title, const QString& text)
{
    if (m_fallback && m_fallback->isVisible() && QSystemTrayIcon::supportsMessages()) {
        m_fallback->showMessage(title, text, QSystemTrayIcon::Information, 15000);
        return;
    }
    if (!m_balloon) {
        m_balloon = new TTrayBalloon;
        connect(m_balloon, &TTrayBalloon::Clicked, this, &TTrayIcon::MessageClicked);
    }
    m_balloon->ShowMessage(title, text, Geometry());
}

void TTrayIcon::ShowFallback(bool show)
{
    if (!show) {
        if (m_fallback)
            m_fallback->hide();
        return;
    }
    if (!m_fallback) {
        m_fallback = new QSystemTrayIcon(this);
        m_fallback->setObjectName(QStringLiteral("icTempFallback"));
        m_fallback->setIcon(QIcon(QPixmap::fromImage(m_picture)));
        m_fallback->setToolTip(m_toolTip.line);
        m_fallback->setContextMenu(m_menu);
        connect(m_fallback, &QSystemTrayIcon::messageClicked, this, &TTrayIcon::MessageClicked);
        connect(m_fallback, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger) {
                        emit Click();
                    } else if (reason == QSystemTrayIcon::Context) {
                        // A host that asks the item for its menu instead of drawing the
                        // exported one itself.
                        OpenMenuFromHost(QCursor::pos());
                    }
                });
    }
    m_fallback->show();
    TellOnScreen();
}

void TTrayIcon::ShowStatusNotifier(bool show)
{
    if (!show) {
        delete m_item.data();
        return;
    }
    if (m_item)
        return;
    m_item = new TStatusNotifierItem(QDBusConnection::sessionBus(), this);
    if (!m_item->Ok()) {
        delete m_item.data();
        return;
    }
    m_item->SetPictures(m_sizes);
    m_item->SetToolTip(m_toolTip.title, m_toolTip.description);
    m_item->SetMenu(m_menu);
    connect(m_item, &TStatusNotifierItem::Activated, this, &TTrayIcon::Click);
    connect(m_item, &TStatusNotifierItem::MenuOpening, this,
            [this] { emit MouseDown(Qt::RightButton); });
    connect(m_item, &TStatusNotifierItem::MenuRequested, this, [this](QPoint at) {
        // Hosts that pass no place (0, 0) mean where the pointer is.
        OpenMenuFromHost(at.isNull() ? QCursor::pos() : at);
    });
    TellOnScreen();
}

void TTrayIcon::TellOnScreen()
{
    if (m_toldOnScreen)
        return;
    m_toldOnScreen = true;
    // Once the event loop has sent the painted picture to the server, not while painting.
    QTimer::singleShot(0, this, &TTrayIcon::OnScreen);
}

void TTrayIcon::OpenMenuFromHost(QPoint pointer)
{
    if (!m_menu)
        return;
    emit MouseDown(Qt::RightButton);
    m_menu->popup(MenuPosition(pointer, m_menu->sizeHint(), WorkArea()));
}

void TTrayIcon::Update()
{
    if (m_x11)
        m_x11->updateQueued = false;
    if (!m_shown) {
        DropEmbedded();
        ShowStatusNotifier(false);
        ShowFallback(false);
        return;
    }
    const unsigned manager = m_x11 ? FindManager() : 0;
    if (!manager) {
        DropEmbedded();
        // An item stays while its watcher is away: a panel that restarts comes back within
        // moments, and the item registers with it again by itself.
        ShowStatusNotifier(m_item ||
                           TStatusNotifierItem::WatcherPresent(QDBusConnection::sessionBus()));
        ShowFallback(!StatusNotifier());
        return;
    }
    if (!m_window || m_x11->docked != manager) {
        DropEmbedded();
        DockInto(manager);
    }
    ShowStatusNotifier(false);
    ShowFallback(false);
}

void TTrayIcon::IconWindowMouseDown(Qt::MouseButton button)
{
    emit MouseDown(button);
    if (button == Qt::LeftButton)
        emit Click();
    else if (button == Qt::RightButton && m_menu)
        m_menu->popup(MenuPosition(QCursor::pos(), m_menu->sizeHint(), WorkArea()));
}

bool TTrayIcon::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_x11 || eventType != "xcb_generic_event_t")
        return false;
    X11& x = *m_x11;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    bool changed = false;
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
        changed = m->type == x.manager && m->data.data32[1] == x.selection;
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        changed = d->window != XCB_WINDOW_NONE && (d->window == x.owner || d->window == x.docked);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto* r = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (r->window == x.awaited && r->parent != x.screen->root) {
            x.awaited = XCB_WINDOW_NONE;
            QTimer::singleShot(0, this, &TTrayIcon::ShowIconWindow);
        }
        break;
    }
    default:
        break;
    }
    // Looked at after Qt has handled the event itself, outside its event dispatch.
    if (changed && !x.updateQueued) {
        x.updateQueued = true;
        QTimer::singleShot(0, this, &TTrayIcon::Update);
    }
    return false;
}

} // namespace nimbrel
