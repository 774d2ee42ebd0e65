// ZarnUnit: the failure hook, the one place failures that escape an event
// handler end up: a line in the log file and the program's own error message;
// then the program goes on.
#pragma once

#include <QApplication>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace quorvel {

// What the hook gets to know of a failure.
struct FailureInfo {
    std::string className;
    std::string message;
    std::uintptr_t address = 0;
};

// The class name, text and address of a caught failure, as the hook shows them.
FailureInfo DescribeFailure(std::exception_ptr failure);

class tExceptClass {
public:
    // Logs the failure and tells the user; returns normally.
    void AppException(QObject* Sender, const FailureInfo& E);
    // A line in the log alone, without a class name or address.
    void LogOnly(const std::string& message);
};

// The message field of a log line: the text with a closing full stop, cut to
// its first 260 characters.
QString LogMessageField(const std::string& message);
// The path the hook writes to: LogFileName, or beside the executable when
// that is blank.
QString CurrentLogPath();

// The application object: exceptions escaping any event handler go to the
// installed hook instead of ending the program.
class TZarnApplication : public QApplication {
public:
    TZarnApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Before a hook is installed failures propagate as without one.
    void SetExceptionHook(tExceptClass* hook) { hook_ = hook; }

private:
    tExceptClass* hook_ = nullptr;
};

// Creates the one hook (never freed) and installs it into the application
// object, when that is a TZarnApplication.
void InstallExceptionHook();

} // namespace quorvel
