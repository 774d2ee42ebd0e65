// libFuzzer target: the BMP reader.
// FuzzEntries.h feeds it, as the corpus replay feeds the kept inputs.

#include "FuzzEntries.h"

QUORVEL_FUZZ_TARGET(bmp)
