// The service program itself, started on a free loopback port and asked over HTTP with libcurl,
// the client library Nimbrel downloads with.

#include "cities/city_search.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_folder.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const kPartner = "&prod=xoap&par=5550123487&key=a7f0c5e81d92b6e4";

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One run of nimbrel-weather-service in a temporary folder, stopped with SIGTERM.
class ServiceProcess
{
public:
    explicit ServiceProcess(std::vector<std::string> extra = {}, bool testControls = true)
    {
        std::vector<std::string> args = {NIMBREL_WEATHER_SERVICE,
                                         "--port",
                                         "0",
                                         "--port-file",
                                         (m_dir / "port").string(),
                                         "--log",
                                         logPath().string(),
                                         "--now",
                                         "2007-01-15 10:47"};
        if (testControls)
            args.push_back("--test-controls");
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (m_dir / "stderr").c_str(),
                                         O_WRONLY | O_CREAT, 0644);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~ServiceProcess()
    {
        if (m_pid > 0 && !m_exited && !ended()) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }

    // Waits until the port file appears or the process ends; returns the port or -1.
    int waitForPort()
    {
        for (int i = 0; i < 500; ++i) {
            if (fs::exists(m_dir / "port")) {
                m_port = std::stoi(readFile(m_dir / "port"));
                return m_port;
            }
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // Waits until `path` is a socket that takes connections; false when the process ended.
    bool waitForSocket(const fs::path& path)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        for (int i = 0; i < 500; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const bool taken = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ::close(fd);
            if (taken)
                return true;
            if (ended())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Whether the process has ended (then exitCode() holds its code); does not wait.
    bool ended()
    {
        int status = 0;
        if (!m_exited && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exited = true;
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_exited;
    }

    // Resident memory in kB, from /proc.
    long residentKb() const
    {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stol(line.substr(6));
        return -1;
    }

    std::string url(const std::string& target) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + target;
    }
    int port() const { return m_port; }
    int exitCode() const { return m_exitCode; }
    fs::path logPath() const { return m_dir / "requests.jsonl"; }
    fs::path dir() const { return m_dir; }

private:
    nimbrel::test::TempFolder m_folder;
    const fs::path& m_dir = m_folder.Path();
    pid_t m_pid = -1;
    int m_port = -1;
    bool m_exited = false;
    int m_exitCode = -1;
};

struct Reply
{
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string location;
};

size_t collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

Reply perform(CURL* curl, const std::string& url, const std::vector<std::string>& headers = {},
              bool follow = false, const std::string* postBody = nullptr,
              const char* method = nullptr)
{
    Reply r;
    curl_slist* list = nullptr;
    for (const auto& h : headers)
        list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    if (postBody) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    r.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    char* location = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        r.location = location;
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
    return r;
}

// A GET over the service's Unix-domain socket, as the program's HTTP helper makes it.
Reply getVia(const fs::path& socket, const std::string& target, CURL* reuse = nullptr)
{
    CURL* curl = reuse ? reuse : curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_UNIX_SOCKET_PATH, socket.c_str());
    Reply r = perform(curl, "http://localhost" + target);
    if (!reuse)
        curl_easy_cleanup(curl);
    return r;
}

Reply get(const std::string& url, const std::vector<std::string>& headers = {}, bool follow = false)
{
    CURL* curl = curl_easy_init();
    Reply r = perform(curl, url, headers, follow);
    curl_easy_cleanup(curl);
    return r;
}

Reply post(const std::string& url, const std::string& body, const char* method = nullptr)
{
    CURL* curl = curl_easy_init();
    Reply r = perform(curl, url, {}, false, &body, method);
    curl_easy_cleanup(curl);
    return r;
}

std::vector<nlohmann::json> parseLines(const std::string& text)
{
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

struct KindSample
{
    const char* kind;
    std::string target;
    const char* marker;
};

std::vector<KindSample> samples()
{
    const std::string w = "/weather/local/USNY0017";
    return {
        {"w-daily", w + "?cc=*&dayf=9&unit=m" + kPartner, "</weather>"},
        {"w-current", w + "?cc=*&unit=m" + kPartner, "</weather>"},
        {"w-hourly", w + "?hbhf=8&unit=s" + kPartner, "</weather>"},
        {"a-daily",
         "/adcbin/forecastfox/weather_data.asp?location=NAM|US|NY|NEW%20YORK&metric=1"
         "&partner=forecastfox&forcerecache=6179",
         "</forecast>"},
        {"a-hourly",
         "/world-forecast-hourly.asp?partner=accuweather&myadc=0&traveler=0"
         "&locCode=NAM|US|NY|NEW%20YORK&hbhday=0&hbhhour=11&metric=1",
         "OAS_AD(adPosRight)"},
        {"g", "/mtowns/20005.htm", "</forecast>"},
        {"w-search", "/search/search?where=new%20york", "</search>"},
        {"a-search",
         "/adcbin/forecastfox/locate_city.asp?location=new%20york&partner=forecastfox"
         "&forcerecache=6179",
         "</citylist>"},
        {"warnings", "/nimbrel/warnings?link=USNY0017", "]\n}"},
        {"soon", "/nimbrel/soon?link=NOXX0014", "\"threshold_mm_h\":"},
    };
}

class ServiceHttp : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        s_service = new ServiceProcess();
        s_service->waitForPort();
    }

    static void TearDownTestSuite()
    {
        delete s_service;
        s_service = nullptr;
        curl_global_cleanup();
    }

    void SetUp() override
    {
        ASSERT_GT(s_service->port(), 0) << readFile(s_service->dir() / "stderr");
        ASSERT_EQ(get(url("/__control/faults/clear")).status, 200);
        ASSERT_EQ(post(url("/__control/log"), "", "DELETE").status, 200);
    }

    static std::string url(const std::string& target) { return s_service->url(target); }

    static std::vector<nlohmann::json> loggedRequests()
    {
        return parseLines(get(url("/__control/log")).body);
    }

    static void setFault(const std::string& kind, const std::string& query)
    {
        const Reply r = get(url("/__control/faults/set?kind=" + kind + "&" + query));
        ASSERT_EQ(r.status, 200) << r.body;
    }

    static ServiceProcess* s_service;
};

ServiceProcess* ServiceHttp::s_service = nullptr;

TEST_F(ServiceHttp, AnswersEveryAddressWithItsCompleteDocument)
{
    for (const auto& s : samples()) {
        const Reply r = get(url(s.target));
        EXPECT_EQ(r.code, CURLE_OK) << s.kind;
        EXPECT_EQ(r.status, 200) << s.kind;
        EXPECT_NE(r.body.find(s.marker), std::string::npos) << s.kind;
    }
    EXPECT_EQ(get(url("/no/such/address")).status, 404);
    EXPECT_EQ(post(url(samples()[0].target), "x").status, 405);
    // The same request at the same moment gives the same bytes.
    EXPECT_EQ(get(url(samples()[0].target)).body, get(url(samples()[0].target)).body);
}

TEST_F(ServiceHttp, LogsEveryRequestHeadAsReceived)
{
    const std::string target = samples()[0].target;
    const std::vector<std::string> headers = {
        "User-Agent: WebCopy", "Cache-Control: no-cache", "Accept:", "X-Second: b",
        "X-First: a",          "Cache-Control: no-cache"};
    ASSERT_EQ(get(url(target), headers).status, 200);
    ASSERT_EQ(get(url("/nowhere?x=1")).status, 404);

    const auto lines = loggedRequests();
    ASSERT_EQ(lines.size(), 2u) << "control requests stay out of the log";
    const nlohmann::json expected = nlohmann::json::array({
        {"Host", "127.0.0.1:" + std::to_string(s_service->port())},
        {"User-Agent", "WebCopy"},
        {"Cache-Control", "no-cache"},
        {"X-Second", "b"},
        {"X-First", "a"},
        {"Cache-Control", "no-cache"},
    });
    EXPECT_EQ(lines[0]["method"], "GET");
    EXPECT_EQ(lines[0]["target"], target);
    EXPECT_EQ(lines[0]["version"], "HTTP/1.1");
    EXPECT_EQ(lines[0]["headers"], expected);
    EXPECT_EQ(lines[0]["kind"], "w-daily");
    EXPECT_EQ(lines[1]["target"], "/nowhere?x=1");
    EXPECT_TRUE(lines[1]["kind"].is_null());

    const auto fileLines = parseLines(readFile(s_service->logPath()));
    EXPECT_EQ(fileLines, lines);
}

TEST_F(ServiceHttp, KeptAliveConnectionLogsEachRequestOnItsOwn)
{
    CURL* curl = curl_easy_init();
    const auto all = samples();
    EXPECT_EQ(perform(curl, url(all[6].target), {"X-One: 1"}).status, 200);
    EXPECT_EQ(perform(curl, url(all[7].target), {"X-Two: 2"}).status, 200);
    long connects = -1;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    EXPECT_EQ(connects, 0) << "the second request reused the connection";
    curl_easy_cleanup(curl);
    const auto lines = loggedRequests();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["target"], all[6].target);
    EXPECT_EQ(lines[1]["target"], all[7].target);
    EXPECT_EQ(lines[1]["headers"].back(), nlohmann::json::array({"X-Two", "2"}));
    EXPECT_EQ(lines[1]["headers"].size(), 3u);
}

