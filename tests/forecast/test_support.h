#pragma once

#include "forecast/date_rules.h"
#include "forecast/forecast_model.h"
#include "lang/lang_lookup.h"

#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

namespace nimbrel::test {

// A language table given by the test; keys it lacks give the default.
class MapLang : public LangLookup
{
public:
    MapLang() = default;
    MapLang(std::initializer_list<std::pair<const std::string, std::string>> texts) : m_texts(texts)
    {
    }
    std::string Lang(const std::string& key, const std::string& def) const override
    {
        const auto found = m_texts.find(key);
        return found == m_texts.end() ? def : found->second;
    }

private:
    std::map<std::string, std::string> m_texts;
};

inline std::string FixturePath(const std::string& name)
{
    return std::string(NIMBREL_FIXTURES_DIR) + "/" + name;
}

inline std::string ReadFixture(const std::string& name)
{
    std::ifstream in(FixturePath(name), std::ios::binary);
    if (!in)
        throw std::runtime_error("missing fixture " + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    double t = 0;
    if (!EncodeDateTime(y, mo, d, h, mi, s, t))
        throw std::runtime_error("bad test date");
    return t;
}

} // namespace nimbrel::test
