#include "forecast/warnings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace nimbrel {
namespace {

using Json = nlohmann::json;

// 2026-12-13T15:20:00Z
constexpr std::int64_t kNow = 1797175200;

Json WarningJson(const std::string& id, int level, const std::string& thread,
                 const std::string& ends = "2026-12-14T06:00:00-05:00",
                 const std::string& source = "nws")
{
    return Json{{"id", id},
                {"thread", thread},
                {"source", source},
                {"updated", "2026-12-13T14:00:00Z"},
                {"level", level},
                {"colour", level >= 4   ? "red"
                           : level == 3 ? "orange"
                                        : "yellow"},
                {"severity", "Severe"},
                {"event", "Winter Storm Warning"},
                {"headline", "Winter Storm Warning until 6 AM EST Monday"},
                {"description", "Heavy snow."},
                {"instruction", "Stay home."},
                {"area", "Suffolk"},
                {"onset", "2026-12-13T10:00:00-05:00"},
                {"ends", ends},
                {"sender", "NWS Boston MA"},
                {"url", "https://api.weather.gov/alerts/x"},
                {"language", "en"}};
}

WarningsAnswer Answer(std::vector<Json> warnings, const std::string& failedSource = {})
{
    Json sources = Json::array();
    for (const char* id : {"nws", "meteoalarm", "metalerts"})
        sources.push_back({{"id", id},
                           {"name", id},
                           {"state", id == failedSource ? "failed" : "ok"},
                           {"credit", "c"},
                           {"url", "https://example.org"}});
    const Json doc{{"link", "USMA0046"},
                   {"checked", "2026-12-13T15:20:00Z"},
                   {"complete", failedSource.empty()},
                   {"sources", sources},
                   {"warnings", warnings}};
    std::string error;
    const auto answer = ParseWarnings(doc.dump(), error);
    EXPECT_TRUE(answer) << error;
    return answer.value_or(WarningsAnswer{});
}

TEST(WarningsTest, IsoTimesReadWithTheirOffset)
{
    const struct
    {
        const char* text;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"2026-12-13T15:20:00Z", kNow},
        {"2026-12-13T10:20:00-05:00", kNow},
        {"2026-12-13T16:20+01:00", kNow},
        {"2026-12-13T21:05:00.250+0545", kNow},
        {"2026-12-13T15:20:00", std::nullopt}, // no offset: whose time would it be
        {"2026-13-13T15:20:00Z", std::nullopt},
        {"2026-12-13T15:20:00Zjunk", std::nullopt},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseIsoTime(c.text), c.seconds) << c.text;
        EXPECT_EQ(WallClockText(c.text).empty(), !c.seconds) << c.text;
    }
    EXPECT_EQ(WallClockText("2026-12-13T10:20:00-05:00"), "10:20");
}

TEST(WarningsTest, AnswersReadOrAreRefusedWithAReason)
{
    const struct
    {
        std::string json;
        bool reads;
        std::size_t warnings;
        const char* error; // part of the reason
    } cases[] = {
        {R"({"link":"x","warnings":[]})", true, 0, ""},
        {"", false, 0, "not JSON"},
        {"Service unavailable", false, 0, "not JSON"},
        {"[1,2]", false, 0, "not a JSON object"},
        {R"({"link":"x"})", false, 0, "no \"warnings\""},
        {R"({"warnings":{}})", false, 0, "no \"warnings\""},
        // Left out but the others kept: no id, a level beyond 4 without words, not an object.
        {R"({"warnings":[{"level":2},{"id":"a","level":9},3,{"id":"b","level":2}]})", true, 1,
         "without id"},
        // The level from the severity or colour when the number is missing; nulls are empty.
        {R"({"warnings":[{"id":"a","severity":"Extreme"},{"id":"b","colour":"orange",
             "headline":null,"event":"Gale"}]})",
         true, 2, ""},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto answer = ParseWarnings(c.json, error);
        EXPECT_EQ(answer.has_value(), c.reads) << c.json;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.json << " -> " << error;
        if (answer) {
            EXPECT_EQ(answer->Warnings.size(), c.warnings) << c.json;
        }
    }
    std::string error;
    const auto words = ParseWarnings(
        R"({"warnings":[{"id":"b","colour":"orange","headline":null,"event":"Gale"},
                        {"id":"a","severity":"Extreme"}]})",
        error);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->Warnings[0].Level, 4); // worst first
    EXPECT_EQ(words->Warnings[1].Level, 3);
    EXPECT_EQ(words->Warnings[1].Headline, "Gale"); // the event stands in for a missing headline
}

TEST(WarningsTest, AWholeAnswerReadsEveryField)
{
    const WarningsAnswer a = Answer({WarningJson("w1", 3, "t1")}, "metalerts");
    EXPECT_FALSE(a.Complete);
    ASSERT_EQ(a.Sources.size(), 3u);
    EXPECT_EQ(a.Sources[2].State, "failed");
    ASSERT_EQ(a.Warnings.size(), 1u);
    const Warning& w = a.Warnings[0];
    EXPECT_EQ(w.Key(), "nws:w1");
    EXPECT_EQ(w.Thread, "t1");
    EXPECT_EQ(w.Level, 3);
    EXPECT_EQ(w.Colour, "orange");
    EXPECT_EQ(w.Onset, kNow - 20 * 60);
    EXPECT_EQ(w.Ends, kNow + 19 * 3600 + 40 * 60);
    EXPECT_EQ(w.Sender, "NWS Boston MA");
    EXPECT_EQ(w.Instruction, "Stay home.");
}

