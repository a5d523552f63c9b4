#include "base/http_get.h"

#include "base/http_wire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace nimbrel {

namespace {

// Requests come in bursts (a refresh of every city, the current temperature after the
// forecast, the hours after a click): the helper stays this long after its last answer.
constexpr auto kLinger = std::chrono::seconds(1);
// Beyond the body, what a frame of the helper's answer may hold.
constexpr std::size_t kAnswerOverhead = 1024 * 1024;
// Beyond a request's own time-outs, how long its answer may take before the helper is taken
// for hung (stopped, stuck, or silent after half an answer).
constexpr std::chrono::milliseconds kHelperGrace = std::chrono::seconds(10);
// The test switch (SetHttpGetLimitsForTests).
std::atomic<long> totalTimeoutForTests{0};
std::atomic<std::chrono::milliseconds> helperGrace{kHelperGrace};
// A helper that does not take its input for this long takes no more requests.
constexpr timeval kSendLimit{10, 0};

HttpResult Failure(std::string text)
{
    HttpResult result;
    result.Failed = true;
    result.FailureText = std::move(text);
    return result;
}

std::string HowItEnded(int status)
{
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

// One running helper and the requests it serves. Its own thread starts the helper, reads
// its answers and waits for its end: the helper ends with that thread (it asks the kernel
// for that), so the thread must outlive every request, which a download thread does not.
class Link
{
public:
    explicit Link(std::string program) : m_program(std::move(program)) {}
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    // Closed only when no request can be sending on it any more.
    ~Link()
    {
        if (m_socket >= 0)
            close(m_socket);
    }

    // A number for a new request, or 0 when this link takes no more.
    long long Enter(std::size_t limit)
    {
        std::lock_guard lock(m_mutex);
        if (m_closing)
            return 0;
        const long long id = m_nextId++;
        m_waiting[id] = Waiter{limit};
        return id;
    }

    HttpResult Run(long long id, const HttpRequestSpec& request)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
        if (m_socket < 0) {
            m_waiting.erase(id);
            return Failure(m_startFailure);
        }
        lock.unlock();
        // A helper that cannot be given its request is of no more use: the link is cut, and
        // its end, when seen, answers every request it had. (Cut, not killed: the helper
        // may have been waited for already, and its process number taken by another.)
        if (!Send(EncodeFrame(id, EncodeRequest(request))))
            shutdown(m_socket, SHUT_RDWR);
        lock.lock();
        // The total time-out covers the connection too.
        const std::chrono::milliseconds limit =
            std::chrono::seconds(request.TotalTimeoutSeconds) + helperGrace.load();
        if (!m_changed.wait_for(lock, limit, [&] { return m_waiting[id].Done; })) {
            // The helper's own time-outs would have answered by now: it is hung. The link is
            // cut, the helper killed by its thread, and the next request starts another.
            m_waiting.erase(id);
            GiveUpLocked();
            return Failure("The HTTP helper did not answer within " +
                           std::to_string((limit.count() + 999) / 1000) +
                           " s; it is started again");
        }
        HttpResult result = std::move(m_waiting[id].Result);
        m_waiting.erase(id);
        if (m_waiting.empty())
            m_idleSince = std::chrono::steady_clock::now();
        m_changed.notify_all();
        return result;
    }

    // No new requests, and none answered: the helper is ended, and every request it still
    // has fails.
    void GiveUpLocked()
    {
        if (m_givenUp)
            return;
        m_givenUp = true;
        m_closing = true;
        if (m_socket >= 0)
            shutdown(m_socket, SHUT_RDWR);
        m_changed.notify_all();
    }

    // No new requests: the helper goes as soon as the ones it has are answered.
    void Close()
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_changed.notify_all();
    }

