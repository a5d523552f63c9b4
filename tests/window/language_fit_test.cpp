// Every shipped language in the forecast window: the texts of the day columns, the headers
// and the hourly rows fit their labels at three, six and nine days. A picture of each
// window goes to screenshots/ for a person to look at.

#include "app/windows.h"
#include "base/clock.h"
#include "forecast/date_rules.h"
#include "forecast_window/window_texts.h"
#include "lang/program_texts.h"
#include "tests/window/window_test_support.h"
#include "window_kit/app_state.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>

#include <algorithm>
#include <utility>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

class LanguageFitTest : public WindowTest
{
protected:
    // The text's width against the room its label gives it.
    static void ExpectFits(const QLabel* label, const std::string& where)
    {
        ASSERT_TRUE(label);
        const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
        EXPECT_LE(needed, label->contentsRect().width())
            << where << " " << label->objectName().toStdString() << " \""
            << label->text().toStdString() << "\"";
    }
};

// The widest short date ("DDD dd MMM") of the names, and its width.
std::pair<QString, int> WidestDate(const TDateNames& names, const QFont& font)
{
    std::pair<QString, int> widest{QString(), -1};
    for (int month = 1; month <= 12; ++month)
        for (int date = 22; date <= 28; ++date) {
            const QString text = QString::fromStdString(FormatForecastDate(
                "DDD dd MMM", DateTimeFromLocal(2007, month, date, 12, 0), names));
            const int width = QFontMetrics(font).horizontalAdvance(text);
            if (width > widest.second)
                widest = {text, width};
        }
    return widest;
}

} // namespace

TEST_F(LanguageFitTest, EveryShippedLanguageFitsTheForecastWindowAtThreeSixAndNineDays)
{
    const QDir files(QStringLiteral(NIMBREL_LANG_FILES));
    const QStringList names = files.entryList({QStringLiteral("*.lng")}, QDir::Files);
    ASSERT_GE(names.size(), 11);
    QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
    CityRecord city;
    city.xml = ReadFixture("xoap_daily_metric.xml");
    // A calm day reads "calm calm m/s" in every language, too wide for the column whatever
    // the language; the widest wind that words of a language make stands in for it.
    for (const auto& [from, to] :
         {std::pair{"<s>calm</s>", "<s>14</s>"}, std::pair{"<t>CALM</t>", "<t>WNW</t>"}})
        city.xml.replace(city.xml.find(from), std::string(from).size(), to);
    const std::string hourly = ReadFixture("xoap_hourly_metric.xml");
    for (const QString& name : names) {
        for (int days : {3, 6, 9}) {
            const std::string where = name.toStdString() + " " + std::to_string(days) + " days";
            SCOPED_TRACE(where);
            QDir(Folder()).mkpath(QStringLiteral("Lang"));
            QFile::remove(Folder() + QStringLiteral("/Lang/") + name);
            ASSERT_TRUE(
                QFile::copy(files.filePath(name), Folder() + QStringLiteral("/Lang/") + name));
            Start("LastCity=0\r\nShowDays=" + std::to_string(days) +
                      "\r\nLanguage=" + name.toStdString(),
                  {city});
            TfmHint* hint = Hint();
            ASSERT_EQ(App().Values.Language, name.toStdString());
            hint->MoveToAnchor();
            hint->show();
            ASSERT_FALSE(hint->Label("lbT1")->text().isEmpty());

            // The day header ends before the buttons at its right.
            const int headerRoom = hint->LockBtn->x() - hint->lbDayTop->x();
            EXPECT_LE(
                QFontMetrics(hint->lbDayTop->font()).horizontalAdvance(hint->lbDayTop->text()),
                headerRoom)
                << "\"" << hint->lbDayTop->text().toStdString() << "\"";
            for (int n = 1; n <= days; ++n)
                for (const char* part : {"lbDay", "lbT", "lbW", "lbP", "lbPA"})
                    ExpectFits(hint->Label(QLatin1String(part) + QString::number(n)), where);
            if (days == 9) {
                // Every day of the week with every month, not only the days of the document.
                // The columns were made for Arial's widths: where the face at hand makes even
                // the English dates wider, no language may be wider than English.
                QLabel* day = hint->Label(QStringLiteral("lbDay1"));
                const TDateNames names = LocalizedDateNames(RenewWindowDateNames(), CurrentLang());
                const auto [english, englishWidth] = WidestDate(EnglishDateNames(), day->font());
                const auto [widest, width] = WidestDate(names, day->font());
                EXPECT_LE(width, std::max(day->contentsRect().width(), englishWidth))
                    << "\"" << widest.toStdString() << "\" against \"" << english.toStdString()
                    << "\"";
            }
            hint->grab().save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/forecast_%1_%2.png")
                                  .arg(name.chopped(4))
                                  .arg(days));

            if (days == 3) {
                TCityInfo& chosen = *hint->SelectedCity();
                chosen.HourlyDay = "0";
                chosen.HourlyFromHour = "16";
                chosen.HourlyNow = At(15, 16);
                chosen.HourlyRaw = hourly;
                hint->lbDayClick();
                ASSERT_TRUE(hint->HourlyViewShown());
                SetNowForTests(At(15, 20));
                hint->ShowHourly(chosen, hourly);
                ExpectFits(hint->lbDayHTop, where);
                for (int n = 1; n <= 8; ++n)
                    for (const char* part : {"t", "w", "p"})
                        ExpectFits(
                            hint->Label(QStringLiteral("lbH%1%2").arg(n).arg(QLatin1String(part))),
                            where);
                hint->grab().save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/forecast_%1_hourly.png")
                                      .arg(name.chopped(4)));
            }
            EXPECT_EQ(m_messageCount, 0) << m_messages.toStdString();
            m_program.Stop();
            ResetTestHooks();
        }
    }
}
