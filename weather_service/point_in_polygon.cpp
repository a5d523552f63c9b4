#include "point_in_polygon.h"

#include <charconv>
#include <cmath>

namespace nimbrel::service {

namespace {

// Rings larger than this are not an area outline any source sends.
constexpr std::size_t kMaxRingPoints = 100000;

bool readNumber(std::string_view& text, double& out)
{
    const char* end = text.data() + text.size();
    // from_chars takes no leading '+'.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    if (ec != std::errc() || !std::isfinite(out))
        return false;
    text.remove_prefix(static_cast<std::size_t>(ptr - text.data()));
    return true;
}

} // namespace

std::optional<GeoRing> parseCapPolygon(std::string_view text)
{
    GeoRing ring;
    const auto skipBlanks = [&] {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t' ||
                                 text.front() == '\n' || text.front() == '\r'))
            text.remove_prefix(1);
    };
    skipBlanks();
    while (!text.empty()) {
        GeoPoint p;
        if (!readNumber(text, p.latitude) || text.empty() || text.front() != ',')
            return std::nullopt;
        text.remove_prefix(1);
        if (!readNumber(text, p.longitude))
            return std::nullopt;
        if (std::abs(p.latitude) > 90 || std::abs(p.longitude) > 180 ||
            ring.size() >= kMaxRingPoints)
            return std::nullopt;
        ring.push_back(p);
        if (!text.empty() && text.front() != ' ' && text.front() != '\t' && text.front() != '\n' &&
            text.front() != '\r')
            return std::nullopt;
        skipBlanks();
    }
    if (ring.size() < 4 || ring.front().latitude != ring.back().latitude ||
        ring.front().longitude != ring.back().longitude)
        return std::nullopt;
    return ring;
}

bool ringContains(const GeoRing& ring, GeoPoint point)
{
    bool inside = false;
    const double x = point.longitude, y = point.latitude;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const double xi = ring[i].longitude, yi = ring[i].latitude;
        const double xj = ring[j].longitude, yj = ring[j].latitude;
        // On an edge: inside, so that a place on a border is told of both sides' warnings.
        const double cross = (xj - xi) * (y - yi) - (yj - yi) * (x - xi);
        if (std::abs(cross) < 1e-12 && x >= std::min(xi, xj) && x <= std::max(xi, xj) &&
            y >= std::min(yi, yj) && y <= std::max(yi, yj))
            return true;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

} // namespace nimbrel::service
