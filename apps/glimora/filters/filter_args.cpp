/*
 * Turns dialog positions into window sizes, decides by bit depth and kind whether a command takes
 * an image, and maps a library result to a text key, keeping no state between calls.
 */
#include "filters/filter_args.h"

#include "filters/filters_ids.h"
#include "image/dib.h"

namespace filters {

int NlmWindow(int position) {
  if (position < 1) return 1;
  return position % 2 ? position : position + 1;
}

int Bm3dTemplate(int position) {
  // The loop still doubles at equality, so position 4 gives 8 and position 16 gives 32.
  int t = 2;
  while (t <= position) t *= 2;
  return t;
}

int Bm3dSearch(int position, int templateValue) { return position > templateValue ? position : templateValue + 1; }

Admit AdmitImage(unsigned command, const void* dib) {
  using namespace fids;
  if (!dib) return Admit::kNothing;
  const int bits = DibHeader(dib)->biBitCount;
  const bool deep = DibIsHighBitRgb(dib), grey = DibIsGrey8(dib), colour = bits == 24;
  switch (command) {
    case kCmdNlm:
    case kCmdClahe:
    case kCmdLlc:
      // Has to come before the next test, which would turn a high-bit image that is neither 24-bit
      // nor grey into kUnsupported.
      if (deep) return Admit::kNothing;
      return colour || grey ? Admit::kTake : Admit::kUnsupported;
    case kCmdBm3d:
      if (grey) return Admit::kTake;
      return colour || deep ? Admit::kUnsupported : Admit::kNothing;
    case kCmdEdgePreserving:
    case kCmdDetailEnhance:
      return colour || deep ? Admit::kTake : Admit::kNothing;
    default:  // bilateral, unsharp mask and the one-shot commands
      return colour || deep || grey ? Admit::kTake : Admit::kUnsupported;
  }
}

const char* FilterErrorKey(int result) {
  if (result >= 0) return nullptr;
  return result == -2 ? "ids_memory" : "ids_actionfailed";
}

}  // namespace filters
