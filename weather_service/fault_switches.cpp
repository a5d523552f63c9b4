#include "fault_switches.h"

#include <stdexcept>

namespace nimbrel::service {

Fault faultFromJson(const nlohmann::json& object, Fault base)
{
    if (!object.is_object())
        throw std::invalid_argument("a fault is a JSON object");
    const auto number = [](const nlohmann::json& v, const std::string& key) {
        if (!v.is_number_integer() || v.get<long long>() < 0)
            throw std::invalid_argument(key + " must be a whole number, not negative");
        return v.get<long long>();
    };
    const auto flag = [](const nlohmann::json& v, const std::string& key) {
        if (v.is_boolean())
            return v.get<bool>();
        if (v.is_number_integer())
            return v.get<long long>() != 0;
        throw std::invalid_argument(key + " must be true or false");
    };
    for (const auto& [key, value] : object.items()) {
        if (key == "delay_ms") {
            base.delayMs = static_cast<int>(number(value, key));
        } else if (key == "status") {
            const long long status = number(value, key);
            if (status != 0 && (status < 100 || status > 599))
                throw std::invalid_argument("status must be 0 or 100 to 599");
            base.status = static_cast<int>(status);
        } else if (key == "redirect") {
            if (!value.is_string())
                throw std::invalid_argument("redirect must be a text");
            base.redirect = value.get<std::string>();
        } else if (key == "incomplete") {
            base.incomplete = flag(value, key);
        } else if (key == "close_mid_body") {
            base.closeMidBody = flag(value, key);
        } else if (key == "oversize_bytes") {
            base.oversizeBytes = static_cast<std::size_t>(number(value, key));
        } else {
            throw std::invalid_argument("unknown fault switch: " + key);
        }
    }
    return base;
}

nlohmann::json faultToJson(const Fault& fault)
{
    return nlohmann::json{{"delay_ms", fault.delayMs},
                          {"status", fault.status},
                          {"redirect", fault.redirect},
                          {"incomplete", fault.incomplete},
                          {"close_mid_body", fault.closeMidBody},
                          {"oversize_bytes", fault.oversizeBytes}};
}

Fault FaultSwitches::get(EndpointKind kind) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_faults.find(kind);
    return it == m_faults.end() ? Fault{} : it->second;
}

void FaultSwitches::set(EndpointKind kind, const Fault& fault)
{
    std::lock_guard lock(m_mutex);
    m_faults[kind] = fault;
}

void FaultSwitches::clear()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

void FaultSwitches::load(const nlohmann::json& document)
{
    if (!document.is_object())
        throw std::invalid_argument("the fault switches are a JSON object keyed by address kind");
    Fault all;
    if (document.contains("all"))
        all = faultFromJson(document.at("all"));
    std::map<EndpointKind, Fault> faults;
    for (const EndpointKind kind : kAllEndpointKinds)
        faults[kind] = all;
    for (const auto& [key, value] : document.items()) {
        if (key == "all")
            continue;
        const auto kind = kindFromName(key);
        if (!kind)
            throw std::invalid_argument("unknown address kind: " + key);
        faults[*kind] = faultFromJson(value, all);
    }
    std::lock_guard lock(m_mutex);
    m_faults = std::move(faults);
}

nlohmann::json FaultSwitches::toJson() const
{
    nlohmann::json out = nlohmann::json::object();
    for (const EndpointKind kind : kAllEndpointKinds)
        out[kindName(kind)] = faultToJson(get(kind));
    return out;
}

std::string cutBeforeEndMarker(const std::string& body, EndpointKind kind)
{
    const std::size_t at = body.rfind(endMarker(kind));
    if (at == std::string::npos)
        return body.substr(0, body.size() / 2);
    return body.substr(0, at);
}

std::string padToSize(const std::string& body, EndpointKind kind, std::size_t size)
{
    if (body.size() >= size)
        return body;
    std::size_t at = body.rfind(endMarker(kind));
    if (at == std::string::npos)
        at = body.size();
    const std::string line = "<!-- padding to test the size limit of the client -->\r\n";
    std::string filler;
    const std::size_t needed = size - body.size();
    filler.reserve(needed);
    while (filler.size() + line.size() <= needed)
        filler += line;
    filler.append(needed - filler.size(), ' ');
    std::string out;
    out.reserve(size);
    out.append(body, 0, at);
    out += filler;
    out.append(body, at, std::string::npos);
    return out;
}

} // namespace nimbrel::service
