#pragma once

#include "forecast/warnings.h"

#include <QDialog>
#include <vector>

class QPushButton;
class QTextBrowser;

namespace nimbrel {

// The full text of the warnings for a city as the details window shows it: for each warning
// its headline, validity in the place's own time, the text, what to do, the issuer and a
// link, and under them the sources to credit.
QString WarningDetailsHtml(const QString& city, const std::vector<Warning>& warnings,
                           const std::vector<WarningSource>& sources);

// "Sun 13 Dec 10:00" of an ISO-8601 time in the offset it was written with (the place's).
QString PlaceTimeText(const std::string& isoText);

// fmWarning: the small window the forecast window's warning strip opens.
class TfmWarning : public QDialog
{
    Q_OBJECT
public:
    explicit TfmWarning(QWidget* parent = nullptr);

    QTextBrowser* tbWarning = nullptr;
    QPushButton* btClose = nullptr;

    void ShowWarnings(const QString& city, const std::vector<Warning>& warnings,
                      const std::vector<WarningSource>& sources);
};

} // namespace nimbrel
