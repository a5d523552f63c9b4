#include "app/download/download_address.h"
#include "app/download/request_profiles.h"
#include "base/http_get.h"
#include "base/http_wire.h"
#include "tests/support/http_get_program.h"
#include "tests/support/processes.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_folder.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace nimbrel;
using nimbrel::test::RawHttpServer;
using nimbrel::test::ReadBytes;
using nimbrel::test::UseTheBuiltHttpGetProgram;
using nimbrel::test::WriteBytes;

namespace {
// Whether a library whose path holds `name` is mapped into this process.
bool Mapped(const std::string& name)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos)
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

TEST(DownloadAddress, WarningsAndRainSoonGoToTheCitysOwnHost)
{
    ServiceHosts hosts;
    hosts.HostAFeed = "a.example";
    hosts.HostWFeed = "w.example:81";
    hosts.HostG = "g.example";
    const struct
    {
        const char* site;
        const char* link;
        const char* language;
        std::optional<std::string> warnings;
        std::optional<std::string> soon;
    } cases[] = {
        {"W", "USNY0017", "en", "http://w.example:81/nimbrel/warnings?link=USNY0017&lang=en",
         "http://w.example:81/nimbrel/soon?link=USNY0017"},
        {"A", "EUR|DE|GM003|BERLIN", "", "http://a.example/nimbrel/warnings?link=EUR|DE|GM003|BERLIN",
         "http://a.example/nimbrel/soon?link=EUR|DE|GM003|BERLIN"},
        {"G", "a&b=c d", "de&x", "http://g.example/nimbrel/warnings?link=a%26b%3Dc%20d&lang=de%26x",
         "http://g.example/nimbrel/soon?link=a%26b%3Dc%20d"},
        {"w", "USNY0017", "en", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WarningsAddress(c.site, c.link, c.language, hosts), c.warnings) << c.link;
        EXPECT_EQ(RainSoonAddress(c.site, c.link, hosts), c.soon) << c.link;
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

// The helpers of this process that are running now.
std::size_t HelpersRunning()
{
    return nimbrel::test::LivingChildren(getpid(), kHttpGetProgramName).size();
}

// The requests are made by the helper program: the program never has libcurl or what it
// pulls in (libcrypto, which never unloads) in its own memory. The requests of a burst,
// side by side, share one helper, which goes a second after the last answer.
TEST(HttpGet, OneHelperServesABurstOfRequestsAndThenGoes)
{
    RawHttpServer server([](const std::string& head) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return RawHttpServer::Ok(head.substr(4, head.find(' ', 4) - 4));
    });
    std::vector<std::thread> threads;
    std::vector<std::string> bodies(6);
    for (std::size_t i = 0; i < bodies.size(); ++i)
        threads.emplace_back([&server, &bodies, i] {
            HttpRequestSpec r;
            r.Url = "http://" + server.HostPort() + "/" + std::to_string(i);
            bodies[i] = HttpGet(r).Body;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(HelpersRunning(), 1u) << "while the requests run";
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(bodies[i], "/" + std::to_string(i)) << "each request gets its own answer";
    EXPECT_EQ(HelpersRunning(), 1u) << "gone at once after the last answer";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (HelpersRunning() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(HelpersRunning(), 0u) << "still there 5 s after the last answer";
    EXPECT_FALSE(Mapped("/libcurl"));
    EXPECT_FALSE(Mapped("/libcrypto"));

    // A request after that starts a helper again.
    HttpRequestSpec request;
    request.Url = "http://" + server.HostPort() + "/again";
    EXPECT_EQ(HttpGet(request).Body, "/again");
}

// A fake helper of its own: records its arguments, then does what `then` says.
std::string FakeHelper(const nimbrel::test::TempFolder& folder, const std::string& then)
{
    static int made = 0;
    const std::string path = folder.File("helper" + std::to_string(++made));
    WriteBytes(path,
               "#!/bin/sh\necho \"$#:$*\" > '" + folder.File("arguments") + "'\n" + then + "\n");
    chmod(path.c_str(), 0755);
    return path;
}

// Whatever goes wrong with the helper, the request fails with a message that says what,
// and the program goes on.
TEST(HttpGet, AHelperThatIsMissingOrFailsGivesAFailureThatSaysSo)
{
    const nimbrel::test::TempFolder folder;
    struct Case
    {
        std::vector<std::string> candidates;
        std::string failure;
    };
    const Case cases[] = {
        {{}, "The HTTP helper nimbrel-http-get was not found"},
        {{folder.File("none"), folder.File("neither")},
         "The HTTP helper nimbrel-http-get was not found (looked for " + folder.File("none") +
             ", " + folder.File("neither") + ")"},
        {{FakeHelper(folder, "exit 3")}, "The HTTP helper ended without an answer (exit status 3)"},
        {{FakeHelper(folder, "kill -9 $$")},
         "The HTTP helper ended without an answer (killed by signal 9)"},
        {{FakeHelper(folder, "printf '3:one,'; exec sleep 10")},
         "The HTTP helper's answer could not be read"},
        {{FakeHelper(folder, "printf '10000000:'; exec sleep 10")},
         "The HTTP helper answered more than 1 MB"},
        // Ends without reading its request: sending it must not end the program with
        // SIGPIPE (the request is larger than a socket holds).
        {{"/bin/true"}, "The HTTP helper ended without an answer (exit status 0)"},
    };
    HttpRequestSpec request;
    request.Url = "http://127.0.0.1:1/";
    request.HeaderLines = {"X-Long: " + std::string(600 * 1024, 'x')};
    request.MaxBodyBytes = 1000;
    for (const Case& c : cases) {
        SetHttpGetProgram(c.candidates);
        const auto started = std::chrono::steady_clock::now();
        const HttpResult r = HttpGet(request);
        EXPECT_TRUE(r.Failed);
        EXPECT_EQ(r.FailureText, c.failure);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5))
            << "a helper whose answer cannot be read is not waited for: " << c.failure;
    }
    UseTheBuiltHttpGetProgram();
}

// The helper gets its request on standard input, the proxy password with it, never on its
// command line where every user's `ps` shows it; its answer is the program's result.
TEST(HttpGet, TheRequestGoesToTheHelperOnItsInputAndItsAnswerIsTheResult)
{
    const nimbrel::test::TempFolder folder;
    HttpRequestSpec request;
    request.Url = "http://h/weather";
    request.Proxy.Host = "proxy";
    request.Proxy.UserName = "me";
    request.Proxy.Password = "s3cret";
    const std::size_t requestBytes = EncodeFrame(1, EncodeRequest(request)).size();
    HttpResult answer;
    answer.Body = "<weather/>";
    answer.Status = 200;
    WriteBytes(folder.File("answer"), EncodeFrame(1, EncodeResult(answer)));
    SetHttpGetProgram({FakeHelper(folder, "head -c " + std::to_string(requestBytes) + " > '" +
                                              folder.File("request") + "'\ncat '" +
                                              folder.File("answer") + "'")});
    const HttpResult r = HttpGet(request);
    UseTheBuiltHttpGetProgram();
    EXPECT_FALSE(r.Failed) << r.FailureText;
    EXPECT_EQ(r.Body, "<weather/>");
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(ReadBytes(folder.File("arguments")), "0:\n");
    std::string sent = ReadBytes(folder.File("request"));
    Frame frame;
    ASSERT_EQ(TakeFrame(sent, 1024 * 1024, frame), FrameRead::Whole);
    EXPECT_EQ(frame.Id, 1);
    const std::optional<HttpRequestSpec> decoded = DecodeRequest(frame.Payload);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Proxy.Password, "s3cret");
}

// Every request ends: a server that trickles a byte a second keeps a connection alive past
// any stall limit, and only the whole request's time-out ends it.
TEST(HttpGet, ATricklingServerEndsAtTheTotalTimeOut)
{
    RawHttpServer server([](const std::string&) {
        return "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" +
               std::string(1000, 'x');
    });
    server.SetTrickle(std::chrono::milliseconds(1000));
    struct Case
    {
        const char* what;
        long requestTotal;
        long switchTotal;
    };
    const Case cases[] = {
        {"the request's own limit", 2, 0},
        {"the test switch", 120, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetHttpGetLimitsForTests(c.switchTotal, std::chrono::seconds(10));
        HttpRequestSpec request;
        request.Url = "http://" + server.HostPort() + "/trickle";
        request.TotalTimeoutSeconds = c.requestTotal;
        const auto started = std::chrono::steady_clock::now();
        const HttpResult r = HttpGet(request);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_TRUE(r.Failed);
        EXPECT_NE(r.FailureText.find("timed out"), std::string::npos) << r.FailureText;
        EXPECT_GE(took, std::chrono::milliseconds(1500));
        EXPECT_LT(took, std::chrono::seconds(8));
    }
    SetHttpGetLimitsForTests(0, std::chrono::seconds(10));
}

// A helper that is alive but says nothing, or half an answer and then nothing, fails the
// requests it has after a bounded wait; it is ended, and the next request gets a new helper.
TEST(HttpGet, AHungHelperFailsItsRequestsAndTheNextRequestWorks)
{
    const nimbrel::test::TempFolder folder;
    RawHttpServer server([](const std::string&) { return RawHttpServer::Ok("fine"); });
    struct Case
    {
        const char* what;
        std::string script;
    };
    const Case cases[] = {
        {"silent", "exec sleep 60"},
        {"a partial frame", "printf '100:abc'; exec sleep 60"},
    };
    SetHttpGetLimitsForTests(0, std::chrono::milliseconds(500));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetHttpGetProgram({FakeHelper(folder, c.script)});
        HttpRequestSpec request;
        request.Url = "http://" + server.HostPort() + "/";
        request.ConnectTimeoutSeconds = 1;
        request.TotalTimeoutSeconds = 1;
        // Two requests of one burst: both fail.
        HttpResult other;
        std::thread second([&] { other = HttpGet(request); });
        const auto started = std::chrono::steady_clock::now();
        const HttpResult r = HttpGet(request);
        second.join();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
        EXPECT_TRUE(r.Failed);
        EXPECT_TRUE(other.Failed);
        EXPECT_NE(r.FailureText.find("The HTTP helper did not answer"), std::string::npos)
            << r.FailureText;
        EXPECT_NE(other.FailureText.find("The HTTP helper did not answer"), std::string::npos)
            << other.FailureText;
        // The hung helper is ended.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!nimbrel::test::LivingChildren(getpid(), "sleep").empty() &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(nimbrel::test::LivingChildren(getpid(), "sleep").empty());

        // The next round has a working helper.
        UseTheBuiltHttpGetProgram();
        const HttpResult next = HttpGet(request);
        EXPECT_FALSE(next.Failed) << next.FailureText;
        EXPECT_EQ(next.Body, "fine");
    }
    SetHttpGetLimitsForTests(0, std::chrono::seconds(10));
}

TEST(HttpGet, LoopbackAddressesAreKnown)
{
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:8765/weather", true},
        {"http://127.9.8.7/", true},
        {"http://localhost:1/x", true},
        {"http://LOCALHOST./x", true},
        {"http://api.localhost/x", true},
        {"http://[::1]:8765/x", true},
        {"http://[0:0:0:0:0:0:0:1]/x", true},
        {"http://[::ffff:127.0.0.1]/x", true},
        {"http://user:pw@127.0.0.1:8/x", true},
        {"https://127.0.0.1", true},
        {"http://127.0.0.1.example.com/x", false},
        {"http://localhost.example.com/x", false},
        {"http://128.0.0.1/x", false},
        {"http://10.0.0.1/x", false},
        {"http://[::2]/x", false},
        {"http://weather.example/?h=127.0.0.1", false},
        {"http://evil@weather.example/x", false},
        {"http://127.0.0.1@weather.example/x", false},
        {"", false},
        {"127.0.0.1", false},
    };
    for (const auto& [url, loopback] : cases)
        EXPECT_EQ(IsLoopbackUrl(url), loopback) << url;
}

