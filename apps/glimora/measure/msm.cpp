/*
 * Turns a manager's whole measurement content into one sealed byte block and back. On the way out
 * GetDataSize adds up the length, Save writes the payload behind 36 placeholder bytes, and
 * SealMeasureImage fills those in last. On the way in LoadFile and LoadStream collect the bytes,
 * bounded by what the source still holds, and hand them to LoadData, which checks and parses them.
 * A refusal up to and including the digest check keeps the manager's old content; a later one
 * leaves it without layers.
 */
#include "measure/msm.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "measure/manager.h"
#include "measure/records.h"
#include "measure/shape.h"
#include "platform/md5.h"

namespace {
// The stored bytes of the eighteen version GUIDs, version 1 first.
constexpr uint8_t kTags[kMeasureFileVersions][16] = {
    {0x90, 0x53, 0xA2, 0xA5, 0x9A, 0xC8, 0x56, 0x47, 0xA9, 0xCE, 0x03, 0xA8, 0xF4, 0x2B, 0x2E, 0x6A},
    {0x8A, 0x3E, 0x26, 0x26, 0x15, 0xF6, 0x65, 0x4F, 0x87, 0x68, 0xC7, 0xD7, 0xDA, 0x92, 0xE9, 0x08},
    {0x4B, 0x96, 0x6D, 0xDC, 0x6C, 0x6E, 0x0C, 0x45, 0x88, 0xB6, 0xA9, 0x3C, 0x52, 0x44, 0x29, 0x48},
    {0xD3, 0x69, 0xA4, 0x10, 0x42, 0x37, 0x39, 0x47, 0x95, 0x6A, 0x0E, 0x2D, 0x8A, 0x55, 0x53, 0xBA},
    {0xE1, 0x02, 0xA1, 0x2E, 0xCF, 0x6B, 0xAE, 0x4F, 0x90, 0xA7, 0x72, 0x08, 0x80, 0x5E, 0xAD, 0xE6},
    {0x78, 0x6C, 0x1A, 0x19, 0x07, 0xEA, 0xEA, 0x4F, 0x9B, 0x79, 0xB6, 0x3D, 0x9B, 0x09, 0x79, 0x90},
    {0x51, 0x26, 0x76, 0xDF, 0x6E, 0x9B, 0xC8, 0x44, 0xA7, 0x9B, 0x86, 0xAA, 0x8B, 0x90, 0x70, 0xB2},
    {0x7C, 0x22, 0x4F, 0x87, 0xB4, 0xB2, 0x30, 0x4B, 0x8C, 0xB6, 0xBC, 0xCC, 0x35, 0xB7, 0x34, 0x36},
    {0x47, 0x21, 0xEF, 0x42, 0x22, 0x93, 0xC3, 0x47, 0x8C, 0xAF, 0x3C, 0xE4, 0xE2, 0xB8, 0xA4, 0x9E},
    {0x06, 0x1C, 0x60, 0xA3, 0xDA, 0x86, 0x57, 0x40, 0xB0, 0xE1, 0xBD, 0x64, 0x65, 0xFC, 0x6A, 0xB6},
    {0x78, 0x2D, 0xB7, 0xB5, 0xCB, 0xEF, 0xEF, 0x47, 0x90, 0x6D, 0x0B, 0xE7, 0xE9, 0x51, 0x94, 0xB5},
    {0x7B, 0x1F, 0x50, 0x89, 0x4E, 0x95, 0xB5, 0x4D, 0x8E, 0x54, 0xC4, 0x04, 0x08, 0x38, 0x00, 0xBA},
    {0xBD, 0x4A, 0x88, 0xED, 0x65, 0x5B, 0x3F, 0x4B, 0xA5, 0xA7, 0xE2, 0xCF, 0xA0, 0xEB, 0x81, 0x41},
    {0xE0, 0x1B, 0xEF, 0x0F, 0x95, 0x12, 0xF7, 0x41, 0x9C, 0xC4, 0x3D, 0xB1, 0x9A, 0xD3, 0x01, 0xAA},
    {0x70, 0xCA, 0x26, 0xB0, 0x05, 0x2B, 0x06, 0x4D, 0x89, 0x52, 0x65, 0x71, 0xFB, 0xA2, 0x77, 0x1C},
    {0x44, 0xAA, 0x53, 0x61, 0x35, 0x48, 0x40, 0x4A, 0x92, 0x93, 0x87, 0x07, 0x40, 0x9E, 0x7D, 0xC6},
    {0x22, 0x14, 0x57, 0x3C, 0xC9, 0x04, 0xA3, 0x47, 0xBE, 0x02, 0x7D, 0x70, 0xFE, 0x79, 0xE4, 0x73},
    {0x7D, 0x3A, 0x63, 0xAA, 0xC5, 0x96, 0x44, 0x4E, 0xBF, 0x47, 0xDF, 0xB6, 0xFD, 0xC2, 0x82, 0x44},
};

// Assembles a little-endian value byte by byte, so neither the host's byte order nor the alignment
// of p matters: 38 00 00 00 gives 56.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Whether a head read from a file or stream can start an image whose rest the file still holds.
bool HeadFits(size_t headRead, uint32_t size, uint64_t remaining) {
  // The lower bound must be tested before the subtraction: a size of 35 would otherwise wrap to
  // 4294967295.
  return headRead == kMeasureFileHeaderSize && size >= kMeasureFileHeaderSize &&
         size - kMeasureFileHeaderSize <= remaining;
}
}  // namespace

