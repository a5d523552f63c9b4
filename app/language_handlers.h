#pragma once

#include <QObject>
#include <string>

class QAction;
class QWidget;

namespace nimbrel {

struct LangItem;
class TmcLang;

// The language of the program: the engine mcLang with its settings, the handlers of its
// events and the language at start. The engine and its list command belong to the city
// list window, as the language files name them.
class TLanguageHandlers : public QObject
{
    Q_OBJECT
public:
    explicit TLanguageHandlers(QWidget* form);

    TmcLang* mcLang = nullptr;
    QAction* aLangList = nullptr;

    // Loads the language the settings name; false when it could not be loaded (the reason
    // is in Error.log). A missing file starts empty and is written, complete, at exit.
    bool LoadLanguageAtStart();
    void mcLangBeforeLoad();
    void mcLangAfterLoad();
    void mcLangClearLangList();
    void mcLangLoadLangListItem(const LangItem& item);
    void mcLangSaveProperty(const std::string& section, const std::string& path, std::string& value,
                            bool& handled);
    void LoadTexts();
    void ApplyFormsFont(const QString& name);

signals:
    // Around every load, for the windows that keep choices over it.
    void LanguageLoading();
    void LanguageLoaded();
    // The list of languages, item by item; `inUse` marks the loaded one.
    void LangListCleared();
    void LangListItemLoaded(QAction* item, const QString& caption, bool inUse);
};

} // namespace nimbrel
