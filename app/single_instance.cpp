#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel {

namespace {
constexpr char kShowMessage[] = "WM_USER\n";

// A real folder (not a link to one) of this user, closed to group and others.
bool IsPrivateFolder(const QByteArray& path)
{
    struct stat st
    {
    };
    return path.startsWith('/') && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}
} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), m_name(name)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::SocketFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (IsPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    const QByteArray own =
        QFile::encodeName(QDir::tempPath()) + "/nimbrel-" + QByteArray::number(::getuid());
    // Made private from the start; one that was there before is used only if it is ours and
    // still private.
    ::mkdir(own.constData(), 0700);
    return IsPrivateFolder(own) ? QFile::decodeName(own) : QString();
}

QString SingleInstance::SocketName(const QString& mutexName)
{
    const QString folder = SocketFolder();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/") + mutexName + QStringLiteral("-") +
           QString::number(::getuid());
}

bool SingleInstance::HoldsLock() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::Claim()
{
    // No safe place for a socket: start as the first instance, without one.
    if (m_name.isEmpty()) {
        std::fprintf(stderr, "nimbrel: no private folder for the single-instance socket\n");
        return true;
    }
    // Ask first: listening with access options replaces an existing socket file, so a
    // running instance is found by talking to it, not by a failing listen.
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(1000)) {
        probe.write(kShowMessage);
        probe.waitForBytesWritten(1000);
        probe.disconnectFromServer();
        return false;
    }
    // Nobody answers: no instance runs, or a crashed one left its socket file behind.
    QLocalServer::removeServer(m_name);
    Listen(); // when even this fails, run anyway as the first instance
    return true;
}

bool SingleInstance::Listen()
{
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    return true;
}

void SingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one message is understood; anything else is ignored.
            while (socket->canReadLine())
                if (socket->readLine() == kShowMessage)
                    emit ShowRequested();
        });
    }
}

} // namespace nimbrel
