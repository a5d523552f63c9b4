#include "app/desktop/autostart.h"

#include "app/desktop/program_folders.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace nimbrel {

namespace {
// The Exec key's quoting, by the Desktop Entry Specification: the path as one argument in
// double quotes with ", `, $ and \ escaped by a backslash; then the value's own escapes
// (a backslash doubled, line ends and tabs as \n, \r, \t); and % doubled, since a single
// one starts a field code. So a folder with blanks, shell characters or a % still names
// exactly this executable.
std::string QuoteExec(const std::string& path)
{
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '\\')
            quoted += "\\\\\\\\"; // quoting's backslash and the character, each doubled
        else if (c == '"' || c == '`' || c == '$')
            quoted += std::string("\\\\") + c;
        else if (c == '\n')
            quoted += "\\n";
        else if (c == '\r')
            quoted += "\\r";
        else if (c == '\t')
            quoted += "\\t";
        else if (c == '%')
            quoted += "%%";
        else
            quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Without its final "/".
std::string ConfigHome()
{
    std::string folder = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
    folder.pop_back();
    return folder;
}
} // namespace

std::string AutostartEntryPath()
{
    return ConfigHome() + "/autostart/nimbrel.desktop";
}

bool WriteAutostartEntry(const std::string& executable)
{
    const std::string config = ConfigHome();
    ::mkdir(config.c_str(), 0700);
    ::mkdir((config + "/autostart").c_str(), 0700);
    const std::string path = AutostartEntryPath();
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Nimbrel\n"
               "Comment=Weather in the notification area\n"
               "Exec="
            << QuoteExec(executable)
            << "\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n";
        if (!out.flush())
            return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

bool DeleteAutostartEntry()
{
    return std::remove(AutostartEntryPath().c_str()) == 0;
}

bool AutostartEntryNames(const std::string& executable)
{
    std::ifstream in(AutostartEntryPath(), std::ios::binary);
    if (!in)
        return false;
    const std::string wanted = "Exec=" + QuoteExec(executable);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == wanted)
            return true;
    }
    return false;
}

} // namespace nimbrel
