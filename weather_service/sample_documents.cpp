#include "sample_documents.h"

namespace nimbrel::service {

std::vector<SampleDocument> sampleDocuments()
{
    const std::string partner = "&prod=xoap&par=5550123487&key=a7f0c5e81d92b6e4";
    const std::string morning = "2007-01-15 10:47";
    // Afternoon: the last update is a PM time and today's high has become "N/A".
    const std::string afternoon = "2007-01-15 15:20";
    const std::string hourly = "/world-forecast-hourly.asp?partner=accuweather&myadc=0&traveler=0";
    return {
        {"w_daily_moscow_metric.xml", "/weather/local/RSXX0013?cc=*&dayf=9&unit=m" + partner,
         morning},
        {"w_daily_new_york_us_afternoon.xml",
         "/weather/local/USNY0017?cc=*&dayf=9&unit=s" + partner, afternoon},
        {"w_current_moscow_metric.xml", "/weather/local/RSXX0013?cc=*&unit=m" + partner, morning},
        {"w_hourly_new_york_us_8.xml", "/weather/local/USNY0017?hbhf=8&unit=s" + partner, morning},
        {"w_hourly_moscow_metric_48.xml", "/weather/local/RSXX0013?hbhf=48&unit=m" + partner,
         morning},
        {"a_daily_zurich_metric.xml",
         "/adcbin/forecastfox/weather_data.asp?location=EUR|CH|SZ019|Z%C3%9CRICH&metric=1"
         "&partner=forecastfox&forcerecache=6179",
         morning},
        {"a_daily_new_york_us.xml",
         "/adcbin/forecastfox/weather_data.asp?location=NAM|US|NY|NEW%20YORK&metric=0"
         "&partner=forecastfox&forcerecache=6179",
         afternoon},
        {"a_hourly_new_york_us.html",
         hourly + "&locCode=NAM|US|NY|NEW%20YORK&hbhday=0&hbhhour=11&metric=0", morning},
        {"a_hourly_zurich_metric.html",
         hourly + "&locCode=EUR|CH|SZ019|Z%C3%9CRICH&hbhday=1&hbhhour=5&metric=1", morning},
        {"g_town_moscow.htm", "/mtowns/25410.htm", morning},
        {"w_search_new.xml", "/search/search?where=new", morning},
        {"w_search_moscow_cyrillic.xml",
         "/search/search?where=%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0", morning},
        {"w_search_nothing.xml", "/search/search?where=xyzzy", morning},
        {"a_search_new_york.xml",
         "/adcbin/forecastfox/"
         "locate_city.asp?location=new%20york&partner=forecastfox&forcerecache=6179",
         morning},
        {"a_search_sao_paulo.xml",
         "/adcbin/forecastfox/"
         "locate_city.asp?location=s%C3%A3o&partner=forecastfox&forcerecache=6179",
         morning},
    };
}

} // namespace nimbrel::service
