#include "app/download/request_profiles.h"

namespace nimbrel {

std::vector<std::string> RequestProfile::HeaderLines() const
{
    const std::pair<const char*, const std::string*> fields[] = {
        {"Accept", &Accept},
        {"Accept-Charset", &AcceptCharset},
        {"Accept-Encoding", &AcceptEncoding},
        {"Accept-Language", &AcceptLanguage},
        {"Cache-Control", &CacheControl},
        {"Connection", &Connection},
        {"Content-Encoding", &ContentEncoding},
        {"Content-Type", &ContentType},
        {"Pragma", &Pragma},
        {"User-Agent", &UserAgent},
    };
    std::vector<std::string> lines;
    for (const auto& [name, value] : fields)
        if (!value->empty())
            lines.push_back(std::string(name) + ": " + *value);
    for (const auto& extra : ExtraLines)
        if (!extra.empty())
            lines.push_back(extra);
    return lines;
}

RequestProfile MakeRequestProfileA()
{
    RequestProfile p;
    p.Accept = "text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,"
               "image/png,*/*;q=0.5";
    p.AcceptCharset = "iso-8859-1;q=0.7,*;q=0.1";
    p.AcceptLanguage = "en;q=0.8,*;q=0.5";
    p.CacheControl = "no-cache";
    p.UserAgent = "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.0.4) Gecko/20060728 "
                  "Firefox/1.5.0.6";
    p.ExtraLines = {"Keep-Alive: 300", "", "Cache-Control: no-cache"};
    return p;
}

RequestProfile MakeRequestProfileW()
{
    RequestProfile p;
    p.UserAgent = "WebCopy";
    p.ExtraLines = {"Cache-Control: no-cache"};
    return p;
}

RequestProfile MakeRequestProfileG()
{
    RequestProfile p;
    p.Accept = "text/html;q=0.9,*/*;q=0.1";
    p.AcceptCharset = "iso-8859-1,*;q=0.1";
    p.AcceptLanguage = "ru;q=0.9";
    p.CacheControl = "no-cache";
    p.ContentType = "text/html";
    p.UserAgent = "Opera/9.00 (Windows NT 5.1; U; ru)";
    return p;
}

std::string MakeXoapPartnerSuffix(const std::string& partnerId, const std::string& key)
{
    return "&prod=xoap&par=" + partnerId + "&key=" + key;
}

DownloadProfiles MakeDownloadProfiles(const std::string& partnerId, const std::string& key)
{
    return {MakeRequestProfileA(), MakeRequestProfileW(), MakeRequestProfileG(),
            MakeXoapPartnerSuffix(partnerId, key)};
}

} // namespace nimbrel
