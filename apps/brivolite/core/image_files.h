// Reading an image file for a view: the formats of Qt's image readers, and FITS through the FITS reader.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

// The image, or a null image with the reason in *why (for the user: a missing file, a format not known, a
// file cut short or damaged).
QImage readImageFile(const QString& path, QString* why);

// The most pixels an image file may have (Glimora's limit too), and the size up to which any file may claim
// its image; beyond it the file's data must be able to hold the pixels its header claims.
constexpr uint64_t kMaxImagePixels = uint64_t{1} << 29;
constexpr uint64_t kSmallImagePixels = uint64_t{1} << 22;
bool imageSizeFits(const QSize& size, qint64 fileBytes, const QByteArray& format);

// The file-dialog filter of the files readImageFile opens, with its name.
QString openImageFilter();
