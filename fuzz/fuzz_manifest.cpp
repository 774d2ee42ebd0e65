// libFuzzer target: the batch manifest readers (CSV, COCO JSON, YOLO labels)
// and the box rules. FuzzEntries.h feeds it, as the corpus replay feeds the
// kept inputs.

#include "FuzzEntries.h"

QUORVEL_FUZZ_TARGET(manifest)
