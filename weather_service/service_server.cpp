#include "service_server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

namespace nimbrel::service {

namespace {

constexpr std::string_view kControlPrefix = "/__control/";
constexpr std::string_view kMovedPrefix = "/__moved";

// A connection's byte stream that remembers what the parser took from it since the last
// startRecording(), so the request head can be logged exactly as it arrived: httplib keeps
// header fields in a sorted map and loses their order.
class RecordingStream final : public httplib::Stream
{
public:
    RecordingStream(int fd, std::chrono::milliseconds readTimeout,
                    std::chrono::milliseconds writeTimeout)
        : m_fd(fd), m_readTimeout(readTimeout), m_writeTimeout(writeTimeout)
    {
    }

    bool is_readable() const override
    {
        return m_pos < m_buffer.size() || waitFor(POLLIN, m_readTimeout);
    }

    bool is_writable() const override { return waitFor(POLLOUT, m_writeTimeout); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (m_pos == m_buffer.size()) {
            if (!waitFor(POLLIN, m_readTimeout))
                return -1;
            char chunk[4096];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return n;
            m_buffer.assign(chunk, static_cast<std::size_t>(n));
            m_pos = 0;
        }
        const std::size_t n = std::min(size, m_buffer.size() - m_pos);
        std::memcpy(ptr, m_buffer.data() + m_pos, n);
        m_recorded.append(m_buffer, m_pos, n);
        m_pos += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        return ::send(m_fd, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            describe(addr, ip, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            describe(addr, ip, port);
    }

    socket_t socket() const override { return m_fd; }

    // Waits for the next request of a kept-alive connection, giving up when `keepGoing` says so.
    bool waitForRequest(std::chrono::milliseconds timeout,
                        const std::function<bool()>& keepGoing) const
    {
        if (m_pos < m_buffer.size())
            return true;
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (keepGoing() && std::chrono::steady_clock::now() < until) {
            if (waitFor(POLLIN, std::chrono::milliseconds(100)))
                return true;
        }
        return false;
    }

    void startRecording() { m_recorded.clear(); }
    const std::string& recorded() const { return m_recorded; }

private:
    bool waitFor(short events, std::chrono::milliseconds timeout) const
    {
        pollfd p{m_fd, events, 0};
        int rc;
        do {
            rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
        } while (rc < 0 && errno == EINTR);
        return rc > 0;
    }

    static void describe(const sockaddr_storage& addr, std::string& ip, int& port)
    {
        char text[INET6_ADDRSTRLEN] = {};
        if (addr.ss_family == AF_INET) {
            const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
            ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
            port = ntohs(a->sin_port);
        } else if (addr.ss_family == AF_INET6) {
            const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
            ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
            port = ntohs(a->sin6_port);
        }
        ip = text;
    }

    int m_fd;
    std::chrono::milliseconds m_readTimeout;
    std::chrono::milliseconds m_writeTimeout;
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::string m_recorded;
};

using HeadHandler = std::function<void(const std::string& rawHead)>;

// httplib's server with its connection loop replaced by one over RecordingStream; parsing,
// routing and writing stay httplib's.
class RecordingServer final : public httplib::Server
{
public:
    explicit RecordingServer(HeadHandler onHead) : m_onHead(std::move(onHead)) {}

    // httplib listens with a backlog of five; a refresh of a few hundred cities connects at once.
    void widenBacklog() { ::listen(svr_sock_, 1024); }

    // httplib binds TCP only; its accept loop takes any listening socket.
    void adoptListeningSocket(int fd) { svr_sock_ = fd; }

    // Connections open now, and the steady-clock moment the last one came or went.
    int openConnections() const { return m_open; }
    std::chrono::steady_clock::time_point lastActivity() const
    {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(m_lastActivity.load()));
    }

private:
    void noteActivity()
    {
        m_lastActivity = std::chrono::steady_clock::now().time_since_epoch().count();
    }

    bool process_and_close_socket(socket_t sock) override
    {
        ++m_open;
        noteActivity();
        struct Done
        {
            RecordingServer& server;
            ~Done()
            {
                server.noteActivity();
                --server.m_open;
            }
        } done{*this};
        bool ret = false;
        {
            RecordingStream stream(sock, std::chrono::seconds(read_timeout_sec_),
                                   std::chrono::seconds(write_timeout_sec_));
            std::size_t count = keep_alive_max_count_;
            const auto running = [this] { return svr_sock_ != INVALID_SOCKET; };
            // A connection accepted before a stop is owed its first answer.
            const auto owed = [&] { return count == keep_alive_max_count_ || running(); };
            while (count > 0 &&
                   stream.waitForRequest(std::chrono::seconds(keep_alive_timeout_sec_), owed)) {
                stream.startRecording();
                bool closed = false;
                ret = process_request(stream, count == 1 || !running(), closed,
                                      [&](httplib::Request&) { m_onHead(stream.recorded()); });
                if (!ret || closed)
                    break;
                --count;
            }
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ret;
    }

    HeadHandler m_onHead;
    std::atomic<int> m_open{0};
    std::atomic<std::chrono::steady_clock::rep> m_lastActivity{
        std::chrono::steady_clock::now().time_since_epoch().count()};
};

std::string nowText()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return buf;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

void sendJson(httplib::Response& res, const nlohmann::json& value, int status = 200)
{
    res.status = status;
    res.set_content(value.dump(2) + "\n", "application/json");
}

bool parseFlag(const std::string& text)
{
    return text == "1" || text == "true" || text == "yes" || text == "on";
}

std::size_t parseSize(const std::string& key, const std::string& text)
{
    std::size_t used = 0;
    unsigned long long value = 0;
    try {
        value = std::stoull(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size())
        throw std::invalid_argument(key + " must be a whole number");
    return static_cast<std::size_t>(value);
}

// Query switches of /__control/faults/set over the current fault of one address.
Fault faultFromQuery(const RequestTarget& target, Fault fault)
{
    for (const auto& [key, value] : target.params) {
        if (key == "kind")
            continue;
        if (key == "delay_ms")
            fault.delayMs = static_cast<int>(parseSize(key, value));
        else if (key == "status")
            fault = faultFromJson({{"status", parseSize(key, value)}}, fault);
        else if (key == "redirect")
            fault.redirect = value;
        else if (key == "incomplete")
            fault.incomplete = parseFlag(value);
        else if (key == "close_mid_body")
            fault.closeMidBody = parseFlag(value);
        else if (key == "oversize_bytes")
            fault.oversizeBytes = parseSize(key, value);
        else
            throw std::invalid_argument("unknown fault switch: " + key);
    }
    return fault;
}

} // namespace

class ServiceServer::Impl
{
public:
    Impl(const WeatherService& service, FaultSwitches& faults, RequestLog& log, ServiceClock& clock,
         int threads, bool testControls)
        : m_service(service), m_faults(faults), m_log(log), m_clock(clock),
          m_testControls(testControls), m_server([this](const std::string& raw) { logHead(raw); })
    {
        m_server.new_task_queue = [threads] {
            return new httplib::ThreadPool(static_cast<size_t>(threads));
        };
        const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            handle(req, res);
        };
        m_server.Get(".*", handler);
        m_server.Post(".*", handler);
        m_server.Put(".*", handler);
        m_server.Delete(".*", handler);
        m_server.Patch(".*", handler);
        m_server.Options(".*", handler);
        m_server.set_exception_handler(
            [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
                std::string what = "internal error";
                try {
                    std::rethrow_exception(ep);
                } catch (const std::exception& e) {
                    what = e.what();
                } catch (...) {
                }
                res.status = 500;
                res.set_content(what + "\n", "text/plain; charset=utf-8");
            });
    }

    int bind(const std::string& host, int port)
    {
        int bound = port;
        if (port == 0)
            bound = m_server.bind_to_any_port(host);
        else if (!m_server.bind_to_port(host, port))
            bound = -1;
        if (bound > 0)
            m_server.widenBacklog();
        return bound;
    }

    bool bindUnix(const std::string& path, std::string& error)
    {
        // Bound and listening under a name of its own first, then renamed into place: the
        // socket appears only once it takes connections.
        const std::string temporary = path + ".new-" + std::to_string(::getpid());
        sockaddr_un addr{}, temporaryAddr{};
        addr.sun_family = temporaryAddr.sun_family = AF_UNIX;
        if (path.empty() || temporary.size() >= sizeof addr.sun_path) {
            error = "socket path empty or too long: " + path;
            return false;
        }
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        std::memcpy(temporaryAddr.sun_path, temporary.c_str(), temporary.size() + 1);
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool alive =
            probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0)
            ::close(probe);
        if (alive) {
            error = "another service already listens on " + path;
            return false;
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = std::string("cannot make a socket: ") + std::strerror(errno);
            return false;
        }
        ::unlink(temporary.c_str());
        // The socket file is made 0600 by this mask: nobody else may even connect.
        const mode_t mask = ::umask(0177);
        const bool bound =
            ::bind(fd, reinterpret_cast<const sockaddr*>(&temporaryAddr), sizeof temporaryAddr) ==
                0 &&
            ::listen(fd, 1024) == 0 && ::rename(temporary.c_str(), path.c_str()) == 0;
        const int why = errno;
        ::umask(mask);
        struct stat named{};
        if (!bound || ::stat(path.c_str(), &named) != 0) {
            error = "cannot listen on " + path + ": " + std::strerror(why);
            ::unlink(temporary.c_str());
            ::close(fd);
            return false;
        }
        m_socketPath = path;
        m_socketInode = named.st_ino;
        m_server.adoptListeningSocket(fd);
        return true;
    }