TEST_F(ServiceHttp, EachFaultSwitchActsOnItsOwnAddressOnly)
{
    const auto all = samples();
    for (const auto& s : all) {
        const std::string other = (&s == &all.front() ? all.back() : all.front()).target;
        SCOPED_TRACE(s.kind);

        setFault(s.kind, "status=503");
        Reply r = get(url(s.target));
        EXPECT_EQ(r.status, 503);
        EXPECT_NE(r.body.find(s.marker), std::string::npos)
            << "a failure status may still carry a whole document";
        EXPECT_EQ(get(url(other)).status, 200);

        setFault(s.kind, "status=0&incomplete=1");
        r = get(url(s.target));
        EXPECT_EQ(r.status, 200);
        EXPECT_FALSE(r.body.empty());
        EXPECT_EQ(r.body.find(s.marker), std::string::npos);

        setFault(s.kind, "incomplete=0&redirect=http://127.0.0.1:9/elsewhere");
        r = get(url(s.target));
        EXPECT_EQ(r.status, 302);
        EXPECT_EQ(r.location, "http://127.0.0.1:9/elsewhere");

        setFault(s.kind, "redirect=&close_mid_body=1");
        r = get(url(s.target));
        EXPECT_EQ(r.code, CURLE_PARTIAL_FILE);
        EXPECT_EQ(r.body.find(s.marker), std::string::npos);

        setFault(s.kind, "close_mid_body=0&oversize_bytes=65536");
        r = get(url(s.target));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body.size(), 65536u);
        EXPECT_NE(r.body.find(s.marker), std::string::npos);

        setFault(s.kind, "oversize_bytes=0&delay_ms=150");
        const auto start = std::chrono::steady_clock::now();
        r = get(url(s.target));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
        EXPECT_EQ(r.status, 200);

        ASSERT_EQ(get(url("/__control/faults/clear?kind=" + std::string(s.kind))).status, 200);
        r = get(url(s.target));
        EXPECT_EQ(r.status, 200);
        EXPECT_NE(r.body.find(s.marker), std::string::npos);
    }
}

