#pragma once
// JPEG pictures decoded by libjpeg, into plain pixels (no toolkit).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Larger pictures are refused before any pixel is decoded: 4096 x 4096.
inline constexpr std::size_t MaxJpegPixels = std::size_t{1} << 24;

struct TJpegPicture {
    int Width = 0;
    int Height = 0;
    // Row by row from the top, each pixel $00BBGGRR.
    std::vector<std::uint32_t> Pixels;
    // Empty when the picture was decoded; else why not, and the picture is
    // empty (0 x 0).
    std::string Error;
};

// Decodes a whole JPEG file held in memory. Grey pictures come out grey in
// all three channels. Data that libjpeg calls corrupt, even where it could
// go on with made-up pixels (a cut-off file, a broken marker), fails.
TJpegPicture DecodeJpeg(const std::uint8_t* data, std::size_t size);

} // namespace platform
