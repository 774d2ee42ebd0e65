#include "util/MallocArenas.h"

#include <malloc.h>

namespace quorvel {

void KeepFewMallocArenas(int arenas) {
#if defined(M_ARENA_MAX)
    mallopt(M_ARENA_MAX, arenas);
#else
    (void)arenas;
#endif
}

} // namespace quorvel
