#pragma once

#include "city_windows/city_list_window.h"
#include "city_windows/find_city_window.h"

#include <QPointer>

namespace nimbrel {

// The city search's way out: the service chosen in the city list window, asked with the
// request profile of its site through the search proxy, the bundled service's hosts used
// once it has settled.
class ProgramSearchClient : public CitySearchClient
{
public:
    explicit ProgramSearchClient(const TCityListFace* face) : m_face(face) {}

    std::string ChosenSite() const override;
    Job PrepareSearch(const std::string& site, const std::string& name,
                      long timeoutSeconds) override;
    Job PreparePlaceSearch(double latitude, double longitude, long timeoutSeconds) override;

private:
    // Gone first at exit: the main form is destroyed before the search window.
    QPointer<const TCityListFace> m_face;
};

} // namespace nimbrel
