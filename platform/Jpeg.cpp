#include "platform/Jpeg.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <limits>

#include <jpeglib.h>

namespace platform {
namespace {

// Everything libjpeg touches lives here, outside the frame that calls
// setjmp: a longjmp back into that frame then skips no destructor and reads
// no local changed since.
struct Decoder {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    std::vector<JSAMPLE> row;
};

Decoder& Owner(j_common_ptr info) {
    return *static_cast<Decoder*>(info->client_data);
}

[[noreturn]] void Fail(j_common_ptr info) {
    Decoder& decoder = Owner(info);
    info->err->format_message(info, decoder.message);
    std::longjmp(decoder.jump, 1);
}

// Level -1 is a warning about corrupt data: libjpeg would go on and fill in
// what it could not read.
void Message(j_common_ptr info, int level) {
    if (level < 0)
        Fail(info);
}

bool Decode(Decoder& d, const std::uint8_t* data, std::size_t size, TJpegPicture& out) {
    if (setjmp(d.jump))
        return false;
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d.info, TRUE);
    const std::size_t pixels = std::size_t{d.info.image_width} * d.info.image_height;
    if (pixels > MaxJpegPixels) {
        std::snprintf(d.message, sizeof d.message, "Picture too large: %u x %u", d.info.image_width,
                      d.info.image_height);
        return false;
    }
    d.info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d.info);
    const int width = static_cast<int>(d.info.output_width);
    const int height = static_cast<int>(d.info.output_height);
    d.row.resize(std::size_t{d.info.output_width} * 3);
    out.Pixels.resize(std::size_t{d.info.output_width} * d.info.output_height);
    for (int y = 0; y < height; ++y) {
        JSAMPROW row = d.row.data();
        jpeg_read_scanlines(&d.info, &row, 1);
        std::uint32_t* target = out.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const JSAMPLE* rgb = row + 3 * x;
            target[x] = std::uint32_t{rgb[0]} | std::uint32_t{rgb[1]} << 8 | std::uint32_t{rgb[2]} << 16;
        }
    }
    jpeg_finish_decompress(&d.info);
    out.Width = width;
    out.Height = height;
    return true;
}

} // namespace

TJpegPicture DecodeJpeg(const std::uint8_t* data, std::size_t size) {
    TJpegPicture picture;
    if (data == nullptr || size == 0 || size > std::numeric_limits<unsigned long>::max()) {
        picture.Error = "Empty JPEG data";
        return picture;
    }
    Decoder decoder;
    decoder.info.err = jpeg_std_error(&decoder.errors);
    decoder.errors.error_exit = Fail;
    decoder.errors.emit_message = Message;
    // Creating the decompressor keeps client_data, and its own failures
    // already reach the handlers.
    decoder.info.client_data = &decoder;
    if (!Decode(decoder, data, size, picture)) {
        picture = TJpegPicture{};
        picture.Error = decoder.message;
    }
    jpeg_destroy_decompress(&decoder.info);
    return picture;
}

} // namespace platform