TEST_F(ServiceHttp, OversizedBodyOfTwentyMegabytes)
{
    setFault("w-daily", "oversize_bytes=20971520");
    const Reply r = get(url(samples()[0].target));
    EXPECT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.body.size(), 20971520u);
    EXPECT_EQ(r.body.substr(r.body.size() - 12), "</weather>\r\n");
}

TEST_F(ServiceHttp, SelfRedirectLeadsToTheSameAnswerWithoutFaults)
{
    const KindSample s = samples()[7];
    setFault("a-search", "redirect=self");
    const Reply moved = get(url(s.target));
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.location, url("/__moved" + s.target));
    const Reply followed = get(url(s.target), {}, true);
    EXPECT_EQ(followed.status, 200);
    const auto entries = nimbrel::ReadASearchAnswer(followed.body);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].Link, "NAM|US|NY|NEW%20YORK");
    const auto lines = loggedRequests();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2]["target"], "/__moved" + s.target);
    EXPECT_EQ(lines[2]["kind"], "a-search");
}

TEST_F(ServiceHttp, FaultsPostedAsJsonReplaceAllSwitches)
{
    const Reply set =
        post(url("/__control/faults"), R"({"all": {"status": 500}, "g": {"status": 0}})");
    ASSERT_EQ(set.status, 200) << set.body;
    EXPECT_EQ(nlohmann::json::parse(set.body)["w-search"]["status"], 500);
    EXPECT_EQ(get(url(samples()[6].target)).status, 500);
    EXPECT_EQ(get(url(samples()[5].target)).status, 200);
    EXPECT_EQ(get(url("/__control/faults")).status, 200);

    const char* badQueries[] = {
        "/__control/faults/set?kind=nothing&status=500", "/__control/faults/set?kind=g&status=42",
        "/__control/faults/set?kind=g&delay_ms=soon", "/__control/faults/set?kind=g&color=red",
        "/__control/clock?now=tomorrow"};
    for (const char* q : badQueries)
        EXPECT_EQ(get(url(q)).status, 400) << q;
    EXPECT_EQ(post(url("/__control/faults"), "{not json").status, 400);
    EXPECT_EQ(get(url(samples()[5].target)).status, 200) << "bad control requests change nothing";
}

