// Feeds arbitrary bytes to the JPEG decoder: it must neither crash nor leak
// (libjpeg leaves its errors by longjmp), and what it returns must be either a
// picture whose pixels fill its size or a reason with no picture.
#include "platform/Jpeg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::TJpegPicture picture = platform::DecodeJpeg(data, size);
    const bool decoded = picture.Error.empty();
    const std::size_t pixels = static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height);
    if (decoded && (picture.Width <= 0 || picture.Height <= 0 || picture.Pixels.size() != pixels ||
                    pixels > platform::MaxJpegPixels))
        std::abort();
    if (!decoded && (picture.Width != 0 || picture.Height != 0 || !picture.Pixels.empty()))
        std::abort();
    for (std::uint32_t pixel : picture.Pixels)
        if (pixel >> 24 != 0)
            std::abort();
    return 0;
}
