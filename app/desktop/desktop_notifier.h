#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace nimbrel {

// Tells the person something through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), with an action that opens the forecast
// window. Where no such service runs, or it refuses, the message goes to the tray balloon
// instead (BalloonWanted), so nothing told is lost.
class TDesktopNotifier : public QObject
{
    Q_OBJECT
public:
    enum class Urgency : unsigned char
    {
        Low = 0,
        Normal = 1,
        Critical = 2,
    };

    explicit TDesktopNotifier(QObject* parent = nullptr);

    // `openText` names the action that opens the forecast window.
    void Notify(const QString& summary, const QString& body, Urgency urgency,
                const QString& openText);

    // The icon the notifications carry: a theme name or a file path.
    void SetIcon(const QString& icon) { m_icon = icon; }

signals:
    // The person chose a notification's action.
    void OpenWanted();
    // No notification service took the message.
    void BalloonWanted(const QString& summary, const QString& body);
    // Why a notification did not reach the service, for Error.log.
    void Failed(const QString& reason);

private:
    void Send(const QString& summary, const QString& body, Urgency urgency,
              const QString& openText);

private slots:
    void ActionInvoked(uint id, const QString& action);
    void Closed(uint id, uint reason);

private:
    QString m_icon;
    QSet<uint> m_sent;
    bool m_listening = false;
    // Whether the service reads markup in bodies; asked once, before the first message.
    enum class Markup
    {
        Unknown,
        Asking,
        No,
        Yes,
    } m_markup = Markup::Unknown;
    struct Waiting
    {
        QString summary, body, openText;
        Urgency urgency;
    };
    QList<Waiting> m_waiting;
};

} // namespace nimbrel
