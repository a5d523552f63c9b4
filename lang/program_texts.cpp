#include "lang/program_texts.h"

namespace nimbrel {

const ProgramTextKey kProgramTextKeys[13] = {
    {"sTInfo", &ProgramTexts::sTInfo},
    {"sTError", &ProgramTexts::sTError},
    {"sQDeleteConfirm", &ProgramTexts::sQDeleteConfirm},
    {"sTOn", &ProgramTexts::sTOn},
    {"sTFocusCityRow", &ProgramTexts::sTFocusCityRow},
    {"sTToday", &ProgramTexts::sTToday},
    {"sTTomorrow", &ProgramTexts::sTTomorrow},
    {"sTAfterTomorrow", &ProgramTexts::sTAfterTomorrow},
    {"sEFailedTimeZoneInfo", &ProgramTexts::sEFailedTimeZoneInfo},
    {"sTTypeInEnglish", &ProgramTexts::sTTypeInEnglish},
    {"sTHumidity", &ProgramTexts::sTHumidity},
    {"sTSearching", &ProgramTexts::sTSearching},
    {"sTFindedCities", &ProgramTexts::sTFindedCities},
};

namespace {
const LangLookup* g_currentLang = nullptr;
}

ProgramTexts& Texts()
{
    static ProgramTexts texts;
    return texts;
}

const ReaderTexts& CurrentReaderTexts()
{
    return Texts();
}

void LoadTexts(ProgramTexts& texts, const LangLookup& lang)
{
    for (const ProgramTextKey& key : kProgramTextKeys)
        texts.*key.Text = lang.Lang(key.Key, texts.*key.Text);
}

const LangLookup& CurrentLang()
{
    static const LangLookup defaults;
    return g_currentLang ? *g_currentLang : defaults;
}

void SetCurrentLang(const LangLookup* lang)
{
    g_currentLang = lang;
}

std::string Lang(const std::string& key, const std::string& def)
{
    return CurrentLang().Lang(key, def);
}

} // namespace nimbrel
