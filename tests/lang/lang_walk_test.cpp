#include "window_kit/app_state.h"
#include "window_kit/message_box.h"
#include "lang/lang_table.h"
#include "lang/mc_lang.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace nimbrel;

namespace {

// A label whose text cannot be written, as a control whose property fails.
class ReadOnlyLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text)

public:
    using QLabel::QLabel;
};

QWidget* MakeWindow(const char* name, const QString& caption)
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QLatin1String(name));
    window->setWindowTitle(caption);
    return window;
}

template <typename T> T* Named(QObject* parent, const char* name)
{
    T* obj;
    if constexpr (std::is_base_of_v<QWidget, T>)
        obj = new T(static_cast<QWidget*>(parent));
    else
        obj = new T(parent);
    obj->setObjectName(QLatin1String(name));
    return obj;
}

// Two test windows with one control of every kind the walk knows, walked by an engine of
// their own in a temporary program folder.
class LangWalkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("Lang"));
        // The application's title as process start sets it; the language file's AppTitle
        // is that one, while AppTitle (message box captions) is the executable's name.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Nimbrel"));
        App().AppTitle = QStringLiteral("nimbrel");

        fmTest = MakeWindow("fmTest", QStringLiteral("Test &window"));
        btClose = Named<QPushButton>(fmTest, "btClose");
        btClose->setText(QStringLiteral("&Close"));
        btClose->setToolTip(QStringLiteral("Closes the window"));
        auto* panel = Named<QWidget>(fmTest, "pnPanel");
        lbInner = Named<QLabel>(panel, "lbInner");
        lbInner->setText(QStringLiteral("Line one\r\nline=two"));
        auto* unnamed = new QWidget(panel);
        auto* deep = Named<QLabel>(unnamed, "lbDeep");
        deep->setText(QStringLiteral("   "));
        cbItems = Named<QComboBox>(fmTest, "cbItems");
        cbItems->addItems({QStringLiteral("one"), QStringLiteral("two")});
        cbItems->setCurrentIndex(1);
        lvList = Named<QTreeWidget>(fmTest, "lvList");
        lvList->setHeaderLabels({QStringLiteral("Город"), QStringLiteral("Адм. границы")});
        new QTreeWidgetItem(lvList, QStringList{QStringLiteral("Moscow")});
        auto* tabs = Named<QTabWidget>(fmTest, "pcPages");
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("tsMain"));
        tabs->addTab(page, QStringLiteral("&Main"));
        auto* owner = Named<QObject>(fmTest, "mcOwner");
        Named<QAction>(owner, "acChild")->setText(QStringLiteral("Child"));
        aShared = Named<QAction>(fmTest, "aShared");
        aShared->setText(QStringLiteral("Shared"));

        fmOther = MakeWindow("fmOther", QStringLiteral("Other"));
        auto* linked = Named<QToolButton>(fmOther, "btLinked");
        linked->setDefaultAction(aShared);

        m_engine = std::make_unique<TmcLang>(fmTest, m_dir.path());
        m_engine->SetLangPathText(QStringLiteral("Lang/"));
        m_engine->Forms = [this] { return QList<QObject*>{fmTest, fmOther}; };
    }

    void TearDown() override
    {
        SetMessageBoxAnswerForTests(std::nullopt);
        m_engine.reset();
        delete fmOther;
        delete fmTest;
    }

    QString LangFile(const QString& name) const { return m_dir.path() + "/Lang/" + name; }

    void WriteLang(const QString& name, const QByteArray& utf8)
    {
        QFile f(LangFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(utf8);
    }

    std::vector<std::string> FileLines(const QString& name)
    {
        LangTable table;
        EXPECT_TRUE(table.Load(LangFile(name).toStdString()));
        return table.Lines();
    }

    void LoadAndUnload(const QString& name)
    {
        m_engine->SetFileNameText(name);
        ASSERT_TRUE(m_engine->LoadLang());
        ASSERT_TRUE(m_engine->UnloadLang());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TmcLang> m_engine;
    QWidget* fmTest = nullptr;
    QWidget* fmOther = nullptr;
    QPushButton* btClose = nullptr;
    QLabel* lbInner = nullptr;
    QComboBox* cbItems = nullptr;
    QTreeWidget* lvList = nullptr;
    QAction* aShared = nullptr;
};

TEST_F(LangWalkTest, EmptyFileGainsEveryTextUnderItsKeyInWalkOrder)
{
    WriteLang(QStringLiteral("new.lng"), "");
    LoadAndUnload(QStringLiteral("new.lng"));
    const std::vector<std::string> expected = {
        "BaseProperties.AppTitle=Nimbrel",
        "BaseProperties.Language=Default",
        "BaseProperties.FormsFont=Tahoma",
        "fmTest.fmTest=Test window",
        "fmTest.btClose=Close",
        "fmTest_Hint.btClose=Closes the window",
        "fmTest.lbInner=Line one#13#10line#61two",
        "fmTest.cbItems=two",
        "fmTest.cbItems.Items[0]=one",
        "fmTest.cbItems.Items[1]=two",
        "fmTest.lvList.Columns.Column[0]=Город",
        "fmTest.lvList.Columns.Column[1]=Адм. границы",
        "fmTest.lvList.Items[0]=Moscow",
        "fmTest.tsMain=Main",
        "fmTest.mcOwner.acChild=Child",
        "fmTest.aShared=Shared",
        "fmOther.fmOther=Other",
        "fmOther.btLinked.Action=Shared",
        "fmOther.btLinked=Shared",
    };
    EXPECT_EQ(FileLines(QStringLiteral("new.lng")), expected);
}

TEST_F(LangWalkTest, StoredTextsReplaceTheShownOnes)
{
    WriteLang(QStringLiteral("de.lng"), "FMTEST.BTCLOSE=Schlie\xc3\x9f"
                                        "en\n"
                                        "fmTest_Hint.btClose=Schlie\xc3\x9ft das Fenster\n"
                                        "fmTest.lbInner=Zeile eins#13#10Zeile#61zwei\n"
                                        "fmTest.cbItems.Items[1]=zwei\n"
                                        "fmTest.lvList.Columns.Column[0]=Stadt\n"
                                        "fmTest.tsMain=&Haupt\n"
                                        "fmTest.fmTest=Testfenster\n"
                                        "fmTest.lbDeep=never used\n");
    m_engine->SetFileNameText(QStringLiteral("de.lng"));
    ASSERT_TRUE(m_engine->LoadLang());
    EXPECT_EQ(fmTest->windowTitle(), QStringLiteral("Testfenster"));
    EXPECT_EQ(btClose->text(), QStringLiteral("Schließen"));
    EXPECT_EQ(btClose->toolTip(), QStringLiteral("Schließt das Fenster"));
    EXPECT_EQ(lbInner->text(), QStringLiteral("Zeile eins\r\nZeile=zwei"));
    EXPECT_EQ(cbItems->itemText(1), QStringLiteral("zwei"));
    EXPECT_EQ(cbItems->currentIndex(), 1);
    EXPECT_EQ(lvList->headerItem()->text(0), QStringLiteral("Stadt"));
    EXPECT_EQ(fmTest->findChild<QTabWidget*>()->tabText(0), QStringLiteral("&Haupt"));
    EXPECT_EQ(fmTest->findChild<QLabel*>(QStringLiteral("lbDeep"))->text(), QStringLiteral("   "));
}

TEST_F(LangWalkTest, StringListsAsOneText)
{
    m_engine->StringsAsText = true;
    WriteLang(QStringLiteral("text.lng"), "fmTest.cbItems.Items=eins#13#10zwei\n");
    m_engine->SetFileNameText(QStringLiteral("text.lng"));
    ASSERT_TRUE(m_engine->LoadLang());
    EXPECT_EQ(cbItems->itemText(0), QStringLiteral("eins"));
    EXPECT_EQ(cbItems->itemText(1), QStringLiteral("zwei"));

    WriteLang(QStringLiteral("empty.lng"), "");
    ASSERT_TRUE(m_engine->SelectLang("liempty"));
    ASSERT_TRUE(m_engine->UnloadLang());
    const auto lines = FileLines(QStringLiteral("empty.lng"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "fmTest.cbItems.Items=eins#13#10zwei"),
              lines.end());
}

TEST_F(LangWalkTest, APropertyThatFailsIsShownAndTheWalkGoesOn)
{
    auto* broken = new ReadOnlyLabel(fmTest);
    broken->setObjectName(QStringLiteral("lbBroken"));
    broken->QLabel::setText(QStringLiteral("Broken"));
    broken->setToolTip(QStringLiteral("never reached"));
    auto* after = Named<QLabel>(fmTest, "lbAfter");
    after->setText(QStringLiteral("After"));

    // The engine hands the failure to its owner, who shows it (the program: an "Exception"
    // box over the main form).
    std::vector<QString> shown;
    m_engine->OnPropertyFailed = [&](const QString& text) { shown.push_back(text); };
    WriteLang(QStringLiteral("b.lng"), "fmTest.lbBroken=Kaputt\nfmTest.lbAfter=Danach\n");
    m_engine->SetFileNameText(QStringLiteral("b.lng"));
    ASSERT_TRUE(m_engine->LoadLang());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("PN = Caption\r\nTN = QString\r\nObj = lbBroken"));
    EXPECT_EQ(after->text(), QStringLiteral("Danach"));
    ASSERT_TRUE(m_engine->UnloadLang());
    for (const std::string& line : FileLines(QStringLiteral("b.lng")))
        EXPECT_NE(line, "fmTest_Hint.lbBroken=never reached");
}

