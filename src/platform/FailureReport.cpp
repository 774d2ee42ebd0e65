#include "platform/FailureReport.h"

namespace quorvel {

namespace {
FailureReporter& Reporter() {
    static FailureReporter reporter;
    return reporter;
}
} // namespace

void SetFailureReporter(FailureReporter reporter) {
    Reporter() = std::move(reporter);
}

void ReportFailure(std::exception_ptr failure) {
    if (!Reporter()) std::rethrow_exception(failure);
    Reporter()(failure);
}

} // namespace quorvel
