#include "app/desktop/unix_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace nimbrel {

namespace {
int signalPipe[2] = {-1, -1};

void OnSignal(int signo)
{
    // The interrupted code may be about to read errno: the write must not change it.
    const int savedErrno = errno;
    const char c = static_cast<char>(signo);
    // Only async-signal-safe work here: one byte into the pipe, never blocking (a full pipe
    // already holds a request to end).
    [[maybe_unused]] auto n = ::send(signalPipe[0], &c, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    errno = savedErrno;
}
} // namespace

UnixSignals::UnixSignals(QObject* parent) : QObject(parent)
{
    // Close-on-exec: the weather service and the HTTP helper, started later, must not
    // inherit the pair.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char c;
        [[maybe_unused]] auto n = ::read(signalPipe[1], &c, 1);
        emit Terminate();
    });
    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signo : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signo, &action, nullptr);
}

UnixSignals::~UnixSignals()
{
    for (int signo : {SIGTERM, SIGINT, SIGHUP})
        ::signal(signo, SIG_DFL);
}

} // namespace nimbrel
