// Shapes in and out of image files: the layer blob in "Exif.Photo.MakerNote", or burnt into the pixels.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include "layer_blob.h"

class HvShape;
namespace Exiv2 {
class ExifData;
}

// Outcome of a save; every failure carries the text key of the message the user is shown.
struct LayerSaveResult {
  enum Status { kSaved, kNothing, kTooLarge, kImageNotWritten, kMetadataFailed, kVerifyFailed };
  Status status = kNothing;
  QString why;  // the system's reason when the file could not be written
  bool ok() const { return status == kSaved || status == kNothing; }
  // Key of the message for a failure, empty on success.
  QString messageKey() const;
};

class HvExiv2Manager {
 public:
  static HvExiv2Manager& sharedInstance();

  // Stores the shapes and resolution in an existing file, keeping its other metadata; the result says whether
  // the layer was read back intact. The file is replaced whole, so a failure leaves it as it was.
  LayerSaveResult save(const QString& path, const double& resolution, QList<HvShape*> shapes);
  // New shapes read from the file (the caller owns them); resolution set only when a layer was accepted.
  QList<HvShape*> load(const QString& path, double& resolution);
  // Paints the shapes into the image.
  void burn(QList<HvShape*> shapes, QImage& image);

  // Writes an image with its shapes: as a layer (refused before writing when too large for the file type),
  // or burnt into a copy. burnt, when given, receives the burnt pixels only after the file was written. The
  // file is written whole beside the target and renamed over it: a failure leaves no file and no change.
  LayerSaveResult saveImage(const QImage& image, const QString& path, double resolution, const QList<HvShape*>& shapes,
                            bool withLayer, int quality = -1, QImage* burnt = nullptr);

  // The blob of the shapes, as the format stores it.
  static QByteArray getMeasureData(const QList<HvShape*>& shapes, double resolution);
  static int getMeasureSize(const QList<HvShape*>& shapes);
  static QList<LayerObject> toObjects(const QList<HvShape*>& shapes);
  static QList<HvShape*> extractShapes(const QList<LayerObject>& objects);
  // Whether a MakerNote of this size survives in a file of this mime type beside the other Exif.
  static bool fitsInFile(const QString& mimeType, const QByteArray& makerNote, const QString& existingFile);

 private:
  HvExiv2Manager() = default;
  // Puts the MakerNote into the bytes of an image file and reads it back; the bytes change only on success.
  static LayerSaveResult::Status embed(QByteArray& file, const QByteArray& note);
  static bool fitsBeside(const QString& mimeType, const QByteArray& makerNote, Exiv2::ExifData exif);
  // The shapes a layer keeps: cross lines are not stored.
  static QList<HvShape*> layerShapes(const QList<HvShape*>& shapes);
};
