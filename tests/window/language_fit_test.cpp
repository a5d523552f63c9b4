// Every shipped language in the forecast window: the texts of the day columns, the headers
// and the hourly rows fit their labels at three, six and nine days. A picture of each
// window goes to screenshots/ for a person to look at.

#include "app/windows.h"
#include "dialogs/greet_window.h"
#include "dialogs/shape.h"
#include "base/clock.h"
#include "forecast/date_rules.h"
#include "forecast_window/window_texts.h"
#include "lang/program_texts.h"
#include "tests/window/window_test_support.h"
#include "window_kit/app_state.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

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

// Every text of the greeting shows whole: a wrapped label is as tall as its lines, a line
// as wide as its text, each inside the window, and none over another or over the controls
// below the texts.
void ExpectGreetingFits(TfmGreet* greet, const std::string& where)
{
    const QRect window = greet->rect();
    std::vector<QWidget*> texts;
    for (QLabel* label : greet->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || label->isHidden())
            continue;
        texts.push_back(label);
        const std::string name = where + " " + label->objectName().toStdString() + " \"" +
                                 label->text().toStdString() + "\"";
        if (label->wordWrap())
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name;
        else
            EXPECT_LE(label->sizeHint().width(), label->width()) << name;
        EXPECT_TRUE(window.contains(label->geometry())) << name;
    }
    ASSERT_EQ(texts.size(), greet->FirstCity().isEmpty() ? 2u : 3u) << where;
    const QCheckBox* box = greet->cbDontShowAgain;
    EXPECT_LE(box->sizeHint().width(), box->width()) << where << " " << box->text().toStdString();
    const QPushButton* close = greet->btClose;
    EXPECT_LE(close->fontMetrics().horizontalAdvance(close->text()) + 8, close->width())
        << where << " " << close->text().toStdString();
    for (QWidget* below : std::initializer_list<QWidget*>{greet->shImageBG, greet->cbDontShowAgain,
                                                          greet->btClose}) {
        EXPECT_TRUE(window.contains(below->geometry()))
            << where << " " << below->objectName().toStdString();
        texts.push_back(below);
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(texts[i]->geometry().intersects(texts[j]->geometry()))
                << where << " " << texts[i]->objectName().toStdString() << " over "
                << texts[j]->objectName().toStdString();
}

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
    // The fifth day is calm, in the language's word; the sixth gets the widest wind that the
    // words of a language make (three letters of direction and two digits).
    ASSERT_NE(city.xml.find("<t>CALM</t>"), std::string::npos);
    ASSERT_LT(city.xml.find("<t>CALM</t>"), city.xml.find("<t>NE</t>"));
    city.xml.replace(city.xml.find("<t>NE</t>"), 9, "<t>WNW</t>");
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
            if (days >= 6) {
                EXPECT_EQ(hint->Label(QStringLiteral("lbW5"))->text().toStdString(),
                          CurrentLang().Lang("sWindCalm", "calm"));
            }
            if (days == 9) {
                // Every day of the week with every month, not only the days of the document.
                // The columns were made for Arial's widths: where the face at hand makes even
                // the English dates wider, no language may be wider than English.
                QLabel* day = hint->Label(QStringLiteral("lbDay1"));
                const TDateNames names = LocalizedDateNames(UserLocaleDateNames(), CurrentLang());
                const auto [english, englishWidth] = WidestDate(EnglishDateNames(), day->font());
                const auto [widest, width] = WidestDate(names, day->font());
                EXPECT_LE(width, std::max(day->contentsRect().width(), englishWidth))
                    << "\"" << widest.toStdString() << "\" against \"" << english.toStdString()
                    << "\"";
            }
            hint->grab().save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/forecast_%1_%2.png")
                                  .arg(name.chopped(4))
                                  .arg(days));

            if (days == 9) {
                // Without a forecast the dates are the language's too, not the desktop's.
                SetNowForTests(At(15, 20));
                hint->ClearDays();
                const TDateNames names =
                    LocalizedDateNames(UserLocaleDateNames(), CurrentLang());
                const std::string header = FormatForecastDate("h:nn, DDDD, dd MMMM", Now(), names);
                EXPECT_TRUE(hint->lbDayTop->text().toStdString().find(header) !=
                            std::string::npos)
                    << hint->lbDayTop->text().toStdString() << " against " << header;
                for (int n = 1; n <= days; ++n) {
                    QLabel* day = hint->Label(QStringLiteral("lbDay%1").arg(n));
                    EXPECT_EQ(day->text().toStdString(),
                              FormatForecastDate("DDD dd MMM", Now() + (n - 1), names));
                    ExpectFits(day, where + " empty");
                }
                hint->grab().save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/forecast_%1_empty.png")
                                      .arg(name.chopped(4)));
            }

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
            if (days == 3) {
                // The greeting of a first run, with the line that names the city shown, in
                // this language.
                TfmGreet* greet = Windows().fmGreet;
                greet->show();
                ExpectGreetingFits(greet, where + " no city");
                // The city is found while the greeting shows: a window that grows for it
                // keeps its middle.
                const QPoint middle = greet->geometry().center();
                greet->ShowFirstCity(QStringLiteral("Rio de Janeiro"));
                ASSERT_FALSE(greet->lbFirstCity->text().isEmpty());
                ExpectGreetingFits(greet, where);
                EXPECT_LE((greet->geometry().center() - middle).manhattanLength(), 1);
                greet->grab().save(QStringLiteral(NIMBREL_SCREENSHOT_DIR "/greeting_%1.png")
                                       .arg(name.chopped(4)));
                greet->hide();
            }
            EXPECT_EQ(m_messageCount, 0) << m_messages.toStdString();
            m_program.Stop();
            ResetTestHooks();
        }
    }
}
