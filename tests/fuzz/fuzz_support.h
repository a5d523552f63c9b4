#pragma once

#include "forecast/city_info.h"
#include "forecast/date_rules.h"
#include "forecast/forecast_model.h"
#include "lang/lang_lookup.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace nimbrel::fuzz {

inline std::string Text(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A fixed clock and language so that a crash reproduces from its input alone.
struct Reading
{
    LangLookup Lang{};
    TDateNames Names = EnglishDateNames();
    TReadContext Context{Lang, Names, 39097.5};
};

} // namespace nimbrel::fuzz
