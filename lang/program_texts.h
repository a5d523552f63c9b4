#pragma once

#include "lang/lang_lookup.h"

#include <string>

namespace nimbrel {

// The message texts the program keeps in variables. Each starts with its built-in (Russian)
// text; after every language load LoadTexts asks the language for each, in this order, with
// the current text as default. So a key the new file lacks keeps the previous language's
// text, and that text is written into the new file. The words the forecast readers use are
// in ReaderTexts.
struct ProgramTexts : ReaderTexts
{
    std::string sTInfo = "Информация";
    std::string sTError = "Ошибка";
    // Every "%s" becomes the city's name.
    std::string sQDeleteConfirm =
        "Вы действительно хотите удалить город %s из списка прогнозируемых?";
    std::string sTFocusCityRow = "Выделите пожалуйста нужный город в списке";
    std::string sTToday = "сегодня";
    std::string sTTomorrow = "завтра";
    std::string sTAfterTomorrow = "послезавтра";
    // Followed by CR LF in the error box.
    std::string sEFailedTimeZoneInfo = "Невозможно определить временную зону!";
    std::string sTTypeInEnglish =
        "Введите название города на английском (Moscow) и нажмите \"Enter\".";
    std::string sTSearching = "Поиск...";
    std::string sTFindedCities = "Найдено городов:";
};

// The program-wide texts, for the whole run.
ProgramTexts& Texts();

// Each variable text := lang.Lang(key, current text), in the order above.
void LoadTexts(ProgramTexts& texts, const LangLookup& lang);

// The lookup the program's texts come from: the loaded language, or, while there is none,
// a lookup that answers every key with its default.
const LangLookup& CurrentLang();
// nullptr goes back to the defaults. The lookup must outlive its use here.
void SetCurrentLang(const LangLookup* lang);

// A text asked for on each use, for example Lang("sGradM", "°C"): the language's text, or
// the default, which is then added to the language file.
std::string Lang(const std::string& key, const std::string& def);

// The keys of the variable texts, in request order.
struct ProgramTextKey
{
    const char* Key;
    std::string ProgramTexts::*Text;
};
extern const ProgramTextKey kProgramTextKeys[13];

} // namespace nimbrel
