#include "util/Exception.h"

#include <new>

namespace quorvel {

// Not inline on purpose: the return address is then the place that raised.
__attribute__((noinline)) Exception::Exception(const std::string& message)
    : std::runtime_error(message),
      address_(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))) {}

std::string FailureText(const std::exception& e) {
    if (const auto* q = dynamic_cast<const Exception*>(&e))
        return std::string(q->className()) + ": " + q->what();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory: Out of memory";
    return std::string("Exception: ") + e.what();
}

} // namespace quorvel
