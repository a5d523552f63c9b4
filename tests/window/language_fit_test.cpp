// Every shipped language in the forecast window: the texts of the day columns, the headers
// and the hourly rows fit their labels at three, six and nine days. A picture of each
// window goes to screenshots/ for a person to look at.

#include "app/common/app_state.h"
#include "app/windows.h"
#include "base/clock.h"
#include "tests/window/window_test_support.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>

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

} // namespace

TEST_F(LanguageFitTest, EveryShippedLanguageFitsTheForecastWindowAtThreeSixAndNineDays)
{
    const QDir files(QStringLiteral(NIMBREL_LANG_FILES));
    const QStringList names = files.entryList({QStringLiteral("*.lng")}, QDir::Files);
    ASSERT_GE(names.size(), 11);
    QDir().mkpath(QStringLiteral(NIMBREL_SCREENSHOT_DIR));
    CityRecord city;
    city.xml = ReadFixture("xoap_daily_metric.xml");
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
