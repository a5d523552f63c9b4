#include "cities/city_list.h"

#include <gtest/gtest.h>

using namespace nimbrel;

TEST(CityInfo, NewRecordIsEmpty)
{
    TCityInfo r;
    EXPECT_TRUE(r.City.empty());
    EXPECT_TRUE(r.XML.empty());
    EXPECT_EQ(r.XMLNow, 0);
    EXPECT_EQ(r.HourlyNow, 0);
    EXPECT_FALSE(r.InProgress);
}

TEST(CityList, SerialsAreUniqueAndFindStopsAfterDeletion)
{
    CityList list;
    TCityInfo& a = list.AppendNew();
    TCityInfo& b = list.AppendNew();
    ASSERT_NE(a.Serial, b.Serial);
    const auto serialA = a.Serial;
    EXPECT_EQ(list.FindBySerial(serialA), &a);
    EXPECT_TRUE(list.Remove(&a));
    EXPECT_EQ(list.FindBySerial(serialA), nullptr);
    EXPECT_EQ(list.Count(), 1u);
    // A record created later never takes the freed record's number.
    TCityInfo& c = list.AppendNew();
    EXPECT_NE(c.Serial, serialA);
}

TEST(CityList, IndexLookupsAndSiteSubset)
{
    CityList list;
    for (const char* site : {"W", "A", "W", "G"}) {
        TCityInfo& r = list.AppendNew();
        r.Site = site;
        r.Link = std::string("link-") + site + std::to_string(list.Count());
    }
    EXPECT_EQ(list.At(-1), nullptr);
    EXPECT_EQ(list.At(4), nullptr);
    EXPECT_EQ(list.At(5), nullptr);
    ASSERT_NE(list.At(3), nullptr);
    EXPECT_EQ(list.At(3)->Site, "G");
    EXPECT_EQ(list.OfSite("W").size(), 2u);
    EXPECT_EQ(list.OfSite("A").size(), 1u);
    EXPECT_EQ(list.FindByLink("link-A2"), list.At(1));
    EXPECT_EQ(list.FindByLink("nothing"), nullptr);
    EXPECT_EQ(list.IndexOf(list.At(2)), 2);
    list.Clear();
    EXPECT_TRUE(list.Empty());
}
