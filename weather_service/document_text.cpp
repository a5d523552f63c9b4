#include "document_text.h"

#include <cmath>
#include <cstdio>

namespace nimbrel::service {

DocumentText& DocumentText::line(int depth, std::string_view text)
{
    for (int i = 0; i < depth; ++i)
        m_text += m_indentUnit;
    m_text += text;
    m_text += "\r\n";
    return *this;
}

DocumentText& DocumentText::element(int depth, std::string_view name, std::string_view value)
{
    std::string text;
    text.reserve(name.size() * 2 + value.size() + 5);
    text += '<';
    text += name;
    text += '>';
    text += value;
    text += "</";
    text += name;
    text += '>';
    return line(depth, text);
}

std::string formatNumber(double value, int decimals)
{
    char buf[64];
    // Never "-0" or "-0.0": a rounded zero carries no sign.
    const double scale = std::pow(10.0, decimals);
    if (std::fabs(std::round(value * scale)) == 0)
        value = 0;
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

std::string utcOffsetHours(int seconds)
{
    const int decimals = seconds % 3600 == 0 ? 0 : seconds % 1800 == 0 ? 1 : 2;
    return formatNumber(seconds / 3600.0, decimals);
}

} // namespace nimbrel::service
