#include "cities/city_list.h"

#include <algorithm>

namespace nimbrel {

TCityInfo* CityList::At(long long index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)].get();
}

TCityInfo& CityList::Append(std::unique_ptr<TCityInfo> record)
{
    m_items.push_back(std::move(record));
    return *m_items.back();
}

TCityInfo& CityList::AppendNew()
{
    return Append(std::make_unique<TCityInfo>());
}

bool CityList::Remove(const TCityInfo* record)
{
    const long long i = IndexOf(record);
    if (i < 0)
        return false;
    RemoveAt(static_cast<std::size_t>(i));
    return true;
}

void CityList::RemoveAt(std::size_t index)
{
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
}

void CityList::Clear()
{
    m_items.clear();
}

long long CityList::IndexOf(const TCityInfo* record) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == record)
            return static_cast<long long>(i);
    return -1;
}

TCityInfo* CityList::FindBySerial(std::uint64_t serial)
{
    for (auto& item : m_items)
        if (item->Serial == serial)
            return item.get();
    return nullptr;
}

TCityInfo* CityList::FindByLink(const std::string& link)
{
    for (auto& item : m_items)
        if (item->Link == link)
            return item.get();
    return nullptr;
}

std::vector<TCityInfo*> CityList::OfSite(const std::string& site)
{
    std::vector<TCityInfo*> result;
    for (auto& item : m_items)
        if (item->Site == site)
            result.push_back(item.get());
    return result;
}

} // namespace nimbrel
