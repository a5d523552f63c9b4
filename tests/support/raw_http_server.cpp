#include "tests/support/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nimbrel::test {

RawHttpServer::RawHttpServer(Responder respond, int port) : m_respond(std::move(respond))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(m_listen, 64);
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer()
{
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
}

std::vector<std::string> RawHttpServer::Requests()
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void RawHttpServer::SetResponder(Responder respond)
{
    std::lock_guard lock(m_mutex);
    m_respond = std::move(respond);
}

std::string RawHttpServer::Ok(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string RawHttpServer::Status(int code, const std::string& reason, const std::string& extra)
{
    return "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\n" + extra +
           "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

void RawHttpServer::Serve()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0)
            continue;
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd c{client, POLLIN, 0};
            if (::poll(&c, 1, 2000) <= 0)
                break;
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        Responder respond;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(head);
            respond = m_respond;
        }
        const std::string answer = respond(head);
        const std::chrono::milliseconds trickle = m_trickle;
        std::size_t sent = 0;
        while (sent < answer.size() && !(trickle.count() > 0 && m_stop)) {
            if (trickle.count() > 0 && sent > 0)
                std::this_thread::sleep_for(trickle);
            const std::size_t size = trickle.count() > 0 ? 1 : answer.size() - sent;
            const ssize_t n = ::send(client, answer.data() + sent, size, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        ::close(client);
    }
}

} // namespace nimbrel::test
