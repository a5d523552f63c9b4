#include "cities/settings/settings.h"

#include <arpa/inet.h>

namespace nimbrel {

namespace {

bool IsAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Labels of letters, digits and inner hyphens, 1..63 long, 253 in all. A name whose labels
// are all digits must be a dotted IPv4 address.
bool IsHostName(std::string_view name)
{
    if (name.empty() || name.size() > 253)
        return false;
    bool allDigits = true;
    std::size_t labelStart = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '.') {
            const char c = name[i];
            if (!IsAsciiLetterOrDigit(c) && c != '-')
                return false;
            continue;
        }
        const std::string_view label = name.substr(labelStart, i - labelStart);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        if (label.find_first_not_of("0123456789") != std::string_view::npos)
            allDigits = false;
        labelStart = i + 1;
    }
    if (!allDigits)
        return true;
    in_addr address{};
    return ::inet_pton(AF_INET, std::string(name).c_str(), &address) == 1;
}

bool IsPort(std::string_view digits)
{
    if (digits.empty() || digits.size() > 5 || digits.front() == '0')
        return false;
    unsigned port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    return port >= 1 && port <= 65535;
}

} // namespace

bool IsServiceHost(std::string_view text)
{
    std::string_view host = text;
    std::string_view port;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            return false;
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return false;
            port = rest.substr(1);
            if (!IsPort(port))
                return false;
        }
        in6_addr address{};
        return host.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos &&
               ::inet_pton(AF_INET6, std::string(host).c_str(), &address) == 1;
    }
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        host = text.substr(0, colon);
        if (!IsPort(text.substr(colon + 1)))
            return false;
    }
    return IsHostName(host);
}

ServiceHosts Settings::DefaultServiceHosts()
{
    ServiceHosts hosts;
    hosts.HostAFeed = kDefaultServiceHost;
    hosts.HostAWeb = kDefaultServiceHost;
    hosts.HostWFeed = kDefaultServiceHost;
    hosts.HostG = kDefaultServiceHost;
    hosts.HostASearch = kDefaultServiceHost;
    hosts.HostWSearch = kDefaultServiceHost;
    hosts.XoapPartnerId = "5550123487";
    hosts.XoapKey = "a7f0c5e81d92b6e4";
    return hosts;
}

} // namespace nimbrel
