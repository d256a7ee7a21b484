// Images encoded in memory, so that a save writes them whole through the one safe writer (safefile).
#pragma once

#include <QByteArray>
#include <QString>

class QImage;

// The image encoded in the format its path's suffix names (quality as QImageWriter takes it); false when that
// format cannot be written.
bool encodeImageFor(const QString& path, const QImage& image, int quality, QByteArray& out);
