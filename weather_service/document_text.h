#pragma once

#include <string>
#include <string_view>

namespace nimbrel::service {

// Builds a document line by line with CR LF endings, as the services' Windows servers sent
// them (the clients' clean-up removes exactly such line breaks and the indentation after them).
class DocumentText
{
public:
    explicit DocumentText(std::string_view indentUnit = "  ") : m_indentUnit(indentUnit) {}

    DocumentText& line(int depth, std::string_view text);
    // "<name>value</name>" on one line.
    DocumentText& element(int depth, std::string_view name, std::string_view value);
    std::string take() { return std::move(m_text); }

private:
    std::string m_indentUnit;
    std::string m_text;
};

std::string formatNumber(double value, int decimals);
// An offset from UTC in hours as the feeds write it: "-5", "0", "5.5", "5.75".
std::string utcOffsetHours(int seconds);

} // namespace nimbrel::service
