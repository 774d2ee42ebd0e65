/*
 * Checks that a new Picture is all 0xffffffff pixels and that an overflowing size throws
 * EOutOfResources.
 */
#include "formats/Picture.h"
#include "util/Exception.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(Picture, NewPictureIsWhite) {
    Picture p(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(p.pixel(x, y), 0xffffffffu);
}

TEST(Picture, OverflowingSizeIsRefused) {
    EXPECT_THROW(Picture(0x7fffffff, 0x7fffffff), EOutOfResources);
}
