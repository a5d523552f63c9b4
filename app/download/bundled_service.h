#pragma once

#include "cities/settings/settings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <string>

namespace nimbrel {

// The program's own weather service as a child process on a free loopback port: a crash
// of the service cannot take the tray icon down, and the service stays the program every
// test and a shared installation run. The child ends with the program, also when the
// program is killed (it asks the kernel for a signal when its parent goes).
//
// The program makes one; while it lives, HostsInUse() sends the services left at the
// built-in default address to it. Tests and tools that do not make one keep their hosts.
class BundledService : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Off,      // not started, or not needed
        Starting, // running, its port not read yet
        Ready,    // listening on HostPort()
        Failed,   // could not be started or ended; the reason is in Error.log
    };

    // exeDir: the program's folder, where the service is looked for.
    explicit BundledService(const QString& exeDir, QObject* parent = nullptr);
    // Ends the child and waits for it a moment.
    ~BundledService() override;
    BundledService(const BundledService&) = delete;
    BundledService& operator=(const BundledService&) = delete;

    // Starts the service when some host is at the built-in default; returns at once.
    void StartFor(const ServiceHosts& configured);

    State CurrentState() const { return m_state; }
    // "127.0.0.1:<port>" while Ready, else empty.
    const std::string& HostPort() const { return m_hostPort; }
    qint64 ProcessId() const { return m_process.processId(); }

    // How long a start may take before it counts as failed.
    static constexpr int kStartTimeoutMs = 10000;
    // A service that ends after running this long is started again (default one minute);
    // one that ends sooner would only end again.
    static void SetRestartAfterForTests(qint64 ms);

signals:
    // Starting ended: Ready or Failed.
    void Settled();

private:
    void Launch();
    void ReadStdout();
    void ReadStderr();
    void Finished(int exitCode, QProcess::ExitStatus status);
    void Fail(const std::string& reason);
    std::string Described(const std::string& what) const;

    QString m_exeDir;
    QString m_program;
    QProcess m_process;
    QTimer m_startTimeout;
    QElapsedTimer m_runningFor;
    State m_state = State::Off;
    std::string m_hostPort;
    std::string m_lastError; // the child's last stderr line
    bool m_stopping = false;
};

// The hosts a request goes to now (see BundledService).
ServiceHosts ServiceHostsInUse();
// Runs `then` at once, or, while the program's service is starting, once it has settled;
// `context` going first cancels it.
void WhenServiceSettled(QObject* context, std::function<void()> then);
// Waits in a local event loop while the program's service is starting.
void WaitUntilServiceSettled();

} // namespace nimbrel