// Compares the bytes in stored order, without any GUID field swapping; the table index plus one is
// the version. The caller must provide 16 readable bytes.
int MeasureFileVersion(const uint8_t tag[16]) {
  for (int v = 0; v < kMeasureFileVersions; ++v)
    if (std::memcmp(tag, kTags[v], 16) == 0) return v + 1;
  return 0;
}

const uint8_t* MeasureFileTag(int version) {
  // Versions count from 1 and the table from 0; 0 or 19 gives null, which SealMeasureImage relies
  // on to refuse a version.
  return version >= 1 && version <= kMeasureFileVersions ? kTags[version - 1] : nullptr;
}

// Layout of the head: tag in bytes 0-15, digest in 16-31, size in 32-35. With an unknown version
// or fewer than 36 bytes the image stays untouched.
void SealMeasureImage(uint8_t* image, uint32_t size, int version) {
  const uint8_t* tag = MeasureFileTag(version);
  if (!tag || size < kMeasureFileHeaderSize) return;
  std::memcpy(image, tag, 16);
  // The size goes in before the digest is taken, because the digest covers it.
  image[32] = static_cast<uint8_t>(size);
  image[33] = static_cast<uint8_t>(size >> 8);
  image[34] = static_cast<uint8_t>(size >> 16);
  image[35] = static_cast<uint8_t>(size >> 24);
  // Covers everything from byte 32 to the end, so not the tag and not the digest itself. An image
  // of 56 bytes has 24 of them digested.
  MD5Digest(image + 32, size - 32, image + 16);
}

// ---- writing ------------------------------------------------------------------------------------------------

uint32_t CMeasureManager::GetDataSize() const {
  // Must predict exactly what Save writes, since Save refuses any difference. Without layers this
  // is 36 + 20 = 56.
  uint32_t size = kMeasureFileHeaderSize + kMeasureDocHeaderSize;
  for (const auto& l : layers) {
    // The layer header (two 32-bit words and a name of 64 two-byte units, 8 + 128 = 136) and the
    // count of its combined objects.
    size += 136 + 4;
    for (const auto& o : l->objects) size += o->GetRecordSize();
    for (const auto& c : l->combined) size += CombinedObjectRecordSize(*c);
  }
  return size;
}

// The buffer must hold GetDataSize() bytes. The image is built aside and copied only when
// complete, so a failure leaves the buffer as it was.
bool CMeasureManager::Save(uint8_t* buffer) const {
  if (!buffer) return false;
  std::vector<uint8_t> out;
  const uint32_t size = GetDataSize();
  out.reserve(size);
  RecordWriter w(out);
  // Room for the head, which can only be filled once the payload behind it is final.
  w.zeros(kMeasureFileHeaderSize);
  w.u32(static_cast<uint32_t>(layers.size()));
  w.i32(currentIndex);
  w.i32(headerValue);
  w.f64(resolution);
  for (const auto& l : layers)
    if (!l->WriteLayer(w)) return false;
  // Every record's size is its own promise; a writer that broke it would make an image no reader takes.
  if (out.size() != size) return false;
  SealMeasureImage(out.data(), size, kMeasureFileVersions);
  std::memcpy(buffer, out.data(), size);
  return true;
}

// An empty result means failure and nothing else, as even a manager without layers gives 56 bytes.
std::vector<uint8_t> CMeasureManager::SaveImage() const {
  std::vector<uint8_t> out(GetDataSize());
  if (!Save(out.data())) return {};
  return out;
}

// ---- reading ------------------------------------------------------------------------------------------------

CLayer* CMeasureManager::NewLayerObject() { return new CLayer(this, nullptr); }

// For failures after LoadData has begun to replace the content; the earlier refusals show their
// message without clearing.
bool CMeasureManager::FailLoad() {
  Clear();
  ShowDataError();
  return false;
}

