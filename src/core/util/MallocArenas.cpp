/*
 * Passes an arena count and an mmap threshold to glibc's mallopt where those options exist;
 * elsewhere both calls do nothing.
 */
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

void MapLargeBlocksApart(std::size_t bytes) {
#if defined(M_MMAP_THRESHOLD)
    mallopt(M_MMAP_THRESHOLD, int(bytes));
#else
    (void)bytes;
#endif
}

} // namespace quorvel
