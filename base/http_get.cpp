#include "base/http_get.h"

#include "base/http_wire.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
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
        m_changed.wait(lock, [&] { return m_waiting[id].Done; });
        HttpResult result = std::move(m_waiting[id].Result);
        m_waiting.erase(id);
        if (m_waiting.empty())
            m_idleSince = std::chrono::steady_clock::now();
        m_changed.notify_all();
        return result;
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
        const int status = WaitForHelper();
        std::lock_guard lock(m_mutex);
        m_closing = true;
        const std::string text =
            lost.empty() ? "The HTTP helper ended without an answer (" + HowItEnded(status) + ")"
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
    int m_socket = -1;
    pid_t m_pid = -1;
    std::string m_startFailure;
    long long m_nextId = 1;
    std::map<long long, Waiter> m_waiting;
    std::chrono::steady_clock::time_point m_idleSince;
};

// Function statics: a test program sets the helper while its own statics are made.
std::mutex& LinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& Candidates()
{
    static std::vector<std::string> candidates;
    return candidates;
}

std::shared_ptr<Link>& CurrentLink()
{
    static std::shared_ptr<Link> link;
    return link;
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

HttpResult HttpGet(const HttpRequestSpec& request)
{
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
