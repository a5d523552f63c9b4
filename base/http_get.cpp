#include "base/http_get.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <mutex>
#include <strings.h>

namespace nimbrel {

namespace {
struct Transfer
{
    std::string body;
    std::size_t limit = 0;
    bool tooLarge = false;
    std::string statusLine;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (t->body.size() + bytes > t->limit) {
        t->tooLarge = true;
        return 0; // aborts the transfer
    }
    t->body.append(data, bytes);
    return bytes;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::string line(data, size * count);
    // Each response (a redirect's too) starts with its status line; keep the last.
    if (line.rfind("HTTP/", 0) == 0) {
        t->statusLine = line;
        while (!t->statusLine.empty() &&
               (t->statusLine.back() == '\r' || t->statusLine.back() == '\n'))
            t->statusLine.pop_back();
    }
    return size * count;
}

// A service that tells why it failed in a short line of text (the weather service's 503
// when no source answers) has that line logged; markup and long pages are left out.
std::string ReasonLine(const std::string& body)
{
    const std::string line = body.substr(0, body.find_first_of("\r\n"));
    if (line.size() > 200 || line.find('<') != std::string::npos)
        return {};
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            return {};
    return line;
}

// The functions of libcurl this file calls, looked up when it is loaded.
struct Curl
{
    decltype(&curl_global_init) GlobalInit;
    decltype(&curl_global_cleanup) GlobalCleanup;
    decltype(&curl_easy_init) EasyInit;
    decltype(&curl_easy_setopt) SetOpt;
    decltype(&curl_easy_perform) Perform;
    decltype(&curl_easy_getinfo) GetInfo;
    decltype(&curl_easy_strerror) StrError;
    decltype(&curl_easy_cleanup) EasyCleanup;
    decltype(&curl_slist_append) SlistAppend;
    decltype(&curl_slist_free_all) SlistFreeAll;
};

// The GnuTLS build first: loaded and used, it leaves less behind than the OpenSSL one (both
// pull in libcrypto through libssh2, and libcrypto never unloads).
constexpr const char* kLibraries[] = {"libcurl-gnutls.so.4", "libcurl.so.4"};

std::mutex mutex;
int holds = 0;
void* library = nullptr;
void* preloaded = nullptr;
// Set once a transfer may have left libcurl's resolver thread running: libcurl then stays.
bool keptForGood = false;
Curl api;
std::string loadFailure;

template <typename F> bool Resolve(F& function, const char* name)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

// With the mutex held.
const Curl* Load()
{
    if (library)
        return &api;
    for (const char* name : kLibraries) {
        library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (library)
            break;
        const char* why = dlerror();
        loadFailure = std::string("could not load libcurl: ") + (why ? why : name);
    }
    if (!library)
        return nullptr;
    const bool all =
        Resolve(api.GlobalInit, "curl_global_init") &&
        Resolve(api.GlobalCleanup, "curl_global_cleanup") &&
        Resolve(api.EasyInit, "curl_easy_init") && Resolve(api.SetOpt, "curl_easy_setopt") &&
        Resolve(api.Perform, "curl_easy_perform") && Resolve(api.GetInfo, "curl_easy_getinfo") &&
        Resolve(api.StrError, "curl_easy_strerror") &&
        Resolve(api.EasyCleanup, "curl_easy_cleanup") &&
        Resolve(api.SlistAppend, "curl_slist_append") &&
        Resolve(api.SlistFreeAll, "curl_slist_free_all");
    if (!all || api.GlobalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loadFailure = "libcurl is not usable";
        dlclose(library);
        library = nullptr;
        return nullptr;
    }
    return &api;
}

// With the mutex held, when no hold is left. libcrypto and p11-kit are marked never to
// unload and stay; the rest of libcurl's libraries go.
void Unload()
{
    if (preloaded) {
        dlclose(preloaded);
        preloaded = nullptr;
    }
    if (!library || keptForGood)
        return;
    api.GlobalCleanup();
    dlclose(library);
    library = nullptr;
}

// A hold of its own for the time of one request, with libcurl loaded.
class LoadedCurl
{
public:
    LoadedCurl()
    {
        std::lock_guard lock(mutex);
        m_curl = Load();
        if (!m_curl)
            m_failure = loadFailure;
    }
    const Curl* operator->() const { return m_curl; }
    explicit operator bool() const { return m_curl != nullptr; }
    const std::string& Failure() const { return m_failure; }

private:
    HttpClientHold m_hold; // made before the load, ended after this object's use
    const Curl* m_curl = nullptr;
    std::string m_failure;
};
} // namespace

HttpClientHold::HttpClientHold()
{
    std::lock_guard lock(mutex);
    ++holds;
}

HttpClientHold::~HttpClientHold()
{
    std::lock_guard lock(mutex);
    if (--holds == 0)
        Unload();
}

bool ResolverMayOutliveTransfer(int curlCode, long long lookupMicroseconds)
{
    // Only a time-out or an abort ends a transfer before its name lookup has answered; the
    // lookup's thread is then left to finish on its own, inside libcurl's code.
    const bool endedEarly =
        curlCode == CURLE_OPERATION_TIMEDOUT || curlCode == CURLE_ABORTED_BY_CALLBACK;
    return endedEarly && lookupMicroseconds == 0;
}

bool HttpClientLoaded()
{
    std::lock_guard lock(mutex);
    return library != nullptr;
}

void PreloadHttpClient()
{
    std::lock_guard lock(mutex);
    for (const char* name : kLibraries)
        if (!preloaded)
            preloaded = dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void EndHttpClientPreload()
{
    std::lock_guard lock(mutex);
    if (holds == 0)
        Unload();
}

HttpResult HttpGet(const HttpRequestSpec& request)
{
    HttpResult result;
    const LoadedCurl lib;
    if (!lib) {
        result.Failed = true;
        result.FailureText = lib.Failure();
        return result;
    }
    CURL* curl = lib->EasyInit();
    if (!curl) {
        result.Failed = true;
        result.FailureText = "could not create an HTTP client";
        return result;
    }
    Transfer transfer;
    transfer.limit = request.MaxBodyBytes;

    curl_slist* headers = nullptr;
    // libcurl adds "Accept: */*" on its own; an empty value removes it unless the
    // profile names an Accept itself.
    bool hasAccept = false;
    for (const std::string& line : request.HeaderLines) {
        if (line.size() >= 7 && strncasecmp(line.c_str(), "Accept:", 7) == 0)
            hasAccept = true;
        headers = lib->SlistAppend(headers, line.c_str());
    }
    if (!hasAccept)
        headers = lib->SlistAppend(headers, "Accept:");

    char errorBuffer[CURL_ERROR_SIZE] = {};
    lib->SetOpt(curl, CURLOPT_URL, request.Url.c_str());
    lib->SetOpt(curl, CURLOPT_HTTPGET, 1L);
    lib->SetOpt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    lib->SetOpt(curl, CURLOPT_HTTPHEADER, headers);
    lib->SetOpt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    lib->SetOpt(curl, CURLOPT_NOSIGNAL, 1L);
    lib->SetOpt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib->SetOpt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib->SetOpt(curl, CURLOPT_FOLLOWLOCATION, request.FollowRedirects ? 1L : 0L);
    lib->SetOpt(curl, CURLOPT_MAXREDIRS, 10L);
    lib->SetOpt(curl, CURLOPT_CONNECTTIMEOUT, request.ConnectTimeoutSeconds);
    lib->SetOpt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib->SetOpt(curl, CURLOPT_LOW_SPEED_TIME, request.ReadTimeoutSeconds);
    lib->SetOpt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    lib->SetOpt(curl, CURLOPT_WRITEDATA, &transfer);
    lib->SetOpt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    lib->SetOpt(curl, CURLOPT_HEADERDATA, &transfer);
    if (request.Proxy.Host.empty()) {
        // Neither the settings nor http_proxy and friends: this request goes direct.
        lib->SetOpt(curl, CURLOPT_PROXY, "");
    } else {
        lib->SetOpt(curl, CURLOPT_PROXY, request.Proxy.Host.c_str());
        lib->SetOpt(curl, CURLOPT_PROXYTYPE, CURLPROXY_HTTP);
        if (request.Proxy.Port > 0)
            lib->SetOpt(curl, CURLOPT_PROXYPORT, static_cast<long>(request.Proxy.Port));
        if (!request.Proxy.UserName.empty() || !request.Proxy.Password.empty()) {
            lib->SetOpt(curl, CURLOPT_PROXYUSERNAME, request.Proxy.UserName.c_str());
            lib->SetOpt(curl, CURLOPT_PROXYPASSWORD, request.Proxy.Password.c_str());
            lib->SetOpt(curl, CURLOPT_PROXYAUTH,
                        request.Proxy.Basic ? CURLAUTH_BASIC : CURLAUTH_ANY);
        }
    }

    const CURLcode code = lib->Perform(curl);
    lib->GetInfo(curl, CURLINFO_RESPONSE_CODE, &result.Status);
    curl_off_t lookupMicroseconds = 0;
    lib->GetInfo(curl, CURLINFO_NAMELOOKUP_TIME_T, &lookupMicroseconds);
    if (ResolverMayOutliveTransfer(code, lookupMicroseconds)) {
        std::lock_guard lock(mutex);
        keptForGood = true;
    }
    if (transfer.tooLarge) {
        result.Failed = true;
        result.FailureText = "Response larger than " +
                             std::to_string(request.MaxBodyBytes / (1024 * 1024)) +
                             " MB: " + request.Url;
    } else if (code != CURLE_OK) {
        result.Failed = true;
        result.FailureText = errorBuffer[0] ? errorBuffer : lib->StrError(code);
    } else if (result.Status < 200 || result.Status > 299) {
        // Redirects are not followed unless asked: a 3xx is a failure like a 404.
        result.Failed = true;
        result.FailureText = transfer.statusLine.empty()
                                 ? "HTTP status " + std::to_string(result.Status)
                                 : transfer.statusLine;
        if (const std::string reason = ReasonLine(transfer.body); !reason.empty())
            result.FailureText += ": " + reason;
    } else {
        result.Body = std::move(transfer.body);
    }
    lib->SlistFreeAll(headers);
    lib->EasyCleanup(curl);
    return result;
}

} // namespace nimbrel
