#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace nimbrel::service {

struct GeoPoint
{
    double latitude = 0;
    double longitude = 0;
};

// One closed ring of an area's outline.
using GeoRing = std::vector<GeoPoint>;

// A CAP polygon: "lat,lon lat,lon ..." with at least four pairs, the first repeated last. A
// malformed one is nothing: an area the service cannot read holds no place.
std::optional<GeoRing> parseCapPolygon(std::string_view text);

// Whether the point lies inside the ring (even-odd rule; on the edge counts as inside).
bool ringContains(const GeoRing& ring, GeoPoint point);

} // namespace nimbrel::service
