#include "tests/support/processes.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>

namespace nimbrel::test {

namespace {
// Read with stdio: a process may end while it is read, which makes an ifstream throw.
std::string ProcFile(pid_t pid, const char* file)
{
    std::string bytes;
    const std::string path = "/proc/" + std::to_string(pid) + "/" + file;
    if (FILE* in = std::fopen(path.c_str(), "r")) {
        char chunk[1024];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
            bytes.append(chunk, n);
        std::fclose(in);
    }
    return bytes;
}

std::vector<pid_t> Processes()
{
    std::vector<pid_t> pids;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc))
            if (const int pid = std::atoi(entry->d_name); pid > 0)
                pids.push_back(pid);
        closedir(proc);
    }
    return pids;
}

// "pid (comm) state ppid ...": the name, the state and the parent; false for one that is gone.
bool ReadStat(pid_t pid, std::string& name, char& state, pid_t& parent)
{
    const std::string stat = ProcFile(pid, "stat");
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
        return false;
    name = stat.substr(open + 1, close - open - 1);
    state = stat[close + 2];
    parent = std::atoi(stat.c_str() + close + 4);
    return true;
}
} // namespace

std::vector<pid_t> LivingChildren(pid_t parent, std::string_view name)
{
    std::vector<pid_t> children;
    for (const pid_t pid : Processes()) {
        std::string comm;
        char state = 0;
        pid_t ppid = 0;
        if (ReadStat(pid, comm, state, ppid) && ppid == parent && state != 'Z' && !comm.empty() &&
            name.substr(0, comm.size()) == comm)
            children.push_back(pid);
    }
    return children;
}

int ProcessesStartedAs(const std::string& program)
{
    int count = 0;
    for (const pid_t pid : Processes()) {
        const std::string cmdline = ProcFile(pid, "cmdline");
        std::string comm;
        char state = 0;
        pid_t ppid = 0;
        if (cmdline.substr(0, cmdline.find('\0')) == program && ReadStat(pid, comm, state, ppid) &&
            state != 'Z')
            ++count;
    }
    return count;
}

} // namespace nimbrel::test