    void Serve()
    {
        std::string failure;
        const int socket = Start(failure);
        {
            std::lock_guard lock(m_mutex);
            m_socket = socket;
            m_started = true;
            m_startFailure = failure;
            if (socket < 0)
                m_closing = true;
            m_idleSince = std::chrono::steady_clock::now();
        }
        m_changed.notify_all();
        if (socket < 0)
            return;
        const std::string lost = ReadAnswers();
        // A request still being sent to a helper that is gone or given up fails at once.
        shutdown(socket, SHUT_RDWR);
        bool givenUp = false;
        {
            std::lock_guard lock(m_mutex);
            givenUp = m_givenUp;
        }
        // A hung helper would never end by itself. It has not been waited for yet, so its
        // process number is still its own.
        if (givenUp)
            kill(m_pid, SIGKILL);
        const int status = WaitForHelper();
        std::lock_guard lock(m_mutex);
        m_closing = true;
        const std::string text =
            givenUp ? std::string("The HTTP helper did not answer in time; it is started again")
            : lost.empty() ? "The HTTP helper ended without an answer (" + HowItEnded(status) + ")"
                           : lost;
        for (auto& [id, waiter] : m_waiting)
            if (!waiter.Done) {
                waiter.Result = Failure(text);
                waiter.Done = true;
            }
        m_changed.notify_all();
    }

private:
    struct Waiter
    {
        std::size_t Limit = 0;
        bool Done = false;
        HttpResult Result = {};
    };

