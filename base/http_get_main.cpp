// nimbrel-http-get: makes the HTTP requests of Nimbrel. Requests come in frames on standard
// input and are made side by side, a thread each; each result goes back in a frame on
// standard output as soon as it is there (see base/http_wire.h). At the end of its input it
// finishes the requests it has and ends.

#include "base/curl_get.h"
#include "base/http_wire.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

using namespace nimbrel;

namespace {
// No request comes near this; a frame that says more is not one.
constexpr std::size_t kMaxRequestBytes = 1024 * 1024;

std::mutex writing;
std::mutex mutex;
std::condition_variable ended;
int running = 0;

void WriteAnswer(const std::string& bytes)
{
    std::lock_guard lock(writing);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the program is gone
        done += static_cast<std::size_t>(n);
    }
}

void Serve(long long id, HttpRequestSpec request)
{
    WriteAnswer(EncodeFrame(id, EncodeResult(CurlGet(request))));
    std::lock_guard lock(mutex);
    --running;
    ended.notify_all();
}

[[noreturn]] void Refuse(const char* why)
{
    std::fprintf(stderr, "nimbrel-http-get: %s\n", why);
    std::fflush(stderr);
    _exit(2);
}
} // namespace

int main()
{
    // Ends with the program (the thread that started it), should the program end first.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // libcurl is told not to use signals, so a server that hangs up while a request is sent
    // would otherwise end the helper and every request of its burst; the program going away
    // mid-answer is seen as a failed write.
    std::signal(SIGPIPE, SIG_IGN);
    if (isatty(0))
        Refuse("it makes the HTTP requests of Nimbrel, which starts it; it is not "
               "meant to be run by hand");
    std::string buffer;
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t n = read(0, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Refuse("its input cannot be read");
        if (n == 0)
            break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        Frame frame;
        FrameRead read;
        while ((read = TakeFrame(buffer, kMaxRequestBytes, frame)) == FrameRead::Whole) {
            std::optional<HttpRequestSpec> request = DecodeRequest(frame.Payload);
            if (!request)
                Refuse("a request on its input cannot be read");
            {
                std::lock_guard lock(mutex);
                ++running;
            }
            std::thread(Serve, frame.Id, std::move(*request)).detach();
        }
        if (read != FrameRead::NeedMore)
            Refuse("its input holds no request frames");
    }
    std::unique_lock lock(mutex);
    ended.wait(lock, [] { return running == 0; });
    // Straight out: libcurl may have left a name lookup running on a thread of its own
    // after a time-out, and there is nothing to tidy.
    std::fflush(stderr);
    _exit(0);
}
