#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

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

    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace nimbrel
