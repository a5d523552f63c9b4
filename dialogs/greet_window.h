#pragma once

#include "cities/settings/settings.h"
#include "dialogs/secondary_window.h"

#include <vector>

class QCheckBox;
class QTimer;

namespace nimbrel {

// fmGreet: the first-run greeting. While it shows, the real tray icon blinks in step with
// the icon in its picture of a notification area; its check box decides whether it comes
// again at the next start.
class TfmGreet : public TSecondaryWindow
{
    Q_OBJECT
public:
    explicit TfmGreet(QWidget* parent = nullptr);
    ~TfmGreet() override;

    QLabel* lbCongratulation = nullptr;
    QLabel* lbText = nullptr;
    // Which city a first run chose and how to choose another; empty when none was chosen.
    QLabel* lbFirstCity = nullptr;
    TShape* shImageBG = nullptr;
    QLabel* imTray = nullptr;
    QLabel* imTrayFlash = nullptr;
    QCheckBox* cbDontShowAgain = nullptr;
    QTimer* tmFlash = nullptr;

    // The blink colours of the tray icon's background.
    TColor FlashColor1 = 0;
    TColor FlashColor2 = 0;

    // Tells the city chosen for the person, in the language now loaded; empty: tells none.
    void ShowFirstCity(const QString& city);
    QString FirstCity() const { return m_firstCity; }

    void tmFlashTimer();
    bool FlashState() const { return m_flash; }

    // The program is ending: a greeting still showing gives the icon its own colour back
    // and is written with the settings, but it will come again.
    void ApplicationEnding();

signals:
    // The tray icon's background colour in the settings changed: the icon is redrawn.
    void IconColorChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Lays the texts out for their length in the faces at hand: the city's line goes below
    // the greeting's text, and what lies below them (the picture, the check box, the button)
    // moves down with the window's bottom when they need more room than the design gave.
    void FitTexts();
    void TntFormShow();
    void TntFormHide();
    void SetIconBackColor(TColor color);

    struct Below
    {
        QWidget* widget;
        int designY;
    };
    std::vector<Below> m_below;
    QString m_firstCity;
    bool m_flash = false;
    bool m_ending = false;
    TColor m_savedBackColor = 0;
};

} // namespace nimbrel
