#pragma once

#include "base/atomic_file.h"
#include "lang/lang_lookup.h"
#include "lang/lang_table.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace nimbrel {

// One entry of the language list: a language file in the language folder.
struct LangItem
{
    std::string Name;     // "li" + the file's base name; also the language's handle
    std::string Caption;  // the file's BaseProperties.Language, or "ERROR"
    std::string FileName; // full path of the .lng file
    std::string Picture;  // <base>.png, else <base>.bmp, else empty
};

// What LoadLang does when the language file does not exist.
enum class MissingLangFile
{
    Fail,       // a read error for the caller
    StartEmpty, // load an empty table; the file is written, complete, at unload
};

// The language file engine without any window: file names, the table, the base properties,
// the lookups and the language list. The window walk and the list's menu items belong to
// the toolkit; a derived class supplies them through the protected hooks.
//
// Paths use "/" and the program folder ends with it; LangPath, when not empty, too.
class LangEngine : public LangLookup
{
public:
    explicit LangEngine(std::string programFolder);
    // Writes a loaded language back; a failure here cannot be reported.
    ~LangEngine() override;
    LangEngine(const LangEngine&) = delete;
    LangEngine& operator=(const LangEngine&) = delete;

    const std::string& ProgramFolder() const { return m_programFolder; }
    // The user's data folder, empty when the program writes beside itself. When set, a file
    // of the user's <folder><LangPath> is read instead of the shipped one of the same name,
    // the list shows both folders' files, and every write goes to the user's copy.
    const std::string& UserFolder() const { return m_userFolder; }
    void SetUserFolder(const std::string& folder);
    const std::string& FileName() const { return m_fileName; }
    const std::string& LangPath() const { return m_langPath; }
    const std::string& LanguageName() const { return m_languageName; }
    const std::string& FormsFont() const { return m_formsFont; }
    // The character set the walk gives every font: 0, the ANSI set of the original program.
    static constexpr unsigned char FontCharset = 0;
    bool StringsAsText = false;
    bool Loaded() const { return m_loaded; }
    // The last load found no file and started with an empty table.
    bool StartedWithoutFile() const { return m_startedWithoutFile; }
    const std::vector<LangItem>& LangList() const { return m_langList; }
    const LangTable* Table() const { return m_table ? &*m_table : nullptr; }

    // Events; each arrives on the thread that called the operation.
    std::function<void()> OnBeforeLoad;
    std::function<void()> OnAfterLoad;
    std::function<void()> OnClearLangList;
    std::function<void(const LangItem&)> OnLoadLangListItem;
    // Section and path are the two halves of the entry's name, value the current text;
    // setting handled skips the entry.
    using PropertyEvent = std::function<void(const std::string& section, const std::string& path,
                                             std::string& value, bool& handled)>;
    PropertyEvent OnLoadProperty;
    PropertyEvent OnSaveProperty;
    // A language file the engine leaves alone without stopping the load: one left out of the
    // list (unreadable, too large, a base name that cannot name an item) or one that will not
    // be written back. The message is one line for Error.log; a file is reported once.
    std::function<void(const std::string& message)> OnFileSkipped;

    // Unloads (writes) a loaded language first, then FileName := program folder + LangPath +
    // the file-name part of value. A failed write leaves everything as it was.
    FileResult SetFileName(const std::string& value);
    // Adds a missing trailing "/" and re-bases FileName.
    FileResult SetLangPath(const std::string& value);

    FileResult LoadLang(MissingLangFile missing = MissingLangFile::Fail);
    // Writes the table to FileName (even unchanged) and drops it. A file whose text could
    // not be decoded without loss is dropped unwritten: writing would destroy the original.
    FileResult UnloadLang();
    // Rebuilds the language list from the language folder. A file that cannot be listed is
    // left out (OnFileSkipped) and the others are listed.
    FileResult BuildLangList();
    // The click action of a language item (or of a menu copy of it, whose name has another
    // two-letter prefix): loads <LangPath><name without its first two characters>.lng
    // unless that is the file in use.
    FileResult SelectLang(const std::string& itemName);

    // The message text under "Variables." + key, or def. A missing or blank key is added
    // with def (escaped); a blank def is returned unchanged and never written.
    std::string Lang(const std::string& key, const std::string& def) const override;
    std::string Known(const std::string& key, const std::string& def) const override;

    // One text of the walk: replaces value by the stored text and returns true, or adds
    // the missing text to the table and returns false. A blank value takes no part.
    bool TranslateValue(const std::string& section, const std::string& path, std::string& value);

    // Without a table given, the loaded one; with neither, defaults and no effect.
    std::string ReadValue(const std::string& section, const std::string& key,
                          const std::string& defaultValue, const LangTable* table = nullptr) const;
    bool HasValue(const std::string& section, const std::string& key,
                  const LangTable* table = nullptr) const;
    void WriteValue(const std::string& section, const std::string& key, const std::string& value,
                    LangTable* table = nullptr);

protected:
    // The application's title and help file path, which the base properties replace.
    virtual std::string ApplicationTitle() const { return m_appTitle; }
    virtual void SetApplicationTitle(const std::string& title) { m_appTitle = title; }
    virtual std::string ApplicationHelpFile() const { return m_helpFile; }
    virtual void SetApplicationHelpFile(const std::string& path) { m_helpFile = path; }
    // The walk over the application's windows (step after the base properties).
    virtual void TranslateApplication() {}
    // The language list was emptied; toolkit items and menus follow.
    virtual void LangListCleared() {}
    // An item was added to the list; a failure stops the list build and the load.
    virtual FileResult LangListItemAdded(const LangItem&) { return {}; }

private:
    void ApplyBaseProperties();
    void ReportFileOnce(const std::string& path, const std::string& message);
    // The file a language of that file name is read from, and the one it is written to.
    std::string ReadPath(const std::string& fileName) const;
    std::string WritePath(const std::string& fileName) const;

    std::string m_programFolder;
    std::string m_userFolder;
    std::string m_fileName;
    std::string m_langPath;
    std::string m_languageName;
    std::string m_formsFont;
    std::string m_appTitle;
    std::string m_helpFile;
    std::optional<LangTable> m_table;
    // The lines as read, while the file read is not the one written: an unchanged table
    // makes no user's copy, so the shipped file's later versions still reach the user.
    std::optional<std::vector<std::string>> m_readLines;
    bool m_loaded = false;
    bool m_startedWithoutFile = false;
    std::vector<LangItem> m_langList;
    std::set<std::string> m_reportedFiles;
};

// A language file's base name: the file name with the four characters from its first "."
// removed, so "russian.lng" gives "russian" and "a.b.lng" gives "ang".
std::string LangBaseName(const std::string& fileName);

// Letters, digits and "_", not starting with a digit: what may name a language item.
bool IsValidComponentName(const std::string& name);

} // namespace nimbrel
