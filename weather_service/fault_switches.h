#pragma once

#include "weather_service.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace nimbrel::service {

// How one address misbehaves on purpose, for tests of the clients' failure handling.
struct Fault
{
    int delayMs = 0;      // wait before answering
    int status = 0;       // answer with this status (the document still follows); 0: as usual
    std::string redirect; // answer 302 with this Location; "self": the same address under /__moved
    bool incomplete = false;       // cut the document before its end marker
    bool closeMidBody = false;     // announce the whole length, send half, close the connection
    std::size_t oversizeBytes = 0; // pad the document to this size

    bool operator==(const Fault&) const = default;
};

// JSON keys: "delay_ms", "status", "redirect", "incomplete", "close_mid_body", "oversize_bytes".
// Throws std::invalid_argument on an unknown key or a value of the wrong kind.
Fault faultFromJson(const nlohmann::json& object, Fault base = {});
nlohmann::json faultToJson(const Fault& fault);

// The switches of every address; read and written from several server threads.
class FaultSwitches
{
public:
    Fault get(EndpointKind kind) const;
    void set(EndpointKind kind, const Fault& fault);
    void clear();

    // {"w-daily": {...}, "all": {...}}: replaces every switch; "all" applies to each address
    // and the named ones are applied over it. Throws std::invalid_argument on a bad name or value.
    void load(const nlohmann::json& document);
    nlohmann::json toJson() const;

private:
    mutable std::mutex m_mutex;
    std::map<EndpointKind, Fault> m_faults;
};

// The document without its end marker and what follows it (also without a last partial line).
std::string cutBeforeEndMarker(const std::string& body, EndpointKind kind);
// The document padded with comment lines before its end marker up to `size` bytes.
std::string padToSize(const std::string& body, EndpointKind kind, std::size_t size);

} // namespace nimbrel::service
