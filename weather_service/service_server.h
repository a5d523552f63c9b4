#pragma once

#include "civil_time.h"
#include "fault_switches.h"
#include "request_log.h"
#include "weather_service.h"

#include <memory>
#include <string>

namespace nimbrel::service {

// The HTTP/1.1 side of the service: carries WeatherService's answers, applies the fault
// switches, logs every request head as received, and serves the control addresses under
// "/__control/".
class ServiceServer
{
public:
    ServiceServer(const WeatherService& service, FaultSwitches& faults, RequestLog& log,
                  ServiceClock& clock, int threads);
    ~ServiceServer();

    // Port 0 takes any free port. Returns the port bound, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(); returns false when it could not listen.
    bool run();
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace nimbrel::service
