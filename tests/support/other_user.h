#pragma once

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace nimbrel::test {

// A second user of this machine, for tests that prove another user cannot reach what is
// the person's own. Made on first use (the tests run as root in CI); empty when not root or
// when the system lacks useradd or runuser, and the test then skips.
inline std::string OtherUser()
{
    static const std::string name = [] {
        const std::string user = "nimbrel-other";
        if (::geteuid() != 0 || std::system("command -v runuser >/dev/null 2>&1") != 0)
            return std::string();
        if (std::system(("id -u " + user + " >/dev/null 2>&1").c_str()) == 0)
            return user;
        const std::string add = "useradd --system --no-create-home --shell /bin/sh " + user +
                                " >/dev/null 2>&1";
        return std::system(add.c_str()) == 0 ? user : std::string();
    }();
    return name;
}

// Runs a shell command as OtherUser(); its exit code, or -1 when it could not run.
inline int RunAsOtherUser(const std::string& command)
{
    const std::string line = "runuser -u " + OtherUser() + " -- sh -c '" + command + "'";
    const int status = std::system(line.c_str());
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace nimbrel::test
