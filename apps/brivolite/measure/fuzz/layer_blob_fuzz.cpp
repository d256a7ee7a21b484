// The layer blob as an image file's MakerNote hands it back: any bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QCryptographicHash>

#include "layer_blob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  QByteArray blob(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
  // Odd first byte: the header gets the right version, size and digest, so the record reader runs.
  if ((data[0] & 1) && blob.size() >= 36) {
    std::memcpy(blob.data(), layer_blob::kVersionGuid, 16);
    const int32_t total = blob.size();
    std::memcpy(blob.data() + 32, &total, 4);
    blob.replace(16, 16, QCryptographicHash::hash(blob.mid(32), QCryptographicHash::Md5));
  }
  double res = 0;
  QList<LayerObject> objects;
  const LayerStatus st = layer_blob::decode(blob, res, objects);
  if (st != LayerStatus::kOk && st != LayerStatus::kTruncated && !objects.isEmpty()) std::abort();
  // What was read writes and reads back, and a second round changes nothing more.
  double r2 = 0, r3 = 0;
  QList<LayerObject> second, third;
  if (layer_blob::decode(layer_blob::encode(objects, res), r2, second) != LayerStatus::kOk) std::abort();
  if (second.size() != objects.size()) std::abort();
  if (layer_blob::decode(layer_blob::encode(second, r2), r3, third) != LayerStatus::kOk) std::abort();
  for (int i = 0; i < second.size(); ++i) {
    if (second[i].type != objects[i].type || second[i].text != objects[i].text) std::abort();
    if (third[i].type != second[i].type || third[i].pts != second[i].pts || third[i].text != second[i].text)
      std::abort();
  }
  return 0;
}
