#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace nimbrel {

// One Nimbrel a user: the first instance listens on a local socket named after the
// mutex name and the user; a second start connects, asks the first to show its
// forecast window, and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString SocketName(const QString& mutexName);

    // True: this is the first instance (also when the socket cannot be made at all).
    // False: another instance answers; it has been asked to show its window.
    bool Claim();

signals:
    void ShowRequested();

private:
    bool Listen();
    void OnNewConnection();

    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace nimbrel