TEST_F(ServiceHttp, ClockCanBeSetBetweenRequests)
{
    ASSERT_EQ(get(url("/__control/clock?now=2007-07-04%2015:20")).status, 200);
    const std::string doc = get(url(samples()[0].target)).body;
    EXPECT_NE(doc.find("<lsup>7/4/07 3:15 PM Local Time</lsup>"), std::string::npos);
    ASSERT_EQ(get(url("/__control/clock?now=2007-01-15%2010:47")).status, 200);
    EXPECT_NE(get(url(samples()[0].target)).body.find("<lsup>1/15/07 10:45 AM Local Time</lsup>"),
              std::string::npos);
}

TEST_F(ServiceHttp, ManySimultaneousRequestsAllComplete)
{
    setFault("w-daily", "delay_ms=100");
    std::atomic<int> complete = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 150; ++i) {
        threads.emplace_back([&] {
            const Reply r = get(url(samples()[0].target));
            if (r.code == CURLE_OK && r.status == 200 &&
                r.body.find("</weather>") != std::string::npos)
                ++complete;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(complete, 150);
    EXPECT_EQ(loggedRequests().size(), 150u);
}

TEST(ServiceStart, FaultsFileSetsSwitchesFromTheStart)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    {
        const fs::path faults = fs::temp_directory_path() / "nimbrel-service-faults-test.json";
        std::ofstream(faults) << R"({"w-search": {"status": 500, "delay_ms": 10}})";
        ServiceProcess service({"--faults", faults.string()});
        ASSERT_GT(service.waitForPort(), 0);
        EXPECT_EQ(get(service.url(samples()[6].target)).status, 500);
        EXPECT_EQ(get(service.url(samples()[7].target)).status, 200);
        fs::remove(faults);
    }
    {
        const fs::path faults = fs::temp_directory_path() / "nimbrel-service-bad-faults-test.json";
        std::ofstream(faults) << R"({"w-serch": {}})";
        ServiceProcess service({"--faults", faults.string()});
        EXPECT_EQ(service.waitForPort(), -1);
        EXPECT_EQ(service.exitCode(), 2);
        fs::remove(faults);
    }
    curl_global_cleanup();
}

// The service as the program starts it: on a socket of its user's, without control addresses.
class ServiceSocket : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    static void TearDownTestSuite() { curl_global_cleanup(); }

    nimbrel::test::TempFolder m_runtime; // made 0700, as the private runtime folder is
    fs::path m_socket = m_runtime.Path() / "weather.sock";
};

