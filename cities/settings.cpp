#include "cities/settings.h"

namespace nimbrel {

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
