#pragma once

#include <QDBusObjectPath>
#include <QObject>
#include <QString>

class QDBusInterface;
class QTimer;

namespace nimbrel {

// The person's position from GeoClue2 on the system bus, asked once when the person asks:
// a client of the manager, named by the program's desktop id (whose permission the desktop's
// agent asks for) and wanting a city's accuracy, started until its first location and then
// stopped. The position goes to the caller alone.
class TGeoClueLocator : public QObject
{
    Q_OBJECT
public:
    explicit TGeoClueLocator(QObject* parent = nullptr);
    ~TGeoClueLocator() override;

    // Whether GeoClue runs on the system bus, or would start when asked.
    static bool Available();
    // Asks for the position; Located or Failed follows, once.
    void Locate();

signals:
    void Located(double latitude, double longitude);
    void Failed(const QString& reason);

private:
    void Started();
    void Finish();
    void Fail(const QString& reason);
    Q_SLOT void LocationUpdated(const QDBusObjectPath& oldPath, const QDBusObjectPath& newPath);

    QDBusInterface* m_client = nullptr;
    QTimer* m_timeout = nullptr;
};

} // namespace nimbrel
