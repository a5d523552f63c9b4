#include "weather_service/fault_switches.h"
#include "weather_service/request_log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>

using namespace nimbrel::service;

TEST(FaultDocuments, IncompleteDocumentsLoseTheirEndMarker)
{
    for (const EndpointKind kind : kAllEndpointKinds) {
        const std::string marker = endMarker(kind);
        const std::string doc = "<a>" + marker + "</b>\r\n" + "<c>" + marker + "\r\n";
        const std::string cut = cutBeforeEndMarker(doc, kind);
        EXPECT_EQ(cut, "<a>" + marker + "</b>\r\n<c>") << kindName(kind);
        EXPECT_EQ(cut.find(marker, 3 + marker.size()), std::string::npos);
    }
    EXPECT_EQ(cutBeforeEndMarker("abcdef", EndpointKind::WCurrent), "abc");
}

TEST(FaultDocuments, OversizedDocumentsKeepTheirShape)
{
    const std::string doc = "<weather><cc/></weather>\r\n";
    const std::string big = padToSize(doc, EndpointKind::WDaily, 100000);
    EXPECT_EQ(big.size(), 100000u);
    EXPECT_EQ(big.substr(0, 14), "<weather><cc/>");
    EXPECT_EQ(big.substr(big.size() - 12), "</weather>\r\n");
    EXPECT_EQ(padToSize(doc, EndpointKind::WDaily, 3), doc);
}

TEST(FaultSwitchesTest, LoadsSwitchesPerAddressOverAll)
{
    FaultSwitches faults;
    faults.load(nlohmann::json::parse(R"({
        "all": {"delay_ms": 50},
        "w-daily": {"status": 503, "incomplete": true},
        "a-search": {"redirect": "self", "close_mid_body": 1, "oversize_bytes": 20971520}
    })"));
    EXPECT_EQ(faults.get(EndpointKind::WDaily).status, 503);
    EXPECT_TRUE(faults.get(EndpointKind::WDaily).incomplete);
    EXPECT_EQ(faults.get(EndpointKind::WDaily).delayMs, 50);
    EXPECT_EQ(faults.get(EndpointKind::G).delayMs, 50);
    EXPECT_EQ(faults.get(EndpointKind::ASearch).redirect, "self");
    EXPECT_TRUE(faults.get(EndpointKind::ASearch).closeMidBody);
    EXPECT_EQ(faults.get(EndpointKind::ASearch).oversizeBytes, 20971520u);

    FaultSwitches copy;
    copy.load(faults.toJson());
    for (const EndpointKind kind : kAllEndpointKinds)
        EXPECT_EQ(copy.get(kind), faults.get(kind)) << kindName(kind);

    const char* bad[] = {R"({"w-dialy": {}})",
                         R"({"w-daily": {"delay": 1}})",
                         R"({"w-daily": {"status": 42}})",
                         R"({"w-daily": {"delay_ms": -1}})",
                         R"({"w-daily": {"redirect": 1}})",
                         R"([])"};
    for (const char* text : bad) {
        EXPECT_THROW(faults.load(nlohmann::json::parse(text)), std::invalid_argument) << text;
        EXPECT_EQ(faults.get(EndpointKind::WDaily).status, 503) << "a bad load changes nothing";
    }
    faults.clear();
    EXPECT_EQ(faults.get(EndpointKind::WDaily), Fault{});
}

TEST(RequestLogTest, KeepsHeaderOrderDuplicatesAndTarget)
{
    const std::string raw = "GET /search/search?where=S%C3%A3o%20Paulo HTTP/1.1\r\n"
                            "Host: 127.0.0.1:8765\r\n"
                            "User-Agent: WebCopy\r\n"
                            "Cache-Control: no-cache\r\n"
                            "Accept:   */*  \r\n"
                            "Cache-Control: no-cache\r\n"
                            "X-Folded: one\r\n"
                            "\ttwo\r\n"
                            "\r\n";
    const auto head = parseRequestHead(raw);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "GET");
    EXPECT_EQ(head->target, "/search/search?where=S%C3%A3o%20Paulo");
    EXPECT_EQ(head->version, "HTTP/1.1");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Host", "127.0.0.1:8765"}, {"User-Agent", "WebCopy"},     {"Cache-Control", "no-cache"},
        {"Accept", "*/*"},          {"Cache-Control", "no-cache"}, {"X-Folded", "one two"}};
    EXPECT_EQ(head->headers, expected);
    EXPECT_FALSE(parseRequestHead(""));
    EXPECT_FALSE(parseRequestHead("garbage\r\n\r\n"));

    const auto line = nlohmann::json::parse(requestLogLine(*head, "t", "w-search"));
    EXPECT_EQ(line["method"], "GET");
    EXPECT_EQ(line["target"], head->target);
    EXPECT_EQ(line["kind"], "w-search");
    ASSERT_EQ(line["headers"].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(line["headers"][i][0], expected[i].first);
        EXPECT_EQ(line["headers"][i][1], expected[i].second);
    }
    EXPECT_EQ(requestLogLine(*head, "t", "").find('\n'), std::string::npos);
    EXPECT_TRUE(nlohmann::json::parse(requestLogLine(*head, "t", ""))["kind"].is_null());

    RequestHead odd = *head;
    odd.target = "/x?\xFF";
    EXPECT_TRUE(nlohmann::json::parse(requestLogLine(odd, "t", "")).is_object());
}

TEST(RequestLogTest, AppendsToTheFileAndClearsIt)
{
    const std::string path = ::testing::TempDir() + "nimbrel_request_log_test.jsonl";
    std::remove(path.c_str());
    RequestLog log(path);
    log.append("{\"a\":1}");
    log.append("{\"b\":2}");
    EXPECT_EQ(log.lines().size(), 2u);
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "{\"a\":1}\n{\"b\":2}\n");
    log.clear();
    EXPECT_TRUE(log.lines().empty());
    std::ifstream again(path);
    EXPECT_EQ(again.peek(), std::char_traits<char>::eof());
    std::remove(path.c_str());
}
