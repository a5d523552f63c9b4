#include "app/desktop/single_instance.h"

#include "app/desktop/private_runtime_folder.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace nimbrel {

namespace {
constexpr char kShowMessage[] = "WM_USER\n";
// Bounds on what a connection may hold us to: anything longer than a line of ours is not ours.
constexpr qsizetype kMaxPending = 64;
constexpr std::size_t kMaxClients = 8;

bool MakeAddress(const QByteArray& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return true;
}

} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), m_name(name)
{
}

SingleInstance::~SingleInstance()
{
    for (auto& [fd, client] : m_clients) {
        delete client.notifier;
        ::close(fd);
    }
    if (m_listener >= 0) {
        delete m_notifier;
        ::close(m_listener);
        // The socket file goes with us, unless another start has put its own there meanwhile.
        const QByteArray path = QFile::encodeName(m_name);
        struct stat st
        {
        };
        if (::lstat(path.constData(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
            ::unlink(path.constData());
    }
    // Last: the next start may take over only once the socket file is gone. The lock file
    // stays, as removing it could let two starts lock two different files.
    if (m_lock >= 0)
        ::close(m_lock);
}

QString SingleInstance::SocketName(const QString& mutexName)
{
    const QString folder = QFile::decodeName(PrivateRuntimeFolder().c_str());
    if (folder.isEmpty())
        return {};
    return folder + mutexName + QStringLiteral("-") +
           QString::number(::getuid());
}

bool SingleInstance::HoldsLock() const
{
    return m_lock >= 0;
}

bool SingleInstance::Listens() const
{
    return m_listener >= 0;
}

bool SingleInstance::Claim()
{
    // No safe place for a lock: start as the first instance, without one.
    if (m_name.isEmpty()) {
        std::fprintf(stderr, "nimbrel: no private folder for the single-instance lock\n");
        return true;
    }
    const QByteArray path = QFile::encodeName(m_name);
    sockaddr_un address;
    if (!MakeAddress(path, address)) {
        std::fprintf(stderr, "nimbrel: the single-instance socket's path is too long\n");
        return true;
    }
    const QByteArray lockPath = path + ".lock";
    // Close-on-exec: a child (the weather service, the HTTP helper) must not keep the lock
    // after we are gone.
    const int lock =
        ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    struct stat st
    {
    };
    if (lock < 0 || ::fstat(lock, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        if (lock >= 0)
            ::close(lock);
        std::fprintf(stderr, "nimbrel: cannot open the single-instance lock %s: %s\n",
                     lockPath.constData(), std::strerror(lock < 0 ? errno : EPERM));
        return ClaimWithoutLock();
    }
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
        m_lock = lock;
        // Whatever socket file is there is a dead instance's: the living one would hold
        // the lock.
        ::unlink(path.constData());
        if (!Listen())
            std::fprintf(stderr, "nimbrel: cannot listen on %s: %s\n", path.constData(),
                         std::strerror(errno));
        return true;
    }
    const int error = errno;
    ::close(lock);
    if (error != EWOULDBLOCK) {
        // A file system without locks.
        std::fprintf(stderr, "nimbrel: cannot lock %s: %s\n", lockPath.constData(),
                     std::strerror(error));
        return ClaimWithoutLock();
    }
    // Another instance holds the lock, perhaps still starting up: it is asked to show its
    // window, and this start ends whether or not it answers.
    AskToShow(path);
    return false;
}

// Where locks cannot be had: a running instance is found by talking to it.
bool SingleInstance::ClaimWithoutLock()
{
    const QByteArray path = QFile::encodeName(m_name);
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return true;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
        const timeval limit{1, 0};
        ::setsockopt(probe, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const bool answered =
            ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (answered)
            ::send(probe, kShowMessage, sizeof kShowMessage - 1, MSG_NOSIGNAL);
        ::close(probe);
        if (answered)
            return false;
    }
    ::unlink(path.constData());
    Listen(); // when even this fails, run anyway as the first instance
    return true;
}

void SingleInstance::AskToShow(const QByteArray& path)
{
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return;
    // The holder may be between taking the lock and listening: a short while is given.
    for (int attempt = 0; attempt < 40; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        // A stopped instance with a full backlog does not hold this start for long.
        const timeval limit{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const bool connected =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        const int error = errno;
        if (connected)
            ::send(fd, kShowMessage, sizeof kShowMessage - 1, MSG_NOSIGNAL);
        ::close(fd);
        if (connected || (error != ENOENT && error != ECONNREFUSED))
            return;
        ::usleep(50 * 1000);
    }
}

bool SingleInstance::Listen()
{
    const QByteArray path = QFile::encodeName(m_name);
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    struct stat st
    {
    };
    // Only the user may connect (the folder is private as well).
    if (::chmod(path.constData(), 0600) != 0 || ::listen(fd, int(kMaxClients)) != 0 ||
        ::lstat(path.constData(), &st) != 0) {
        ::close(fd);
        ::unlink(path.constData());
        return false;
    }
    m_listener = fd;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::OnNewConnection);
    return true;
}

void SingleInstance::OnNewConnection()
{
    for (;;) {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            return;
        if (m_clients.size() >= kMaxClients) {
            ::close(client);
            continue;
        }
        auto* notifier = new QSocketNotifier(client, QSocketNotifier::Read, this);
        m_clients[client] = Client{notifier, {}};
        connect(notifier, &QSocketNotifier::activated, this,
                [this, client] { OnReadable(client); });
    }
}

void SingleInstance::OnReadable(int client)
{
    const auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    char buffer[256];
    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (got <= 0) {
        CloseClient(client);
        return;
    }
    QByteArray& pending = it->second.pending;
    pending.append(buffer, got);
    // Only the one message is understood; anything else is ignored.
    int shows = 0;
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        shows += pending.left(end + 1) == kShowMessage;
        pending.remove(0, end + 1);
    }
    if (pending.size() > kMaxPending)
        CloseClient(client);
    for (int i = 0; i < shows; ++i)
        emit ShowRequested();
}

void SingleInstance::CloseClient(int client)
{
    const auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    // Called from the notifier's own signal: it goes once that has returned.
    it->second.notifier->setEnabled(false);
    it->second.notifier->deleteLater();
    ::close(client);
    m_clients.erase(it);
}

} // namespace nimbrel
