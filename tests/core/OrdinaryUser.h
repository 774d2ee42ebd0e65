#pragma once
// Root may write anything, so a test of what the user may not write runs that
// part in a child process as uid and gid 65534 without supplementary groups
// (what `setpriv --reuid=65534 --regid=65534 --clear-groups` does).

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace quorvel::testing {

// Runs body in a child process, as uid 65534 when the tests run as root, and
// gives what it returns (0..100). 125: it threw; 126: the user could not be
// changed; -1: the child did not end normally.
inline int RunAsOrdinaryUser(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
             ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(126);
        int code = 125;
        try {
            code = body();
        } catch (...) {
        }
        // No destructors or test bookkeeping of the parent's copy run here.
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder of the parent the child must enter and write.
inline void OpenToEveryone(const std::string& folder) {
    ::chmod(folder.c_str(), 0777);
}

} // namespace quorvel::testing
