// The city list window's side of the language: the engine mcLang with its settings, the
// handlers of its events and the language at start. Kept apart from main_form.cpp so the
// language can be read as one piece.
#include "app/main_form.h"

#include "app/common/app_state.h"
#include "base/error_log.h"
#include "app/windows.h"
#include "cities/find_city_window.h"
#include "cities/settings/settings_dialog.h"
#include "dialogs/about_window.h"
#include "dialogs/greet_window.h"
#include "forecast_window/forecast_window.h"
#include "forecast_window/hour_pick.h"
#include "lang/mc_lang.h"
#include "lang/program_texts.h"
#include "lang/text_exclusions.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>

namespace nimbrel {

namespace {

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

QComboBox* LanguageBox()
{
    TfmSettings* settings = Windows().fmSettings;
    return settings ? settings->cbLanguage : nullptr;
}

} // namespace

void TfmMain::CreateLanguageEngine()
{
    aLangList = MakeAction("aLangList", QStringLiteral("Language"));
    mcLang = new TmcLang(this, App().DataPath);
    mcLang->SetUserFolder(App().UserDataPath.toLocal8Bit().toStdString());
    mcLang->SetALangList(aLangList);
    mcLang->SetFileNameText(QStringLiteral("english.lng"));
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

bool TfmMain::LoadLanguageAtStart()
{
    AppState& app = App();
    mcLang->SetFileNameText(QString::fromLocal8Bit(app.Values.Language.c_str()));
    const FileResult loaded = mcLang->LoadLang(MissingLangFile::StartEmpty);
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

void TfmMain::mcLangBeforeLoad()
{
    if (TfmSettings* settings = Windows().fmSettings) {
        m_langRefreshIndex = settings->cbRefresh->currentIndex();
        m_langMeasuredIndex = settings->cbMeasured->currentIndex();
    }
}

void TfmMain::mcLangAfterLoad()
{
    LoadTexts();
    ApplyFormsFont(mcLang->FormsFontText());
    if (TfmHint* hint = Windows().fmHint)
        hint->FillCityCombo();
    App().Values.Language =
        QFileInfo(mcLang->FileNameText()).fileName().toLocal8Bit().toStdString();
    if (TfmSettings* settings = Windows().fmSettings) {
        if (m_langRefreshIndex >= 0)
            settings->cbRefresh->setCurrentIndex(m_langRefreshIndex);
        if (m_langMeasuredIndex >= 0)
            settings->cbMeasured->setCurrentIndex(m_langMeasuredIndex);
    }
}

void TfmMain::LoadTexts()
{
    nimbrel::LoadTexts(Texts(), *mcLang);
    if (TfmHourPick* hourPick = Windows().fmHourPick)
        hourPick->FillDays();
}

void TfmMain::ApplyFormsFont(const QString& name)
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
    }
}

void TfmMain::mcLangClearLangList()
{
    if (QComboBox* box = LanguageBox())
        box->clear();
}

void TfmMain::mcLangLoadLangListItem(const LangItem& item)
{
    QComboBox* box = LanguageBox();
    QAction* action = mcLang->LangItemAction(item.Name);
    if (!box || !action)
        return;
    box->addItem(action->icon(), QString::fromStdString(item.Caption),
                 QVariant::fromValue<QObject*>(action));
    if (mcLang->FileName() == item.FileName)
        box->setCurrentIndex(box->count() - 1);
}

void TfmMain::mcLangSaveProperty(const std::string& section, const std::string& path,
                                 std::string& value, bool& handled)
{
    if (ExcludedFromLanguage(section, path, value))
        handled = true;
}

void TfmMain::ApplyLanguageChoice()
{
    QComboBox* box = LanguageBox();
    if (!box || box->currentIndex() < 0)
        return;
    mcLang->SelectLangItem(qobject_cast<QAction*>(box->currentData().value<QObject*>()));
}

void TfmMain::ResetLanguageChoice()
{
    QComboBox* box = LanguageBox();
    if (!box)
        return;
    for (int i = 0; i < box->count(); ++i) {
        auto* item = qobject_cast<QAction*>(box->itemData(i).value<QObject*>());
        // By file name: the file in use may be the user's copy of a shipped one.
        if (item && item->objectName().mid(2) + QStringLiteral(".lng") ==
                        QFileInfo(mcLang->FileNameText()).fileName()) {
            box->setCurrentIndex(i);
            return;
        }
    }
}

} // namespace nimbrel
