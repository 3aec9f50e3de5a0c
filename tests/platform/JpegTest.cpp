// JPEG decoding by libjpeg: pixels in the program's colour layout, and every
// kind of bad data refused with a reason and an empty picture.
#include "platform/Jpeg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Fixture(const std::string& name) {
    std::ifstream in(std::string(QUELLIX_FIXTURES) + "/jpeg/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

platform::TJpegPicture Decode(const Bytes& bytes) {
    return platform::DecodeJpeg(bytes.data(), bytes.size());
}

// JPEG is lossy: a flat area comes back within a few steps per channel.
void ExpectNear(std::uint32_t pixel, int red, int green, int blue) {
    EXPECT_NEAR(int(pixel & 0xFF), red, 3);
    EXPECT_NEAR(int((pixel >> 8) & 0xFF), green, 3);
    EXPECT_NEAR(int((pixel >> 16) & 0xFF), blue, 3);
    EXPECT_EQ(pixel >> 24, 0u);
}

TEST(Jpeg, ColourAndGreyPicturesComeOutAsBBGGRR) {
    // Left half red 200, green 30, blue 40; right half 20, 40, 220.
    const platform::TJpegPicture colour = Decode(Fixture("two_blocks_16x8.jpg"));
    ASSERT_EQ(colour.Error, "");
    ASSERT_EQ(colour.Width, 16);
    ASSERT_EQ(colour.Height, 8);
    ASSERT_EQ(colour.Pixels.size(), 128u);
    ExpectNear(colour.Pixels[4 * 16 + 2], 200, 30, 40);
    ExpectNear(colour.Pixels[4 * 16 + 12], 20, 40, 220);

    const platform::TJpegPicture grey = Decode(Fixture("grey_8x8.jpg"));
    ASSERT_EQ(grey.Error, "");
    ASSERT_EQ(grey.Pixels.size(), 64u);
    for (std::uint32_t pixel : grey.Pixels)
        ExpectNear(pixel, 100, 100, 100);
}

TEST(Jpeg, BadDataFailsWithAReasonAndNoPicture) {
    const Bytes good = Fixture("two_blocks_16x8.jpg");
    ASSERT_GT(good.size(), 100u);
    // The frame header (SOF0) says 8192 x 8192: beyond the limit.
    Bytes huge = good;
    for (std::size_t i = 0; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0x20, huge[i + 6] = 0x00; // height
            huge[i + 7] = 0x20, huge[i + 8] = 0x00; // width
            break;
        }
    }
    const std::string text = "not a picture at all";
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"text", Bytes(text.begin(), text.end())},
        {"cut off in the headers", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        // libjpeg itself would only warn and make up the missing pixels.
        {"cut off in the picture data", Bytes(good.begin(), good.end() - 8)},
        {"only the start marker", Bytes(good.begin(), good.begin() + 2)},
        {"CMYK, which has no RGB conversion", Fixture("cmyk_8x8.jpg")},
        {"8192 x 8192", huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::TJpegPicture picture = Decode(c.bytes);
        EXPECT_NE(picture.Error, "");
        EXPECT_EQ(picture.Width, 0);
        EXPECT_EQ(picture.Height, 0);
        EXPECT_TRUE(picture.Pixels.empty());
    }
    EXPECT_NE(Decode(huge).Error.find("too large"), std::string::npos) << Decode(huge).Error;
}

} // namespace
