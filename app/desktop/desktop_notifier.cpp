#include "app/desktop/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <utility>

namespace nimbrel {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// A service that does not answer this soon is taken as absent, and the balloon tells instead.
constexpr int kReplyTimeoutMs = 5000;
// The desktop entry's name, so that the desktop can group and configure our notifications.
const QString kDesktopEntry = QStringLiteral("io.github.nimbrel.Nimbrel");
} // namespace

TDesktopNotifier::TDesktopNotifier(QObject* parent)
    : QObject(parent), m_icon(QStringLiteral("io.github.nimbrel.Nimbrel"))
{
}

void TDesktopNotifier::Notify(const QString& summary, const QString& body, Urgency urgency,
                              const QString& openText)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        emit Failed(QStringLiteral("no session bus"));
        emit BalloonWanted(summary, body);
        return;
    }
    if (m_markup == Markup::Unknown || m_markup == Markup::Asking) {
        m_waiting.append(Waiting{summary, body, openText, urgency});
        if (m_markup == Markup::Asking)
            return;
        m_markup = Markup::Asking;
        const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                                QStringLiteral("GetCapabilities"));
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, kReplyTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, watcher](QDBusPendingCallWatcher*) {
                    watcher->deleteLater();
                    const QDBusPendingReply<QStringList> reply = *watcher;
                    m_markup =
                        !reply.isError() && reply.value().contains(QStringLiteral("body-markup"))
                            ? Markup::Yes
                            : Markup::No;
                    const QList<Waiting> waiting = std::exchange(m_waiting, {});
                    for (const Waiting& w : waiting)
                        Send(w.summary, w.body, w.urgency, w.openText);
                });
        return;
    }
    Send(summary, body, urgency, openText);
}

void TDesktopNotifier::Send(const QString& summary, const QString& body, Urgency urgency,
                            const QString& openText)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_listening) {
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(ActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(Closed(uint, uint)));
        m_listening = true;
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(urgency)));
    hints.insert(QStringLiteral("desktop-entry"), kDesktopEntry);
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Texts from the weather services are plain: where the service reads markup, their
    // "&" and "<" are escaped so they show as written.
    const QString plainBody = m_markup == Markup::Yes ? body.toHtmlEscaped() : body;
    call << QStringLiteral("Nimbrel") << uint(0) << m_icon << summary << plainBody
         << QStringList{QStringLiteral("default"), openText} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, summary, body](QDBusPendingCallWatcher*) {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError()) {
                    emit Failed(reply.error().name() + QStringLiteral(": ") +
                                reply.error().message());
                    emit BalloonWanted(summary, body);
                    return;
                }
                m_sent.insert(reply.value());
            });
}

void TDesktopNotifier::ActionInvoked(uint id, const QString& action)
{
    // Other programs' notifications send the same signal.
    if (!m_sent.contains(id))
        return;
    if (action == QStringLiteral("default"))
        emit OpenWanted();
}

void TDesktopNotifier::Closed(uint id, uint)
{
    m_sent.remove(id);
}

} // namespace nimbrel
