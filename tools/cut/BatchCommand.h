#pragma once
// quorvel-cut --batch: its own options, the manifest read, progress and the report.

#include "batch/BatchRun.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

struct BatchArgs {
    std::optional<std::string> manifest;
    std::string images, outDir = ".", report;
    std::optional<PictureFormat> format;
    OutsidePolicy outside = OutsidePolicy::Reject;
    BoxPadding padding;
    unsigned jobs = 0; // 0: the usable CPUs
    bool overwrite = false, quiet = false;
    std::optional<Shard> shard;
    std::string firstOption; // a batch option seen, for the error without --batch
};

enum class OptionTaken { NotOurs, Taken, Bad };

// Takes a batch option (`value` gives its argument); Bad sets `why`.
OptionTaken TakeBatchOption(std::string_view arg,
                            const std::function<std::optional<std::string_view>()>& value,
                            BatchArgs& args, std::string& why);

// Reads the manifest and runs the batch with the single cut's settings in
// `settings`. Returns the exit status: 0 all written, 1 a box failed, 2 the
// manifest is malformed.
int RunBatchCommand(const BatchArgs& args, BatchSettings settings);

} // namespace quorvel
