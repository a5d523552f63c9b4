#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <optional>

namespace nimbrel {

// Every message box of the program goes through here, so a test can answer it.
QMessageBox::StandardButton ShowMessage(QMessageBox::Icon icon, const QString& title,
                                        const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QWidget* parent = nullptr);

struct ShownMessage
{
    QMessageBox::Icon icon;
    QString title;
    QString text;
};
// Answers instead of a person; sees what would have been shown.
using MessageBoxAnswer = std::function<QMessageBox::StandardButton(const ShownMessage&)>;
void SetMessageBoxAnswerForTests(std::optional<MessageBoxAnswer> answer);

} // namespace nimbrel
