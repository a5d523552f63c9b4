#include "lang/lang_walk.h"

#include "lang/lang_engine.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <optional>

namespace nimbrel {

namespace {

// How each property of the walk reaches its Qt counterpart.
enum class Kind
{
    Text,       // a caption or text: stored without "&"
    Hint,       // under the window's "_Hint" section
    Font,       // the font's character set; Qt fonts have none, so nothing to set
    Strings,    // a string list: line by line, or as one text
    Columns,    // a collection of list columns: "Columns.Column[N]"
    ListItems,  // list or tree items: "Items[N]" in list order
    ActionLink, // an action on another window that the control shows
};

// Pseudo-classes: a window of the program, and a page of a tab widget (whose caption Qt
// keeps on the tab bar).
constexpr const char* kForm = "form";
constexpr const char* kTabPage = "tab page";

struct PropertyRow
{
    const char* QtClass;
    const char* Name; // as the language files know it
    Kind PropertyKind;
    const char* QtProperty; // the Qt property, where a plain one holds it
};

// The one map from the original controls' published properties to the Qt widgets used
// here. An object takes the rows of the first class it belongs to, in this order, and its
// properties are met in row order.
constexpr PropertyRow kPropertyRows[] = {
    {kForm, "Caption", Kind::Text, "windowTitle"},
    {kForm, "Font", Kind::Font, "font"},
    {kForm, "Hint", Kind::Hint, "toolTip"},
    {kTabPage, "Caption", Kind::Text, nullptr},
    {kTabPage, "Font", Kind::Font, "font"},
    {kTabPage, "Hint", Kind::Hint, "toolTip"},
    {"QAction", "Caption", Kind::Text, "text"},
    // A menu item's hint is not its tooltip, which Qt derives from the caption.
    {"QAction", "Hint", Kind::Hint, "statusTip"},
    {"QMenu", "Caption", Kind::Text, "title"},
    {"QMenu", "Hint", Kind::Hint, "toolTip"},
    {"QToolButton", "Action", Kind::ActionLink, nullptr},
    {"QToolButton", "Caption", Kind::Text, "text"},
    {"QToolButton", "Font", Kind::Font, "font"},
    {"QToolButton", "Hint", Kind::Hint, "toolTip"},
    {"QAbstractButton", "Caption", Kind::Text, "text"},
    {"QAbstractButton", "Font", Kind::Font, "font"},
    {"QAbstractButton", "Hint", Kind::Hint, "toolTip"},
    {"QLabel", "Caption", Kind::Text, "text"},
    {"QLabel", "Font", Kind::Font, "font"},
    {"QLabel", "Hint", Kind::Hint, "toolTip"},
    {"QGroupBox", "Caption", Kind::Text, "title"},
    {"QGroupBox", "Font", Kind::Font, "font"},
    {"QGroupBox", "Hint", Kind::Hint, "toolTip"},
    {"QLineEdit", "Font", Kind::Font, "font"},
    {"QLineEdit", "Hint", Kind::Hint, "toolTip"},
    {"QLineEdit", "Text", Kind::Text, "text"},
    {"QComboBox", "Font", Kind::Font, "font"},
    {"QComboBox", "Hint", Kind::Hint, "toolTip"},
    {"QComboBox", "Text", Kind::Text, "currentText"},
    {"QComboBox", "Items", Kind::Strings, nullptr},
    {"QPlainTextEdit", "Font", Kind::Font, "font"},
    {"QPlainTextEdit", "Hint", Kind::Hint, "toolTip"},
    {"QPlainTextEdit", "Lines", Kind::Strings, nullptr},
    {"QListWidget", "Font", Kind::Font, "font"},
    {"QListWidget", "Hint", Kind::Hint, "toolTip"},
    {"QListWidget", "Items", Kind::Strings, nullptr},
    {"QTreeWidget", "Columns", Kind::Columns, nullptr},
    {"QTreeWidget", "Font", Kind::Font, "font"},
    {"QTreeWidget", "Hint", Kind::Hint, "toolTip"},
    {"QTreeWidget", "Items", Kind::ListItems, nullptr},
    {"QTableWidget", "Columns", Kind::Columns, nullptr},
    {"QTableWidget", "Font", Kind::Font, "font"},
    {"QTableWidget", "Hint", Kind::Hint, "toolTip"},
    {"nimbrel::TOutlookBtn", "Caption", Kind::Text, "Caption"},
    {"nimbrel::TOutlookBtn", "Font", Kind::Font, "Font"},
    {"nimbrel::TOutlookBtn", "Hint", Kind::Hint, "toolTip"},
    {"QWidget", "Font", Kind::Font, "font"},
    {"QWidget", "Hint", Kind::Hint, "toolTip"},
};

QTabWidget* TabWidgetOfPage(const QObject* obj)
{
    const QObject* stack = obj->parent();
    if (!obj->isWidgetType() || !stack || !qobject_cast<const QStackedWidget*>(stack))
        return nullptr;
    return qobject_cast<QTabWidget*>(stack->parent());
}

// A property access that failed, for the error box.
struct PropertyFailure
{
    QString TypeName;
};

// The object's component name: a name that Qt's own internal children ("qt_...") and
// unnamed helpers do not have.
bool IsComponent(const QObject* obj)
{
    const QString name = obj->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

class Walker
{
public:
    Walker(LangEngine& engine, const QList<QObject*>& forms,
           const std::function<void(const QString& text)>& propertyFailed)
        : m_engine(engine), m_forms(forms), m_propertyFailed(propertyFailed)
    {
    }

    void Run()
    {
        // The application object owns the windows (and any component of no window).
        for (QObject* obj : m_forms)
            WalkOwned(obj, QString(), nullptr);
    }

private:
    bool IsForm(const QObject* obj) const { return m_forms.contains(const_cast<QObject*>(obj)); }

    QObject* FormOf(QObject* obj) const
    {
        for (QObject* o = obj; o; o = o->parent())
            if (IsForm(o))
                return o;
        return nullptr;
    }

    const char* ClassOf(const QObject* obj) const
    {
        if (IsForm(obj))
            return kForm;
        if (TabWidgetOfPage(obj))
            return kTabPage;
        for (const PropertyRow& row : kPropertyRows)
            if (row.QtClass != kForm && row.QtClass != kTabPage && obj->inherits(row.QtClass))
                return row.QtClass;
        return nullptr;
    }

    // Components owned by obj, in creation order. Controls placed on a window belong to the
    // window whatever panel holds them; a non-visual component owns its own children.
    QList<QObject*> OwnedComponents(QObject* obj) const
    {
        QList<QObject*> owned;
        if (IsForm(obj) || !obj->isWidgetType())
            Collect(obj, owned);
        return owned;
    }

    void Collect(QObject* parent, QList<QObject*>& owned) const
    {
        for (QObject* child : parent->children()) {
            if (IsForm(child)) {
                owned << child;
                continue;
            }
            if (IsComponent(child))
                owned << child;
            if (child->isWidgetType())
                Collect(child, owned);
        }
    }

    void WalkOwned(QObject* obj, const QString& path, QObject* form)
    {
        if (IsForm(obj)) {
            auto* window = qobject_cast<QWidget*>(obj);
            const bool updates = window && window->updatesEnabled();
            if (window)
                window->setUpdatesEnabled(false);
            TranslateObject(obj, path, obj, QString());
            if (window)
                window->setUpdatesEnabled(updates);
        } else {
            TranslateObject(obj, path, form, QString());
        }
    }

    void TranslateObject(QObject* obj, const QString& prefix, QObject* form,
                         const QString& propName)
    {
        if (!obj)
            return;
        const QString section = form ? form->objectName() : QStringLiteral("App");
        QString path = prefix.isEmpty() ? propName : prefix + QLatin1Char('.') + propName;
        if (propName.isEmpty() && IsComponent(obj))
            path += obj->objectName();

        TranslateProperties(obj, section, path, form);

        if (obj == form)
            path.clear();
        if (IsComponent(obj))
            for (QObject* owned : OwnedComponents(obj))
                WalkOwned(owned, path, form);
    }

    void TranslateProperties(QObject* obj, const QString& section, const QString& path,
                             QObject* form)
    {
        const char* cls = ClassOf(obj);
        if (!cls)
            return;
        for (const PropertyRow& row : kPropertyRows) {
            if (row.QtClass != cls)
                continue;
            std::optional<PropertyFailure> failure =
                TranslateProperty(obj, row, section, path, form);
            if (failure) {
                if (m_propertyFailed)
                    m_propertyFailed(QStringLiteral("PN = %1\r\nTN = %2\r\nObj = %3")
                                         .arg(QLatin1String(row.Name), failure->TypeName, path));
                return;
            }
        }
    }

    // engine.TranslateValue on Qt text.
    bool Translate(const QString& section, const QString& path, QString& text)
    {
        std::string value = text.toStdString();
        if (!m_engine.TranslateValue(section.toStdString(), path.toStdString(), value))
            return false;
        text = QString::fromStdString(value);
        return true;
    }

    std::optional<PropertyFailure> TranslateProperty(QObject* obj, const PropertyRow& row,
                                                     const QString& section, const QString& path,
                                                     QObject* form)
    {
        switch (row.PropertyKind) {
        case Kind::Font:
            return std::nullopt;
        case Kind::Text:
        case Kind::Hint: {
            const QString textSection =
                row.PropertyKind == Kind::Hint ? section + QStringLiteral("_Hint") : section;
            if (!row.QtProperty)
                return TranslateTabCaption(obj, textSection, path);
            // A button showing an action has the action's hint; the tooltip Qt gives it
            // is only the caption again.
            if (auto* button = qobject_cast<QToolButton*>(obj);
                button && button->defaultAction() && row.PropertyKind == Kind::Hint) {
                QString hint = button->defaultAction()->statusTip();
                if (Translate(textSection, path, hint))
                    button->setToolTip(hint);
                return std::nullopt;
            }
            const QMetaObject* meta = obj->metaObject();
            const int index = meta->indexOfProperty(row.QtProperty);
            if (index < 0)
                return PropertyFailure{QStringLiteral("?")};
            const QMetaProperty property = meta->property(index);
            const QVariant current = property.read(obj);
            if (!current.isValid() || current.metaType().id() != QMetaType::QString)
                return PropertyFailure{QLatin1String(property.typeName())};
            QString text = current.toString();
            if (row.PropertyKind == Kind::Text)
                text.remove(QLatin1Char('&'));
            if (Translate(textSection, path, text) && !property.write(obj, text))
                return PropertyFailure{QLatin1String(property.typeName())};
            return std::nullopt;
        }
        case Kind::Strings:
            TranslateStrings(obj, section, path + QLatin1Char('.') + QLatin1String(row.Name));
            return std::nullopt;
        case Kind::Columns:
            TranslateColumns(obj, section, path + QStringLiteral(".Columns.Column"));
            return std::nullopt;
        case Kind::ListItems:
            TranslateListItems(obj, section, path + QStringLiteral(".Items"));
            return std::nullopt;
        case Kind::ActionLink: {
            auto* button = qobject_cast<QToolButton*>(obj);
            QAction* action = button ? button->defaultAction() : nullptr;
            // An action of this window is walked as one of its own components.
            if (action && FormOf(action) != form)
                TranslateObject(action, path, form, QLatin1String(row.Name));
            return std::nullopt;
        }
        }
        return std::nullopt;
    }

    std::optional<PropertyFailure> TranslateTabCaption(QObject* obj, const QString& section,
                                                       const QString& path)
    {
        QTabWidget* tabs = TabWidgetOfPage(obj);
        const int index = tabs ? tabs->indexOf(static_cast<QWidget*>(obj)) : -1;
        if (index < 0)
            return PropertyFailure{QStringLiteral("QString")};
        QString text = tabs->tabText(index);
        text.remove(QLatin1Char('&'));
        if (Translate(section, path, text))
            tabs->setTabText(index, text);
        return std::nullopt;
    }

    void TranslateStrings(QObject* obj, const QString& section, const QString& path)
    {
        QStringList lines;
        if (auto* combo = qobject_cast<QComboBox*>(obj))
            for (int i = 0; i < combo->count(); ++i)
                lines << combo->itemText(i);
        else if (auto* list = qobject_cast<QListWidget*>(obj))
            for (int i = 0; i < list->count(); ++i)
                lines << list->item(i)->text();
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(obj))
            lines = memo->toPlainText().split(QLatin1Char('\n'));

        auto setLine = [obj](int i, const QString& text) {
            if (auto* combo = qobject_cast<QComboBox*>(obj))
                combo->setItemText(i, text);
            else if (auto* list = qobject_cast<QListWidget*>(obj))
                list->item(i)->setText(text);
        };

        if (m_engine.StringsAsText) {
            QString text = lines.join(QStringLiteral("\r\n"));
            if (!Translate(section, path, text))
                return;
            const QStringList translated = text.split(QStringLiteral("\r\n"));
            if (auto* memo = qobject_cast<QPlainTextEdit*>(obj)) {
                memo->setPlainText(translated.join(QLatin1Char('\n')));
                return;
            }
            // Items beyond the translated lines keep their texts; the choice stays.
            for (int i = 0; i < translated.size() && i < lines.size(); ++i)
                setLine(i, translated[i]);
            return;
        }
        bool memoChanged = false;
        for (int i = 0; i < lines.size(); ++i) {
            QString line = lines[i];
            if (Translate(section, path + QStringLiteral("[%1]").arg(i), line)) {
                lines[i] = line;
                setLine(i, line);
                memoChanged = true;
            }
        }
        if (auto* memo = qobject_cast<QPlainTextEdit*>(obj); memo && memoChanged)
            memo->setPlainText(lines.join(QLatin1Char('\n')));
    }

    void TranslateColumns(QObject* obj, const QString& section, const QString& path)
    {
        if (auto* tree = qobject_cast<QTreeWidget*>(obj)) {
            QTreeWidgetItem* header = tree->headerItem();
            for (int i = 0; i < tree->columnCount(); ++i) {
                QString text = header->text(i);
                text.remove(QLatin1Char('&'));
                if (Translate(section, path + QStringLiteral("[%1]").arg(i), text))
                    header->setText(i, text);
            }
        } else if (auto* table = qobject_cast<QTableWidget*>(obj)) {
            for (int i = 0; i < table->columnCount(); ++i) {
                QTableWidgetItem* item = table->horizontalHeaderItem(i);
                if (!item)
                    continue;
                QString text = item->text();
                text.remove(QLatin1Char('&'));
                if (Translate(section, path + QStringLiteral("[%1]").arg(i), text))
                    item->setText(text);
            }
        }
    }

    void TranslateListItems(QObject* obj, const QString& section, const QString& path)
    {
        auto* tree = qobject_cast<QTreeWidget*>(obj);
        if (!tree)
            return;
        int n = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it, ++n) {
            QString text = (*it)->text(0);
            if (Translate(section, path + QStringLiteral("[%1]").arg(n), text))
                (*it)->setText(0, text);
        }
    }

    LangEngine& m_engine;
    QList<QObject*> m_forms;
    const std::function<void(const QString& text)>& m_propertyFailed;
};

} // namespace

void TranslateApplication(LangEngine& engine, const QList<QObject*>& forms,
                          const std::function<void(const QString& text)>& propertyFailed)
{
    Walker(engine, forms, propertyFailed).Run();
}

} // namespace nimbrel
