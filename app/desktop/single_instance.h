#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <map>
#include <sys/types.h>

class QSocketNotifier;

namespace nimbrel {

// One Nimbrel a user: the first instance listens on a local socket named after the
// mutex name and the user, in a folder only the user can enter; a second start connects,
// asks the first to show its forecast window, and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's full path; empty when no private folder can be had.
    static QString SocketName(const QString& mutexName);
    // The user's runtime folder ($XDG_RUNTIME_DIR) when it is a folder of the user's that
    // nobody else may enter, else our own such folder in the temporary folder, made when
    // missing; empty when neither is safe. A socket in a shared folder could be taken first
    // by another user, who would then end every start of ours and hear its messages.
    static QString SocketFolder();

    // True: this is the first instance (also when the socket cannot be made at all).
    // False: another instance answers; it has been asked to show its window.
    bool Claim();
    // This instance listens on the socket: no other instance of this user runs.
    bool HoldsLock() const;

signals:
    void ShowRequested();

private:
    bool Listen();
    void OnNewConnection();
    void OnReadable(int client);
    void CloseClient(int client);

    // A plain AF_UNIX socket: QtNetwork's local socket would load that library and its
    // dependencies for this one message.
    QString m_name;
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
