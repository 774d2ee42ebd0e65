// libFuzzer target: the GIF reader, small pictures written and read back.
// FuzzEntries.h feeds it, as the corpus replay feeds the kept inputs.

#include "FuzzEntries.h"

QUORVEL_FUZZ_TARGET(gif)
