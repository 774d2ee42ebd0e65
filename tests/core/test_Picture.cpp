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
    EXPECT_THROW(Dib(0x7fffffff, 0x7fffffff, 32), EOutOfResources);
}

TEST(Dib, StrideAndBottomUpRows) {
    Dib d(5, 3, 24);
    EXPECT_EQ(d.stride(), 16u);
    d.scanLine(0)[0] = 7; // top row lives last in memory
    EXPECT_EQ(d.bits()[2 * 16], 7);
}

TEST(Dib, ConvertsEveryDepthToWorkingPicture) {
    Dib d(2, 1, 1);
    d.colorTable()[0] = {1, 2, 3, 0};
    d.colorTable()[1] = {10, 20, 30, 0};
    d.scanLine(0)[0] = 0x40; // pixel 1 is index 1
    Picture p = DibToPicture(d);
    EXPECT_EQ(p.pixel(0, 0), Picture::rgb(3, 2, 1));
    EXPECT_EQ(p.pixel(1, 0), Picture::rgb(30, 20, 10));

    Dib d16(1, 1, 16);
    d16.scanLine(0)[0] = 0x1f; // blue full, 5-5-5
    EXPECT_EQ(DibToPicture(d16).pixel(0, 0), Picture::rgb(0, 0, 255));
}
