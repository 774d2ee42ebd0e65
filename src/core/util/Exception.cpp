#include "util/Exception.h"

namespace quorvel {

// Not inline on purpose: the return address is then the place that raised.
__attribute__((noinline)) Exception::Exception(const std::string& message)
    : std::runtime_error(message),
      address_(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))) {}

} // namespace quorvel
