#pragma once

#include <QColor>
#include <QFont>
#include <functional>
#include <optional>

class QWidget;

namespace nimbrel {

// A font dialog with an Apply button: `apply` runs with the dialog's font on every
// Apply press, so changes applied before a Cancel stay. Returns the font on OK.
std::optional<QFont> PickFont(QWidget* parent, const QFont& initial,
                              const std::function<void(const QFont&)>& apply);

// The full colour dialog, any colour allowed. nullopt on Cancel.
std::optional<QColor> PickColor(QWidget* parent, const QColor& initial);

// Tests answer the dialogs instead of a person.
struct LookDialogAnswers
{
    // Called with the dialog open; may press Apply through the given function.
    std::function<std::optional<QFont>(const QFont& initial,
                                       const std::function<void(const QFont&)>& apply)>
        font;
    std::function<std::optional<QColor>(const QColor& initial)> color;
};
void SetLookDialogAnswersForTests(std::optional<LookDialogAnswers> answers);

} // namespace nimbrel
