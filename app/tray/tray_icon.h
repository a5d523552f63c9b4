#pragma once

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QMenu;
class QSystemTrayIcon;

namespace nimbrel {

class TStatusNotifierItem;
class TTrayBalloon;

// What a tray shows over the icon. StatusNotifier hosts show a title and, under it, a
// description; other trays show one line.
struct TTrayToolTip
{
    QString title;
    QString description;
    QString line;
};

// The city heads the tooltip and its temperature stands under it, as a weather panel
// reads; a host that shows only the title still names the city the icon's number is for.
// With no city the program's name heads it; the one line is "City: 20°".
TTrayToolTip MakeTrayToolTip(const QString& program, const QString& city,
                             const QString& temperature);

// The icon's own small window, docked into an XEmbed notification area. Being a window of
// its own, it gets the pointer's enter and leave, which is what opens the forecast window.
class TXEmbedIconWindow : public QWidget
{
    Q_OBJECT
public:
    // translucent: the tray paints icons on a visual with alpha, so the margin around the
    // picture can be see-through; otherwise the window is shaped to the picture.
    explicit TXEmbedIconWindow(bool translucent);
    void SetPicture(const QImage& picture);
    // The rectangle the picture takes, centred in the size the tray gave the window.
    QRect PictureRect() const;

signals:
    void MouseEnter();
    void MouseExit();
    void MouseDown(Qt::MouseButton button);
    void Painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void UpdateShape();
    QImage m_picture;
    bool m_translucent;
};

// The tray icon `icTemp`: on X11 with an XEmbed tray manager an icon window of our own
// (pointer enter and leave work there, also where a StatusNotifier host runs beside it);
// else, with a StatusNotifier watcher on the session bus, a StatusNotifier item of our own;
// else QSystemTrayIcon, which docks wherever a tray appears later. The tray manager and
// the watcher may come, go and change while the program runs; the icon follows.
class TTrayIcon : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit TTrayIcon(QObject* parent = nullptr);
    ~TTrayIcon() override;

    // The picture, at the device pixel ratio it was painted for, and the same picture at
    // further sizes for hosts that choose the size they draw (StatusNotifier).
    void SetPicture(const QImage& picture, const QList<QImage>& sizes = {});
    // Shown where the tray shows tooltips of its own (StatusNotifier hosts).
    void SetToolTip(const TTrayToolTip& tip);
    QString ToolTip() const { return m_toolTip.line; }
    TTrayToolTip ToolTipParts() const { return m_toolTip; }
    void setContextMenu(QMenu* menu);
    void show();
    void hide();
    bool isVisible() const { return m_shown; }
    // Whether the icon is docked into an XEmbed tray.
    bool Embedded() const;
    // Whether the icon is served as a StatusNotifier item of our own.
    bool StatusNotifier() const;
    // Where the icon is on the screen, in logical pixels; empty when not known.
    QRect Geometry() const;
    // The device pixel ratio the picture should be painted at.
    qreal DevicePixelRatio() const;
    // A message by the icon, where no notification service runs: Qt's tray balloon where the
    // Qt tray icon is in use, else a balloon window of our own. MessageClicked on a click.
    void ShowMessage(const QString& title, const QString& text);

    // Where a menu of `menu` size opens for a click at `pointer`: at the pointer, but inside
    // the work area, so a menu from a panel at the screen's edge opens above the panel.
    static QPoint MenuPosition(QPoint pointer, QSize menu, QRect workArea);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void MouseEnter();
    void MouseExit();
    void MouseDown(Qt::MouseButton button);
    // A left click.
    void Click();
    void MessageClicked();
    // Once, when the icon is first on screen: painted into the XEmbed tray and sent to the
    // server, or handed to a StatusNotifier host or to Qt's tray icon (whose drawing is not
    // seen from here). Always from the event loop, never from inside show().
    void OnScreen();

private:
    // Docks into the XEmbed tray when one is there, else shows the Qt tray icon.
    void Update();
    // The current owner of the tray selection, 0 when none; watches it for its end.
    unsigned FindManager();
    bool DockInto(unsigned manager);
    void DropEmbedded();
    void ShowIconWindow();
    void ShowFallback(bool show);
    void ShowStatusNotifier(bool show);
    // A StatusNotifier host asks for the menu: the press first, then the menu at `pointer`.
    void OpenMenuFromHost(QPoint pointer);
    void IconWindowMouseDown(Qt::MouseButton button);
    void TellOnScreen();

    bool m_shown = false;
    bool m_toldOnScreen = false;
    QImage m_picture;
    QList<QImage> m_sizes;
    TTrayToolTip m_toolTip;
    QPointer<QMenu> m_menu;
    QSystemTrayIcon* m_fallback = nullptr;
    QPointer<TStatusNotifierItem> m_item;
    QPointer<TXEmbedIconWindow> m_window;
    TTrayBalloon* m_balloon = nullptr;
    struct X11;
    X11* m_x11 = nullptr;
};

} // namespace nimbrel
