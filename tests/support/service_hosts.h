#pragma once

#include "cities/settings/settings.h"

#include <string>

namespace nimbrel::test {

// Sends every service, feeds and searches alike, to one local server.
inline void UseOneHostForAllServices(ServiceHosts& hosts, const std::string& hostPort)
{
    for (std::string* host : {&hosts.HostAFeed, &hosts.HostAWeb, &hosts.HostWFeed, &hosts.HostG,
                              &hosts.HostASearch, &hosts.HostWSearch})
        *host = hostPort;
}

} // namespace nimbrel::test
