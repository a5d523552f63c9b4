#pragma once

#include "civil_time.h"
#include "fault_switches.h"
#include "request_log.h"
#include "weather_service.h"

#include <chrono>
#include <memory>
#include <string>

namespace nimbrel::service {

// The HTTP/1.1 side of the service: carries WeatherService's answers, applies the fault
// switches, logs every request head as received, and, with `testControls`, serves the
// control addresses under "/__control/" (without it they do not exist: whoever can reach the
// service could otherwise read its log and steer its answers).
class ServiceServer
{
public:
    ServiceServer(const WeatherService& service, FaultSwitches& faults, RequestLog& log,
                  ServiceClock& clock, int threads, bool testControls = false);
    ~ServiceServer();

    // Port 0 takes any free port. Returns the port bound, or -1.
    int bind(const std::string& host, int port);
    // Listens on a Unix-domain socket at `path`, readable and writable by this user only; a
    // socket left there by a service that is gone is replaced, a living one is not. Returns
    // false with `error` set.
    bool bindUnix(const std::string& path, std::string& error);
    // Serves until stop(); returns false when it could not listen.
    bool run();
    void stop();
    // Once no connection has come or been open for `quiet`, takes the socket's name away
    // (so the next client starts a new service instead of knocking at a closing door),
    // finishes what is still arriving and stops. Runs in a thread of its own.
    void stopWhenQuiet(std::chrono::milliseconds quiet);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace nimbrel::service
