#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

namespace nimbrel::test {

// The project's weather service started for a test on a free loopback port.
class WeatherServiceProcess
{
public:
    // extraArgs: more flags, such as "--now" and a time, or "--log" and a file.
    explicit WeatherServiceProcess(const QStringList& extraArgs = {});
    ~WeatherServiceProcess();
    WeatherServiceProcess(const WeatherServiceProcess&) = delete;
    WeatherServiceProcess& operator=(const WeatherServiceProcess&) = delete;

    // "127.0.0.1:<port>", empty when the service did not start.
    const std::string& HostPort() const { return m_hostPort; }
    QString TempDir() const { return m_dir.path(); }
    qint64 ProcessId() const { return m_process.processId(); }
    // A GET of one of the service's control addresses ("/__control/..."); the answer's body.
    std::string Control(const std::string& pathAndQuery) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    std::string m_hostPort;
};

} // namespace nimbrel::test