    // The helper, with one end of a socket pair as its standard input and output.
    int Start(std::string& failure)
    {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            failure = std::string("Could not start the HTTP helper: ") + std::strerror(errno);
            return -1;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        // Descriptors the program opened without close-on-exec stay with the program.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        // The helper starts with no signal blocked or ignored, whatever this thread has.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::string path = m_program;
        char* argv[] = {path.data(), nullptr};
        const int spawned = posix_spawn(&m_pid, path.c_str(), &actions, &attributes, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(ends[1]);
        // A helper that stops reading cannot hold a request on its way for long.
        setsockopt(ends[0], SOL_SOCKET, SO_SNDTIMEO, &kSendLimit, sizeof kSendLimit);
        if (spawned != 0) {
            close(ends[0]);
            failure =
                "Could not start the HTTP helper " + m_program + ": " + std::strerror(spawned);
            return -1;
        }
        return ends[0];
    }

    bool Send(const std::string& bytes)
    {
        std::lock_guard lock(m_sendMutex);
        std::size_t done = 0;
        while (done < bytes.size()) {
            // MSG_NOSIGNAL: a helper that died must not end the program with SIGPIPE.
            const ssize_t n =
                send(m_socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Until the helper's end; what went wrong with its answers, empty when nothing did.
    std::string ReadAnswers()
    {
        std::string buffer;
        char chunk[64 * 1024];
        for (;;) {
            if (!WaitForBytes())
                continue;
            const ssize_t n = read(m_socket, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return {};
            buffer.append(chunk, static_cast<std::size_t>(n));
            if (std::string lost = TakeAnswers(buffer); !lost.empty()) {
                kill(m_pid, SIGKILL);
                return lost;
            }
        }
    }

    // Waits for the helper to write; false after a while without, when the link was idle
    // long enough and has been closed.
    bool WaitForBytes()
    {
        {
            std::lock_guard lock(m_mutex);
            const bool idle =
                m_waiting.empty() &&
                (m_closing || std::chrono::steady_clock::now() - m_idleSince >= kLinger);
            if (idle && !m_shutDown) {
                m_closing = true;
                m_shutDown = true;
                // The helper sees the end of its input, answers nothing more and ends.
                shutdown(m_socket, SHUT_WR);
            }
        }
        pollfd p{m_socket, POLLIN, 0};
        return poll(&p, 1, 100) > 0;
    }

    std::string TakeAnswers(std::string& buffer)
    {
        std::lock_guard lock(m_mutex);
        std::size_t limit = 0;
        for (const auto& [id, waiter] : m_waiting)
            limit = std::max(limit, waiter.Limit);
        limit += kAnswerOverhead;
        Frame frame;
        for (;;) {
            const FrameRead read = TakeFrame(buffer, limit, frame);
            if (read == FrameRead::NeedMore)
                return {};
            if (read == FrameRead::TooLarge)
                return "The HTTP helper answered more than " +
                       std::to_string(limit / (1024 * 1024)) + " MB";
            const auto waiter = m_waiting.find(frame.Id);
            std::optional<HttpResult> result;
            if (read == FrameRead::Whole && waiter != m_waiting.end() && !waiter->second.Done)
                result = DecodeResult(frame.Payload);
            if (!result)
                return "The HTTP helper's answer could not be read";
            waiter->second.Result = std::move(*result);
            waiter->second.Done = true;
            m_changed.notify_all();
        }
    }

    int WaitForHelper()
    {
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    const std::string m_program;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::mutex m_sendMutex;
    bool m_started = false;
    bool m_closing = false;
    bool m_shutDown = false;
    bool m_givenUp = false;
    int m_socket = -1;
    pid_t m_pid = -1;
    std::string m_startFailure;
    long long m_nextId = 1;
    std::map<long long, Waiter> m_waiting;
    std::chrono::steady_clock::time_point m_idleSince;
};

// Function statics, so that a test program can set the helper while its own statics are
// made; and never destroyed, so that a download thread still running when the program ends
// cannot find them gone.
std::mutex& LinkMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::vector<std::string>& Candidates()
{
    static auto* candidates = new std::vector<std::string>;
    return *candidates;
}

std::shared_ptr<Link>& CurrentLink()
{
    static auto* link = new std::shared_ptr<Link>;
    return *link;
}

// The first candidate that can run; empty with `failure` set when none can.
std::string FindProgram(const std::vector<std::string>& candidates, std::string& failure)
{
    std::string looked;
    for (const std::string& path : candidates) {
        if (access(path.c_str(), X_OK) == 0)
            return path;
        looked += (looked.empty() ? "" : ", ") + path;
    }
    failure = std::string("The HTTP helper ") + kHttpGetProgramName + " was not found" +
              (looked.empty() ? std::string() : " (looked for " + looked + ")");
    return {};
}

} // namespace

void SetHttpGetProgram(std::vector<std::string> candidates)
{
    std::lock_guard lock(LinkMutex());
    Candidates() = std::move(candidates);
    if (CurrentLink())
        CurrentLink()->Close();
    CurrentLink().reset();
}

bool IsLoopbackUrl(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return false;
    std::string authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        in6_addr address{};
        if (close == std::string::npos ||
            inet_pton(AF_INET6, authority.substr(1, close - 1).c_str(), &address) != 1)
            return false;
        return IN6_IS_ADDR_LOOPBACK(&address) ||
               (IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127);
    }
    std::string host = authority.substr(0, authority.find(':'));
    for (char& c : host)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    const std::string under = ".localhost";
    if (host == "localhost" || (host.size() > under.size() &&
                                host.compare(host.size() - under.size(), under.size(), under) == 0))
        return true;
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

void SetHttpGetLimitsForTests(long totalTimeoutSeconds, std::chrono::milliseconds grace)
{
    totalTimeoutForTests = totalTimeoutSeconds;
    helperGrace = grace;
}

HttpResult HttpGet(const HttpRequestSpec& original)
{
    HttpRequestSpec limited;
    const long total = totalTimeoutForTests;
    const bool direct = !original.Proxy.Host.empty() && IsLoopbackUrl(original.Url);
    const bool endless = original.TotalTimeoutSeconds <= 0;
    if (total > 0 || direct || endless) {
        limited = original;
        // No request goes without an end.
        if (endless)
            limited.TotalTimeoutSeconds = HttpRequestSpec{}.TotalTimeoutSeconds;
        if (total > 0)
            limited.TotalTimeoutSeconds = std::min(limited.TotalTimeoutSeconds, total);
        // Not even handed to the helper: the password stays in this process.
        if (direct)
            limited.Proxy = {};
    }
    const HttpRequestSpec& request = total > 0 || direct || endless ? limited : original;
    std::shared_ptr<Link> link;
    long long id = 0;
    {
        std::lock_guard lock(LinkMutex());
        std::shared_ptr<Link>& current = CurrentLink();
        // A helper that runs takes the request; the helper is looked for only to start one.
        if (current)
            id = current->Enter(request.MaxBodyBytes);
        if (id == 0) {
            std::string failure;
            const std::string program = FindProgram(Candidates(), failure);
            if (program.empty())
                return Failure(failure);
            current = std::make_shared<Link>(program);
            id = current->Enter(request.MaxBodyBytes);
            // The thread keeps the link alive until the helper has ended.
            std::thread([serving = current] { serving->Serve(); }).detach();
        }
        link = current;
    }
    return link->Run(id, request);
}

} // namespace nimbrel
