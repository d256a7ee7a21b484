// The colour composite's arithmetic: channels (grey or colour images of one scene) tinted with their own
// colours, shifted, adjusted in brightness, contrast and gamma, and added up pixel by pixel with clamping
// into one RGB image; the tables of that adjustment, its Best Fit, and the tint of a live frame.
#pragma once

#include <cstdint>
#include <vector>

#include "image/dib.h"
#include "platform/wstr.h"

namespace compose {

constexpr uint32_t kWhite = 0xFFFFFF;

struct CompositeChannel {
  WString name;                  // still: the file name part of the image's path
  const void* image = nullptr;   // still: the source view's image (not owned)
  PackedDib frame;               // live: the taken frame (24 bits), empty while pending
  bool pending = false;          // live: not yet taken
  int32_t brightness = 50, contrast = 50, gamma = 50;  // 0..100, 50 neutral
  bool member = false;           // in the composite (listed); still images that are not are only offered
  uint32_t colour = kWhite;      // R in the low byte, then G, then B
  int32_t offsetX = 0, offsetY = 0;
  bool background = false;       // drawn untinted
  bool visible = true;           // only visible members are composed
  double resolution = 0;
  int32_t autoExposure = 0, exposureTime = 0, gain = 0;  // live: the camera's when taken (time in µs)
  WString dyeName;
};

// Automatic with time and gain 0, or manual with both set: only then are they restored on the camera.
bool IsExposureComplete(const CompositeChannel& c);
// A grey 8-bit image or one of 24, 30, 36, 42 or 48 bits can be a channel.
bool IsCompositeSource(const void* dib);

// Tints bottom-up rows in place: 24-bit rows for 8 bits per channel, else 48-bit rows whose samples are
// clamped to the channel depth. White leaves them alone.
void TintImage(uint8_t* pixels, int width, int height, int bitsPerChannel, uint32_t colour);

// The two tables of a brightness, contrast and gamma adjustment (0..100 each, 50 neutral) for samples of
// `bits` bits (8 for byte images): every value v becomes lut2[lut1[v]].
struct BcgTables {
  std::vector<uint16_t> lut1, lut2;
};
BcgTables MakeBcgTables(int brightness, int contrast, int gamma, int bits);
// Adjusts an 8-bit image's index bytes, a 24-bit image's bytes or a 30..48-bit image's samples; false (and
// nothing changed) for another depth.
bool AdjustImageBcg(void* dib, int brightness, int contrast, int gamma);

struct Bcg {
  int brightness = 50, contrast = 50, gamma = 50;
  friend bool operator==(const Bcg&, const Bcg&) = default;
};
// The brightness and contrast that stretch the image's luminance range, less 1% at each end, to full scale.
Bcg ComputeBestFit(const void* dib);

// One image offered as a channel: its path, its image and its resolution.
struct CompositeSource {
  WString path;
  const void* image = nullptr;
  double resolution = 0;
};

class CompositeModel {
 public:
  // Still: takes the images of the first one's size and a compatible depth as channels (none a member yet)
  // and allocates the composite; false when none is accepted.
  bool LoadImages(const std::vector<CompositeSource>& sources);
  // Live: frames of width x height, 24 bits.
  bool StartLive(int width, int height);

  // Clears the composite and adds every visible member; then the All adjustment. False without a composite
  // image.
  bool Compose();

  std::vector<CompositeChannel> channels;
  int brightness = 50, contrast = 50, gamma = 50;  // All, applied to the finished composite
  int32_t offsetX = 0, offsetY = 0;                // All, added to every channel's
  bool bestFitPending = false;  // compose without adjustments (Best Fit measures that composite)
  PackedDib liveFrame;          // live: the newest frame, the source of the first pending channel
  PackedDib composite;
  double resolution = 0;        // of the first visible member
  int width = 0, height = 0, bitsPerChannel = 8;

 private:
  bool ComposeChannel(const CompositeChannel& c, const void* source);
};

}  // namespace compose
