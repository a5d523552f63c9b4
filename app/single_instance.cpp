#include "app/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace nimbrel {

namespace {
constexpr char kShowMessage[] = "WM_USER\n";
}

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), m_name(name)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::SocketName(const QString& mutexName)
{
    return mutexName + QStringLiteral("-") + QString::number(::getuid());
}

bool SingleInstance::Claim()
{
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
