#pragma once

#include "dialogs/secondary_window.h"

namespace nimbrel {

class TLinkLabel;

// The home pages behind the institution links.
inline constexpr const char* kWwoAddress = "https://wmo.int/";
inline constexpr const char* kNwsAddress = "https://www.weather.gov/";
// The sources of the weather service's live forecasts, credited as their licence asks.
inline constexpr const char* kOpenMeteoAddress = "https://open-meteo.com/";
inline constexpr const char* kMetNoAddress = "https://www.met.no/";
inline constexpr const char* kMeteoAlarmAddress = "https://www.meteoalarm.org/";

// fmAbout: the program's name and version, and links to the institutions whose data the
// forecasts use. Shown modally by the About command.
class TfmAbout : public TSecondaryWindow
{
    Q_OBJECT
public:
    explicit TfmAbout(QWidget* parent = nullptr);

    QLabel* lbAppVersion = nullptr;
    QLabel* lbHeader = nullptr;
    QLabel* lbProduct = nullptr;
    QLabel* lbAbout = nullptr;
    QLabel* lbWeatherProvided = nullptr;
    TLinkLabel* lbWWO = nullptr;
    TLinkLabel* lbNWS = nullptr;
    TLinkLabel* lbWeatherCom = nullptr;
    TLinkLabel* lbAccuWeatherCom = nullptr;
    TLinkLabel* lbOpenMeteo = nullptr;
    TLinkLabel* lbMetNo = nullptr;
    TLinkLabel* lbWarnSources = nullptr;
    TShape* shStatus = nullptr;
    QLabel* lbTranslateInfo = nullptr;

signals:
    // F1: the help topic of this window.
    void HelpWanted(const QString& topic);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TLinkLabel* AddLink(const char* name, int top, const QString& text, const char* address);
};

} // namespace nimbrel
