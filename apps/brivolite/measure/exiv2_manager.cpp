/*
 * Stores measurement shapes in image files and reads them back, using Exiv2 for the metadata.
 * Shapes are turned into plain LayerObject records, encoded as one binary note and put in the Exif
 * MakerNote tag; loading runs the same path backwards. Saving works on the file's bytes in memory,
 * checks that the note can be read back, and only then writes the file. The other way of saving
 * paints the shapes into a copy of the image, after which they are pixels and cannot be loaded as
 * shapes.
 */
#include "exiv2_manager.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <exiv2/exiv2.hpp>

#include "hvshape.h"
#include "image_encode.h"
#include "i18n/qt_texts.h"
#include "safefile/safefile_qt.h"
#include "shape_factory.h"
#include "shapes.h"

namespace {

const char kMakerNoteKey[] = "Exif.Photo.MakerNote";

std::string nativePath(const QString& path) { return path.toUtf8().toStdString(); }

// Copies the raw bytes of a value. An empty value skips the copy and gives an empty array.
QByteArray valueBytes(const Exiv2::Value& v) {
  QByteArray out(static_cast<int>(v.size()), '\0');
  if (!out.isEmpty()) v.copy(reinterpret_cast<Exiv2::byte*>(out.data()), Exiv2::littleEndian);
  return out;
}

// A file without the tag gives an empty array, the same as a tag with no content.
QByteArray readMakerNote(const Exiv2::ExifData& exif) {
  auto it = exif.findKey(Exiv2::ExifKey(kMakerNoteKey));
  return it == exif.end() ? QByteArray() : valueBytes(it->value());
}

// Our MakerNote replaces whatever maker note the file had, and with it that maker's decoded tags.
void putMakerNote(Exiv2::ExifData& exif, const QByteArray& note) {
  for (auto it = exif.begin(); it != exif.end();) {
    // erase returns the next entry, so the iterator moves on only when nothing was removed.
    if (Exiv2::ExifTags::isMakerGroup(it->groupName()) || it->key() == kMakerNoteKey)
      it = exif.erase(it);
    else
      ++it;
  }
  Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(note.constData()), static_cast<long>(note.size()),
                         Exiv2::littleEndian, Exiv2::undefined);
  // add does not look for an existing key, so the loop above must have removed the old note or
  // there would be two.
  exif.add(Exiv2::ExifKey(kMakerNoteKey), &value);
}

int colourByte(int v) { return std::clamp(v, 0, 255); }

// Writes the file whole; false, with the system's reason in the result, when that failed.
bool write(const QString& path, const QByteArray& file, LayerSaveResult& result) {
  const safefile::Result r = safefile::WriteFile(path, file);
  // Only the reason is filled in here; the caller picks the status, since the same failure means
  // different things to save and saveImage.
  if (!r) result.why = SystemErrorText(r.error);
  return bool(r);
}

}  // namespace

QString LayerSaveResult::messageKey() const {
  switch (status) {
    case kTooLarge:
      return "ids_layertoolarge";
    case kImageNotWritten:
      return "ids_savefailed";
    case kMetadataFailed:
    case kVerifyFailed:
      return "ids_layersavefailed";
    // kSaved and kNothing end here, so an empty key means there is nothing to report.
    default:
      return QString();
  }
}

HvExiv2Manager& HvExiv2Manager::sharedInstance() {
  // Built once, on first use, and kept until the process ends. The log level is set at the same
  // moment, so Exiv2 prints errors but not warnings.
  static HvExiv2Manager* instance = [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::error);
    return new HvExiv2Manager();
  }();
  return *instance;
}

QList<LayerObject> HvExiv2Manager::toObjects(const QList<HvShape*>& shapes) {
  QList<LayerObject> out;
  for (const HvShape* s : shapes) {
    // Null entries are dropped, so the result can be shorter than the input and indexes need not
    // match.
    if (!s) continue;
    LayerObject o;
    o.type = s->type();
    o.pts = s->pts();
    // These types also store points they compute from their own, beside the ones the user placed.
    // extractShapes does not read them back.
    if (s->type() == eVertical) o.derived = {s->getDistPt(0)};
    if (s->type() == e3PtTwoCircles) o.derived = {s->getDistPt(0), s->getDistPt(1)};
    const QColor c = s->color();
    o.red = static_cast<uint8_t>(colourByte(c.red()));
    o.green = static_cast<uint8_t>(colourByte(c.green()));
    o.blue = static_cast<uint8_t>(colourByte(c.blue()));
    o.width = s->width();
    o.labelDiff = s->labelDiff();
    o.text = s->getText();
    if (s->type() == eScaleBar) o.barLength = s->getLength();
    out << o;
  }
  return out;
}

