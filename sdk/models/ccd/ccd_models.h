// The 27 CCD models as data: what their factories set, how they open (four
// forms), how their frames arrive, how they turn exposure and gain into
// registers. One engine (ccd_camera.h) runs every row.
#pragma once
#include <cstdint>

#include "models/ccd/ccd.h"

namespace brivo {

enum class CcdOpenForm : uint8_t {
  kA,  // a built-in table on the first FPGA generation
  kB,  // a built-in table on the second generation, then the geometry registers
  kC,  // the timing through the speed operation (four levels)
  kD,  // two resolutions with the full and binned loaders
};

enum class CcdExpoFamily : uint8_t {
  kE1,  // whole frames plus a shutter line
  kE2,  // whole frames plus a shutter line from the exposure split
  kE3,  // Jv41, Jv15
  kE4,  // shutter line only (Jv40, Jv38 on the first FPGA)
  kE5,  // frame length
};

// The shape of one timing table: its size and the rows at its ends; the rows
// between are generated (see ccd_tables.cpp).
struct TableShape {
  uint16_t entries = 0;
  bool secondForm = false;
  uint8_t pace = 16;         // the pause after (16, 1)
  uint8_t clocks = 2;        // registers 144 and 145 (second form)
  uint16_t lineLength = 0;   // the line-length pairs (second form), 0 for none
  bool speed55 = false;      // carries the register 55 marker
  bool gainShutter = false;  // Jv41/Jv15 full: the gain and shutter markers
  bool mark48 = true;        // carries the register 48 speed marker
  uint8_t tail = 0;          // which of the tails the model's tables end with
  uint8_t value55 = 32;      // the table's register 55 value
};

struct CcdReadGeometry {
  uint32_t block = 0;
  uint32_t total = 0;  // plain read: bytes (8-bit samples)
  FieldLayout layout = FieldLayout::kPlain;
  uint32_t blocks = 0;
  InterlaceGeometry g1{};
  InterlaceGeometryV2 g2{};
  bool crop = false;  // Jv41/Jv15 binned: 2448 x 875 read, 816 x 680 at (816, 90) kept
};

struct CcdModelData {
  const char* code;
  uint32_t block, rawFrame;
  int bayer;
  bool colour;
  uint32_t expMin, expMax, expDef, triggerTime, aeMaxTime;
  int32_t wb[3];    // 0: none
  char linear;      // 'A'..'G' or 0
  bool v2;          // fpgaV2 from construction
  bool statusForm;  // fpgaV2 from the device status at open
  uint16_t maxSpeed;
  CcdOpenForm open;
  TableShape first, second;              // forms A, B: the table (second: used with fpgaV2); D: full loader
  TableShape binnedFirst, binnedSecond;  // D: binned loader
  uint16_t geometry[4];                  // form B: a, b, c, d; D (second revisions): the mode's rows
  uint16_t control[2][8];                // D, second revisions: registers 0 to 7 per index
  uint8_t fields[2];                     // readout fields per index
  CcdReadGeometry read[2];
  uint32_t fps[2];
  uint8_t triggerReg;  // 10 or 13: software trigger
  bool stopV2;
  CcdExpoFamily expo;
  ExpoSplit split;
  double periodSlow, periodFast;  // E1, E2: frame period of the first protocol
  double periodSlowV2, periodFastV2;
  uint32_t c0, lineClocks, lines, linesV2;  // E1: C0, L, N; E2: N per protocol; E4: D slow, N
  double e5Slow, e5Fast;                    // E5: microseconds per line (0: from the clock)
  uint32_t e5Line[2], fmin[2];              // E5: clocks per line, minimum frame per index
  uint32_t gainBase, gainFallback;
  uint8_t gainRegister;  // 1: register 1 masked; 2: 5 with fpgaV2 else 1; 3: 5 by the second form
};

// The model of a code ("Jv39"), or none.
const CcdModelData* FindCcdModel(const char* code);
// The seven tone tables A to G, 256 entries each.
const uint8_t* CcdLinearTable(char name);

}  // namespace brivo
