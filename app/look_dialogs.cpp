#include "app/look_dialogs.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPushButton>

namespace nimbrel {

namespace {
std::optional<LookDialogAnswers> answers;
}

void SetLookDialogAnswersForTests(std::optional<LookDialogAnswers> a)
{
    answers = std::move(a);
}

std::optional<QFont> PickFont(QWidget* parent, const QFont& initial,
                              const std::function<void(const QFont&)>& apply)
{
    if (answers && answers->font)
        return answers->font(initial, apply);
    QFontDialog dialog(initial, parent);
    // Qt's own dialog, so that an Apply button can be added to its button box.
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        QPushButton* applyButton = box->addButton(QDialogButtonBox::Apply);
        QObject::connect(applyButton, &QPushButton::clicked, &dialog,
                         [&] { apply(dialog.currentFont()); });
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFont();
}

std::optional<QColor> PickColor(QWidget* parent, const QColor& initial)
{
    if (answers && answers->color)
        return answers->color(initial);
    const QColor chosen =
        QColorDialog::getColor(initial, parent, QString(), QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

} // namespace nimbrel
