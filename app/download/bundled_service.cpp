#include "app/download/bundled_service.h"

#include "window_kit/app_state.h"
#include "app/download/bundled_service_plan.h"
#include "base/error_log.h"

#include <QEventLoop>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace nimbrel {

namespace {
BundledService* instance = nullptr;

// A service that ran this long before it ended is started again; one that ends sooner
// would only end again.
qint64 restartAfterMs = 60000;

QStringList ToQStringList(const std::vector<std::string>& list)
{
    QStringList out;
    for (const std::string& s : list)
        out << QString::fromStdString(s);
    return out;
}

std::vector<std::string> FromQStringList(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}
} // namespace

BundledService::BundledService(const QString& exeDir, QObject* parent)
    : QObject(parent), m_exeDir(exeDir)
{
    instance = this;
    m_startTimeout.setSingleShot(true);
    m_startTimeout.setInterval(kStartTimeoutMs);
    connect(&m_startTimeout, &QTimer::timeout, this, [this] {
        Fail("did not report its port within " + std::to_string(kStartTimeoutMs / 1000) + " s");
    });
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &BundledService::ReadStdout);
    connect(&m_process, &QProcess::readyReadStandardError, this, &BundledService::ReadStderr);
    connect(&m_process, &QProcess::finished, this, &BundledService::Finished);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            Fail("could not be started: " + m_process.errorString().toStdString());
    });
    // The child asks for SIGTERM when the program goes, before it runs a line of its own:
    // a program killed between fork and exec leaves nothing behind either.
    const pid_t program = getpid();
    m_process.setChildProcessModifier([program] {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != program)
            _exit(0);
    });
}

void BundledService::SetRestartAfterForTests(qint64 ms)
{
    restartAfterMs = ms;
}

BundledService::~BundledService()
{
    if (instance == this)
        instance = nullptr;
    m_stopping = true;
    m_startTimeout.stop();
    if (m_process.state() != QProcess::NotRunning) {
        // A second to finish what it writes; a service busy with a slow upstream request is
        // not waited for longer: the person asked the program to end.
        m_process.terminate();
        if (!m_process.waitForFinished(1000)) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
    }
}

void BundledService::StartFor(const ServiceHosts& configured)
{
    if (m_state != State::Off || !UsesBundledService(configured))
        return;
    std::vector<std::string> looked;
    for (const std::string& path : BundledServiceCandidates(m_exeDir.toStdString())) {
        const QFileInfo file(QString::fromStdString(path));
        if (file.isFile() && file.isExecutable()) {
            m_program = file.absoluteFilePath();
            break;
        }
        looked.push_back(path);
    }
    if (m_program.isEmpty()) {
        std::string list;
        for (const std::string& path : looked)
            list += (list.empty() ? "" : ", ") + path;
        m_state = State::Failed;
        WriteErrorLog(App().LogPath8(), std::string("The weather service ") + kBundledServiceName +
                                            " was not found (looked for " + list + ")");
        emit Settled();
        return;
    }
    Launch();
}

void BundledService::Launch()
{
    m_state = State::Starting;
    m_hostPort.clear();
    m_lastError.clear();
    // The run command chooses the demo weather without a network; tests point the
    // upstreams at their own servers.
    const std::string source = qEnvironmentVariable("NIMBREL_WEATHER_SOURCE").toStdString();
    const QStringList extra =
        QProcess::splitCommand(qEnvironmentVariable("NIMBREL_WEATHER_SERVICE_ARGS"));
    m_process.setProgram(m_program);
    m_process.setArguments(ToQStringList(BundledServiceArguments(source, FromQStringList(extra))));
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_runningFor.start();
    m_startTimeout.start();
    m_process.start();
}

void BundledService::ReadStdout()
{
    // After the port line the service may go on talking; nobody needs it, but the pipe
    // must not fill up.
    while (m_state == State::Starting && m_process.canReadLine()) {
        const QByteArray line = m_process.readLine();
        const std::optional<int> port = ReadPortLine(line.toStdString());
        if (!port) {
            Fail("reported no port but \"" + line.trimmed().toStdString() + "\"");
            return;
        }
        m_startTimeout.stop();
        m_hostPort = "127.0.0.1:" + std::to_string(*port);
        m_state = State::Ready;
        emit Settled();
    }
    if (m_state != State::Starting)
        m_process.readAllStandardOutput();
}

void BundledService::ReadStderr()
{
    const QByteArray text = m_process.readAllStandardError();
    // What the service says goes where the program's own messages go.
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
    for (const QByteArray& line : text.split('\n'))
        if (!line.trimmed().isEmpty())
            m_lastError = line.trimmed().toStdString();
}

void BundledService::Finished(int exitCode, QProcess::ExitStatus status)
{
    if (m_stopping)
        return;
    ReadStderr();
    const std::string how =
        status == QProcess::CrashExit ? "crashed" : "ended with code " + std::to_string(exitCode);
    if (m_state == State::Starting) {
        Fail(how + " before it listened");
        return;
    }
    if (m_state != State::Ready)
        return;
    const bool restart = m_runningFor.elapsed() >= restartAfterMs;
    m_state = State::Failed;
    m_hostPort.clear();
    WriteErrorLog(App().LogPath8(), Described(how + (restart ? "; starting it again" : "")));
    if (restart)
        Launch();
}

void BundledService::Fail(const std::string& reason)
{
    if (m_state != State::Starting)
        return;
    m_startTimeout.stop();
    m_state = State::Failed;
    m_hostPort.clear();
    WriteErrorLog(App().LogPath8(), Described(reason));
    if (m_process.state() != QProcess::NotRunning) {
        m_stopping = true;
        m_process.kill();
        m_process.waitForFinished(1000);
        m_stopping = false;
    }
    emit Settled();
}

std::string BundledService::Described(const std::string& what) const
{
    std::string line = "The weather service " + m_program.toStdString() + " " + what;
    if (!m_lastError.empty())
        line += ": " + m_lastError;
    return line;
}

ServiceHosts ServiceHostsInUse()
{
    const ServiceHosts& configured = App().Values.Services;
    if (!instance || instance->CurrentState() != BundledService::State::Ready)
        return configured;
    return HostsInUse(configured, instance->HostPort());
}

void WhenServiceSettled(QObject* context, std::function<void()> then)
{
    if (!instance || instance->CurrentState() != BundledService::State::Starting) {
        then();
        return;
    }
    QObject::connect(instance, &BundledService::Settled, context, std::move(then),
                     Qt::SingleShotConnection);
}

void WaitUntilServiceSettled()
{
    if (!instance || instance->CurrentState() != BundledService::State::Starting)
        return;
    QEventLoop wait;
    QObject::connect(instance, &BundledService::Settled, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace nimbrel
