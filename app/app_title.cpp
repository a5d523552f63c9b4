#include "app/app_title.h"

#include <cctype>

namespace nimbrel {

std::string MakeAppTitle(const std::string& executablePath)
{
    std::string name = executablePath;
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    for (std::size_t i = 1; i < name.size(); ++i)
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    return name;
}

} // namespace nimbrel
