#include "lang/lang_table.h"

#include "base/text.h"
#include "base/text_encoding.h"

#include <filesystem>
#include <system_error>

namespace nimbrel {

namespace {
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
}

LangTable::Line LangTable::MakeLine(std::string text)
{
    Line line;
    const std::size_t eq = text.find('=');
    if (eq != std::string::npos) {
        line.Named = true;
        line.FoldedName = FoldName(std::string_view(text).substr(0, eq));
    }
    line.Text = std::move(text);
    return line;
}

FileResult LangTable::Load(const std::string& path, bool* missing)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxFileBytes) {
        if (missing)
            *missing = false;
        return FileResult::Failure("Language file \"" + path + "\" is larger than " +
                                   std::to_string(kMaxFileBytes / (1024 * 1024)) + " MB: not read");
    }
    std::string bytes;
    bool isMissing = false;
    const FileResult read = ReadWholeFile(path, bytes, isMissing);
    if (missing)
        *missing = isMissing;
    if (!read)
        return read;
    if (isMissing)
        return FileResult::Failure("Cannot open file \"" + path + "\". No such file or directory");
    Parse(bytes, LocaleLegacyCharset());
    return {};
}

FileResult LangTable::Save(const std::string& path) const
{
    return WriteFileAtomically(path, Serialize(), 0644);
}

void LangTable::Parse(std::string_view bytes, const std::string& legacyCharset)
{
    m_lines.clear();
    DecodedLangText decoded = DecodeLangFile(bytes, legacyCharset);
    m_lossless = decoded.Lossless;
    for (std::string& text : SplitLangLines(decoded.Text))
        m_lines.push_back(MakeLine(std::move(text)));
}

std::string LangTable::Serialize() const
{
    return EncodeLangLines(Lines());
}

std::vector<std::string> LangTable::Lines() const
{
    std::vector<std::string> lines;
    lines.reserve(m_lines.size());
    for (const Line& line : m_lines)
        lines.push_back(line.Text);
    return lines;
}

std::size_t LangTable::IndexOf(std::string_view section, std::string_view key) const
{
    std::string name;
    name.reserve(section.size() + 1 + key.size());
    name.append(section).append(".").append(key);
    const std::u32string folded = FoldName(name);
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].Named && m_lines[i].FoldedName == folded)
            return i;
    return kNone;
}

std::optional<std::string_view> LangTable::Find(std::string_view section,
                                                std::string_view key) const
{
    const std::size_t i = IndexOf(section, key);
    if (i == kNone)
        return std::nullopt;
    const std::string_view text = m_lines[i].Text;
    return text.substr(text.find('=') + 1);
}

std::string LangTable::ReadValue(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const
{
    const auto value = Find(section, key);
    if (!value || IsBlankText(*value))
        return std::string(defaultValue);
    return std::string(*value);
}

bool LangTable::HasValue(std::string_view section, std::string_view key) const
{
    const auto value = Find(section, key);
    return value && !IsBlankText(*value);
}

void LangTable::WriteValue(std::string_view section, std::string_view key, std::string_view value)
{
    const std::size_t i = IndexOf(section, key);
    if (value.empty()) {
        if (i != kNone)
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
    std::string text;
    text.append(section).append(".").append(key).append("=").append(value);
    if (i == kNone) {
        m_lines.push_back(MakeLine(std::move(text)));
        return;
    }
    m_lines[i] = MakeLine(std::move(text));
}

} // namespace nimbrel
