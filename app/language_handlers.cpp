#include "app/language_handlers.h"

#include "window_kit/app_state.h"
#include "window_kit/message_box.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "base/error_log.h"
#include "city_windows/find_city_window.h"
#include "dialogs/about_window.h"
#include "dialogs/greet_window.h"
#include "forecast_window/forecast_window.h"
#include "forecast_window/hour_pick.h"
#include "lang/mc_lang.h"
#include "lang/program_texts.h"
#include "lang/text_exclusions.h"
#include "settings_window/settings_dialog.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>

namespace nimbrel {

namespace {

constexpr const char* kEnglishFile = "english.lng";

// The windows in the order the application created them.
QList<QObject*> ProgramForms()
{
    const ProgramWindows& w = Windows();
    QList<QObject*> forms;
    for (QObject* form : std::initializer_list<QObject*>{
             w.fmHint, w.fmGreet, w.fmSettings, w.fmFindCity, w.fmAbout, w.fmHourPick, w.fmMain})
        if (form)
            forms << form;
    return forms;
}

void SetFontFace(QWidget* widget, const QString& name)
{
    if (!widget)
        return;
    QFont font = widget->font();
    font.setFamily(name);
    widget->setFont(font);
}

} // namespace

TLanguageHandlers::TLanguageHandlers(QWidget* form) : QObject(form)
{
    aLangList = new QAction(QStringLiteral("Language"), form);
    aLangList->setObjectName(QStringLiteral("aLangList"));
    mcLang = new TmcLang(form, App().DataPath, App().HelpFolder);
    mcLang->OnLogLine = [](const std::string& message) {
        WriteErrorLog(App().LogPath8(), message);
    };
    mcLang->OnSelectFailed = [form](const QString& reason) {
        ShowMessage(QMessageBox::Critical, App().AppTitle, reason, QMessageBox::Ok, form);
    };
    mcLang->OnPropertyFailed = [form](const QString& text) {
        ShowMessage(QMessageBox::Critical, QStringLiteral("Exception"), text, QMessageBox::Ok,
                    form);
    };
    mcLang->OnHelpFolderChanged = [](const QString& folder) { App().HelpFolder = folder; };
    mcLang->SetUserFolder(App().UserDataPath.toLocal8Bit().toStdString());
    mcLang->SetALangList(aLangList);
    mcLang->SetFileNameText(QString::fromLatin1(kEnglishFile));
    mcLang->SetLangPathText(QStringLiteral("Lang/"));
    mcLang->StringsAsText = false;
    mcLang->Forms = ProgramForms;
    mcLang->OnBeforeLoad = [this] { mcLangBeforeLoad(); };
    mcLang->OnAfterLoad = [this] { mcLangAfterLoad(); };
    mcLang->OnClearLangList = [this] { mcLangClearLangList(); };
    mcLang->OnLoadLangListItem = [this](const LangItem& item) { mcLangLoadLangListItem(item); };
    mcLang->OnLoadProperty = mcLang->OnSaveProperty =
        [this](const std::string& section, const std::string& path, std::string& value,
               bool& handled) { mcLangSaveProperty(section, path, value, handled); };
    SetCurrentLang(mcLang);
}

bool TLanguageHandlers::LoadLanguageAtStart()
{
    AppState& app = App();
    mcLang->SetFileNameText(QString::fromLocal8Bit(app.Values.Language.c_str()));
    FileResult loaded = mcLang->LoadLang(MissingLangFile::StartEmpty);
    // The desktop's language whose shipped file cannot be read gives way to English, shipped
    // beside it, rather than to the built-in texts. The choice stays as it was, so a repaired
    // file is used again at the next start.
    const std::string chosen = app.Values.Language;
    if (!loaded && chosen == app.Locale.LanguageFile && chosen != kEnglishFile) {
        WriteErrorLog(app.LogPath8(), "Language file " + mcLang->FileName() +
                                          " not loaded, English is used: " + loaded.Message);
        mcLang->SetFileNameText(QString::fromLatin1(kEnglishFile));
        loaded = mcLang->LoadLang(MissingLangFile::Fail);
        app.Values.Language = chosen;
    }
    if (!loaded) {
        WriteErrorLog(app.LogPath8(),
                      "Language file " + mcLang->FileName() +
                          " not loaded, the built-in texts are used: " + loaded.Message);
        return false;
    }
    if (mcLang->StartedWithoutFile())
        WriteErrorLog(app.LogPath8(), "Language file " + mcLang->FileName() +
                                          " not found: the built-in texts are used, and the "
                                          "file is written with every text at exit");
    return true;
}

void TLanguageHandlers::mcLangBeforeLoad()
{
    emit LanguageLoading();
}

void TLanguageHandlers::mcLangAfterLoad()
{
    LoadTexts();
    ApplyFormsFont(mcLang->FormsFontText());
    if (TfmHint* hint = Windows().fmHint)
        hint->FillCityCombo();
    App().Values.Language =
        QFileInfo(mcLang->FileNameText()).fileName().toLocal8Bit().toStdString();
    emit LanguageLoaded();
}

void TLanguageHandlers::LoadTexts()
{
    nimbrel::LoadTexts(Texts(), *mcLang);
    if (TfmHourPick* hourPick = Windows().fmHourPick)
        hourPick->FillDays();
}

void TLanguageHandlers::ApplyFormsFont(const QString& name)
{
    const ProgramWindows& w = Windows();
    // The settings dialog and the forecast window keep their own fonts.
    for (QWidget* window : std::initializer_list<QWidget*>{w.fmMain, w.fmAbout, w.fmGreet,
                                                           w.fmHourPick, w.fmFindCity})
        SetFontFace(window, name);
    // Labels with fonts of their own.
    if (w.fmAbout)
        SetFontFace(w.fmAbout->findChild<QLabel*>(QStringLiteral("lbHeader")), name);
    if (w.fmGreet) {
        SetFontFace(w.fmGreet->findChild<QLabel*>(QStringLiteral("lbCongratulation")), name);
        SetFontFace(w.fmGreet->findChild<QLabel*>(QStringLiteral("lbText")), name);
        SetFontFace(w.fmGreet->findChild<QLabel*>(QStringLiteral("lbFirstCity")), name);
    }
}

void TLanguageHandlers::mcLangClearLangList()
{
    emit LangListCleared();
}

void TLanguageHandlers::mcLangLoadLangListItem(const LangItem& item)
{
    if (QAction* action = mcLang->LangItemAction(item.Name))
        emit LangListItemLoaded(action, QString::fromStdString(item.Caption),
                                mcLang->FileName() == item.FileName);
}

void TLanguageHandlers::mcLangSaveProperty(const std::string& section, const std::string& path,
                                           std::string& value, bool& handled)
{
    if (ExcludedFromLanguage(section, path, value))
        handled = true;
}

} // namespace nimbrel
