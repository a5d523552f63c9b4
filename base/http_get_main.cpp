// nimbrel-http-get: makes one HTTP request for Nimbrel, read from standard input, and
// writes its result to standard output (see base/http_wire.h), then ends.

#include "base/curl_get.h"
#include "base/http_wire.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

using namespace nimbrel;

namespace {
// No request comes near this; anything longer is not one.
constexpr std::size_t kMaxRequestBytes = 1024 * 1024;

bool ReadRequest(std::string& bytes)
{
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > kMaxRequestBytes)
            return false;
    }
}

bool WriteAnswer(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace

int main()
{
    // Ends with the program (the thread that started it), should the program end first.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (isatty(0)) {
        std::fputs("nimbrel-http-get makes the HTTP requests of Nimbrel, which starts it; it "
                   "is not meant to be run by hand.\n",
                   stderr);
        return 2;
    }
    std::string input;
    const std::optional<HttpRequestSpec> request =
        ReadRequest(input) ? DecodeRequest(input) : std::nullopt;
    if (!request) {
        std::fputs("nimbrel-http-get: no readable request on standard input\n", stderr);
        return 2;
    }
    const bool answered = WriteAnswer(EncodeResult(CurlGet(*request)));
    // Straight out: libcurl may have left a name lookup running on a thread of its own
    // after a time-out, and there is nothing to tidy.
    _exit(answered ? 0 : 1);
}
