// truncate_on_map FILE SIZE -- PROGRAM [ARG...]
//
// Runs PROGRAM and truncates FILE to SIZE bytes the moment any of PROGRAM's
// threads has mapped it (at the exit of the mmap call), before it reads a byte
// of the mapping: the shrinking file of a copy or a write in progress, made
// deterministic. PROGRAM runs traced (ptrace, system calls only) until then and
// untraced after. FILE need not exist when PROGRAM starts.
//
// Exit status: PROGRAM's; 128 + N when a signal N ended it; 125 when FILE was
// never mapped (after PROGRAM's end); 77 when tracing is not possible here;
// 2 on a usage error.

#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

bool SameFile(pid_t tid, long long fd, const char* file) {
    if (fd < 0) return false;
    struct stat mapped {
    }, wanted{};
    const std::string link = "/proc/" + std::to_string(tid) + "/fd/" + std::to_string(fd);
    return ::stat(link.c_str(), &mapped) == 0 && ::stat(file, &wanted) == 0 &&
           mapped.st_dev == wanted.st_dev && mapped.st_ino == wanted.st_ino;
}

int StatusOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
        std::fputs("usage: truncate_on_map FILE SIZE -- PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    const char* file = argv[1];
    char* end = nullptr;
    const long long size = std::strtoll(argv[2], &end, 10);
    if (*end != '\0' || size < 0) {
        std::fputs("truncate_on_map: SIZE must be a number of bytes\n", stderr);
        return 2;
    }

    const pid_t child = ::fork();
    if (child < 0) return 77;
    if (child == 0) {
        // Stopped until the tracer has taken hold of it.
        ::raise(SIGSTOP);
        ::execvp(argv[4], argv + 4);
        std::perror("truncate_on_map: exec");
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, WSTOPPED) != child || !WIFSTOPPED(status)) return 77;
    const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL;
    if (::ptrace(PTRACE_SEIZE, child, nullptr, reinterpret_cast<void*>(options)) != 0) {
        std::fprintf(stderr, "truncate_on_map: cannot trace: %s\n", std::strerror(errno));
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return 77;
    }
    ::kill(child, SIGCONT);

    std::set<pid_t> traced{child};
    std::map<pid_t, long long> mmapFd; // a thread inside mmap: the descriptor it maps
    bool truncated = false;
    int childStatus = -1;

    // Lets a stopped thread go for good, handing on a signal it was stopped for.
    auto release = [&](pid_t tid, int signal) {
        ::ptrace(PTRACE_DETACH, tid, nullptr, reinterpret_cast<void*>(long(signal)));
        traced.erase(tid);
    };

    while (childStatus < 0) {
        const pid_t tid = ::waitpid(-1, &status, __WALL);
        if (tid < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            traced.erase(tid);
            if (tid == child) childStatus = status;
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        const int signal = WSTOPSIG(status);
        const int event = status >> 16;
        // A signal to deliver (not a stop of the tracing itself).
        const int pass = signal != (SIGTRAP | 0x80) && event == 0 ? signal : 0;
        if (truncated) {
            release(tid, pass);
            continue;
        }
        traced.insert(tid);
        if (signal == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof info),
                         &info) > 0) {
                if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                    if (info.entry.nr == SYS_mmap)
                        mmapFd[tid] = static_cast<long long>(static_cast<int>(info.entry.args[4]));
                    else
                        mmapFd.erase(tid);
                } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
                    const auto found = mmapFd.find(tid);
                    if (found != mmapFd.end() && !info.exit.is_error &&
                        SameFile(tid, found->second, file)) {
                        if (::truncate(file, size) != 0) {
                            std::perror("truncate_on_map: truncate");
                            ::kill(child, SIGKILL);
                        }
                        truncated = true;
                        // Every other thread stops where it is and is let go.
                        release(tid, 0);
                        for (const pid_t other : traced)
                            ::ptrace(PTRACE_INTERRUPT, other, nullptr, nullptr);
                        continue;
                    }
                    mmapFd.erase(tid);
                }
            }
        }
        // Group stops (the first one included) and new threads run on.
        ::ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(long(pass)));
    }
    if (childStatus < 0) ::waitpid(child, &childStatus, 0);
    if (!truncated) {
        std::fprintf(stderr, "truncate_on_map: %s was never mapped\n", file);
        return 125;
    }
    return StatusOf(childStatus);
}
