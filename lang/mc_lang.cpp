#include "lang/mc_lang.h"

#include "lang/lang_walk.h"
#include "lang/program_texts.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <cstdio>

namespace nimbrel {

namespace {

// Flags are drawn opaque: whatever transparency the file has shows as white.
QIcon OpaqueIcon(const std::string& path)
{
    if (path.empty())
        return {};
    const QImage image(QString::fromStdString(path));
    if (image.isNull())
        return {};
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter(&opaque).drawImage(0, 0, image);
    return QIcon(QPixmap::fromImage(opaque));
}

// Items leave their menus and their names at once, and are deleted later: the click of one of
// them may be what rebuilds the list.
void DiscardItems(QMenu* menu)
{
    for (QAction* item : menu->actions()) {
        menu->removeAction(item);
        if (item->parent() == menu) {
            item->setObjectName(QString());
            item->setParent(nullptr);
            item->deleteLater();
        }
    }
}

} // namespace

TmcLang::TmcLang(QWidget* owner, const QString& programFolder, const QString& helpFolder)
    : QObject(owner), LangEngine(programFolder.toStdString()),
      m_defaultHelpFile(helpFolder), m_helpFolder(helpFolder),
      m_langList(std::make_unique<QMenu>())
{
    setObjectName(QStringLiteral("mcLang"));
    m_itemGroup = new QActionGroup(this);
    m_itemGroup->setExclusive(true);
    OnFileSkipped = [this](const std::string& message) { LogLine(message); };
}

void TmcLang::LogLine(const std::string& message) const
{
    if (OnLogLine)
        OnLogLine(message);
    else
        std::fprintf(stderr, "nimbrel: %s\n", message.c_str());
}

TmcLang::~TmcLang()
{
    if (CurrentLangIs(this))
        SetCurrentLang(nullptr);
    if (Loaded()) {
        const FileResult written = UnloadLang();
        if (!written)
            LogLine(written.Message);
    }
}

bool TmcLang::CurrentLangIs(const LangLookup* lang)
{
    return &CurrentLang() == lang;
}

void TmcLang::SetALangList(QAction* action)
{
    if (m_aLangList)
        disconnect(m_aLangList, &QAction::triggered, this, nullptr);
    m_aLangList = action;
    if (action)
        connect(action, &QAction::triggered, this, &TmcLang::ShowLangList);
}

void TmcLang::SetFileNameText(const QString& value)
{
    const FileResult set = SetFileName(value.toStdString());
    if (!set)
        LogLine(set.Message);
}

void TmcLang::SetLangPathText(const QString& value)
{
    const FileResult set = SetLangPath(value.toStdString());
    if (!set)
        LogLine(set.Message);
}

QAction* TmcLang::LangItemAction(const std::string& name) const
{
    return findChild<QAction*>(QString::fromStdString(name), Qt::FindDirectChildrenOnly);
}

void TmcLang::SelectLangItem(QAction* item)
{
    if (!item)
        return;
    const FileResult selected = SelectLang(item->objectName().toStdString());
    if (selected)
        return;
    if (OnSelectFailed)
        OnSelectFailed(QString::fromStdString(selected.Message));
    else
        LogLine(selected.Message);
}

void TmcLang::ShowLangList()
{
    m_langList->popup(QCursor::pos());
}

// The application's own title ("Nimbrel", set at process start), not AppTitle: that one is
// made from the executable's name for the captions of message boxes and stays so.
std::string TmcLang::ApplicationTitle() const
{
    return QGuiApplication::applicationDisplayName().toStdString();
}

void TmcLang::SetApplicationTitle(const std::string& title)
{
    QGuiApplication::setApplicationDisplayName(QString::fromStdString(title));
}

std::string TmcLang::ApplicationHelpFile() const
{
    return m_helpFile.empty() ? m_helpFolder.toStdString() : m_helpFile;
}

void TmcLang::SetApplicationHelpFile(const std::string& path)
{
    // A language that names no help leaves the program's own help folder, not the program
    // folder itself.
    m_helpFile = path;
    m_helpFolder = path == ProgramFolder() ? m_defaultHelpFile : QString::fromStdString(path);
    if (OnHelpFolderChanged)
        OnHelpFolderChanged(m_helpFolder);
}

void TmcLang::TranslateApplication()
{
    nimbrel::TranslateApplication(*this, Forms ? Forms() : QList<QObject*>{}, [this](const QString& text) {
        if (OnPropertyFailed)
            OnPropertyFailed(text);
        else
            LogLine(text.toStdString());
    });
}

QMenu* TmcLang::LanguageSubmenu(QObject* menuOwner, const QString& name, bool create)
{
    auto* submenu = menuOwner->findChild<QMenu*>(name, Qt::FindDirectChildrenOnly);
    if (submenu) {
        DiscardItems(submenu);
        return submenu;
    }
    if (!create)
        return nullptr;
    if (auto* bar = qobject_cast<QMenuBar*>(menuOwner)) {
        submenu = new QMenu(QStringLiteral("Language"), bar);
        bar->addMenu(submenu);
    } else {
        auto* menu = static_cast<QMenu*>(menuOwner);
        submenu = new QMenu(QStringLiteral("Language"), menu);
        menu->addMenu(submenu);
    }
    submenu->setObjectName(name);
    return submenu;
}

void TmcLang::LangListCleared()
{
    for (QAction* item : m_itemGroup->actions()) {
        m_itemGroup->removeAction(item);
        m_langList->removeAction(item);
        item->setObjectName(QString());
        item->setParent(nullptr);
        item->deleteLater();
    }
    m_menuLng = m_menu ? LanguageSubmenu(m_menu, QStringLiteral("MenuLng"), true) : nullptr;
    // Looked up on the popup menu itself, where it is created: looking among the menu's
    // owner's components would never find it and add one more submenu at every load.
    m_popupMenuLng =
        m_popupMenu ? LanguageSubmenu(m_popupMenu, QStringLiteral("PopupMenuLng"), true) : nullptr;
}

FileResult TmcLang::LangListItemAdded(const LangItem& entry)
{
    const QString base = QString::fromStdString(entry.Name).mid(2);
    const QIcon icon = OpaqueIcon(entry.Picture);
    auto makeItem = [&](const QString& name, QObject* parent) {
        auto* item = new QAction(icon, QString::fromStdString(entry.Caption), parent);
        item->setObjectName(name);
        item->setCheckable(true);
        item->setChecked(entry.FileName == FileName());
        connect(item, &QAction::triggered, this, [this, item] { SelectLangItem(item); });
        return item;
    };
    QAction* item = makeItem(QString::fromStdString(entry.Name), this);
    m_itemGroup->addAction(item);
    m_langList->addAction(item);
    for (QMenu* submenu : {m_menuLng, m_popupMenuLng})
        if (submenu)
            submenu->addAction(makeItem(submenu->objectName().left(2) + base, submenu));
    return {};
}

} // namespace nimbrel
