#include "forecast_window/warning_window.h"

#include "lang/program_texts.h"

#include <QDateTime>
#include <QLocale>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace nimbrel {

namespace {

QString Escaped(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped().replace(QLatin1Char('\n'),
                                                                QStringLiteral("<br>"));
}

} // namespace

QString PlaceTimeText(const std::string& isoText)
{
    const QDateTime at = QDateTime::fromString(QString::fromStdString(isoText), Qt::ISODate);
    if (!at.isValid())
        return {};
    return QLocale().toString(at, QStringLiteral("ddd d MMM HH:mm"));
}

QString WarningDetailsHtml(const QString& city, const std::vector<Warning>& warnings,
                           const std::vector<WarningSource>& sources)
{
    QString html = QStringLiteral("<h3>%1</h3>").arg(city.toHtmlEscaped());
    for (const Warning& w : warnings) {
        const QString colour = QColor::fromRgb(WarningRgb(w.Level)).name();
        html += QStringLiteral("<p style=\"border-left: 6px solid %1;\"><span "
                               "style=\"background-color:%1;\">&nbsp;&nbsp;&nbsp;</span> "
                               "<b>%2</b></p>")
                    .arg(colour, Escaped(w.Headline));
        QString validity;
        if (!w.OnsetText.empty())
            validity += QString::fromStdString(Lang("sWarnFrom", "С")) + QStringLiteral(" ") +
                        PlaceTimeText(w.OnsetText);
        if (!w.EndsText.empty())
            validity += (validity.isEmpty() ? QString() : QStringLiteral(" ")) +
                        QString::fromStdString(Lang("sWarnUntil", "до")) + QStringLiteral(" ") +
                        PlaceTimeText(w.EndsText);
        html += QStringLiteral("<p><i>%1</i>").arg(Escaped(w.Event));
        if (!w.Area.empty())
            html += QStringLiteral(" &middot; ") + Escaped(w.Area);
        if (!validity.isEmpty())
            html += QStringLiteral("<br>") + validity.toHtmlEscaped();
        html += QStringLiteral("</p>");
        if (!w.Description.empty())
            html += QStringLiteral("<p>%1</p>").arg(Escaped(w.Description));
        if (!w.Instruction.empty())
            html += QStringLiteral("<p><b>%1</b> %2</p>")
                        .arg(QString::fromStdString(Lang("sWarnInstruction", "Что делать:"))
                                 .toHtmlEscaped(),
                             Escaped(w.Instruction));
        html += QStringLiteral("<p>%1 %2")
                    .arg(QString::fromStdString(Lang("sWarnIssuer", "Выпущено:")).toHtmlEscaped(),
                         Escaped(w.Sender));
        const QString url = QString::fromStdString(w.Url);
        if (url.startsWith(QStringLiteral("https://")) || url.startsWith(QStringLiteral("http://")))
            html +=
                QStringLiteral("<br><a href=\"%1\">%2</a>")
                    .arg(url.toHtmlEscaped(),
                         QString::fromStdString(Lang("sWarnMore", "Подробнее")).toHtmlEscaped());
        html += QStringLiteral("</p><hr>");
    }
    QStringList credits;
    for (const WarningSource& s : sources)
        if (s.State != "not-covered" && !s.Credit.empty())
            credits << Escaped(s.Credit);
    if (!credits.isEmpty())
        html +=
            QStringLiteral("<p><small>%1</small></p>").arg(credits.join(QStringLiteral("<br>")));
    return html;
}

TfmWarning::TfmWarning(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmWarning"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(420, 360);
    auto* layout = new QVBoxLayout(this);
    tbWarning = new QTextBrowser(this);
    tbWarning->setObjectName(QStringLiteral("tbWarning"));
    tbWarning->setOpenExternalLinks(true);
    layout->addWidget(tbWarning);
    btClose = new QPushButton(this);
    btClose->setObjectName(QStringLiteral("btClose"));
    layout->addWidget(btClose, 0, Qt::AlignRight);
    connect(btClose, &QPushButton::clicked, this, &QDialog::hide);
}

void TfmWarning::ShowWarnings(const QString& city, const std::vector<Warning>& warnings,
                              const std::vector<WarningSource>& sources)
{
    setWindowTitle(QString::fromStdString(Lang("sWarnTitle", "Предупреждение о погоде")));
    btClose->setText(QString::fromStdString(Lang("sWarnClose", "Закрыть")));
    tbWarning->setHtml(WarningDetailsHtml(city, warnings, sources));
    show();
    raise();
    activateWindow();
}

} // namespace nimbrel
