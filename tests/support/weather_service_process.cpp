#include "tests/support/weather_service_process.h"

#include "base/http_get.h"

#include <QFile>
#include <QThread>

namespace nimbrel::test {

WeatherServiceProcess::WeatherServiceProcess(const QStringList& extraArgs)
{
    const QString portFile = m_dir.path() + QStringLiteral("/port");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(NIMBREL_WEATHER_SERVICE),
                    QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                QStringLiteral("--port-file"), portFile,
                                QStringLiteral("--test-controls")} +
                        extraArgs);
    // The service writes its port once it listens.
    for (int i = 0; i < 250 && m_hostPort.empty(); ++i) {
        QThread::msleep(20);
        QFile f(portFile);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray port = f.readAll().trimmed();
            if (!port.isEmpty())
                m_hostPort = "127.0.0.1:" + port.toStdString();
        }
    }
}

WeatherServiceProcess::~WeatherServiceProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

std::string WeatherServiceProcess::Control(const std::string& pathAndQuery) const
{
    HttpRequestSpec request;
    request.Url = "http://" + m_hostPort + pathAndQuery;
    return HttpGet(request).Body;
}

} // namespace nimbrel::test
