#include "base/http_wire.h"

#include <gtest/gtest.h>

using namespace nimbrel;

TEST(HttpWire, RequestsAndResultsComeBackAsTheyWent)
{
    HttpRequestSpec request;
    request.Url = "http://127.0.0.1:8080/weather/local/X?cc=*&dayf=10";
    request.HeaderLines = {"User-Agent: WebCopy", "", "X-Odd: 1:2,3"};
    request.FollowRedirects = true;
    request.Proxy = {"proxy.example", 3128, "me", std::string("p\0w,:", 5), true};
    request.ConnectTimeoutSeconds = 7;
    request.ReadTimeoutSeconds = 9;
    request.TotalTimeoutSeconds = 11;
    request.MaxBodyBytes = 12345;
    request.UnixSocket = "/run/user/1000/nimbrel/weather-service.sock";
    const std::optional<HttpRequestSpec> back = DecodeRequest(EncodeRequest(request));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Url, request.Url);
    EXPECT_EQ(back->HeaderLines, request.HeaderLines);
    EXPECT_TRUE(back->FollowRedirects);
    EXPECT_EQ(back->Proxy.Host, "proxy.example");
    EXPECT_EQ(back->Proxy.Port, 3128);
    EXPECT_EQ(back->Proxy.UserName, "me");
    EXPECT_EQ(back->Proxy.Password, request.Proxy.Password);
    EXPECT_TRUE(back->Proxy.Basic);
    EXPECT_EQ(back->ConnectTimeoutSeconds, 7);
    EXPECT_EQ(back->ReadTimeoutSeconds, 9);
    EXPECT_EQ(back->TotalTimeoutSeconds, 11);
    EXPECT_EQ(back->MaxBodyBytes, 12345u);
    EXPECT_EQ(back->UnixSocket, request.UnixSocket);

    for (const bool failed : {false, true}) {
        HttpResult result;
        result.Failed = failed;
        result.FailureText = failed ? "HTTP/1.1 503 Service Unavailable" : "";
        result.Status = failed ? 503 : 200;
        result.Body = failed ? "" : std::string("<a>\0\r\n,9:</a>", 14);
        const std::optional<HttpResult> got = DecodeResult(EncodeResult(result));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->Failed, failed);
        EXPECT_EQ(got->FailureText, result.FailureText);
        EXPECT_EQ(got->Status, result.Status);
        EXPECT_EQ(got->Body, result.Body);
    }
}

// A helper of another version, a crash half way or stray bytes: never a result.
TEST(HttpWire, AnythingButAWholeAnswerIsRefused)
{
    HttpResult ok;
    ok.Status = 200;
    ok.Body = "fine";
    const std::string whole = EncodeResult(ok);
    ASSERT_TRUE(DecodeResult(whole));
    const std::string refused[] = {
        "",
        whole.substr(0, whole.size() - 1),                // cut short
        whole + "0:,",                                    // one field too many
        "21:nimbrel-http-result 2,1:0,0:,3:200,4:fine,",  // another format
        "21:nimbrel-http-result 1,1:2,0:,3:200,4:fine,",  // a flag that is neither 0 nor 1
        "21:nimbrel-http-result 1,1:0,0:,3:2x0,4:fine,",  // not a number
        "21:nimbrel-http-result 1,1:0,0:,3:200,5:fine,",  // a length beyond the end
        "21:nimbrel-http-result 1,1:0,0:,3:200,04:fine,", // a leading zero
        "21:nimbrel-http-result 1,1:0,0:,3:200,4:fine;",  // no comma after a field
        "21:nimbrel-http-result 1,1:0,0:,0:,4:fine,",     // an empty number
        "21:nimbrel-http-result 1,1:0,0:,3:200,99999999999:fine,",
    };
    for (const std::string& bytes : refused)
        EXPECT_FALSE(DecodeResult(bytes)) << bytes;

    const std::string request = EncodeRequest(HttpRequestSpec{});
    ASSERT_TRUE(DecodeRequest(request));
    EXPECT_FALSE(DecodeRequest(request.substr(0, request.size() - 2)));
    EXPECT_FALSE(DecodeRequest(whole)) << "a result is no request";
}

// The stream between the program and its helper carries frames back to back, and a read
// may end anywhere in one: a frame is taken only when it is whole.
TEST(HttpWire, FramesAreTakenWholeFromAStreamThatArrivesInPieces)
{
    const std::string stream =
        EncodeFrame(1, "first") + EncodeFrame(12, "") + EncodeFrame(3, std::string("th\0ird,", 7));
    std::string buffer;
    std::vector<Frame> taken;
    for (char c : stream) {
        buffer += c;
        Frame frame;
        FrameRead read;
        while ((read = TakeFrame(buffer, 100, frame)) == FrameRead::Whole)
            taken.push_back(frame);
        ASSERT_EQ(read, FrameRead::NeedMore) << buffer;
    }
    EXPECT_TRUE(buffer.empty());
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].Id, 1);
    EXPECT_EQ(taken[0].Payload, "first");
    EXPECT_EQ(taken[1].Id, 12);
    EXPECT_EQ(taken[1].Payload, "");
    EXPECT_EQ(taken[2].Id, 3);
    EXPECT_EQ(taken[2].Payload, std::string("th\0ird,", 7));

    const struct
    {
        std::string bytes;
        FrameRead read;
    } cases[] = {
        {"12345678901", FrameRead::Malformed}, // no length ends
        {"x:", FrameRead::Malformed},
        {"05:1:1,x,", FrameRead::Malformed}, // a leading zero
        {"5:1:1,xy", FrameRead::Malformed},  // no comma after it
        {"4:abcd,", FrameRead::Malformed},   // no number inside
        {"4:1:0,,", FrameRead::Malformed},   // number 0
        {"101:", FrameRead::TooLarge},       // beyond the limit, said before it comes
        {"100:1:1,", FrameRead::NeedMore},
    };
    for (const auto& c : cases) {
        std::string bytes = c.bytes;
        Frame frame;
        EXPECT_EQ(TakeFrame(bytes, 100, frame), c.read) << c.bytes;
    }
}
