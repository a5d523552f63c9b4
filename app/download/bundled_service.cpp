#include "app/download/bundled_service.h"

#include "app/desktop/private_runtime_folder.h"
#include "app/download/bundled_service_plan.h"
#include "base/error_log.h"
#include "cities/city_search.h"
#include "window_kit/app_state.h"

#include <QEventLoop>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace nimbrel {

namespace {
BundledService* instance = nullptr;

// A service that ran this long before it ended badly starts again after the shortest pause.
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
        Fail("did not report its socket within " + std::to_string(kStartTimeoutMs / 1000) + " s");
    });
    m_restart.setSingleShot(true);
    connect(&m_restart, &QTimer::timeout, this, &BundledService::Launch);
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
    m_restart.stop();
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

void BundledService::Wake()
{
    if (m_state == State::Ready && !QFileInfo::exists(QString::fromStdString(m_socketPath))) {
        // It took its socket's name away as it ends after a quiet time: let it finish what
        // it has, then start a new one.
        m_process.waitForFinished(2000);
        if (m_process.state() != QProcess::NotRunning) {
            m_stopping = true;
            m_process.kill();
            m_process.waitForFinished(1000);
            m_stopping = false;
        }
        m_state = State::Off;
    }
    if (m_state != State::Off)
        return;
    // Started from the event loop: the start-up refresh asks for it before the tray icon
    // is on screen, and the icon comes first.
    m_state = State::Starting;
    QTimer::singleShot(0, this, &BundledService::Launch);
}

std::string BundledService::FailureText() const
{
    const int left = m_restart.isActive() ? (m_restart.remainingTime() + 999) / 1000 : 0;
    return m_failure + "; it is started again in " + std::to_string(std::max(1, left)) + " s";
}

void BundledService::Launch()
{
    if (m_process.state() != QProcess::NotRunning)
        return;
    m_restart.stop();
    m_lastError.clear();
    m_program.clear();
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
        ScheduleRestart(std::string("The weather service ") + kBundledServiceName +
                        " was not found (looked for " + list + ")");
        emit Settled();
        return;
    }
    m_socketPath = BundledServiceSocket(PrivateRuntimeFolder());
    if (m_socketPath.empty()) {
        ScheduleRestart(Described("has no private folder for its socket"));
        emit Settled();
        return;
    }
    m_state = State::Starting;
    // The run command chooses the demo weather without a network; tests point the
    // upstreams at their own servers.
    const std::string source = qEnvironmentVariable("NIMBREL_WEATHER_SOURCE").toStdString();
    const QStringList extra =
        QProcess::splitCommand(qEnvironmentVariable("NIMBREL_WEATHER_SERVICE_ARGS"));
    m_process.setProgram(m_program);
    m_process.setArguments(
        ToQStringList(BundledServiceArguments(source, m_socketPath, FromQStringList(extra))));
    m_process.setStandardInputFile(QProcess::nullDevice());
    // The service's upstream requests are the ones that reach the internet: they take the
    // person's proxy, in the environment, which only this user can read.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const HttpProxy proxy = SearchProxy(App().Values);
    for (const char* name : {"NIMBREL_PROXY_HOST", "NIMBREL_PROXY_PORT", "NIMBREL_PROXY_USER",
                             "NIMBREL_PROXY_PASSWORD", "NIMBREL_PROXY_BASIC"})
        env.remove(QString::fromLatin1(name));
    if (!proxy.Host.empty()) {
        env.insert(QStringLiteral("NIMBREL_PROXY_HOST"), QString::fromStdString(proxy.Host));
        env.insert(QStringLiteral("NIMBREL_PROXY_PORT"), QString::number(proxy.Port));
        env.insert(QStringLiteral("NIMBREL_PROXY_USER"), QString::fromStdString(proxy.UserName));
        env.insert(QStringLiteral("NIMBREL_PROXY_PASSWORD"), QString::fromStdString(proxy.Password));
        env.insert(QStringLiteral("NIMBREL_PROXY_BASIC"),
                   proxy.Basic ? QStringLiteral("1") : QStringLiteral("0"));
    }
    m_process.setProcessEnvironment(env);
    m_startTimeout.start();
    m_process.start();
}

void BundledService::ReadStdout()
{
    // After the ready line the service may go on talking; nobody needs it, but the pipe
    // must not fill up.
    while (m_state == State::Starting && m_process.canReadLine()) {
        const QByteArray line = m_process.readLine();
        if (!IsReadyLine(line.toStdString(), m_socketPath)) {
            Fail("reported no socket but \"" + line.trimmed().toStdString() + "\"");
            return;
        }
        m_startTimeout.stop();
        m_state = State::Ready;
        m_runningFor.start(); // how long it served, for the pause after a bad end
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
    if (status == QProcess::NormalExit && exitCode == 0) {
        // Quiet for a minute, or asked to end: the next request starts it again.
        m_state = State::Off;
        m_failures = 0;
        return;
    }
    if (m_runningFor.elapsed() >= restartAfterMs)
        m_failures = 0;
    ScheduleRestart(Described(how));
}

void BundledService::Fail(const std::string& reason)
{
    if (m_state != State::Starting)
        return;
    m_startTimeout.stop();
    if (m_process.state() != QProcess::NotRunning) {
        m_stopping = true;
        m_process.kill();
        m_process.waitForFinished(1000);
        m_stopping = false;
    }
    ScheduleRestart(Described(reason));
    emit Settled();
}

void BundledService::ScheduleRestart(const std::string& reason)
{
    m_state = State::Failed;
    m_failure = reason;
    const int pause = RestartPauseSeconds(m_failures++);
    m_restart.start(pause * 1000);
    WriteErrorLog(App().LogPath8(),
                  reason + "; starting it again in " + std::to_string(pause) + " s");
}

std::string BundledService::Described(const std::string& what) const
{
    std::string line = "The weather service " + m_program.toStdString() + " " + what;
    if (!m_lastError.empty())
        line += ": " + m_lastError;
    return line;
}

namespace {
ServiceRoute RouteNow(const std::string& url)
{
    if (!instance || !GoesToBundledService(url))
        return {};
    switch (instance->CurrentState()) {
    case BundledService::State::Ready:
        return {instance->SocketPath(), {}};
    case BundledService::State::Failed:
        return {{}, instance->FailureText()};
    case BundledService::State::Off:
    case BundledService::State::Starting:
        break;
    }
    return {{}, std::string("The weather service ") + kBundledServiceName + " is not running"};
}

bool MustWait(const std::string& url)
{
    if (!instance || !GoesToBundledService(url))
        return false;
    instance->Wake();
    return instance->CurrentState() == BundledService::State::Starting;
}
} // namespace

void RouteToService(QObject* context, const std::string& url,
                    std::function<void(const ServiceRoute&)> then)
{
    if (!MustWait(url)) {
        then(RouteNow(url));
        return;
    }
    QObject::connect(
        instance, &BundledService::Settled, context,
        [url, then = std::move(then)] { then(RouteNow(url)); }, Qt::SingleShotConnection);
}

ServiceRoute WaitForServiceRoute(const std::string& url)
{
    if (MustWait(url)) {
        QEventLoop wait;
        QObject::connect(instance, &BundledService::Settled, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return RouteNow(url);
}

} // namespace nimbrel