    bool run() { return m_server.listen_after_bind(); }
    void stop()
    {
        m_stopped = true;
        m_server.stop();
    }

    void stopWhenQuiet(std::chrono::milliseconds quiet)
    {
        using Clock = std::chrono::steady_clock;
        const auto quietNow = [&] {
            return m_server.openConnections() == 0 &&
                   Clock::now() - m_server.lastActivity() >= quiet;
        };
        const auto step = std::clamp(quiet / 10, std::chrono::milliseconds(10),
                                     std::chrono::milliseconds(1000));
        while (!m_stopped && !quietNow())
            std::this_thread::sleep_for(step);
        if (m_stopped)
            return;
        // A client that connected before the name went is in the backlog and is still
        // served; one that comes after finds no socket and starts a new service.
        struct stat named{};
        if (!m_socketPath.empty() && ::stat(m_socketPath.c_str(), &named) == 0 &&
            named.st_ino == m_socketInode)
            ::unlink(m_socketPath.c_str());
        const auto drained = [&] {
            return m_server.openConnections() == 0 &&
                   Clock::now() - m_server.lastActivity() >= std::chrono::milliseconds(200);
        };
        while (!m_stopped && !drained())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop();
    }

private:
    void logHead(const std::string& raw)
    {
        const auto head = parseRequestHead(raw);
        if (!head)
            return;
        const RequestTarget target = RequestTarget::parse(head->target);
        if (startsWith(target.path, kControlPrefix))
            return; // the tests' own calls would only crowd the log they read
        std::string path = target.path;
        const bool moved = startsWith(path, std::string(kMovedPrefix) + "/");
        const auto kind = WeatherService::classify(
            moved ? RequestTarget::parse(head->target.substr(kMovedPrefix.size())) : target);
        m_log.append(requestLogLine(*head, nowText(), kind ? kindName(*kind) : ""));
    }

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        std::string_view target = req.target;
        if (m_testControls && startsWith(target, kControlPrefix)) {
            control(req, res);
            return;
        }
        bool faultsApply = true;
        if (startsWith(target, std::string(kMovedPrefix) + "/")) {
            // Where a "self" redirect points: the same answer, free of faults.
            target.remove_prefix(kMovedPrefix.size());
            faultsApply = false;
        }
        ServiceReply reply = m_service.answer(target);
        if (reply.kind && req.method != "GET" && req.method != "HEAD") {
            res.status = 405;
            res.set_header("Allow", "GET, HEAD");
            res.set_content("Method Not Allowed\r\n", "text/plain; charset=utf-8");
            return;
        }
        for (const auto& [name, value] : reply.headers)
            res.set_header(name, value);
        if (reply.status == 200 && answersCondition(req, reply)) {
            res.status = 304;
            return;
        }
        if (!reply.kind || !faultsApply) {
            send(res, reply.status, reply.contentType, std::move(reply.body), false);
            return;
        }
        const Fault fault = m_faults.get(*reply.kind);
        if (fault.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
        if (!fault.redirect.empty()) {
            std::string location = fault.redirect;
            if (location == "self")
                location = "http://" + req.get_header_value("Host") + std::string(kMovedPrefix) +
                           req.target;
            res.status = 302;
            res.set_header("Location", location);
            res.set_content("<html><body>Moved <a href=\"" + location +
                                "\">here</a>.</body></html>\r\n",
                            "text/html; charset=utf-8");
            return;
        }
        std::string body = std::move(reply.body);
        if (fault.incomplete)
            body = cutBeforeEndMarker(body, *reply.kind);
        if (fault.oversizeBytes > 0)
            body = padToSize(body, *reply.kind, fault.oversizeBytes);
        send(res, fault.status != 0 ? fault.status : reply.status, reply.contentType,
             std::move(body), fault.closeMidBody);
    }

