#pragma once

#include "lang/lang_engine.h"

#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QWidget;

namespace nimbrel {

// mcLang: the language file engine of the program's windows. The file format, the lookups
// and the list of language files are LangEngine's; this class adds the walk over the
// windows (lang_walk.h), the language list as a popup menu of language items, the menus
// linked to it and the published properties.
//
// The language items are QActions owned by the engine, named "li" + base name; an item is
// the handle of its language (the settings dialog keeps them beside the names).
class TmcLang : public QObject, public LangEngine
{
    Q_OBJECT
    Q_PROPERTY(QAction* aLangList READ aLangList WRITE SetALangList)
    Q_PROPERTY(QString FileName READ FileNameText WRITE SetFileNameText)
    Q_PROPERTY(QString LangPath READ LangPathText WRITE SetLangPathText)
    Q_PROPERTY(QString FormsFont READ FormsFontText)
    Q_PROPERTY(QMenuBar* Menu READ Menu WRITE SetMenu)
    Q_PROPERTY(QMenu* PopupMenu READ PopupMenu WRITE SetPopupMenu)
    Q_PROPERTY(bool StringsAsText MEMBER StringsAsText)

public:
    // owner: the window that owns the engine. helpFolder: the program's own help, kept
    // while the language names none.
    TmcLang(QWidget* owner, const QString& programFolder, const QString& helpFolder = {});
    // Writes a loaded language; a failure goes to OnLogLine.
    ~TmcLang() override;

    // The objects owned by the application, in creation order: the program's windows.
    std::function<QList<QObject*>()> Forms;

    // What the program around the engine does for it; its owner sets them. Unset, a
    // failure goes to stderr only.
    // A failure to keep in the program's log: a file skipped, a language not written.
    std::function<void(const std::string& message)> OnLogLine;
    // A language could not be selected; the user is told why.
    std::function<void(const QString& reason)> OnSelectFailed;
    // The walk could not read or write a property; the text names it for the user.
    std::function<void(const QString& text)> OnPropertyFailed;
    // The help folder changed with the language.
    std::function<void(const QString& folder)> OnHelpFolderChanged;

    QString HelpFolder() const { return m_helpFolder; }

    QAction* aLangList() const { return m_aLangList; }
    void SetALangList(QAction* action);
    QMenuBar* Menu() const { return m_menu; }
    void SetMenu(QMenuBar* menu) { m_menu = menu; }
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* menu) { m_popupMenu = menu; }

    QString FileNameText() const { return QString::fromStdString(FileName()); }
    void SetFileNameText(const QString& value);
    QString LangPathText() const { return QString::fromStdString(LangPath()); }
    void SetLangPathText(const QString& value);
    QString FormsFontText() const { return QString::fromStdString(FormsFont()); }

    // The language list and the item of a language (nullptr when it is not listed).
    QMenu* LangListMenu() const { return m_langList.get(); }
    QAction* LangItemAction(const std::string& name) const;

    // The click action of a language item or of a menu copy; a failure is shown.
    void SelectLangItem(QAction* item);
    void ShowLangList();

protected:
    std::string ApplicationTitle() const override;
    void SetApplicationTitle(const std::string& title) override;
    std::string ApplicationHelpFile() const override;
    void SetApplicationHelpFile(const std::string& path) override;
    void TranslateApplication() override;
    void LangListCleared() override;
    FileResult LangListItemAdded(const LangItem& item) override;

private:
    static bool CurrentLangIs(const LangLookup* lang);
    QMenu* LanguageSubmenu(QObject* menuOwner, const QString& name, bool create);

    void LogLine(const std::string& message) const;

    // The help as the language names it, the program's own, used when it names none, and
    // the folder in use.
    std::string m_helpFile;
    QString m_defaultHelpFile;
    QString m_helpFolder;
    QPointer<QAction> m_aLangList;
    QPointer<QMenuBar> m_menu;
    QPointer<QMenu> m_popupMenu;
    std::unique_ptr<QMenu> m_langList;
    QActionGroup* m_itemGroup = nullptr;
    QMenu* m_menuLng = nullptr;
    QMenu* m_popupMenuLng = nullptr;
};

} // namespace nimbrel
