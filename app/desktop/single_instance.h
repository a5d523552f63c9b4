#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <map>
#include <sys/types.h>

class QSocketNotifier;

namespace nimbrel {

// One Nimbrel a user. The claim is one step: a lock on a file beside the socket, in a
// folder only the user can enter, which the kernel lets one process hold. The holder listens
// on the socket; a second start finds the lock taken, connects, asks the first to show its
// forecast window, and ends. A stopped or busy first instance keeps its lock, so no second
// start ever takes over; a crashed one loses it with its last file descriptor.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's full path (in PrivateRuntimeFolder()); empty when no private folder can
    // be had. The lock file is the same path with ".lock" after it.
    static QString SocketName(const QString& mutexName);

    // True: this is the first instance (also when no lock can be had at all).
    // False: another instance holds the lock; it has been asked to show its window.
    bool Claim();
    // This instance holds the lock: no other instance of this user runs.
    bool HoldsLock() const;
    // This instance listens on the socket.
    bool Listens() const;

signals:
    void ShowRequested();

private:
    bool Listen();
    bool ClaimWithoutLock();
    static void AskToShow(const QByteArray& path);
    void OnNewConnection();
    void OnReadable(int client);
    void CloseClient(int client);

    // A plain AF_UNIX socket: QtNetwork's local socket would load that library and its
    // dependencies for this one message.
    QString m_name;
    int m_lock = -1;
    int m_listener = -1;
    dev_t m_device = 0; // the socket file made, removed at the end only while still ours
    ino_t m_inode = 0;
    QSocketNotifier* m_notifier = nullptr;
    struct Client
    {
        QSocketNotifier* notifier;
        QByteArray pending;
    };
    std::map<int, Client> m_clients;
};

} // namespace nimbrel