QList<HvShape*> HvExiv2Manager::extractShapes(const QList<LayerObject>& objects) {
  QList<HvShape*> out;
  for (const LayerObject& o : objects) {
    HvShape* s = HvShapeFactory::createShape(o.type);
    // A type the factory does not make is skipped, and the other objects still load.
    if (!s) continue;
    if (o.type == eScaleBar) static_cast<HvScaleBar*>(s)->m_length = o.barLength;
    // Passing the current count as the index places each point after those already set, which
    // keeps the stored order.
    for (const QPointF& p : o.pts) s->setPt(s->ptCount(), p);
    if (o.type == eText)
      s->setText(o.text);  // its label fields hold its first point, not an offset
    else
      s->setLabelDiff(o.labelDiff);
    s->setColor(QColor(o.red, o.green, o.blue));
    s->setWidth(o.width);
    out << s;
  }
  return out;
}

QByteArray HvExiv2Manager::getMeasureData(const QList<HvShape*>& shapes, double resolution) {
  return layer_blob::encode(toObjects(shapes), resolution);
}

int HvExiv2Manager::getMeasureSize(const QList<HvShape*>& shapes) { return layer_blob::measureSize(toObjects(shapes)); }

bool HvExiv2Manager::fitsInFile(const QString& mimeType, const QByteArray& makerNote, const QString& existingFile) {
  try {
    Exiv2::ExifData exif;
    // With no existing file the note is tested against empty Exif data, that is, on its own.
    if (!existingFile.isEmpty() && QFileInfo::exists(existingFile)) {
      auto image = Exiv2::ImageFactory::open(nativePath(existingFile));
      image->readMetadata();
      exif = image->exifData();
    }
    return fitsBeside(mimeType, makerNote, exif);
  } catch (const std::exception&) {
    return false;
  }
}

// The Exif data is taken by value, so the trial note never reaches the caller's copy. For JPEG and
// PNG the block is encoded, measured and decoded again; it must give the same note back.
bool HvExiv2Manager::fitsBeside(const QString& mimeType, const QByteArray& makerNote, Exiv2::ExifData exif) {
  if (makerNote.size() > std::numeric_limits<int32_t>::max() / 2) return false;
  // Only JPEG and PNG carry the Exif block in one segment of at most 64 KB.
  if (mimeType != "image/jpeg" && mimeType != "image/png") return true;
  try {
    putMakerNote(exif, makerNote);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, nullptr, 0, Exiv2::littleEndian, exif);
    // The APP1 segment holds 65533 bytes after its length, 6 of them the Exif marker.
    if (blob.size() > 65527) return false;
    Exiv2::ExifData back;
    Exiv2::ExifParser::decode(back, blob.data(), static_cast<uint32_t>(blob.size()));
    return readMakerNote(back) == makerNote;
  } catch (const std::exception&) {
    return false;
  }
}

LayerSaveResult::Status HvExiv2Manager::embed(QByteArray& file, const QByteArray& note) {
  try {
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(file.constData()),
                                           static_cast<long>(file.size()));
    image->readMetadata();
    // The file's own Exif stays; only the MakerNote is ours.
    Exiv2::ExifData exif = image->exifData();
    // The type comes from the bytes themselves, not from a file name. A note that does not survive
    // the trial encoding is also reported as too large.
    if (!fitsBeside(QString::fromStdString(image->mimeType()), note, exif)) return LayerSaveResult::kTooLarge;
    putMakerNote(exif, note);
    image->setExifData(exif);
    // The image was opened from memory, so this writes to a memory stream and touches no file on
    // disk.
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    if (io.open() != 0) return LayerSaveResult::kMetadataFailed;
    const long size = io.size();
    Exiv2::DataBuf data = io.read(size);
    io.close();
    // A short read would give a cut-off image, so it counts as a failure.
    if (data.size_ != size) return LayerSaveResult::kMetadataFailed;
    QByteArray out(reinterpret_cast<const char*>(data.pData_), static_cast<int>(data.size_));
    // Read it back: Exiv2 can drop a tag without an error.
    auto back = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(out.constData()),
                                          static_cast<long>(out.size()));
    back->readMetadata();
    if (readMakerNote(back->exifData()) != note) return LayerSaveResult::kVerifyFailed;
    // The caller's bytes are replaced as the last step, after the check, so every earlier return
    // leaves them unchanged.
    file = out;
    return LayerSaveResult::kSaved;
  } catch (const std::exception&) {
    return LayerSaveResult::kMetadataFailed;
  }
}

