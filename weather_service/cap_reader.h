#pragma once

#include "point_in_polygon.h"
#include "warnings_model.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::service {

// One <area> of a CAP message: its name and its outlines and codes, any of which may be
// missing. A feed entry that carries its area's fields without an <area> around them has one.
struct CapArea
{
    std::string name;       // areaDesc
    std::string foldedName; // the name folded as searches fold names, to match a place's
    std::vector<GeoRing> polygons;
    std::vector<std::string> geocodes; // "EMMA_ID=DE413", "NUTS3=DE300"
};

// One <info> block of a CAP message (one language) with the areas it names.
struct CapInfo
{
    Warning warning;
    std::vector<CapArea> areas;
    bool awarenessGiven = false; // a level came from awareness_level, not the severity
};

// One CAP message: full <alert> documents, or the entries of an Atom or RSS feed of alerts
// whose CAP fields are given in the entry (a feed may carry both).
struct CapMessage
{
    std::vector<CapInfo> infos;
};

struct CapFeed
{
    std::vector<CapMessage> messages;
    int skipped = 0; // entries without an identifier, or not "Actual" (tests and exercises)
    int badPolygons = 0;
};

class CapFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads a CAP document or a feed of CAP entries. Throws CapFormatError naming the line of
// malformed XML; document type declarations (and so entity definitions) are refused.
CapFeed readCapFeed(std::string_view xml, std::string_view source);

} // namespace nimbrel::service