// One city's answers in turn, and what each tells.
TEST(WarningsTest, AWarningIsToldOnceAgainWhenRaisedOrUpdatedAndNotAfterItEnds)
{
    struct Step
    {
        const char* what;
        std::vector<Json> warnings;
        std::int64_t at;
        std::vector<WarningNews> told;
        std::size_t shown;
    };
    const std::string past = "2026-12-13T09:00:00-05:00";
    const Step steps[] = {
        {"first seen", {WarningJson("w1", 2, "t1")}, kNow, {WarningNews::New}, 1},
        {"the same again", {WarningJson("w1", 2, "t1")}, kNow + 600, {}, 1},
        {"raised", {WarningJson("w1", 3, "t1")}, kNow + 1200, {WarningNews::Raised}, 1},
        {"updated by its issuer",
         {WarningJson("w1", 3, "t2")},
         kNow + 1800,
         {WarningNews::Updated},
         1},
        {"lowered by an update",
         {WarningJson("w1", 2, "t3")},
         kNow + 2400,
         {WarningNews::Updated},
         1},
        {"below the lowest level", {WarningJson("w2", 1, "u1")}, kNow + 3000, {}, 0},
        {"raised over it", {WarningJson("w2", 2, "u1")}, kNow + 3600, {WarningNews::Raised}, 1},
        {"listed though ended", {WarningJson("w3", 4, "v1", past)}, kNow + 4200, {}, 0},
        {"two at once, worst first",
         {WarningJson("w4", 2, "x1"), WarningJson("w5", 4, "y1", "", "meteoalarm")},
         kNow + 4800,
         {WarningNews::New, WarningNews::New},
         2},
    };
    WarningBook book;
    for (const Step& step : steps) {
        const auto notices = book.Take("USMA0046", Answer(step.warnings), step.at, 2);
        std::vector<WarningNews> told;
        for (const auto& n : notices)
            told.push_back(n.News);
        EXPECT_EQ(told, step.told) << step.what;
        EXPECT_EQ(book.For("USMA0046").size(), step.shown) << step.what;
    }
    EXPECT_EQ(book.WorstLevel("USMA0046"), 4);
    EXPECT_EQ(book.For("USMA0046")[0].Key(), "meteoalarm:w5");
    EXPECT_EQ(book.WorstLevel("elsewhere"), 0);
}

TEST(WarningsTest, NothingIsToldTwiceAfterARestart)
{
    WarningBook before;
    ASSERT_EQ(before.Take("L", Answer({WarningJson("id with blank%", 3, "t 1")}), kNow, 2).size(),
              1u);
    const std::vector<std::string> lines = before.SaveTold();

    WarningBook after;
    after.LoadTold(lines);
    EXPECT_EQ(after.SaveTold(), lines);
    EXPECT_TRUE(
        after.Take("L", Answer({WarningJson("id with blank%", 3, "t 1")}), kNow + 60, 2).empty());
    EXPECT_EQ(after.For("L").size(), 1u); // shown again, though not told

    // Lines that do not read are passed over, the rest kept.
    WarningBook hand;
    hand.LoadTold({"", "x", "nws:a 9 t 0 0 0", "nws:b 2 t zero 0 0", lines[0]});
    EXPECT_EQ(hand.ToldRecords().size(), 1u);

    // A "%" without two hexadecimal digits after it is read as itself.
    WarningBook edited;
    edited.LoadTold({"nws:a%zz%4 2 t 0 0 0"});
    EXPECT_EQ(edited.ToldRecords().count("nws:a%zz%4"), 1u);
}

TEST(WarningsTest, AnUnknownOrPartAnswerNeverClearsWhatIsKnown)
{
    WarningBook book;
    book.Take("L", Answer({WarningJson("w1", 3, "t1"), WarningJson("m1", 2, "m", "", "metalerts")}),
              kNow, 1);
    ASSERT_EQ(book.For("L").size(), 2u);
    // MET Norway failed: its warning stays, the NWS one that went (cancelled) goes.
    book.Take("L", Answer({}, "metalerts"), kNow + 600, 1);
    ASSERT_EQ(book.For("L").size(), 1u);
    EXPECT_EQ(book.For("L")[0].Key(), "metalerts:m1");
    // Every source answered and nothing is said: nothing applies.
    book.Take("L", Answer({}), kNow + 1200, 1);
    EXPECT_TRUE(book.For("L").empty());
}

