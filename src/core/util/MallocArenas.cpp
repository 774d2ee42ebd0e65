#include "util/MallocArenas.h"

#include <malloc.h>

namespace quorvel {

void KeepFewMallocArenas() {
#if defined(M_ARENA_MAX)
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace quorvel
