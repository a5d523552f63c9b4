#include "forecast/forecast_model.h"

#include <algorithm>

namespace nimbrel {

std::string PictureRelativePath(const TPictureOrder& order)
{
    if (order.Kind != TPictureOrder::TKind::Load || order.Code.empty())
        return {};
    if (order.Size != "large" && order.Size != "small")
        return {};
    const bool plain = std::all_of(order.Code.begin(), order.Code.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '_' || c == '-';
    });
    if (!plain)
        return {};
    return order.Size + "/" + order.Code + ".png";
}

} // namespace nimbrel