TEST(WarningsTest, ExpiryClearsWhatEndedAndForgetsToldRecordsInTime)
{
    WarningBook book;
    book.Take("L",
              Answer({WarningJson("w1", 3, "t1", "2026-12-13T16:00:00Z"),
                      WarningJson("w2", 3, "t1", "")}),
              kNow, 2);
    EXPECT_FALSE(book.Expire(kNow + 60));
    EXPECT_TRUE(book.Expire(kNow + 40 * 60)); // w1 ends at 16:00
    ASSERT_EQ(book.For("L").size(), 1u);
    EXPECT_EQ(book.ToldRecords().size(), 1u);
    // Without an end, a told record goes when no answer has named it for a week.
    EXPECT_FALSE(book.Expire(kNow + kToldKeptSeconds - 60));
    EXPECT_EQ(book.ToldRecords().size(), 1u);
    book.Expire(kNow + kToldKeptSeconds + 60);
    EXPECT_TRUE(book.ToldRecords().empty());
}

RainSoonAnswer Rain(bool now, const std::string& starts, const std::string& ends)
{
    const Json doc{{"link", "L"},           {"source", "met-nowcast"},
                   {"interpolated", false}, {"issued", "2026-12-13T15:15:00Z"},
                   {"step_minutes", 5},     {"raining_now", now},
                   {"starts", starts},      {"ends", ends},
                   {"threshold_mm_h", 0.1}, {"rows", Json::array()}};
    std::string error;
    const auto answer = ParseRainSoon(doc.dump(), error);
    EXPECT_TRUE(answer) << error;
    return answer.value_or(RainSoonAnswer{});
}

TEST(WarningsTest, RainSoonIsToldOncePerShower)
{
    struct Step
    {
        const char* what;
        std::int64_t at;
        RainSoonAnswer answer;
        std::optional<RainNews> told;
        const char* clock;
        int minutes;
    };
    const std::int64_t m = 60;
    const Step steps[] = {
        {"dry", kNow, Rain(false, "", ""), std::nullopt, "", 0},
        {"beyond the hour ahead", kNow, Rain(false, "2026-12-13T17:45:00+01:00", ""), std::nullopt,
         "", 0},
        {"rain from 17:45 in 25 min", kNow + 60 * m, Rain(false, "2026-12-13T17:45:00+01:00", ""),
         RainNews::From, "17:45", 25},
        {"the start moves a little", kNow + 65 * m, Rain(false, "2026-12-13T17:50:00+01:00", ""),
         std::nullopt, "", 0},
        {"dropped for a while", kNow + 70 * m, Rain(false, "", ""), std::nullopt, "", 0},
        {"back again", kNow + 72 * m, Rain(false, "2026-12-13T17:45:00+01:00", ""), std::nullopt,
         "", 0},
        {"the rain comes", kNow + 86 * m, Rain(true, "", "2026-12-13T18:15:00+01:00"), std::nullopt,
         "", 0},
        {"and ends", kNow + 116 * m, Rain(false, "", ""), std::nullopt, "", 0},
        {"a new shower", kNow + 120 * m, Rain(false, "2026-12-13T18:50:00+01:00", ""),
         RainNews::From, "18:50", 30},
        {"the shower told comes", kNow + 150 * m, Rain(true, "", "2026-12-13T19:30:00+01:00"),
         std::nullopt, "", 0},
    };
    RainTeller teller;
    for (const Step& step : steps) {
        const auto notice = teller.Take("L", step.answer, step.at, 60);
        EXPECT_EQ(notice ? std::optional(notice->News) : std::nullopt, step.told) << step.what;
        if (notice && step.told) {
            EXPECT_EQ(notice->Clock, step.clock) << step.what;
            EXPECT_EQ(notice->Minutes, step.minutes) << step.what;
        }
    }
    // After rain that ended long ago, rain now is a new shower, told with its end.
    RainTeller fresh;
    const auto until = fresh.Take("L", Rain(true, "", "2026-12-13T16:15:00Z"), kNow, 60);
    ASSERT_TRUE(until);
    EXPECT_EQ(until->News, RainNews::Until);
    EXPECT_EQ(until->Clock, "16:15");
    const auto endless = RainTeller{}.Take("L", Rain(true, "", ""), kNow, 60);
    ASSERT_TRUE(endless);
    EXPECT_EQ(endless->News, RainNews::Now);
}

TEST(WarningsTest, RainToldIsKeptOverARestartAndBelongsToOneCity)
{
    RainTeller before;
    ASSERT_TRUE(before.Take("L", Rain(false, "2026-12-13T15:45:00Z", ""), kNow, 60));
    RainTeller after;
    after.Load(before.Save());
    EXPECT_FALSE(after.Take("L", Rain(false, "2026-12-13T15:45:00Z", ""), kNow + 60, 60));
    // Another chosen city has showers of its own.
    EXPECT_TRUE(after.Take("M", Rain(false, "2026-12-13T15:45:00Z", ""), kNow + 60, 60));
    RainTeller broken;
    broken.Load("L notanumber 1");
    EXPECT_EQ(broken.Save(), "");

    std::string error;
    EXPECT_FALSE(ParseRainSoon(R"({"link":"L"})", error));
    EXPECT_NE(error.find("raining_now"), std::string::npos);
    EXPECT_FALSE(ParseRainSoon("<html>", error));
}

} // namespace
} // namespace nimbrel
