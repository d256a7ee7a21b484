/*
 * Converts rectangle lists to and from a byte block and keeps one block per model in the profile.
 * Loading treats a missing or malformed block as an empty list, so callers need no error path.
 */
#include "camera/saved_roi.h"

#include <cstring>

#include "platform/winapp.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  // Shifting out the low byte first makes the layout independent of the machine's byte order.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::vector<uint8_t> EncodeSavedRois(const std::vector<CapdeckRect>& rects) {
  std::vector<uint8_t> out;
  Put32(out, kSavedRoiVersion);
  Put32(out, static_cast<uint32_t>(rects.size()));
  // Negative coordinates survive, as the cast keeps their bits and decoding casts them back.
  for (const CapdeckRect& r : rects)
    for (int32_t v : {r.left, r.top, r.right, r.bottom}) Put32(out, static_cast<uint32_t>(v));
  return out;
}

std::optional<std::vector<CapdeckRect>> DecodeSavedRois(const uint8_t* data, size_t size) {
  if (!data || size < 8) return std::nullopt;
  const uint32_t version = Get32(data), count = Get32(data + 4);
  // The count is limited before it is used for the size, which must match exactly: 2 rectangles
  // need 8 + 2 × 16 = 40 bytes.
  if (version != kSavedRoiVersion || count > kSavedRoiMax || size != 8 + static_cast<size_t>(count) * 16) return std::nullopt;
  std::vector<CapdeckRect> out(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = data + 8 + 16 * i;
    out[i] = CapdeckRect{static_cast<int32_t>(Get32(p)), static_cast<int32_t>(Get32(p + 4)),
                         static_cast<int32_t>(Get32(p + 8)), static_cast<int32_t>(Get32(p + 12))};
  }
  return out;
}

std::vector<CapdeckRect> LoadSavedRois(const CWinApp& app, WStringView model) {
  if (model.empty()) return {};
  const auto blob = app.GetProfileBinary(u"Roi", model);
  if (!blob) return {};
  return DecodeSavedRois(blob->data(), blob->size()).value_or(std::vector<CapdeckRect>{});
}

bool StoreSavedRois(CWinApp& app, WStringView model, const std::vector<CapdeckRect>& rects) {
  // A longer list is refused here because DecodeSavedRois would later reject the whole block. An
  // empty list is stored as the 8-byte head.
  if (model.empty() || rects.size() > kSavedRoiMax) return false;
  const std::vector<uint8_t> blob = EncodeSavedRois(rects);
  return app.WriteProfileBinary(u"Roi", model, blob.data(), blob.size()) != FALSE;
}
