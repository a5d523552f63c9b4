#include "app/desktop/stale_saves.h"

#include <cctype>
#include <dirent.h>
#include <memory>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel {

namespace {
// A save writes its temporary file for a moment: one written lately may be a save under way of
// an instance this one cannot see (another machine sharing the home, another runtime folder).
constexpr time_t kStaleAfterSeconds = 60;

// The six characters mkstemp puts in place of XXXXXX.
bool IsTemporarySuffix(const std::string& suffix)
{
    if (suffix.size() != 6)
        return false;
    for (const char c : suffix)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}
} // namespace

int RemoveStaleSaveFiles(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string prefix =
        (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.rfind(prefix, 0) != 0 || !IsTemporarySuffix(name.substr(prefix.size())))
            continue;
        const std::string file = (slash == std::string::npos ? "" : folder) + name;
        struct stat st
        {
        };
        // Never a link, a folder or someone else's file that happens to carry the name.
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            continue;
        if (std::time(nullptr) - st.st_mtime < kStaleAfterSeconds)
            continue;
        if (::unlink(file.c_str()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace nimbrel
