#include "window_kit/message_box.h"

namespace nimbrel {

namespace {
std::optional<MessageBoxAnswer> testAnswer;
}

void SetMessageBoxAnswerForTests(std::optional<MessageBoxAnswer> answer)
{
    testAnswer = std::move(answer);
}

QMessageBox::StandardButton ShowMessage(QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QWidget* parent)
{
    if (testAnswer)
        return (*testAnswer)(ShownMessage{icon, title, text});
    QMessageBox box(icon, title, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace nimbrel
