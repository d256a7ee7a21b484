// Reading an image file for a view: the formats of Qt's image readers, and FITS through the FITS reader.
#pragma once

#include <QImage>
#include <QString>

// The image, or a null image with the reason in *why (for the user: a missing file, a format not known, a
// file cut short or damaged).
QImage readImageFile(const QString& path, QString* why);

// The file-dialog filter of the files readImageFile opens, with its name.
QString openImageFilter();
