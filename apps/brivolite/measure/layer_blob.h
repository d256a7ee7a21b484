// The object-layer blob (version 5, one layer) that carries measurement shapes in an image's MakerNote.
// Plain data in and out, so the reader can be fuzzed without a GUI.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>
#include <cstdint>

// One stored shape as the blob holds it.
struct LayerObject {
  int type = 0;            // eShapeType
  QList<QPointF> pts;      // the shape's points, image pixels
  QList<QPointF> derived;  // written only: the vertical's foot, the two three-point circles' centres
  uint8_t red = 0, green = 0, blue = 0;
  int width = 0;
  QPointF labelDiff;
  QString text;          // text shapes
  double barLength = 0;  // scale bar, pixels

  bool operator==(const LayerObject& o) const;
};

enum class LayerStatus {
  kOk,         // every record read
  kTruncated,  // a record ran past the end or held an impossible count: the shapes before it are kept
  kNotOurs,    // too short for its headers, or a MakerNote of another origin
};

namespace layer_blob {
// {54F9780D-0A9A-49C0-8888-1FE8E570874A}, the first 16 bytes of the MakerNote value.
extern const uint8_t kMakerNoteGuid[16];
// {2EA102E1-6BCF-4FAE-90A7-7208805EADE6}: layer format version 5.
extern const uint8_t kVersionGuid[16];
constexpr int kHeaderSize = 36;
constexpr int kPayloadHeader = 156;
constexpr int kObjectHeader = 197;

// Size of the record a shape of this type writes; 0 for types that are never written.
int recordSize(const LayerObject& o);
// The payload size: 156 and the records of the storable objects.
int measureSize(const QList<LayerObject>& objects);
// The blob: header with digest, doc and layer headers, the records. Cross lines and the calibration line
// are left out.
QByteArray encode(const QList<LayerObject>& objects, double resolution);
// The MakerNote value: our GUID, then the blob.
QByteArray makerNote(const QList<LayerObject>& objects, double resolution);
// Reads a blob whatever its version, digest and total size say; resolution is set when the blob holds its
// headers.
LayerStatus decode(const QByteArray& blob, double& resolution, QList<LayerObject>& out);
// Reads a MakerNote value; kNotOurs when it is not ours.
LayerStatus decodeMakerNote(const QByteArray& value, double& resolution, QList<LayerObject>& out);
}  // namespace layer_blob
