#include "app/city_search_client.h"

#include "app/download/bundled_service.h"
#include "app/download/downloads.h"
#include "base/http_get.h"
#include "cities/city_search.h"
#include "city_windows/city_list_window.h"
#include "window_kit/app_state.h"

namespace nimbrel {

namespace {
// The request as a job, routed now: the program's own service starts while this waits.
CitySearchClient::Job Asking(const HttpRequestSpec& request)
{
    const ServiceRoute route = WaitForServiceRoute(request.Url);
    return [request, route] {
        HttpResult result = GetAlongRoute(route, request);
        return CitySearchClient::Answer{result.Failed, std::move(result.FailureText),
                                        std::move(result.Body)};
    };
}
} // namespace

std::string ProgramSearchClient::ChosenSite() const
{
    return m_face ? m_face->ChosenSite().toStdString() : std::string();
}

CitySearchClient::Job ProgramSearchClient::PrepareSearch(const std::string& site,
                                                         const std::string& name,
                                                         long timeoutSeconds)
{
    const AppState& app = App();
    const std::optional<std::string> url = CitySearchUrl(site, name, app.Values.Services);
    if (!url)
        return {};
    HttpRequestSpec request;
    request.Url = *url;
    const DownloadProfiles& profiles = RequestProfiles();
    CopyRequestHeaders(request, site == "A" ? profiles.RequestProfileA : profiles.RequestProfileW);
    request.FollowRedirects = true;
    request.Proxy = SearchProxy(app.Values);
    request.ConnectTimeoutSeconds = timeoutSeconds;
    request.ReadTimeoutSeconds = timeoutSeconds;
    return Asking(request);
}

CitySearchClient::Job ProgramSearchClient::PreparePlaceSearch(double latitude, double longitude,
                                                              long timeoutSeconds)
{
    // The position goes to the weather service alone, as two decimals.
    HttpRequestSpec request;
    request.Url = PositionPlaceUrl(App().Values.Services, latitude, longitude);
    request.Proxy = SearchProxy(App().Values);
    request.ConnectTimeoutSeconds = timeoutSeconds;
    request.ReadTimeoutSeconds = timeoutSeconds;
    return Asking(request);
}

} // namespace nimbrel
