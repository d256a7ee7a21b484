// The raw-frame slot that the grabber fills and the pipeline helper reads.
#pragma once
#include <cstdint>

#include "pipeline/pipeline.h"

namespace brivo {

// One raw-frame slot between the grabber and the fill-buffer thread.
struct FrameNode {
  FrameNode* next = nullptr;
  uint8_t pixelFormat = 12;  // 12 until the grabber sets the frame's format
  uint8_t roiFlag = 0;
  uint8_t binMode = 0;    // 1 averaging, 0 summing
  uint8_t binFactor = 0;  // 1 none, 2 to 8
  PLRect roi = {};        // the region the application set
  PLRect deviceRoi = {};  // the aligned region the device delivers
  uint8_t* image = nullptr;
  uint8_t* ownBuffer = nullptr;
  uint32_t trailerLength = 0;
  uint32_t flag = 0;
  uint32_t seq = 0;
  uint64_t timestamp = 0;
};

}  // namespace brivo
