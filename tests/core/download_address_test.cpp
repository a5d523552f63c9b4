#include "app/download/download_address.h"
#include "app/download/request_profiles.h"
#include "base/http_get.h"
#include "tests/support/raw_http_server.h"

#include <fstream>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace nimbrel;
using nimbrel::test::RawHttpServer;

namespace {
// Whether libcurl is mapped into this process, whatever loaded it.
bool LibcurlMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libcurl") != std::string::npos)
            return true;
    return false;
}

ServiceHosts Hosts()
{
    ServiceHosts h;
    h.HostAFeed = "afeed:1";
    h.HostAWeb = "aweb:2";
    h.HostWFeed = "wfeed:3";
    h.HostG = "g:4";
    return h;
}
const std::string kSuffix = "&prod=xoap&par=5550123487&key=a7f0c5e81d92b6e4";
} // namespace

TEST(DownloadAddress, EveryEndpointToTheCharacter)
{
    struct Case
    {
        const char* site;
        const char* link;
        DownloadKind kind;
        const char* metric;
        const char* url;
        const char* marker;
    };
    const Case cases[] = {
        {"A", "EUR|RU|RS052|MOSCOW", DownloadKind::Daily, "1",
         "http://afeed:1/adcbin/forecastfox/weather_data.asp?location=EUR|RU|RS052|MOSCOW"
         "&metric=1&partner=forecastfox&forcerecache=6179",
         "</forecast>"},
        {"A", "NAM|US|NY|NEW%20YORK", DownloadKind::Current, "0",
         "http://afeed:1/adcbin/forecastfox/weather_data.asp?location=NAM|US|NY|NEW%20YORK"
         "&metric=0&partner=forecastfox&forcerecache=6179",
         ""},
        {"A", "EUR|DE|GM003|BERLIN", DownloadKind::Hourly, "1",
         "http://aweb:2/world-forecast-hourly.asp?partner=accuweather&myadc=0&traveler=0"
         "&locCode=EUR|DE|GM003|BERLIN&hbhday=1&hbhhour=7&metric=1",
         "OAS_AD(adPosRight)"},
        {"W", "USNY0996", DownloadKind::Daily, "1",
         "http://wfeed:3/weather/local/USNY0996?cc=*&dayf=9&unit=m&prod=xoap&par=5550123487"
         "&key=a7f0c5e81d92b6e4",
         "</weather>"},
        {"W", "USNY0996", DownloadKind::Current, "0",
         "http://wfeed:3/weather/local/USNY0996?cc=*&unit=s&prod=xoap&par=5550123487"
         "&key=a7f0c5e81d92b6e4",
         ""},
        {"W", "RSXX0063", DownloadKind::Hourly, "1",
         "http://wfeed:3/weather/local/RSXX0063?hbhf=8&unit=m&prod=xoap&par=5550123487"
         "&key=a7f0c5e81d92b6e4",
         "</weather>"},
        {"G", "27612", DownloadKind::Daily, "1", "http://g:4/mtowns/27612.htm", "</forecast>"},
        {"G", "27612", DownloadKind::Current, "1", "http://g:4/mtowns/27612.htm", ""},
        {"G", "27612", DownloadKind::Hourly, "1", "http://g:4/mtowns/27612.htm", "</forecast>"},
    };
    for (const Case& c : cases) {
        DownloadAddressInput in;
        in.Site = c.site;
        in.Link = c.link;
        in.Kind = c.kind;
        in.Metric = c.metric;
        in.Day = "1";
        in.Hour = "7";
        in.CurrentHour = 12;
        in.XoapPartnerSuffix = kSuffix;
        if (std::string(c.site) == "W" && c.kind == DownloadKind::Hourly) {
            in.Day = "0";
            in.Hour = "10";
        }
        const auto target = BuildDownloadTarget(in, Hosts());
        ASSERT_TRUE(target) << c.url;
        EXPECT_EQ(target->Url, c.url);
        EXPECT_EQ(target->EndMarker, c.marker) << c.url;
    }
}

TEST(DownloadAddress, UnknownOrLowerCaseSiteHasNoAddress)
{
    for (const char* site : {"", "w", "a", "X", "WW"}) {
        DownloadAddressInput in;
        in.Site = site;
        in.Link = "x";
        EXPECT_FALSE(BuildDownloadTarget(in, Hosts())) << site;
    }
}

TEST(DownloadAddress, XoapHourCountClamps)
{
    struct Case
    {
        int day, hour, current, expected;
    };
    const Case cases[] = {
        {0, 10, 12, 8},                 // two hours back: the minimum
        {2, 23, 0, 48},                 // the maximum
        {0, 12, 12, 8},                 // 6 is below the minimum
        {0, 14, 12, 8},                 // exactly 8
        {0, 15, 12, 9},                 // just above
        {1, 0, 12, 18}, {1, 23, 0, 48}, // 53 clamped
    };
    for (const Case& c : cases)
        EXPECT_EQ(XoapHourCount(c.day, c.hour, c.current), c.expected)
            << c.day << " " << c.hour << " " << c.current;
}

