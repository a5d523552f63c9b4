#include "app/desktop/program_folders.h"

#include "base/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel {

namespace {

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are to be
// ignored), else the default under the home folder.
std::string XdgFolder(const FolderFacts& facts, const char* variable, const char* fallback)
{
    if (const char* value = facts.Env(variable); value && value[0] == '/')
        return WithSlash(value);
    const char* home = facts.Env("HOME");
    return WithSlash(std::string(home ? home : "") + '/' + fallback);
}

} // namespace

ProgramFolders ChooseProgramFolders(const std::string& executableFolder, const FolderFacts& facts)
{
    ProgramFolders folders;
    folders.Program = WithSlash(executableFolder);
    const std::string shared = folders.Program + "../share/nimbrel/";
    const bool dataBeside = facts.IsDirectory(folders.Program + "Lang");
    folders.Data = !dataBeside && facts.IsDirectory(shared + "Lang") ? shared : folders.Program;

    folders.Installed = folders.Data != folders.Program || !facts.IsWritable(folders.Program);
    if (!folders.Installed) {
        folders.Settings = folders.Log = folders.Program;
        return folders;
    }
    folders.Settings = XdgFolder(facts, "XDG_CONFIG_HOME", ".config") + "nimbrel/";
    folders.Log = XdgFolder(facts, "XDG_STATE_HOME", ".local/state") + "nimbrel/";
    folders.UserData = XdgFolder(facts, "XDG_DATA_HOME", ".local/share") + "nimbrel/";
    return folders;
}

namespace {
const char* RealEnv(const char* name)
{
    return std::getenv(name);
}
} // namespace

std::string XdgBaseFolder(const char* variable, const char* fallback)
{
    FolderFacts facts;
    facts.Env = RealEnv;
    return XdgFolder(facts, variable, fallback);
}

ProgramFolders ChooseProgramFolders(const std::string& executableFolder)
{
    FolderFacts facts;
    facts.Env = RealEnv;
    facts.IsDirectory = [](const std::string& folder) {
        struct stat st;
        return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    facts.IsWritable = [](const std::string& folder) {
        return ::access(folder.c_str(), W_OK) == 0;
    };
    return ChooseProgramFolders(executableFolder, facts);
}

std::string TakeOverReadOnlySettings(const ProgramFolders& folders)
{
    if (!folders.Installed || folders.Settings.empty() || folders.Settings == folders.Program)
        return {};
    const std::string old = folders.Program + "data.ini";
    const std::string now = folders.Settings + "data.ini";
    struct stat st;
    if (::stat(old.c_str(), &st) != 0 || ::lstat(now.c_str(), &st) == 0)
        return {};
    std::string bytes;
    bool missing = false;
    if (const FileResult read = ReadWholeFile(old, bytes, missing); !read || missing)
        return "The settings beside the program cannot be used: " +
               (missing ? "\"" + old + "\" is gone" : read.Message) +
               "; the program starts with its defaults in \"" + now + "\"";
    if (const FileResult written = WriteFileAtomically(now, bytes, 0600, 0700); !written)
        return "The settings in \"" + old +
               "\" (a folder the program may not write) could not "
               "be copied: " +
               written.Message;
    return "The settings in \"" + old + "\" are in a folder the program may not write: they " +
           "were copied to \"" + now + "\", which is used from now on; the original is left " +
           "as it is";
}

bool MakeFolders(const std::string& folder)
{
    struct stat st;
    if (folder.empty())
        return false;
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos || slash + 1 >= folder.size())
            break;
    }
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace nimbrel