bool CMeasureManager::LoadData(const uint8_t* data, size_t length) {
  if (!data) return false;
  // Fewer than 16 bytes cannot hold a tag and count as an unknown file, not as damaged data.
  const int version = length >= 16 ? MeasureFileVersion(data) : 0;
  if (!version) {
    ShowFileError();
    return false;
  }
  // The size field must fit what was handed over, and the digest must match the bytes it covers.
  const uint32_t size = length >= kMeasureFileHeaderSize ? ReadU32(data + 32) : 0;
  uint8_t digest[16];
  // Both bounds are needed before the digest: they keep size - 32 from wrapping and the digest
  // inside the data. Bytes beyond size are allowed and ignored.
  if (size < kMeasureFileHeaderSize || size > length) {
    ShowDataError();
    return false;
  }
  MD5Digest(data + 32, size - 32, digest);
  if (std::memcmp(digest, data + 16, 16) != 0) {
    ShowDataError();
    return false;
  }

  MeasureDataLoading() = true;
  Clear();
  // The reader ends at the sealed size, not at length, so trailing bytes cannot be taken for
  // records.
  RecordReader r(data + kMeasureFileHeaderSize, size - kMeasureFileHeaderSize);
  const uint32_t count = r.u32();
  const int32_t current = r.i32();
  const int32_t reserved = r.i32();
  // -1 stands for no current layer; anything lower is damage.
  bool ok = r.ok() && current >= -1;
  if (ok) {
    headerValue = reserved;
    // Older images carry no resolution, and the manager keeps the one it had.
    if (version >= 5) {
      resolution = r.f64();
      ok = r.ok();
    }
  }
  // The count is not used to reserve memory; a count larger than the data holds ends at the first
  // layer that fails to read.
  for (uint32_t i = 0; ok && i < count; ++i) {
    std::unique_ptr<CLayer> layer(NewLayerObject());
    if (!layer->ReadLayer(r, version)) {
      ok = false;
      break;
    }
    // Only a fully read layer joins the manager; a failed one is freed with its unique_ptr.
    layers.push_back(std::move(layer));
  }
  if (!ok) {
    // The layers read so far go while the loading flag is still set; FailLoad then adds the
    // message.
    Clear();
    MeasureDataLoading() = false;
    return FailLoad();
  }
  // An index past the last layer is no error: the image loads with no current layer, as Clear left
  // it.
  if (current >= 0 && static_cast<uint32_t>(current) < count) {
    currentIndex = current;
    currentLayer = layers[static_cast<size_t>(current)].get();
  }
  MeasureDataLoading() = false;
  Invalidate();
  redrawPending = true;
  // Sent after the loading flag is down and the index and layer pointer agree, so listeners meet
  // the finished state.
  NotifyMeasureEvent(this, 2, this);
  return true;
}

// Reads from the device's current position and, on success, stops right behind the image, so it
// may be embedded in a larger file.
bool CMeasureManager::LoadFile(QIODevice& file) {
  uint8_t head[kMeasureFileHeaderSize];
  const qint64 got = file.read(reinterpret_cast<char*>(head), kMeasureFileHeaderSize);
  if (got < 0) return false;  // a failing device: no message
  const uint32_t size = got == kMeasureFileHeaderSize ? ReadU32(head + 32) : 0;
  // Measured after the head was read. A sequential device has no size to ask for, so only the
  // bytes already available count.
  const qint64 left = file.isSequential() ? file.bytesAvailable() : file.size() - file.pos();
  if (!HeadFits(static_cast<size_t>(got), size, static_cast<uint64_t>(std::max<qint64>(left, 0)))) {
    ShowDataError();
    return false;
  }
  // Allocated only after HeadFits, so a damaged size field cannot ask for more than the source
  // holds.
  std::vector<uint8_t> bytes(size);
  std::memcpy(bytes.data(), head, kMeasureFileHeaderSize);
  const qint64 rest = static_cast<qint64>(size - kMeasureFileHeaderSize);
  const qint64 body = rest ? file.read(reinterpret_cast<char*>(bytes.data() + kMeasureFileHeaderSize), rest) : 0;
  if (body < 0) return false;
  if (body != rest) {
    ShowDataError();
    return false;
  }
  return LoadData(bytes.data(), bytes.size());
}

bool CMeasureManager::LoadStream(FILE* stream) {
  if (!stream) return false;
  uint8_t head[kMeasureFileHeaderSize];
  const size_t got = std::fread(head, 1, kMeasureFileHeaderSize, stream);
  const uint32_t size = got == kMeasureFileHeaderSize ? ReadU32(head + 32) : 0;
  // What remains of the file bounds the size; a stream that cannot tell has nothing behind it to trust.
  uint64_t left = 0;
  // The end is found by seeking there, and the position must be restored before the body is read.
  const long here = std::ftell(stream);
  if (here >= 0 && std::fseek(stream, 0, SEEK_END) == 0) {
    const long end = std::ftell(stream);
    if (end >= here) left = static_cast<uint64_t>(end - here);
    std::fseek(stream, here, SEEK_SET);
  }
  if (!HeadFits(got, size, left)) {
    ShowDataError();
    return false;
  }
  std::vector<uint8_t> bytes(size);
  std::memcpy(bytes.data(), head, kMeasureFileHeaderSize);
  const size_t rest = size - kMeasureFileHeaderSize;
  // A read error and an early end look the same here and both give the data message, whereas
  // LoadFile stays silent on a device error.
  if (rest && std::fread(bytes.data() + kMeasureFileHeaderSize, 1, rest, stream) != rest) {
    ShowDataError();
    return false;
  }
  return LoadData(bytes.data(), bytes.size());
}
