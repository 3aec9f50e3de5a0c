/*
 * Fills 32-bit bitmaps by two separate routes: QImage picks the decoder for general pictures,
 * while JPEG bytes go through DecodeJpeg and are copied pixel by pixel.
 */
#include "platform/PictureFiles.h"

#include "platform/Jpeg.h"

#include <QFile>
#include <QImage>

namespace platform {

TBitmap LoadPicture(const QString& path) {
    TBitmap bitmap;
    const QImage picture(path);
    if (!picture.isNull())
        bitmap.Assign(picture);
    return bitmap;
}

TBitmap JpegBitmap(const QByteArray& data, std::string* error) {
    const TJpegPicture picture =
        DecodeJpeg(reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size()));
    // Set on success too, replacing whatever the caller's string held.
    if (error)
        *error = picture.Error;
    // A failed decode has no early return: the empty result relies on Width and Height being 0,
    // and then no row is copied.
    TBitmap bitmap(picture.Width, picture.Height);
    for (int y = 0; y < picture.Height; ++y) {
        QRgb* row = bitmap.Row(y);
        // Source rows are packed without padding: at width 100, row 2 starts at pixel 200. The
        // cast widens the product beyond int.
        const std::uint32_t* source = picture.Pixels.data() + static_cast<std::size_t>(y) * picture.Width;
        // qRgb sets alpha to 255, so the pixels come out opaque.
        for (int x = 0; x < picture.Width; ++x)
            row[x] = qRgb(common::RedOf(source[x]), common::GreenOf(source[x]), common::BlueOf(source[x]));
    }
    return bitmap;
}

TBitmap LoadJpeg(const QString& path, std::string* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = "Cannot read " + path.toStdString() + ": " + file.errorString().toStdString();
        return {};
    }
    return JpegBitmap(file.readAll(), error);
}

} // namespace platform