QList<HvShape*> HvExiv2Manager::layerShapes(const QList<HvShape*>& shapes) {
  QList<HvShape*> kept;
  for (HvShape* s : shapes)
    if (s && s->type() != eCrossHLine && s->type() != eCrossVLine) kept << s;
  return kept;
}

LayerSaveResult HvExiv2Manager::save(const QString& path, const double& resolution, QList<HvShape*> shapes) {
  LayerSaveResult result;
  // Nothing to store is not an error: the status stays kNothing, which ok() accepts, and the file
  // is not touched. The negated test also catches a resolution that is not a number.
  if (shapes.isEmpty() && !(resolution > 0)) return result;
  const QByteArray note = layer_blob::makerNote(toObjects(layerShapes(shapes)), resolution);
  // The file changes in memory and replaces itself only when whole: a failure leaves it as it was.
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) {
    result.status = LayerSaveResult::kMetadataFailed;
    return result;
  }
  QByteArray file = in.readAll();
  // Closed before the write, because Windows can refuse to replace a file that is still open.
  in.close();
  result.status = embed(file, note);
  if (result.status == LayerSaveResult::kSaved && !write(path, file, result))
    result.status = LayerSaveResult::kMetadataFailed;
  return result;
}

QList<HvShape*> HvExiv2Manager::load(const QString& path, double& resolution) {
  QByteArray note;
  try {
    auto image = Exiv2::ImageFactory::open(nativePath(path));
    image->readMetadata();
    note = readMakerNote(image->exifData());
  } catch (const std::exception&) {
    return {};
  }
  QList<LayerObject> objects;
  // Decoding works on a copy, so a rejected note cannot change the caller's resolution. A
  // truncated layer still counts as accepted.
  double res = resolution;
  const LayerStatus st = layer_blob::decodeMakerNote(note, res, objects);
  if (st == LayerStatus::kOk || st == LayerStatus::kTruncated) resolution = res;
  return extractShapes(objects);
}

void HvExiv2Manager::burn(QList<HvShape*> shapes, QImage& image) {
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The offset is shared by all shapes. It is set to zero so that they are painted in image
  // coordinates, and put back afterwards for the view.
  const QPointF offset = HvShape::m_offset;
  HvShape::m_offset = QPointF(0, 0);
  for (HvShape* s : shapes) {
    // The calibration line is a tool and not a result, so it is left out, as are types numbered
    // after the vertical cross line. That cross line itself is painted, although a layer does not
    // store it.
    if (!s || s->type() == eCalibration || s->type() > eCrossVLine) continue;
    const bool focus = s->focused();
    s->setFocus(false);  // no handles or label frame in the pixels
    s->paintShape(painter);
    s->setFocus(focus);
  }
  HvShape::m_offset = offset;
}

LayerSaveResult HvExiv2Manager::saveImage(const QImage& image, const QString& path, double resolution,
                                          const QList<HvShape*>& shapes, bool withLayer, int quality, QImage* burnt) {
  LayerSaveResult result;
  QByteArray file;
  if (!withLayer) {
    // QPainter cannot paint on indexed images, so the copy gets a 32-bit format, with alpha only
    // if the source has it. The caller's image stays unpainted.
    QImage copy = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    burn(shapes, copy);
    if (!encodeImageFor(path, copy, quality, file) || !write(path, file, result)) {
      result.status = LayerSaveResult::kImageNotWritten;
      return result;
    }
    if (burnt) *burnt = copy;
    result.status = LayerSaveResult::kSaved;
    return result;
  }
  // Without shapes or a positive resolution the image is written plain, and the result is still
  // kSaved.
  const bool layer = !shapes.isEmpty() || resolution > 0;
  if (!encodeImageFor(path, image, quality, file)) {
    result.status = LayerSaveResult::kImageNotWritten;
    return result;
  }
  if (layer) {
    // Refused before anything is written: the file would lose the layer silently.
    result.status = embed(file, layer_blob::makerNote(toObjects(layerShapes(shapes)), resolution));
    if (result.status != LayerSaveResult::kSaved) return result;
  }
  if (!write(path, file, result)) {
    result.status = LayerSaveResult::kImageNotWritten;
    return result;
  }
  result.status = LayerSaveResult::kSaved;
  return result;
}
