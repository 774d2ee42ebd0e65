#pragma once

#include <cstddef>

namespace quorvel {

// glibc gives a thread that allocates under contention an arena of its own, up
// to eight per core, and an arena keeps resident much of what it once held
// even after malloc_trim. Every save and open starts a worker and the PNG
// writer its pieces, so over a long session those arenas added up to tens of
// megabytes the program no longer used. One arena for the windows and one
// shared by the workers keep it bounded; the workers allocate rarely (their
// buffers are sized once), so sharing costs them nothing measurable.
// quorvel-cut keeps one: its batch workers each free a picture of a few
// megabytes that the other could take next, which an arena of its own would
// keep out of reach (measured: a quarter of a picture less at the peak).
// Called first thing at start, before any thread exists.
void KeepFewMallocArenas(int arenas = 2);

// Every allocation of `bytes` or more gets a mapping of its own, given back to
// the system when freed, instead of glibc's threshold that rises with the
// largest block freed so far and then leaves pictures in the heap. For
// quorvel-cut's batches, where each worker frees a region of a few megabytes
// per picture: the peak then stays near the pictures in work, for a few page
// faults a picture. Called first thing at start.
void MapLargeBlocksApart(std::size_t bytes);

} // namespace quorvel
