#pragma once

#include "forecast/city_info.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nimbrel {

// An ordered list that owns its records (Cities, CityInfos).
class CityList
{
public:
    CityList() = default;
    CityList(const CityList&) = delete;
    CityList& operator=(const CityList&) = delete;

    std::size_t Count() const { return m_items.size(); }
    bool Empty() const { return m_items.empty(); }
    TCityInfo& operator[](std::size_t i) { return *m_items.at(i); }
    const TCityInfo& operator[](std::size_t i) const { return *m_items.at(i); }
    // nullptr when the index is outside the list (LastCity may hold anything).
    TCityInfo* At(long long index);

    TCityInfo& Append(std::unique_ptr<TCityInfo> record);
    TCityInfo& AppendNew();
    // Frees the record; false when it is not in this list.
    bool Remove(const TCityInfo* record);
    void RemoveAt(std::size_t index);
    void Clear();

    long long IndexOf(const TCityInfo* record) const; // -1 when absent
    TCityInfo* FindBySerial(std::uint64_t serial);
    TCityInfo* FindByLink(const std::string& link);
    std::vector<TCityInfo*> OfSite(const std::string& site);

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<std::unique_ptr<TCityInfo>> m_items;
};

} // namespace nimbrel
