#pragma once
// Failures caught where our handler meets Qt. Most of Qt is built without
// exception support, so a failure must never unwind through its frames (a
// signal's dispatch, a menu's trigger): it would skip their clean-up and can
// leave their state half changed. Handlers connected to signals run through
// RunGuarded, which hands a failure to the program's failure hook instead.

#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace quorvel {

using FailureReporter = std::function<void(std::exception_ptr)>;

// Installed once at start-up by the application (its failure hook).
void SetFailureReporter(FailureReporter reporter);

// Gives the failure to the installed reporter; rethrows it when there is none,
// so that a program or test without the hook sees it as before.
void ReportFailure(std::exception_ptr failure);

// What the user need not be told at once but may ask about later (a damaged
// block of metadata a save left out): a line in the failure log, no message.
using NoticeLogger = std::function<void(const std::string&)>;
void SetNoticeLogger(NoticeLogger logger);
// Without an installed logger the line goes to standard error.
void LogNotice(const std::string& message);

template <class Fn> void RunGuarded(Fn&& fn) {
    try {
        std::forward<Fn>(fn)();
    } catch (...) {
        ReportFailure(std::current_exception());
    }
}

// A slot without arguments that runs fn guarded:
// connect(sender, &Signal, context, Guarded([this] { ... })).
template <class Fn> auto Guarded(Fn fn) {
    return [fn = std::move(fn)] { RunGuarded(fn); };
}

} // namespace quorvel
