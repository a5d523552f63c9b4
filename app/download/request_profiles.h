#pragma once

#include <string>
#include <vector>

namespace nimbrel {

// Header fields and extra lines one service is sent; an empty field is not sent.
struct RequestProfile
{
    std::string Accept;
    std::string AcceptCharset;
    std::string AcceptEncoding;
    std::string AcceptLanguage;
    std::string CacheControl;
    std::string Connection;
    std::string ContentEncoding;
    std::string ContentType;
    std::string Pragma;
    std::string UserAgent;
    std::vector<std::string> ExtraLines; // sent as they stand; empty lines are skipped

    // "Name: value" lines in the order they go on the wire.
    std::vector<std::string> HeaderLines() const;
};

RequestProfile MakeRequestProfileA();
RequestProfile MakeRequestProfileW();
RequestProfile MakeRequestProfileG();

// "&prod=xoap&par=<id>&key=<key>", appended to every request to service W.
std::string MakeXoapPartnerSuffix(const std::string& partnerId, const std::string& key);

// What every request of a run is sent: the three profiles and service W's partner suffix,
// made once at start-up from the settings.
struct DownloadProfiles
{
    RequestProfile RequestProfileA;
    RequestProfile RequestProfileW;
    RequestProfile RequestProfileG;
    std::string XoapPartnerSuffix;
};

DownloadProfiles MakeDownloadProfiles(const std::string& partnerId, const std::string& key);

} // namespace nimbrel
