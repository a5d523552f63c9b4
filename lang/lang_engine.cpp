#include "lang/lang_engine.h"

#include "base/text.h"
#include "base/text_encoding.h"
#include "base/value_escaping.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace nimbrel {

namespace fs = std::filesystem;

namespace {

std::string FileNamePart(const std::string& path)
{
    // A "\" still separates: settings files written by the Windows program name the
    // language like that.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasLngExtension(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return ext == ".lng";
}

bool IsFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

} // namespace

std::string LangBaseName(const std::string& fileName)
{
    std::string base = fileName;
    const std::size_t dot = base.find('.');
    if (dot != std::string::npos)
        base.erase(dot, 4);
    return base;
}

bool IsValidComponentName(const std::string& name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

LangEngine::LangEngine(std::string programFolder) : m_programFolder(std::move(programFolder))
{
    if (!m_programFolder.empty() && m_programFolder.back() != '/')
        m_programFolder += '/';
    SetFileName("english.lng");
}

LangEngine::~LangEngine()
{
    if (m_loaded)
        UnloadLang();
}

void LangEngine::SetUserFolder(const std::string& folder)
{
    m_userFolder = folder;
    if (!m_userFolder.empty() && m_userFolder.back() != '/')
        m_userFolder += '/';
    m_fileName = ReadPath(FileNamePart(m_fileName));
}

std::string LangEngine::ReadPath(const std::string& fileName) const
{
    if (!m_userFolder.empty() && IsFile(m_userFolder + m_langPath + fileName))
        return m_userFolder + m_langPath + fileName;
    return m_programFolder + m_langPath + fileName;
}

std::string LangEngine::WritePath(const std::string& fileName) const
{
    return (m_userFolder.empty() ? m_programFolder : m_userFolder) + m_langPath + fileName;
}

FileResult LangEngine::SetFileName(const std::string& value)
{
    if (m_loaded) {
        FileResult unloaded = UnloadLang();
        if (!unloaded)
            return unloaded;
    }
    m_fileName = ReadPath(FileNamePart(value));
    return {};
}

FileResult LangEngine::SetLangPath(const std::string& value)
{
    m_langPath = value;
    if (!m_langPath.empty() && m_langPath.back() != '/')
        m_langPath += '/';
    return SetFileName(m_fileName);
}

std::string LangEngine::ReadValue(const std::string& section, const std::string& key,
                                  const std::string& defaultValue, const LangTable* table) const
{
    if (!table)
        table = Table();
    return table ? table->ReadValue(section, key, defaultValue) : defaultValue;
}

bool LangEngine::HasValue(const std::string& section, const std::string& key,
                          const LangTable* table) const
{
    if (!table)
        table = Table();
    return table && table->HasValue(section, key);
}

void LangEngine::WriteValue(const std::string& section, const std::string& key,
                            const std::string& value, LangTable* table)
{
    if (!table && m_table)
        table = &*m_table;
    if (table)
        table->WriteValue(section, key, value);
}

bool LangEngine::TranslateValue(const std::string& section, const std::string& path,
                                std::string& value)
{
    if (IsBlankText(value))
        return false;
    bool handled = false;
    if (HasValue(section, path)) {
        if (OnLoadProperty)
            OnLoadProperty(section, path, value, handled);
        if (handled)
            return false;
        value = UnescapeValue(ReadValue(section, path, value));
        return true;
    }
    if (OnSaveProperty)
        OnSaveProperty(section, path, value, handled);
    if (!handled)
        WriteValue(section, path, EscapeValue(value));
    return false;
}

std::string LangEngine::Lang(const std::string& key, const std::string& def) const
{
    // Asking adds a missing key to the table; for the readers that is no change of state.
    std::string value = def;
    const_cast<LangEngine*>(this)->TranslateValue("Variables", key, value);
    return value;
}

std::string LangEngine::Known(const std::string& key, const std::string& def) const
{
    // As Lang reads it; no hook excludes a message text.
    if (IsBlankText(def) || !HasValue("Variables", key))
        return def;
    return UnescapeValue(ReadValue("Variables", key, def));
}

void LangEngine::ApplyBaseProperties()
{
    SetApplicationTitle(ReadValue("BaseProperties", "AppTitle", ApplicationTitle()));
    m_languageName = ReadValue("BaseProperties", "Language", "Default");
    SetApplicationHelpFile(m_programFolder + ReadValue("BaseProperties", "HelpFile", ""));
    m_formsFont = ReadValue("BaseProperties", "FormsFont", "Tahoma");

    // Raw, without escaping; a new file gains them in this order.
    WriteValue("BaseProperties", "AppTitle", ApplicationTitle());
    WriteValue("BaseProperties", "Language", m_languageName);
    WriteValue("BaseProperties", "HelpFile",
               ReplaceAll(ApplicationHelpFile(), m_programFolder, ""));
    WriteValue("BaseProperties", "FormsFont", m_formsFont);
}

FileResult LangEngine::LoadLang(MissingLangFile missing)
{
    std::error_code ignored;
    fs::create_directories(fs::path(WritePath(FileNamePart(m_fileName))).parent_path(), ignored);
    if (m_loaded) {
        FileResult unloaded = UnloadLang();
        if (!unloaded)
            return unloaded;
    }
    if (OnBeforeLoad)
        OnBeforeLoad();

    m_startedWithoutFile = false;
    m_table.emplace();
    bool isMissing = false;
    FileResult read = m_table->Load(m_fileName, &isMissing);
    m_readLines.reset();
    if (read && WritePath(FileNamePart(m_fileName)) != m_fileName)
        m_readLines = m_table->Lines();
    if (!read) {
        if (!(isMissing && missing == MissingLangFile::StartEmpty)) {
            m_table.reset();
            return read;
        }
        m_startedWithoutFile = true;
    }
    if (!m_table->DecodedWithoutLoss())
        ReportFileOnce(m_fileName, "Language file " + m_fileName +
                                       " does not read as text without loss (without a "
                                       "byte-order mark: UTF-8, else " +
                                       LocaleLegacyCharset() +
                                       "): it is shown with replacement characters and never "
                                       "written back");

    ApplyBaseProperties();
    TranslateApplication();
    FileResult listed = BuildLangList();
    if (!listed)
        return listed;
    m_loaded = true;
    if (OnAfterLoad)
        OnAfterLoad();
    return {};
}

FileResult LangEngine::UnloadLang()
{
    if (m_table) {
        // A file that could not be decoded without loss is never written back: the
        // original would be destroyed. The shipped file stays as shipped: with a user
        // folder the additions go to the user's copy, which is read from then on.
        const std::string target = WritePath(FileNamePart(m_fileName));
        const bool unchangedCopy =
            target != m_fileName && m_readLines && *m_readLines == m_table->Lines();
        if (!m_table->DecodedWithoutLoss() || unchangedCopy) {
            m_table.reset();
            m_loaded = false;
            return {};
        }
        if (target != m_fileName) {
            std::error_code ignored;
            fs::create_directories(fs::path(target).parent_path(), ignored);
        }
        FileResult saved = m_table->Save(target);
        if (!saved)
            return saved;
        m_fileName = target;
        m_table.reset();
    }
    m_loaded = false;
    return {};
}

FileResult LangEngine::BuildLangList()
{
    std::vector<std::string> names;
    for (const std::string& listed : {m_programFolder, m_userFolder}) {
        if (listed.empty())
            continue;
        std::error_code ec;
        for (fs::directory_iterator it(listed + m_langPath, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (HasLngExtension(name) && IsFile(it->path()))
                names.push_back(name);
        }
    }
    // The Windows program listed the folder in NTFS order, which is by name; Linux file
    // systems give no order, so the names are sorted to keep the list stable. A user's file
    // of a shipped name is one language (ReadPath picks the user's).
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    m_langList.clear();
    LangListCleared();
    if (OnClearLangList)
        OnClearLangList();

    for (const std::string& name : names) {
        LangItem item;
        item.FileName = ReadPath(name);
        const std::string folder = fs::path(item.FileName).parent_path().string() + '/';
        const std::string base = LangBaseName(name);
        item.Name = "li" + base;
        if (!IsValidComponentName(item.Name)) {
            ReportFileOnce(item.FileName, "Language file " + item.FileName + " left out: \"" +
                                              item.Name + "\" is not a valid component name");
            continue;
        }
        LangTable table;
        FileResult read = table.Load(item.FileName);
        if (!read) {
            ReportFileOnce(item.FileName,
                           "Language file " + item.FileName + " left out: " + read.Message);
            continue;
        }
        item.Caption = ReadValue("BaseProperties", "Language", "ERROR", &table);
        // The flag beside the file, else the shipped one.
        for (const std::string& flags : {folder, m_programFolder + m_langPath}) {
            if (IsFile(flags + base + ".png"))
                item.Picture = flags + base + ".png";
            else if (IsFile(flags + base + ".bmp"))
                item.Picture = flags + base + ".bmp";
            if (!item.Picture.empty())
                break;
        }
        m_langList.push_back(item);
        FileResult added = LangListItemAdded(m_langList.back());
        if (!added)
            return added;
        if (OnLoadLangListItem)
            OnLoadLangListItem(m_langList.back());
    }
    return {};
}

void LangEngine::ReportFileOnce(const std::string& path, const std::string& message)
{
    if (m_reportedFiles.insert(path).second && OnFileSkipped)
        OnFileSkipped(message);
}

FileResult LangEngine::SelectLang(const std::string& itemName)
{
    const std::string path = ReadPath((itemName.size() > 2 ? itemName.substr(2) : "") + ".lng");
    if (path == m_fileName)
        return {};
    FileResult set = SetFileName(path);
    if (!set)
        return set;
    return LoadLang();
}

} // namespace nimbrel