// The program's own service is on this machine: the proxy and its credentials are only for
// requests that leave it.
TEST(HttpGet, LoopbackGoesDirectAndOtherHostsThroughTheProxy)
{
    RawHttpServer target([](const std::string&) { return RawHttpServer::Ok("direct"); });
    RawHttpServer proxy([](const std::string&) { return RawHttpServer::Ok("proxied"); });
    HttpRequestSpec request;
    request.Proxy.Host = "127.0.0.1";
    request.Proxy.Port = proxy.Port();
    request.Proxy.UserName = "me";
    request.Proxy.Password = "s3cret";
    request.Proxy.Basic = true;
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        request.Url = "http://" + host + ":" + std::to_string(target.Port()) + "/own";
        const HttpResult r = HttpGet(request);
        EXPECT_EQ(r.Body, "direct") << r.FailureText;
    }
    EXPECT_TRUE(proxy.Requests().empty()) << proxy.Requests().front();

    request.Url = "http://weather.example/forecast";
    const HttpResult r = HttpGet(request);
    EXPECT_EQ(r.Body, "proxied") << r.FailureText;
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].rfind("GET http://weather.example/forecast HTTP/1.1\r\n", 0), 0u)
        << proxy.Requests()[0];
    EXPECT_NE(proxy.Requests()[0].find("Proxy-Authorization: Basic "), std::string::npos);
}
