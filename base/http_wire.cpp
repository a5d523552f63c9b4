#include "base/http_wire.h"

#include <charconv>
#include <utility>

namespace nimbrel {

namespace {
constexpr std::string_view kRequestFormat = "nimbrel-http-request 2";
constexpr std::string_view kResultFormat = "nimbrel-http-result 1";

class Writer
{
public:
    void Text(std::string_view text)
    {
        m_bytes += std::to_string(text.size());
        m_bytes += ':';
        m_bytes += text;
        m_bytes += ',';
    }
    void Number(long long value) { Text(std::to_string(value)); }
    std::string Bytes() && { return std::move(m_bytes); }

private:
    std::string m_bytes;
};

// Reads the fields in order; the first malformed one fails the reader for good.
class Reader
{
public:
    explicit Reader(std::string_view bytes) : m_rest(bytes) {}

    std::string_view Text()
    {
        if (m_failed)
            return {};
        const std::size_t colon = m_rest.find(':');
        // Up to ten digits: no field comes near a gigabyte.
        if (colon == std::string_view::npos || colon == 0 || colon > 10)
            return Fail();
        std::size_t size = 0;
        const auto [end, error] = std::from_chars(m_rest.data(), m_rest.data() + colon, size);
        if (error != std::errc() || end != m_rest.data() + colon || (colon > 1 && m_rest[0] == '0'))
            return Fail();
        if (m_rest.size() - colon - 1 < size + 1 || m_rest[colon + 1 + size] != ',')
            return Fail();
        const std::string_view text = m_rest.substr(colon + 1, size);
        m_rest.remove_prefix(colon + 2 + size);
        return text;
    }

    template <typename Int> Int Number()
    {
        const std::string_view text = Text();
        long long value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (m_failed || text.empty() || error != std::errc() || end != text.data() + text.size() ||
            !std::in_range<Int>(value)) {
            Fail();
            return 0;
        }
        return static_cast<Int>(value);
    }

    bool Flag()
    {
        const auto value = Number<int>();
        if (value != 0 && value != 1)
            Fail();
        return value == 1;
    }

    // True when every field was well formed and nothing follows the last one.
    bool Done() const { return !m_failed && m_rest.empty(); }
    bool Failed() const { return m_failed; }
    std::string_view Rest() const { return m_rest; }

private:
    std::string_view Fail()
    {
        m_failed = true;
        return {};
    }

    std::string_view m_rest;
    bool m_failed = false;
};
} // namespace

std::string EncodeRequest(const HttpRequestSpec& request)
{
    Writer w;
    w.Text(kRequestFormat);
    w.Text(request.Url);
    w.Number(static_cast<long long>(request.HeaderLines.size()));
    for (const std::string& line : request.HeaderLines)
        w.Text(line);
    w.Number(request.FollowRedirects);
    w.Text(request.Proxy.Host);
    w.Number(request.Proxy.Port);
    w.Text(request.Proxy.UserName);
    w.Text(request.Proxy.Password);
    w.Number(request.Proxy.Basic);
    w.Number(request.ConnectTimeoutSeconds);
    w.Number(request.ReadTimeoutSeconds);
    w.Number(request.TotalTimeoutSeconds);
    w.Number(static_cast<long long>(request.MaxBodyBytes));
    w.Text(request.UnixSocket);
    return std::move(w).Bytes();
}

std::optional<HttpRequestSpec> DecodeRequest(std::string_view bytes)
{
    Reader r(bytes);
    if (r.Text() != kRequestFormat)
        return std::nullopt;
    HttpRequestSpec request;
    request.Url = r.Text();
    const auto headers = r.Number<int>();
    if (headers < 0 || headers > 1000)
        return std::nullopt;
    for (int i = 0; i < headers; ++i)
        request.HeaderLines.emplace_back(r.Text());
    request.FollowRedirects = r.Flag();
    request.Proxy.Host = r.Text();
    request.Proxy.Port = r.Number<int>();
    request.Proxy.UserName = r.Text();
    request.Proxy.Password = r.Text();
    request.Proxy.Basic = r.Flag();
    request.ConnectTimeoutSeconds = r.Number<long>();
    request.ReadTimeoutSeconds = r.Number<long>();
    request.TotalTimeoutSeconds = r.Number<long>();
    request.MaxBodyBytes = r.Number<std::size_t>();
    request.UnixSocket = r.Text();
    if (!r.Done())
        return std::nullopt;
    return request;
}

std::string EncodeResult(const HttpResult& result)
{
    Writer w;
    w.Text(kResultFormat);
    w.Number(result.Failed);
    w.Text(result.FailureText);
    w.Number(result.Status);
    w.Text(result.Body);
    return std::move(w).Bytes();
}

std::optional<HttpResult> DecodeResult(std::string_view bytes)
{
    Reader r(bytes);
    if (r.Text() != kResultFormat)
        return std::nullopt;
    HttpResult result;
    result.Failed = r.Flag();
    result.FailureText = r.Text();
    result.Status = r.Number<long>();
    result.Body = r.Text();
    if (!r.Done())
        return std::nullopt;
    return result;
}

std::string EncodeFrame(long long id, std::string_view payload)
{
    Writer inner;
    inner.Number(id);
    std::string content = std::move(inner).Bytes();
    content += payload;
    Writer outer;
    outer.Text(content);
    return std::move(outer).Bytes();
}

FrameRead TakeFrame(std::string& buffer, std::size_t limit, Frame& frame)
{
    // Up to ten digits of length, as in every field.
    const std::size_t colon = buffer.find(':');
    if (colon == std::string::npos)
        return buffer.size() > 10 ? FrameRead::Malformed : FrameRead::NeedMore;
    std::size_t size = 0;
    const auto [end, error] = std::from_chars(buffer.data(), buffer.data() + colon, size);
    if (colon == 0 || colon > 10 || error != std::errc() || end != buffer.data() + colon ||
        (colon > 1 && buffer[0] == '0'))
        return FrameRead::Malformed;
    if (size > limit)
        return FrameRead::TooLarge;
    if (buffer.size() < colon + size + 2)
        return FrameRead::NeedMore;
    if (buffer[colon + 1 + size] != ',')
        return FrameRead::Malformed;
    Reader content(std::string_view(buffer).substr(colon + 1, size));
    const auto id = content.Number<long long>();
    if (content.Failed() || id < 1)
        return FrameRead::Malformed;
    frame.Id = id;
    frame.Payload = content.Rest();
    buffer.erase(0, colon + size + 2);
    return FrameRead::Whole;
}

} // namespace nimbrel
