#include "forecast_window/window_texts.h"

#include "forecast/date_rules.h"
#include "lang/program_texts.h"

#include <QLocale>
#include <algorithm>

namespace nimbrel {

TDateNames UserLocaleDateNames()
{
    const QLocale locale = QLocale::system();
    TDateNames names;
    // Our day 1 is Sunday, Qt's is Monday.
    for (int day = 1; day <= 7; ++day) {
        const int qtDay = day == 1 ? 7 : day - 1;
        names.LongDayNames[std::size_t(day)] =
            locale.dayName(qtDay, QLocale::LongFormat).toStdString();
        names.ShortDayNames[std::size_t(day)] =
            locale.dayName(qtDay, QLocale::ShortFormat).toStdString();
    }
    // The form a month takes inside a date ("15 января"), which is how the window uses it.
    for (int month = 1; month <= 12; ++month) {
        names.LongMonthNames[std::size_t(month)] =
            locale.monthName(month, QLocale::LongFormat).toStdString();
        names.ShortMonthNames[std::size_t(month)] =
            locale.monthName(month, QLocale::ShortFormat).toStdString();
    }
    // The separator is whatever follows the hours in the locale's short time format.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const auto hour = std::find_if(format.begin(), format.end(),
                                   [](QChar c) { return c == u'h' || c == u'H'; });
    const qsizetype h = hour == format.end() ? -1 : qsizetype(hour - format.begin());
    if (h >= 0) {
        qsizetype i = h;
        while (i < format.size() && (format[i] == u'h' || format[i] == u'H'))
            ++i;
        if (i < format.size() && !format[i].isLetter())
            names.TimeSeparator = QString(format[i]).toStdString();
    }
    return names;
}

namespace {
// The language's texts as they stand in its file.
class KnownTexts : public LangLookup
{
public:
    explicit KnownTexts(const LangLookup& lang) : m_lang(lang) {}
    std::string Lang(const std::string& key, const std::string& def) const override
    {
        return m_lang.Known(key, def);
    }

private:
    const LangLookup& m_lang;
};
} // namespace

TDateNames WindowDateNames()
{
    return LocalizedDateNames(UserLocaleDateNames(), KnownTexts(CurrentLang()));
}

} // namespace nimbrel