    // If-None-Match naming the answer's own entity tag: the client's copy is still good.
    static bool answersCondition(const httplib::Request& req, const ServiceReply& reply)
    {
        const std::string asked = req.get_header_value("If-None-Match");
        if (asked.empty())
            return false;
        for (const auto& [name, value] : reply.headers) {
            if (name == "ETag")
                return asked == "*" || asked.find(value) != std::string::npos;
        }
        return false;
    }

    static void send(httplib::Response& res, int status, const std::string& type, std::string body,
                     bool closeMidBody)
    {
        res.status = status;
        if (!closeMidBody) {
            res.set_content(std::move(body), type.c_str());
            return;
        }
        // The full length is announced; half the bytes are sent, then the provider fails and
        // httplib drops the connection.
        const std::size_t length = body.size();
        const std::size_t half = length / 2;
        auto shared = std::make_shared<std::string>(std::move(body));
        res.set_content_provider(
            length, type.c_str(),
            [shared, half](size_t offset, size_t size, httplib::DataSink& sink) {
                if (offset >= half)
                    return false;
                const std::size_t n = std::min(size, half - offset);
                sink.write(shared->data() + offset, n);
                return true;
            });
    }

    void control(const httplib::Request& req, httplib::Response& res)
    {
        const RequestTarget target = RequestTarget::parse(req.target);
        const std::string command = target.path.substr(kControlPrefix.size());
        try {
            if (command == "health") {
                res.set_content("ok\n", "text/plain");
            } else if (command == "faults") {
                if (req.method == "POST" || req.method == "PUT")
                    m_faults.load(nlohmann::json::parse(req.body));
                sendJson(res, m_faults.toJson());
            } else if (command == "faults/set") {
                const std::string kindText = target.value("kind");
                std::vector<EndpointKind> kinds;
                if (kindText == "all")
                    kinds.assign(std::begin(kAllEndpointKinds), std::end(kAllEndpointKinds));
                else if (const auto kind = kindFromName(kindText))
                    kinds.push_back(*kind);
                else
                    throw std::invalid_argument("unknown address kind: " + kindText);
                for (const EndpointKind kind : kinds)
                    m_faults.set(kind, faultFromQuery(target, m_faults.get(kind)));
                sendJson(res, m_faults.toJson());
            } else if (command == "faults/clear") {
                if (target.has("kind")) {
                    const auto kind = kindFromName(target.value("kind"));
                    if (!kind)
                        throw std::invalid_argument("unknown address kind: " +
                                                    target.value("kind"));
                    m_faults.set(*kind, Fault{});
                } else {
                    m_faults.clear();
                }
                sendJson(res, m_faults.toJson());
            } else if (command == "log" && req.method == "DELETE") {
                m_log.clear();
                res.set_content("", "application/x-ndjson");
            } else if (command == "log") {
                std::string text;
                for (const auto& line : m_log.lines())
                    text += line + "\n";
                res.set_content(text, "application/x-ndjson");
            } else if (command == "log/clear") {
                m_log.clear();
                res.set_content("", "application/x-ndjson");
            } else if (command == "clock") {
                if (target.has("now")) {
                    const auto t = parseLocalTime(target.value("now"));
                    if (!t)
                        throw std::invalid_argument("now must be YYYY-MM-DD hh:mm[:ss]");
                    m_clock.fixMoment(*t);
                } else if (target.has("date")) {
                    const auto t = parseLocalTime(target.value("date"));
                    if (!t)
                        throw std::invalid_argument("date must be YYYY-MM-DD");
                    m_clock.fixDate(t->year, t->month, t->day);
                } else if (target.has("real")) {
                    m_clock.useRealClock();
                }
                sendJson(res, {{"clock", m_clock.describe()}, {"now", formatIso(m_clock.now())}});
            } else {
                sendJson(res, {{"error", "unknown control address"}}, 404);
            }
        } catch (const std::exception& e) {
            sendJson(res, {{"error", e.what()}}, 400);
        }
    }

    const WeatherService& m_service;
    FaultSwitches& m_faults;
    RequestLog& m_log;
    ServiceClock& m_clock;
    bool m_testControls;
    std::string m_socketPath;
    ino_t m_socketInode = 0; // the name is taken away only while it is still this socket's
    std::atomic<bool> m_stopped{false};
    RecordingServer m_server;
};

ServiceServer::ServiceServer(const WeatherService& service, FaultSwitches& faults, RequestLog& log,
                             ServiceClock& clock, int threads, bool testControls)
    : m_impl(std::make_unique<Impl>(service, faults, log, clock, threads, testControls))
{
}

ServiceServer::~ServiceServer() = default;

int ServiceServer::bind(const std::string& host, int port)
{
    return m_impl->bind(host, port);
}

bool ServiceServer::run()
{
    return m_impl->run();
}

void ServiceServer::stop()
{
    m_impl->stop();
}

bool ServiceServer::bindUnix(const std::string& path, std::string& error)
{
    return m_impl->bindUnix(path, error);
}

void ServiceServer::stopWhenQuiet(std::chrono::milliseconds quiet)
{
    m_impl->stopWhenQuiet(quiet);
}

} // namespace nimbrel::service
