#include "app/desktop/geoclue_locator.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTimer>

namespace nimbrel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.GeoClue2");
const QString kManagerPath = QStringLiteral("/org/freedesktop/GeoClue2/Manager");
const QString kManager = QStringLiteral("org.freedesktop.GeoClue2.Manager");
const QString kClient = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString kLocation = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// The desktop file the program is installed with: the agent asks the person in its name.
const QString kDesktopId = QStringLiteral("io.github.nimbrel.Nimbrel");
// GClueAccuracyLevel: a city is all a forecast needs.
constexpr unsigned kCityAccuracy = 4;
// A permission prompt waits for the person; past this the request is given up.
constexpr int kLocateTimeoutMs = 60000;

// A property of an object of GeoClue's, read once.
QVariant Property(const QString& path, const QString& interface, const QString& name)
{
    QDBusInterface properties(kService, path, kProperties, QDBusConnection::systemBus());
    const QDBusReply<QDBusVariant> reply = properties.call(QStringLiteral("Get"), interface, name);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

bool SetProperty(const QString& path, const QString& interface, const QString& name,
                 const QVariant& value)
{
    QDBusInterface properties(kService, path, kProperties, QDBusConnection::systemBus());
    const QDBusMessage reply = properties.call(QStringLiteral("Set"), interface, name,
                                               QVariant::fromValue(QDBusVariant(value)));
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

TGeoClueLocator::TGeoClueLocator(QObject* parent) : QObject(parent)
{
    m_timeout = new QTimer(this);
    m_timeout->setSingleShot(true);
    m_timeout->setInterval(kLocateTimeoutMs);
    connect(m_timeout, &QTimer::timeout, this,
            [this] { Fail(QStringLiteral("GeoClue gave no location in time")); });
}

TGeoClueLocator::~TGeoClueLocator()
{
    Finish();
}

bool TGeoClueLocator::Available()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    const QDBusConnectionInterface* names = bus.interface();
    if (names->isServiceRegistered(kService))
        return true;
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kService);
}

void TGeoClueLocator::Locate()
{
    if (m_client)
        return; // one request at a time
    QDBusConnection bus = QDBusConnection::systemBus();
    QDBusInterface manager(kService, kManagerPath, kManager, bus);
    const QDBusReply<QDBusObjectPath> client = manager.call(QStringLiteral("GetClient"));
    if (!client.isValid()) {
        Fail(QStringLiteral("GeoClue gave no client: ") + client.error().message());
        return;
    }
    const QString path = client.value().path();
    if (!SetProperty(path, kClient, QStringLiteral("DesktopId"), kDesktopId) ||
        !SetProperty(path, kClient, QStringLiteral("RequestedAccuracyLevel"), kCityAccuracy)) {
        Fail(QStringLiteral("GeoClue's client refused its settings"));
        return;
    }
    m_client = new QDBusInterface(kService, path, kClient, bus, this);
    bus.connect(kService, path, kClient, QStringLiteral("LocationUpdated"), this,
                SLOT(LocationUpdated(QDBusObjectPath, QDBusObjectPath)));
    m_timeout->start();
    // Start waits for the agent's answer to the permission prompt: asked without blocking.
    auto* watcher = new QDBusPendingCallWatcher(m_client->asyncCall(QStringLiteral("Start")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError())
            Fail(QStringLiteral("GeoClue refused to start: ") + w->error().message());
        else
            Started();
    });
}

void TGeoClueLocator::Started()
{
    if (!m_client)
        return;
    // A location found before the signal was connected is there already.
    const QVariant location = Property(m_client->path(), kClient, QStringLiteral("Location"));
    const QString path = location.value<QDBusObjectPath>().path();
    if (!path.isEmpty() && path != QStringLiteral("/"))
        LocationUpdated(QDBusObjectPath(QStringLiteral("/")), QDBusObjectPath(path));
}

void TGeoClueLocator::LocationUpdated(const QDBusObjectPath&, const QDBusObjectPath& newPath)
{
    if (!m_client)
        return;
    bool latOk = false;
    bool lonOk = false;
    const double latitude =
        Property(newPath.path(), kLocation, QStringLiteral("Latitude")).toDouble(&latOk);
    const double longitude =
        Property(newPath.path(), kLocation, QStringLiteral("Longitude")).toDouble(&lonOk);
    if (!latOk || !lonOk) {
        Fail(QStringLiteral("GeoClue's location has no latitude and longitude"));
        return;
    }
    Finish();
    emit Located(latitude, longitude);
}

void TGeoClueLocator::Fail(const QString& reason)
{
    Finish();
    emit Failed(reason);
}

void TGeoClueLocator::Finish()
{
    m_timeout->stop();
    if (!m_client)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    bus.disconnect(kService, m_client->path(), kClient, QStringLiteral("LocationUpdated"), this,
                   SLOT(LocationUpdated(QDBusObjectPath, QDBusObjectPath)));
    // Once is all: the client stops and GeoClue forgets it.
    m_client->asyncCall(QStringLiteral("Stop"));
    delete m_client;
    m_client = nullptr;
}

} // namespace nimbrel
