#include "base/http_get.h"

#include "base/http_wire.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nimbrel {

namespace {
// Function statics: a test program sets the helper while its own statics are made.
std::mutex& CandidatesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& Candidates()
{
    static std::vector<std::string> candidates;
    return candidates;
}

// Beyond the body, what the helper's answer may hold (its status and failure text).
constexpr std::size_t kAnswerOverhead = 1024 * 1024;

HttpResult Failure(std::string text)
{
    HttpResult result;
    result.Failed = true;
    result.FailureText = std::move(text);
    return result;
}

std::string ErrnoText(int error)
{
    return std::strerror(error);
}

// The first candidate that can run; empty with `failure` set when none can.
std::string FindProgram(std::string& failure)
{
    std::vector<std::string> candidates;
    {
        std::lock_guard lock(CandidatesMutex());
        candidates = Candidates();
    }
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

// A file descriptor, closed when it goes.
class Fd
{
public:
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(); }
    int Get() const { return m_fd; }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// Both ends close on exec, so that a helper another download thread starts meanwhile holds
// no end of this pipe. A program started with a standard stream closed gets pipe ends
// among 0 to 2; they are moved above, or the helper's dup2 onto them would do nothing.
bool MakePipe(Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    for (int& fd : fds) {
        if (fd < 3) {
            const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
            close(fd);
            fd = moved;
        }
    }
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
    return readEnd.Get() >= 0 && writeEnd.Get() >= 0;
}

// A helper that died before reading its request must not end the program with SIGPIPE:
// the signal is held back on this thread for the write and taken away if it came.
bool WriteAll(int fd, const std::string& bytes)
{
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    std::size_t done = 0;
    bool broken = false;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            broken = errno == EPIPE;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (broken && !sigismember(&before, SIGPIPE)) {
        const timespec none{};
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return done == bytes.size();
}

// Everything up to the end of the stream; false when it grows beyond `limit`.
bool ReadAll(int fd, std::string& bytes, std::size_t limit)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        if (bytes.size() + static_cast<std::size_t>(n) > limit)
            return false;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

int WaitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string HowItEnded(int status)
{
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}
} // namespace

void SetHttpGetProgram(std::vector<std::string> candidates)
{
    std::lock_guard lock(CandidatesMutex());
    Candidates() = std::move(candidates);
}

HttpResult HttpGet(const HttpRequestSpec& request)
{
    std::string failure;
    const std::string program = FindProgram(failure);
    if (program.empty())
        return Failure(failure);

    Fd requestRead, requestWrite, answerRead, answerWrite;
    if (!MakePipe(requestRead, requestWrite) || !MakePipe(answerRead, answerWrite))
        return Failure("Could not start the HTTP helper: " + ErrnoText(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, requestRead.Get(), 0);
    posix_spawn_file_actions_adddup2(&actions, answerWrite.Get(), 1);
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

    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return Failure("Could not start the HTTP helper " + program + ": " + ErrnoText(spawned));
    requestRead.Reset();
    answerWrite.Reset();

    // The helper reads its whole request before it answers, so the two cannot block each
    // other.
    WriteAll(requestWrite.Get(), EncodeRequest(request));
    requestWrite.Reset();
    std::string answer;
    const bool whole = ReadAll(answerRead.Get(), answer, request.MaxBodyBytes + kAnswerOverhead);
    if (!whole)
        kill(pid, SIGKILL);
    answerRead.Reset();
    const int status = WaitFor(pid);

    if (!whole)
        return Failure("The HTTP helper answered more than " +
                       std::to_string(request.MaxBodyBytes / (1024 * 1024)) + " MB: " +
                       request.Url);
    std::optional<HttpResult> result = DecodeResult(answer);
    if (!result)
        return Failure("The HTTP helper ended without an answer (" + HowItEnded(status) + ")");
    return std::move(*result);
}

} // namespace nimbrel
