// A stand-in for GeoClue2 on the bus that DBUS_SYSTEM_BUS_ADDRESS names: its manager hands out
// one client, which, once started, finds one location at the position given on the command
// line. What the client is told (its settings, Start, Stop) is printed, one line each, and
// "ready" once the name is owned.
//   fake_geoclue LATITUDE LONGITUDE
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QTimer>
#include <cstdio>

namespace {

const QString kClientPath = QStringLiteral("/org/freedesktop/GeoClue2/Client/1");
const QString kLocationPath = QStringLiteral("/org/freedesktop/GeoClue2/Location/1");

void Tell(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class Location : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.GeoClue2.Location")
    Q_PROPERTY(double Latitude MEMBER m_latitude)
    Q_PROPERTY(double Longitude MEMBER m_longitude)
    Q_PROPERTY(double Accuracy MEMBER m_accuracy)
public:
    Location(double latitude, double longitude) : m_latitude(latitude), m_longitude(longitude) {}

private:
    double m_latitude;
    double m_longitude;
    double m_accuracy = 5000;
};

class Client : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.GeoClue2.Client")
    Q_PROPERTY(QDBusObjectPath Location READ location)
    Q_PROPERTY(QString DesktopId READ desktopId WRITE setDesktopId)
    Q_PROPERTY(uint RequestedAccuracyLevel READ accuracy WRITE setAccuracy)
    Q_PROPERTY(bool Active READ active)
public:
    QDBusObjectPath location() const { return QDBusObjectPath(m_location); }
    QString desktopId() const { return m_desktopId; }
    void setDesktopId(const QString& id)
    {
        m_desktopId = id;
        Tell(QStringLiteral("DesktopId=") + id);
    }
    uint accuracy() const { return m_accuracy; }
    void setAccuracy(uint level)
    {
        m_accuracy = level;
        Tell(QStringLiteral("RequestedAccuracyLevel=%1").arg(level));
    }
    bool active() const { return m_active; }

public slots:
    void Start()
    {
        Tell(QStringLiteral("Start"));
        m_active = true;
        // The location comes a moment later, as a real one does.
        QTimer::singleShot(50, this, [this] {
            m_location = kLocationPath;
            emit LocationUpdated(QDBusObjectPath(QStringLiteral("/")),
                                 QDBusObjectPath(kLocationPath));
        });
    }
    void Stop()
    {
        Tell(QStringLiteral("Stop"));
        m_active = false;
    }

signals:
    void LocationUpdated(const QDBusObjectPath& oldPath, const QDBusObjectPath& newPath);

private:
    QString m_location = QStringLiteral("/");
    QString m_desktopId;
    uint m_accuracy = 0;
    bool m_active = false;
};

class Manager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.GeoClue2.Manager")
public slots:
    QDBusObjectPath GetClient()
    {
        Tell(QStringLiteral("GetClient"));
        return QDBusObjectPath(kClientPath);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: fake_geoclue LATITUDE LONGITUDE\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    Manager manager;
    Client client;
    Location location(QString::fromLocal8Bit(argv[1]).toDouble(),
                      QString::fromLocal8Bit(argv[2]).toDouble());
    const auto all = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                     QDBusConnection::ExportAllProperties;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/GeoClue2/Manager"), &manager, all) ||
        !bus.registerObject(kClientPath, &client, all) ||
        !bus.registerObject(kLocationPath, &location, all) ||
        !bus.registerService(QStringLiteral("org.freedesktop.GeoClue2"))) {
        std::fprintf(stderr, "fake_geoclue: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    Tell(QStringLiteral("ready"));
    return app.exec();
}

#include "fake_geoclue.moc"
