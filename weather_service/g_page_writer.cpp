#include "g_page_writer.h"

#include "document_text.h"
#include "weather_model.h"

#include <cstdio>

namespace nimbrel::service {

namespace {

const char* const kRussianMonths[] = {"января",   "февраля", "марта",  "апреля",
                                      "мая",      "июня",    "июля",   "августа",
                                      "сентября", "октября", "ноября", "декабря"};
const char* const kRussianDays[] = {"воскресенье", "понедельник", "вторник", "среда",
                                    "четверг",     "пятница",     "суббота"};
const char* const kDaytimes[] = {"ночь", "утро", "день", "вечер"};

} // namespace

const char* gSkyWording(Sky sky)
{
    switch (sky) {
    case Sky::Sunny:
    case Sky::Hot:
    case Sky::Cold:
        return "ясно";
    case Sky::MostlySunny:
        return "малооблачно";
    case Sky::PartlyCloudy:
        return "переменная облачность";
    case Sky::MostlyCloudy:
        return "облачно";
    case Sky::Cloudy:
        return "пасмурно";
    case Sky::Fog:
        return "туман";
    case Sky::Windy:
        return "ветрено";
    case Sky::Drizzle:
        return "морось";
    case Sky::Showers:
        return "ливень";
    case Sky::Rain:
        return "дождь";
    case Sky::ScatteredTStorms:
    case Sky::TStorms:
        return "гроза";
    case Sky::Flurries:
    case Sky::SnowShowers:
        return "небольшой снег";
    case Sky::Snow:
        return "снег";
    case Sky::RainSnow:
    case Sky::Sleet:
        return "дождь со снегом";
    case Sky::FreezingRain:
        return "ледяной дождь";
    case Sky::Unknown:
        return "нет данных";
    }
    return "нет данных";
}

namespace {

const char* russianDirection(int degrees)
{
    static const char* points[] = {"С", "СВ", "В", "ЮВ", "Ю", "ЮЗ", "З", "СЗ"};
    const int d = ((degrees % 360) + 360) % 360;
    return points[((d + 22) / 45) % 8];
}

} // namespace

std::string gTownPage(const GazetteerCity& city, const LocalTime& now)
{
    const WeatherModel model(city);
    DocumentText page("\t");
    page.line(0, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
    page.line(0, "<html>");
    page.line(0, "<head>");
    page.line(1, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    page.line(1, "<title>Погода в городе " + city.name + "</title>");
    page.line(0, "</head>");
    page.line(0, "<body>");
    page.line(0, "<h1>" + city.name + " (" + city.region + ")</h1>");
    page.line(0, "<!-- прогноз на три дня -->");
    page.line(0, "<forecast town=\"" + city.gId + "\">");
    page.line(0, "<table class=\"forecast\" border=\"0\" cellpadding=\"2\">");
    page.line(1, "<tr><th>Дата</th><th>Время суток</th><th>Погода</th><th>Температура, &deg;C</th>"
                 "<th>Ветер, м/с</th><th>Давление, мм рт. ст.</th><th>Влажность, %</th></tr>");
    for (int d = 0; d < 3; ++d) {
        const LocalTime date = LocalTime::fromDays(now.days() + d);
        char dateText[96];
        std::snprintf(dateText, sizeof dateText, "%s, %d %s", kRussianDays[date.weekday()],
                      date.day, kRussianMonths[date.month - 1]);
        for (int part = 0; part < 4; ++part) {
            const HourWeather h = model.hour(date.days(), 3 + part * 6);
            const CurrentWeather c =
                model.current(LocalTime::fromDays(date.days(), (3 + part * 6) * 60));
            page.line(1, std::string("<tr class=\"") + (part % 2 ? "odd" : "even") + "\">");
            page.line(2, std::string("<td>") + dateText + "</td><td>" + kDaytimes[part] + "</td>");
            page.line(2, std::string("<td>") + gSkyWording(h.sky) + "</td>");
            page.line(2, "<td>" + std::to_string(roundInt(h.tempC)) + "</td>");
            page.line(2, std::string("<td>") + russianDirection(h.windDeg) + " " +
                             std::to_string(roundInt(kmhToMs(h.windKmh))) + "</td>");
            page.line(2, "<td>" + std::to_string(roundInt(c.pressureMb * 0.750062)) + "</td>");
            page.line(2, "<td>" + std::to_string(h.humidity) + "</td>");
            page.line(1, "</tr>");
        }
    }
    page.line(0, "</table>");
    page.line(0, "</forecast>");
    page.line(0, "</body>");
    page.line(0, "</html>");
    return page.take();
}

} // namespace nimbrel::service
