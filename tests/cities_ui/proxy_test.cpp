#include "window_kit/app_state.h"
#include "app/windows.h"
#include "city_windows/find_city_window.h"
#include "forecast_window/forecast_window.h"
#include "tests/cities_ui/city_windows_fixture.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

bool Accepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// tinyproxy on a loopback port of its own, asking for basic authentication.
class ProxyTest : public CityWindowsTest
{
protected:
    void SetUp() override
    {
        CityWindowsTest::SetUp();
        const QString program = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
        if (program.isEmpty())
            GTEST_SKIP() << "tinyproxy is not installed";
        ASSERT_TRUE(m_proxyDir.isValid());
        m_port = FreeLoopbackPort();
        const QString config = m_proxyDir.filePath(QStringLiteral("tinyproxy.conf"));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 5\n"
                               "BasicAuth nimbrel s3cret\nLogLevel Info\nLogFile \"%2\"\n"
                               "PidFile \"%3\"\n")
                    .arg(m_port)
                    .arg(m_proxyDir.filePath(QStringLiteral("tinyproxy.log")),
                         m_proxyDir.filePath(QStringLiteral("tinyproxy.pid")))
                    .toUtf8());
        f.close();
        m_proxy.start(program, {QStringLiteral("-d"), QStringLiteral("-c"), config});
        ASSERT_TRUE(m_proxy.waitForStarted(5000));
        for (int i = 0; i < 100 && !Accepts(m_port); ++i)
            QThread::msleep(50);
        ASSERT_TRUE(Accepts(m_port)) << m_proxy.readAllStandardError().toStdString();
    }

    void TearDown() override
    {
        CityWindowsTest::TearDown();
        if (m_proxy.state() != QProcess::NotRunning) {
            m_proxy.terminate();
            if (!m_proxy.waitForFinished(5000))
                m_proxy.kill();
            m_proxy.waitForFinished(5000);
        }
    }

    void UseProxy(const std::string& password)
    {
        Settings& s = App().Values;
        s.UseProxy = true;
        s.ProxyServer = "127.0.0.1";
        s.ProxyPort = m_port;
        s.ProxyUserName = "nimbrel";
        s.ProxyPassword = password;
        s.ProxyBasic = false; // hidden in the settings dialog, so usually off
    }

    QTemporaryDir m_proxyDir;
    QProcess m_proxy;
    int m_port = 0;
};

bool ViaProxy(const std::string& head)
{
    return head.find("\r\nVia: ") != std::string::npos;
}

} // namespace

// The program's own service is on loopback: its search and downloads never go through the
// proxy, so the proxy's credentials never reach it. The proxy itself, for other hosts, is
// tested with the HTTP helper.
TEST_F(ProxyTest, SearchAndDownloadsOfTheOwnServiceGoDirectWithAProxySet)
{
    m_wAnswer = WSearchAnswer({"<loc id=\"NOXX0029\" type=\"1\">Oslo, Norway</loc>"});
    Start("LastSite=1");
    UseProxy("s3cret");
    TfmFindCity* find = Windows().fmFindCity;
    find->btFindClick();
    ASSERT_EQ(find->lbFindedCities->text(), QStringLiteral("1"))
        << FileText("Error.log").toStdString();
    std::vector<std::string> heads = Requests();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_FALSE(ViaProxy(heads[0])) << heads[0];
    EXPECT_EQ(heads[0].find("Proxy-Authorization"), std::string::npos);

    SelectRow(find->lvCities, QStringLiteral("Oslo"));
    find->btAddClick();
    WaitForDownloads();
    heads = Requests();
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[1].rfind("GET /weather/local/NOXX0029?", 0), 0u) << heads[1];
    EXPECT_FALSE(ViaProxy(heads[1])) << heads[1];
    EXPECT_NE(App().CityInfos[0].XMLNow, 0);
}

TEST_F(ProxyTest, AWrongProxyPasswordDoesNotStopASearchOfTheOwnService)
{
    m_wAnswer = WSearchAnswer({"<loc id=\"NOXX0029\" type=\"1\">Oslo, Norway</loc>"});
    Start("LastSite=1", [] { AddFoundCity("W", "W-BRG", "Bergen", "Norway"); });
    UseProxy("wrong");
    TfmFindCity* find = Windows().fmFindCity;
    find->btFindClick();
    EXPECT_EQ(find->lbFindedCities->text(), QStringLiteral("1"))
        << FileText("Error.log").toStdString();
    const std::vector<std::string> heads = Requests();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_FALSE(ViaProxy(heads[0])) << heads[0];
    EXPECT_FALSE(FileText("Error.log").contains(" 401 Unauthorized"));
}
