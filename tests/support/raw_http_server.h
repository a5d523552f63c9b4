#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nimbrel::test {

// A loopback HTTP server that keeps every request exactly as its bytes arrived, so tests
// can check the request line and every header line a client sent, in order. Each
// connection gets the answer of `respond`, given the raw request head, then is closed.
class RawHttpServer
{
public:
    using Responder = std::function<std::string(const std::string& requestHead)>;

    // port 0: any free port. A given port that is taken gives a free one instead.
    explicit RawHttpServer(Responder respond, int port = 0);
    ~RawHttpServer();

    int Port() const { return m_port; }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::vector<std::string> Requests();
    void SetResponder(Responder respond);
    // Answers a byte at a time with this pause between bytes (zero: at once), as a server
    // that trickles does; the server's end cuts such an answer short.
    void SetTrickle(std::chrono::milliseconds pause) { m_trickle = pause; }

    static std::string Ok(const std::string& body);
    static std::string Status(int code, const std::string& reason, const std::string& extra = {});

private:
    void Serve();

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<std::chrono::milliseconds> m_trickle{std::chrono::milliseconds(0)};
    std::mutex m_mutex;
    Responder m_respond;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

} // namespace nimbrel::test
