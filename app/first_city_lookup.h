#pragma once

#include "app/city_search_client.h"
#include "cities/city_search.h"
#include "cities/first_city.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>

class QTimer;

namespace nimbrel {

// A first run's city, found without asking: the system's time zone names a place, which the
// weather service turns into a city (its gazetteer's city of the zone, else a search for the
// zone's city name at the chosen site). Only the zone's name and the search for its city
// leave the machine. While the service cannot be reached the lookup is tried again, so a
// first start without the network still ends with the city.
class TFirstCityLookup : public QObject
{
    Q_OBJECT
public:
    // The site chosen in `face` is the one whose search is asked for the zone's city name.
    TFirstCityLookup(QObject* parent, const TCityListFace* face);

    // Starts when the zone names a place; false (and nothing is asked) when it names none.
    bool Start(const ZoneSources& sources);
    bool Running() const { return !m_city.empty(); }

    // The zone facts of this system, or those a test set.
    static ZoneSources SystemZoneSources();
    static void SetZoneSourcesForTests(std::optional<ZoneSources> sources);
    // How long a lookup that reached no service waits before the next try.
    static void SetRetryAfterForTests(int ms);

    // One answer of the service, read on the worker thread.
    struct Outcome
    {
        enum class Kind
        {
            Found,
            NotFound,
            Unreachable,
        };
        Kind Result = Kind::Unreachable;
        FoundCity City;
        std::string FailureText;
    };

signals:
    // The place now looked for, by the zone's city name.
    void Looking(const QString& place);
    // The city is `city`: the caller adds it.
    void Found(const FoundCity& city);
    // The zone's place is unknown to the service: no city is added.
    void NotFound();

private:
    void Ask();
    void Answered(const Outcome& outcome);

    QPointer<const TCityListFace> m_face;
    std::string m_zone;
    std::string m_city;
    QTimer* m_retry = nullptr;
    bool m_asking = false;
};

} // namespace nimbrel