TEST_F(ServiceSocket, HasNoControlAddressesWithoutTheTestSwitch)
{
    ServiceProcess service({"--socket", m_socket.string()}, false);
    ASSERT_TRUE(service.waitForSocket(m_socket));
    EXPECT_EQ(fs::status(m_socket).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const std::string weather = samples()[0].target;
    ASSERT_EQ(getVia(m_socket, weather).status, 200);
    for (const char* target : {"/__control/health", "/__control/log", "/__control/faults",
                               "/__control/faults/set?kind=all&status=503",
                               "/__control/clock?now=2030-01-01%2000:00"})
        EXPECT_EQ(getVia(m_socket, target).status, 404) << target;
    // Nothing above took effect: the weather still comes, for the same moment.
    const Reply after = getVia(m_socket, weather);
    EXPECT_EQ(after.status, 200);
    EXPECT_NE(after.body.find("1/15/07"), std::string::npos) << after.body.substr(0, 400);
}

TEST_F(ServiceSocket, AnotherUserReachesNeitherWeatherNorControls)
{
    const std::string other = nimbrel::test::OtherUser();
    if (other.empty())
        GTEST_SKIP() << "needs root, useradd and runuser";
    if (std::system("command -v curl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs the curl program";
    // The folder alone keeps others out; the socket's own mode does too when the folder is
    // open to all.
    for (const fs::perms folder : {fs::perms::owner_all, fs::perms::owner_all |
                                                            fs::perms::group_read |
                                                            fs::perms::group_exec |
                                                            fs::perms::others_read |
                                                            fs::perms::others_exec}) {
        fs::permissions(m_runtime.Path(), folder);
        ServiceProcess service({"--socket", m_socket.string()}, true);
        ASSERT_TRUE(service.waitForSocket(m_socket));
        ASSERT_EQ(getVia(m_socket, "/__control/health").status, 200);
        for (const std::string& target : {samples()[0].target, std::string("/__control/log")}) {
            const std::string command = "curl -s -o /dev/null --max-time 5 --unix-socket " +
                                        m_socket.string() + " \"http://localhost" + target +
                                        "\"";
            // 7: could not connect.
            EXPECT_EQ(nimbrel::test::RunAsOtherUser(command), 7) << target;
        }
        EXPECT_EQ(getVia(m_socket, samples()[0].target).status, 200);
    }
}

TEST_F(ServiceSocket, MemoryStaysFlatOverTenThousandRequests)
{
    ServiceProcess service({"--socket", m_socket.string()}, false);
    ASSERT_TRUE(service.waitForSocket(m_socket));
    CURL* curl = curl_easy_init();
    const auto ask = [&](int count) {
        int answered = 0;
        for (int i = 0; i < count; ++i)
            answered += getVia(m_socket, samples()[i % 8].target, curl).status == 200;
        return answered;
    };
    ASSERT_EQ(ask(1000), 1000);
    const long before = service.residentKb();
    ASSERT_EQ(ask(10000), 10000);
    const long after = service.residentKb();
    curl_easy_cleanup(curl);
    // Measured: about 0.2 MB more; a request log kept in memory adds 2.5 MB.
    EXPECT_LT(after - before, 1536) << before << " kB, then " << after << " kB";
}

TEST_F(ServiceSocket, EndsWhenQuietAndTakesItsNameAway)
{
    ServiceProcess service({"--socket", m_socket.string(), "--idle-exit", "0.5"}, false);
    ASSERT_TRUE(service.waitForSocket(m_socket));
    // Requests closer together than the quiet time keep it running.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500)) {
        ASSERT_EQ(getVia(m_socket, samples()[0].target).status, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    EXPECT_FALSE(service.ended());
    for (int i = 0; i < 250 && !service.ended(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(service.ended());
    EXPECT_EQ(service.exitCode(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_socket)));
}

TEST_F(ServiceSocket, ReplacesAStaleSocketButNotALivingOne)
{
    {
        // A socket file left by a service that is gone.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, m_socket.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    ServiceProcess first({"--socket", m_socket.string()}, false);
    ASSERT_TRUE(first.waitForSocket(m_socket));
    ASSERT_EQ(getVia(m_socket, samples()[0].target).status, 200);
    ServiceProcess second({"--socket", m_socket.string()}, false);
    for (int i = 0; i < 250 && !second.ended(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(second.ended());
    EXPECT_EQ(second.exitCode(), 2);
    EXPECT_NE(readFile(second.dir() / "stderr").find("already listens"), std::string::npos);
    EXPECT_EQ(getVia(m_socket, samples()[0].target).status, 200);
}

} // namespace
