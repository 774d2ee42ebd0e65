// libFuzzer target: the HEIF/AVIF reader as a file is opened.
// FuzzEntries.h feeds it, as the corpus replay feeds the kept inputs.

#include "FuzzEntries.h"

QUORVEL_FUZZ_TARGET(heif)
