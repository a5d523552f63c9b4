#include "tests/cities_ui/city_windows_fixture.h"

#include "window_kit/app_state.h"
#include "tests/support/service_hosts.h"

#include <QThread>
#include <QTreeWidget>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nimbrel::test {

void CityWindowsTest::SetUp()
{
    // The sample documents are no full forecasts: the forecast window's reader error box,
    // when it comes, is answered instead of waiting for a person.
    SetMessageBoxAnswerForTests([](const ShownMessage&) { return QMessageBox::Ok; });
}

void CityWindowsTest::TearDown()
{
    m_releaseSearch = true;
    m_program.Stop();
    ResetTestHooks();
}

void CityWindowsTest::Start(const std::string& settingsLines, const std::function<void()>& seed)
{
    ASSERT_TRUE(m_program.WriteSettings("[Settings]\r\nFirstRun=0\r\n" + settingsLines + "\r\n"));
    m_program.Start([&] {
        UseOneHostForAllServices(App().Values.Services, m_server.HostPort());
        if (seed)
            seed();
    });
}

TCityInfo& AddForecastCity(const char* site, const char* link, const char* name,
                           const char* boundary)
{
    return AddCity(App().CityInfos, site, link, name, boundary);
}

TCityInfo& AddFoundCity(const char* site, const char* link, const char* name, const char* boundary)
{
    return AddCity(App().Cities, site, link, name, boundary);
}

std::vector<std::string> CityWindowsTest::Rows(QTreeWidget* view)
{
    std::vector<std::string> rows;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = view->topLevelItem(i);
        rows.push_back((row->text(0) + '|' + row->text(1)).toStdString());
    }
    return rows;
}

void CityWindowsTest::SelectRow(QTreeWidget* view, const QString& city)
{
    const QList<QTreeWidgetItem*> found = view->findItems(city, Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1) << city.toStdString();
    view->setCurrentItem(found.first());
    ASSERT_TRUE(found.first()->isSelected());
}

void CityWindowsTest::AnswerMessages(QMessageBox::StandardButton answer)
{
    SetMessageBoxAnswerForTests([this, answer](const ShownMessage& shown) {
        m_shown.push_back(shown);
        return answer;
    });
}

std::vector<std::string> CityWindowsTest::RequestLines()
{
    std::vector<std::string> lines;
    for (const std::string& head : m_server.Requests())
        lines.push_back(head.substr(0, head.find("\r\n")));
    return lines;
}

std::string CityWindowsTest::Respond(const std::string& head)
{
    const bool wSearch = head.rfind("GET /search/search", 0) == 0;
    const bool aSearch = head.rfind("GET /adcbin/forecastfox/locate_city.asp", 0) == 0;
    if (wSearch || aSearch) {
        if (m_holdSearch)
            for (int i = 0; i < 1000 && !m_releaseSearch; ++i)
                QThread::msleep(10);
        return RawHttpServer::Ok(wSearch ? m_wAnswer : m_aAnswer);
    }
    if (head.rfind("GET /weather/local/", 0) == 0)
        return RawHttpServer::Ok("<weather ver=\"2.0\"><cc><lsup>1/15/07 9:50 AM Local "
                                 "Time</lsup><tmp>-3</tmp></cc></weather>");
    if (head.rfind("GET /adcbin/forecastfox/weather_data.asp", 0) == 0)
        return RawHttpServer::Ok("<adc_database><forecast></forecast></adc_database>");
    return RawHttpServer::Status(404, "Not Found");
}

int FreeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

std::string WSearchAnswer(const std::vector<std::string>& locs)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<search ver=\"3.0\">\r\n";
    for (const std::string& loc : locs)
        text += "      " + loc + "\r\n";
    return text + "</search>\r\n";
}

std::string ASearchAnswer(const std::vector<std::string>& locations)
{
    std::string text = "<?xml version=\"1.0\"?>\r\n<adc_database>\r\n<citylist us=\"0\" "
                       "intl=\"0\" extra_cities=\"0\">\r\n";
    for (const std::string& location : locations)
        text += location + "\r\n";
    return text + "</citylist>\r\n</adc_database>\r\n";
}

} // namespace nimbrel::test