TEST(DownloadAddress, LinksCannotChangeTheRequest)
{
    const std::tuple<const char*, bool, const char*> cases[] = {
        {"USNY0996", false, "USNY0996"},
        {"a b", false, "a%20b"},
        {"x\r\nHost: evil", false, "x%0D%0AHost%3A%20evil"},
        {"id#frag", false, "id%23frag"},
        {"id?cc=*&dayf=1", false, "id%3Fcc%3D%2A%26dayf%3D1"},
        {"../../etc", false, "..%2F..%2Fetc"},
        {"50%", false, "50%25"},
        {"NAM|US|NY|NEW%20YORK", true, "NAM|US|NY|NEW%20YORK"},
        {"NAM|US|NY|NEW YORK", true, "NAM|US|NY|NEW%20YORK"},
        {"A|B&metric=0", true, "A|B%26metric%3D0"},
        {"bad%zz", true, "bad%25zz"},
        {"end%4", true, "end%254"},
        {"\xD0\x9C", true, "%D0%9C"},
    };
    for (const auto& [link, keep, expected] : cases)
        EXPECT_EQ(EncodeLink(link, keep), expected) << link;
}

TEST(DownloadAddress, TheServiceKeyIsNotShownInTheLog)
{
    const struct
    {
        std::string url, logged;
    } cases[] = {
        {"http://h/weather/local/X?cc=*&unit=m&prod=xoap&par=55&key=a7f0c5",
         "http://h/weather/local/X?cc=*&unit=m&prod=xoap&par=55&key=*"},
        {"http://h/x?key=abc&dayf=10", "http://h/x?key=*&dayf=10"},
        {"http://h/x?monkey=abc&key=", "http://h/x?monkey=abc&key=*"},
        {"http://h/key=abc", "http://h/key=abc"},
        {"http://h/x", "http://h/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressForLog(c.url), c.logged) << c.url;
}

TEST(HttpGet, SendsExactlyTheProfilesHeaderLines)
{
    RawHttpServer server([](const std::string&) { return RawHttpServer::Ok("<weather/>"); });
    HttpRequestSpec request;
    request.Url = "http://" + server.HostPort() + "/weather/local/X?cc=*";
    request.HeaderLines = MakeRequestProfileA().HeaderLines();
    const HttpResult result = HttpGet(request);
    ASSERT_FALSE(result.Failed) << result.FailureText;
    EXPECT_EQ(result.Body, "<weather/>");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    std::string expected =
        "GET /weather/local/X?cc=* HTTP/1.1\r\nHost: " + server.HostPort() + "\r\n";
    for (const std::string& line : MakeRequestProfileA().HeaderLines())
        expected += line + "\r\n";
    expected += "\r\n";
    EXPECT_EQ(requests[0], expected);

    // W names no Accept: none is sent, not even curl's own.
    request.HeaderLines = MakeRequestProfileW().HeaderLines();
    ASSERT_FALSE(HttpGet(request).Failed);
    EXPECT_EQ(server.Requests()[1],
              "GET /weather/local/X?cc=* HTTP/1.1\r\nHost: " + server.HostPort() +
                  "\r\nUser-Agent: WebCopy\r\nCache-Control: no-cache\r\n\r\n");
}

TEST(HttpGet, FailuresCarryTheirMessage)
{
    RawHttpServer server([](const std::string& head) {
        if (head.find("/missing") != std::string::npos)
            return RawHttpServer::Status(404, "Not Found");
        if (head.find("/moved") != std::string::npos)
            return RawHttpServer::Status(302, "Found", "Location: /elsewhere\r\n");
        if (head.find("/big") != std::string::npos)
            return RawHttpServer::Ok(std::string(3000, 'x'));
        return RawHttpServer::Ok("fine");
    });
    HttpRequestSpec request;
    request.Url = "http://" + server.HostPort() + "/missing";
    HttpResult r = HttpGet(request);
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.FailureText, "HTTP/1.1 404 Not Found");
    EXPECT_TRUE(r.Body.empty());

    request.Url = "http://" + server.HostPort() + "/moved";
    r = HttpGet(request);
    EXPECT_TRUE(r.Failed) << "a redirect is not followed and counts as a failure";
    EXPECT_EQ(r.FailureText, "HTTP/1.1 302 Found");
    EXPECT_EQ(server.Requests().size(), 2u);

    request.Url = "http://" + server.HostPort() + "/big";
    request.MaxBodyBytes = 1000;
    r = HttpGet(request);
    EXPECT_TRUE(r.Failed);
    EXPECT_NE(r.FailureText.find("larger than"), std::string::npos);
    EXPECT_TRUE(r.Body.empty());

    // Nobody listens: a connection failure with curl's message.
    request.Url = "http://127.0.0.1:1/";
    r = HttpGet(request);
    EXPECT_TRUE(r.Failed);
    EXPECT_FALSE(r.FailureText.empty());
}

// The weather service says in one line of text why it has no forecast; that line is what
// a person reading Error.log needs. A page of markup or a long text says nothing useful.
TEST(HttpGet, AFailureKeepsTheAnswersOneLineReason)
{
    struct Case
    {
        const char* body;
        const char* failure;
    };
    const Case cases[] = {
        {"no source answers: api.open-meteo.com timed out\n",
         "HTTP/1.1 503 Service Unavailable: no source answers: api.open-meteo.com timed out"},
        {"first line\r\nsecond line\r\n", "HTTP/1.1 503 Service Unavailable: first line"},
        {"<html><body>Service Unavailable</body></html>", "HTTP/1.1 503 Service Unavailable"},
        {"", "HTTP/1.1 503 Service Unavailable"},
        {"\x01\x02binary", "HTTP/1.1 503 Service Unavailable"},
    };
    for (const Case& c : cases) {
        const std::string body = c.body;
        RawHttpServer server([body](const std::string&) {
            return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
                   "Content-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        });
        HttpRequestSpec request;
        request.Url = "http://" + server.HostPort() + "/weather/local/X?cc=*";
        const HttpResult r = HttpGet(request);
        EXPECT_TRUE(r.Failed);
        EXPECT_EQ(r.FailureText, c.failure) << c.body;
        EXPECT_TRUE(r.Body.empty());
    }
    // A long text is left out too.
    const std::string longLine(300, 'x');
    RawHttpServer server([&](const std::string&) {
        return "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 300\r\n"
               "Connection: close\r\n\r\n" +
               longLine;
    });
    HttpRequestSpec request;
    request.Url = "http://" + server.HostPort() + "/";
    EXPECT_EQ(HttpGet(request).FailureText, "HTTP/1.1 500 Internal Server Error");
}

TEST(HttpGet, ASilentServerIsGivenUp)
{
    // Accepts and never answers.
    RawHttpServer server([](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return std::string();
    });
    HttpRequestSpec request;
    request.Url = "http://" + server.HostPort() + "/slow";
    request.ReadTimeoutSeconds = 1;
    const HttpResult r = HttpGet(request);
    EXPECT_TRUE(r.Failed);
}

// libcurl and its libraries are in memory only while downloads need them: a hold keeps them
// between requests, and they go when the last hold or request ends; a request after that
// loads them again.
TEST(HttpGet, LibcurlIsLoadedOnlyWhileDownloadsNeedIt)
{
    RawHttpServer server([](const std::string&) { return RawHttpServer::Ok("fine"); });
    HttpRequestSpec request;
    request.Url = "http://" + server.HostPort() + "/";
    EXPECT_FALSE(LibcurlMapped()) << "loaded before any request";
    {
        HttpClientHold hold;
        EXPECT_FALSE(LibcurlMapped()) << "a hold loads nothing itself";
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(HttpGet(request).Body, "fine");
            EXPECT_TRUE(LibcurlMapped()) << "unloaded between the requests of a hold";
            EXPECT_TRUE(HttpClientLoaded());
        }
    }
    EXPECT_FALSE(LibcurlMapped()) << "still loaded after the last hold";
    EXPECT_FALSE(HttpClientLoaded());

    // Requests on threads of their own, the last one to end unloads.
    std::vector<std::thread> threads;
    std::vector<std::string> bodies(4);
    for (std::string& body : bodies)
        threads.emplace_back([&request, &body] { body = HttpGet(request).Body; });
    for (std::thread& t : threads)
        t.join();
    for (const std::string& body : bodies)
        EXPECT_EQ(body, "fine");
    EXPECT_FALSE(LibcurlMapped()) << "still loaded after the last request";

    // Loaded at start-up, it stays for the downloads that began and goes after them; with no
    // download it goes when the start is over.
    for (const bool download : {true, false}) {
        PreloadHttpClient();
        EXPECT_TRUE(LibcurlMapped());
        {
            std::optional<HttpClientHold> hold;
            if (download)
                hold.emplace();
            EndHttpClientPreload();
            EXPECT_EQ(LibcurlMapped(), download) << download;
            if (download) {
                EXPECT_EQ(HttpGet(request).Body, "fine");
            }
        }
        EXPECT_FALSE(LibcurlMapped()) << download;
    }
}

TEST(HttpGet, OnlyATransferEndedBeforeItsLookupAnsweredKeepsLibcurlLoaded)
{
    struct Case
    {
        CURLcode code;
        long long lookupMicroseconds;
        bool mayOutlive;
    };
    const Case cases[] = {
        {CURLE_OPERATION_TIMEDOUT, 0, true},      // the lookup still hangs
        {CURLE_ABORTED_BY_CALLBACK, 0, true},     // given up during the lookup
        {CURLE_OPERATION_TIMEDOUT, 1200, false},  // a silent server, the name long found
        {CURLE_COULDNT_RESOLVE_HOST, 0, false},   // the lookup answered: no such name
        {CURLE_COULDNT_CONNECT, 0, false},
        {CURLE_OK, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " after " << c.lookupMicroseconds);
        EXPECT_EQ(ResolverMayOutliveTransfer(c.code, c.lookupMicroseconds), c.mayOutlive);
    }
}
