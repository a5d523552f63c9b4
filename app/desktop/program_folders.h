#pragma once

#include <functional>
#include <string>

namespace nimbrel {

// Where the program reads its shipped files and where it writes its own. Every folder ends
// with "/".
struct ProgramFolders
{
    std::string Program;  // the executable's folder
    std::string Data;     // Lang/, Pictures/, Help/, Buttons/, Dialogs/ as shipped
    std::string Settings; // data.ini
    std::string Log;      // Error.log
    // The user's own Lang/ and Pictures/, listed beside the shipped ones; empty when the
    // program writes beside itself.
    std::string UserData;
    bool Installed = false;
};

// The facts the choice depends on, so it can be tested without touching the disk.
struct FolderFacts
{
    std::function<const char*(const char* name)> Env;
    std::function<bool(const std::string& folder)> IsDirectory;
    std::function<bool(const std::string& folder)> IsWritable;
};

// The data folder is the executable's folder when it holds Lang/, else <exe>/../share/nimbrel/
// when that does (an installed or unpacked package), else the executable's folder.
// The program writes beside itself, as it always did, when its data lies beside it and the
// folder is writable. Otherwise (an installed layout, or a folder it may not write) data.ini
// goes to $XDG_CONFIG_HOME/nimbrel/, Error.log to $XDG_STATE_HOME/nimbrel/ and the user's
// language files and picture packs live in $XDG_DATA_HOME/nimbrel/.
ProgramFolders ChooseProgramFolders(const std::string& executableFolder, const FolderFacts& facts);
// The same with the real environment and file system.
ProgramFolders ChooseProgramFolders(const std::string& executableFolder);

// An XDG base folder of the environment ("XDG_CONFIG_HOME", ".config"): the variable when
// it holds an absolute path (relative ones are to be ignored), else the fallback under the
// home folder. Ends with "/".
std::string XdgBaseFolder(const char* variable, const char* fallback);

// A data.ini beside the executable that the program does not write there (its folder is
// read-only, so the settings live in folders.Settings) is not left behind unsaid: when the
// settings folder has no data.ini yet, it is copied there (0600) and used from then on; the
// original stays as it is. Returns the line that says so for Error.log, empty when there was
// nothing to take over.
std::string TakeOverReadOnlySettings(const ProgramFolders& folders);

// Makes a folder and its missing parents (mode 0700 for the new ones); true when it exists.
bool MakeFolders(const std::string& folder);

} // namespace nimbrel
