// Writing a picture as a file: FITS for the "fits" suffix, else the format the suffix names. Either way the
// file is written whole beside its target and renamed over it, so a failure leaves no partial file and the
// file it would have replaced as it was.
#pragma once

#include <QImage>
#include <QString>

#include "fits.h"

// False, with the reason in *why, when the file could not be written.
bool saveImageFile(const QString& path, const QImage& image, const FitsCards& cards = {}, QString* why = nullptr);

// The FITS writer's form: 8 bits a channel, three channels, rows packed.
bool writeFitsImage(const QString& path, const QImage& image, const FitsCards& cards = {}, QString* why = nullptr);

// The message for a file that could not be saved, with the reason when there is one.
QString saveFailedText(const QString& path, const QString& why);
