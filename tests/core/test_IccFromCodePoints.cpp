// Profiles built from code points: only where they describe the colours,
// and each one a profile lcms2 reads back.

#include "formats/IccFromCodePoints.h"
#include "formats/PictureMetadataRead.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(IccFromCodePoints, ProfilesOnlyWhereTheyDescribeTheColours) {
    struct Case {
        std::uint8_t primaries, transfer;
        bool profile, problem;
    };
    for (const Case c :
         {Case{1, 13, false, false}, Case{2, 2, false, false}, Case{12, 13, true, false},
          Case{9, 1, true, false}, Case{1, 8, true, false}, Case{9, 16, false, true},
          Case{10, 13, false, true}, Case{200, 13, false, true}}) {
        SCOPED_TRACE(std::to_string(c.primaries) + "/" + std::to_string(c.transfer));
        std::string problem;
        const auto icc = IccFromCodePoints({c.primaries, c.transfer, 0, true}, &problem);
        EXPECT_EQ(!icc.empty(), c.profile);
        EXPECT_EQ(!problem.empty(), c.problem);
        if (!icc.empty()) {
            EXPECT_EQ(IccProfileProblem(icc.data(), icc.size()), "");
        }
    }
}

} // namespace
} // namespace quorvel