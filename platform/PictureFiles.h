#pragma once
// Pictures read from files or from the program's built-in resources (paths
// beginning ":/"), as 32-bit bitmaps.
#include "platform/Bitmap.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace platform {

// Any format the toolkit reads (PNG, BMP, ...); its alpha channel kept. An
// empty bitmap (0 x 0) when the file cannot be read.
TBitmap LoadPicture(const QString& path);

// JPEG data decoded by libjpeg. On failure an empty bitmap, and *error (when
// given) says why.
TBitmap JpegBitmap(const QByteArray& data, std::string* error = nullptr);
// The same for a file; a file that cannot be read fails likewise.
TBitmap LoadJpeg(const QString& path, std::string* error = nullptr);

} // namespace platform
