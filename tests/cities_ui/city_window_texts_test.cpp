#include "window_kit/app_state.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "city_windows/find_city_window.h"
#include "lang/lang_table.h"
#include "lang/program_texts.h"
#include "tests/cities_ui/city_windows_fixture.h"

#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

using CityWindowTextsTest = CityWindowsTest;

// Every message of the city list window and the city search comes from the loaded language:
// the shipped English file and a small one of our own whose texts no built-in text resembles.
TEST_F(CityWindowTextsTest, EveryMessageComesFromTheLoadedLanguage)
{
    struct Case
    {
        const char* File;
        QString Source;
    };
    const Case cases[] = {
        {"english.lng", QStringLiteral(NIMBREL_LANG_FILES "/english.lng")},
        {"testish.lng", QStringLiteral(NIMBREL_FIXTURES_DIR "/lang/testish.lng")},
    };
    const ProgramTexts builtIn;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        LangTable table;
        ASSERT_TRUE(table.Load(c.Source.toStdString()));
        auto text = [&](const char* key, const std::string& russian) {
            const std::string value = table.ReadValue("Variables", key, "");
            EXPECT_FALSE(value.empty()) << key;
            EXPECT_NE(value, russian) << key;
            return QString::fromStdString(value);
        };

        m_shown.clear();
        m_releaseSearch = false;
        m_holdSearch = true;
        m_wAnswer = WSearchAnswer({"<loc id=\"NOXX0029\" type=\"1\">Oslo, Norway</loc>"});
        Start("LastSite=1\r\nLanguage=" + std::string(c.File), [&] {
            const QString target = m_program.Folder() + QStringLiteral("/Lang/") + c.File;
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy(c.Source, target));
            AddForecastCity("W", "W-BRG", "Bergen", "Norway");
        });
        TfmMain* main = Windows().fmMain;
        TfmFindCity* find = Windows().fmFindCity;
        AnswerMessages(QMessageBox::Cancel);

        // Add: the search window's first hint line, also after another text stood there.
        find->lbHint1->setText(QStringLiteral("stale"));
        main->Face->btAddClick();
        EXPECT_EQ(find->lbHint1->text(), text("sTTypeInEnglish", builtIn.sTTypeInEnglish));

        // Add in the search window with no row chosen.
        find->btAddClick();
        ASSERT_EQ(m_shown.size(), 1u);
        EXPECT_EQ(m_shown[0].title, text("sTInfo", builtIn.sTInfo));
        EXPECT_EQ(m_shown[0].text, text("sTFocusCityRow", builtIn.sTFocusCityRow));

        // A search: its status while the answer is held back, and after it.
        QString during;
        QTimer::singleShot(50, find, [&] {
            during = find->lbStatus->text();
            m_releaseSearch = true;
        });
        find->btFindClick();
        EXPECT_EQ(during, text("sTSearching", builtIn.sTSearching));
        EXPECT_EQ(find->lbStatus->text(), text("sTFindedCities", builtIn.sTFindedCities));
        EXPECT_EQ(find->lbFindedCities->text(), QStringLiteral("1"));

        // A failed search.
        m_holdSearch = false;
        App().Values.Services.HostWSearch = m_server.HostPort() + "/missing";
        find->btFindClick();
        EXPECT_EQ(find->lbStatus->text(), text("sTError", builtIn.sTError));

        // The delete question, every "%s" the city's name; Cancel keeps the city.
        SelectRow(main->Face->lvCityInfos, QStringLiteral("Bergen"));
        main->Face->btDelClick();
        ASSERT_EQ(m_shown.size(), 2u);
        EXPECT_EQ(m_shown[1].title, App().AppTitle);
        EXPECT_EQ(m_shown[1].text, text("sQDeleteConfirm", builtIn.sQDeleteConfirm)
                                       .replace(QStringLiteral("%s"), QStringLiteral("Bergen")));
        EXPECT_EQ(App().CityInfos.Count(), 1u);

        TearDown();
        QFile::remove(m_program.Folder() + QStringLiteral("/Error.log"));
    }
}

} // namespace
