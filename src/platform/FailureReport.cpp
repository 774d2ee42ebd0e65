/*
 * Keeps the failure reporter and notice logger as function-local statics, built on first use
 * whatever the order of static start-up. Each setter replaces the one held.
 */
#include "platform/FailureReport.h"

#include <cstdio>

namespace quorvel {

namespace {
FailureReporter& Reporter() {
    static FailureReporter reporter;
    return reporter;
}
NoticeLogger& Logger() {
    static NoticeLogger logger;
    return logger;
}
} // namespace

void SetNoticeLogger(NoticeLogger logger) {
    Logger() = std::move(logger);
}

void LogNotice(const std::string& message) {
    if (Logger())
        Logger()(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

void SetFailureReporter(FailureReporter reporter) {
    Reporter() = std::move(reporter);
}

void ReportFailure(std::exception_ptr failure) {
    // With no reporter installed, the failure goes back to the caller.
    if (!Reporter()) std::rethrow_exception(failure);
    Reporter()(failure);
}

} // namespace quorvel
