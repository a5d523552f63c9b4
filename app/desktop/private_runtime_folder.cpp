#include "app/desktop/private_runtime_folder.h"

#include "app/desktop/program_folders.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel {

namespace {

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string WithoutSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Makes the last part of `folder` private from the start (0700, whatever the umask), and
// says whether what is there now is such a folder of ours: a name made by someone else
// before us is refused.
bool MadePrivate(const std::string& folder)
{
    const std::string path = WithoutSlash(folder);
    if (::mkdir(path.c_str(), 0700) == 0)
        ::chmod(path.c_str(), 0700); // a strict umask may have taken the owner's own bits
    return IsPrivateFolder(path);
}

std::string HostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    std::string host = name;
    for (char& c : host)
        if (c == '/')
            c = '_';
    return host;
}

} // namespace

bool IsPrivateFolder(const std::string& folder)
{
    if (folder.empty() || folder[0] != '/')
        return false;
    struct stat st
    {
    };
    return ::lstat(WithoutSlash(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string PrivateRuntimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && IsPrivateFolder(runtime))
        return WithSlash(runtime);

    const char* tmp = std::getenv("TMPDIR");
    const std::string temporary = tmp && tmp[0] == '/' ? WithSlash(tmp) : std::string("/tmp/");
    const std::string own = temporary + "nimbrel-" + std::to_string(::getuid());
    if (MadePrivate(own))
        return WithSlash(own);

    // The home is ours alone; without one there is nowhere safe left.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (!(cache && cache[0] == '/') && !(home && home[0] == '/'))
        return {};
    const std::string parent = XdgBaseFolder("XDG_CACHE_HOME", ".cache") + "nimbrel/";
    const std::string run = parent + "run-" + HostName();
    if (MakeFolders(parent) && MadePrivate(run))
        return WithSlash(run);
    return {};
}

} // namespace nimbrel
