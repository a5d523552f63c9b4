#include "forecast/city_info.h"

#include <atomic>

namespace nimbrel {

namespace {
std::atomic<std::uint64_t> nextSerial{1};
}

TCityInfo::TCityInfo() : Serial(nextSerial.fetch_add(1, std::memory_order_relaxed)) {}

} // namespace nimbrel
