#pragma once

#include "app/download/bundled_service_plan.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <string>

namespace nimbrel {

// The program's own weather service as a child process, listening on a Unix-domain socket in
// the user's private runtime folder: no other user can read or steer what it is asked, and
// a crash of the service cannot take the tray icon down. It is started by the first request
// that needs it, not with the program, so nothing of it runs before the icon is on screen;
// it ends itself after a quiet minute and the next request starts it again (its forecasts
// wait on disk meanwhile). The child ends with the program, also when the program is killed.
//
// When it cannot be started or ends badly, the requests for it fail with the reason, and
// it is started again after a pause that grows from 1 s to 5 minutes, for as long as the
// program runs. Requests never go anywhere else instead.
//
// The program makes one; tests and tools that do not make one keep their hosts.
class BundledService : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Off,      // not running: not needed, not asked for yet, or ended when quiet
        Starting, // running, not listening yet
        Ready,    // listening on SocketPath()
        Failed,   // could not be started or ended badly; started again after a pause
    };

    // exeDir: the program's folder, where the service is looked for.
    explicit BundledService(const QString& exeDir, QObject* parent = nullptr);
    // Ends the child and waits for it a moment.
    ~BundledService() override;
    BundledService(const BundledService&) = delete;
    BundledService& operator=(const BundledService&) = delete;

    // Starts the service unless it runs or waits for its next start; returns at once. The
    // requests for it call this (see RouteToService), so a program whose hosts are all set
    // elsewhere never starts it.
    void Wake();

    State CurrentState() const { return m_state; }
    // The socket requests go to (also while not Ready); empty before the first start.
    const std::string& SocketPath() const { return m_socketPath; }
    qint64 ProcessId() const { return m_process.processId(); }
    // Why requests fail while Failed, and when the next start comes.
    std::string FailureText() const;

    // How long a start may take before it counts as failed.
    static constexpr int kStartTimeoutMs = 10000;
    // A service that ran this long before it ended badly starts again after the shortest
    // pause (default one minute); one that ends sooner waits longer each time.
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
    void ScheduleRestart(const std::string& reason);
    std::string Described(const std::string& what) const;

    QString m_exeDir;
    QString m_program;
    QProcess m_process;
    QTimer m_startTimeout;
    QTimer m_restart;
    QElapsedTimer m_runningFor;
    State m_state = State::Off;
    int m_failures = 0; // failed starts or bad ends in a row
    std::string m_socketPath;
    std::string m_lastError; // the child's last stderr line
    std::string m_failure;   // why it is Failed
    bool m_stopping = false;
};

// The route for a request of `url`, given to `then` at once or, while the program's service
// starts (a request for it starts it), once it has settled; `context` going first cancels it.
void RouteToService(QObject* context, const std::string& url,
                    std::function<void(const ServiceRoute&)> then);
// The same, waiting in a local event loop while the service starts.
ServiceRoute WaitForServiceRoute(const std::string& url);

} // namespace nimbrel