TEST_F(LangWalkTest, LanguageListItemsMenusAndSelection)
{
    WriteLang(QStringLiteral("one.lng"), "BaseProperties.Language=One\n");
    WriteLang(QStringLiteral("two.lng"), "BaseProperties.Language=Two\n");
    QImage flag(16, 11, QImage::Format_ARGB32);
    flag.fill(Qt::transparent);
    ASSERT_TRUE(flag.save(LangFile(QStringLiteral("two.png"))));
    auto* popup = new QMenu(fmTest);
    m_engine->SetPopupMenu(popup);

    m_engine->SetFileNameText(QStringLiteral("one.lng"));
    ASSERT_TRUE(m_engine->LoadLang());
    ASSERT_TRUE(m_engine->LoadLang()); // a second build finds its submenu again
    const auto submenus = popup->findChildren<QMenu*>(QStringLiteral("PopupMenuLng"));
    ASSERT_EQ(submenus.size(), 1);
    ASSERT_EQ(submenus[0]->actions().size(), 2);
    EXPECT_EQ(submenus[0]->actions()[1]->objectName(), QStringLiteral("Potwo"));

    QAction* two = m_engine->LangItemAction("litwo");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->text(), QStringLiteral("Two"));
    EXPECT_FALSE(two->icon().isNull());
    EXPECT_TRUE(m_engine->LangItemAction("lione")->isChecked());
    EXPECT_EQ(m_engine->LangListMenu()->actions().size(), 2);

    submenus[0]->actions()[1]->trigger(); // the copy selects like the item
    EXPECT_EQ(m_engine->LanguageName(), "Two");
    EXPECT_TRUE(m_engine->LangItemAction("litwo")->isChecked());

    // A destroyed linked menu is forgotten.
    delete popup;
    EXPECT_EQ(m_engine->PopupMenu(), nullptr);
    ASSERT_TRUE(m_engine->LoadLang());
}

} // namespace

#include "lang_walk_test.moc"
