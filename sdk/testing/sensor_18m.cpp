/*
 * Keeps register values in a map and derives read steps, line time and gain from them on each
 * call. The first write loads the defaults; until then every register reads 0.
 */
#include "testing/sensor_18m.h"

#include <algorithm>

namespace brivo::testing {

void Sensor18m::PowerOn() {
  regs_ = {{0x0300, 6},   {0x0302, 1},    {0x0304, 6},      {0x0306, 100},   {0x0340, 3792}, {0x0342, 9000},
           {0x0344, 0},   {0x0346, 0},    {0x0348, 4915},   {0x034A, 3691},  {0x034C, 4916}, {0x034E, 3692},
           {0x3012, 100}, {0x301A, 0x10}, {0x3040, 0x4041}, {0x305E, 0x2C89}};
  powered_ = true;
  streaming_ = false;
}

uint16_t Sensor18m::Value(uint16_t reg) const {
  const auto it = regs_.find(reg);
  return it == regs_.end() ? 0 : it->second;
}

void Sensor18m::Write(uint16_t reg, uint16_t value) {
  if (!powered_) PowerOn();
  if (reg == 0x0103) {
    // Replaces the whole map, so earlier settings are lost and streaming stops.
    if (value & 0x0100) PowerOn();
    return;
  }
  if (reg == 0x300C) reg = 0x0342;  // one line-length register, two addresses
  regs_[reg] = value;
  if (reg == 0x0100 && (value & 1) == 0) streaming_ = false;
  if (reg == 0x301A) streaming_ = (value & 0x0004) != 0;
}

// Increment 1 gives step 1, 3 gives 2.
uint32_t Sensor18m::StepX() const { return (((Value(0x3040) >> 6) & 7u) + 1) / 2; }
uint32_t Sensor18m::StepY() const { return ((Value(0x3040) & 0x3Fu) + 1) / 2; }

double Sensor18m::ClocksPerMicro(bool revisionBit) const {
  // The floor of 1 prevents division by zero before power-on.
  const double div = std::max(1, Value(0x0304) * Value(0x0300) * std::max<uint16_t>(1, Value(0x0302)));
  return 24.0 * Value(0x0306) / div * (revisionBit ? 4 : 8);
}

// With the defaults and no revision bit, 24 * 100 / 36 * 8 is 533.3 clocks, so 9000 clocks last
// 16.875 microseconds.
double Sensor18m::LineMicros(bool revisionBit) const {
  const double c = ClocksPerMicro(revisionBit);
  return c > 0 ? Value(0x0342) / c : 0;
}

double Sensor18m::Gain() const {
  const uint16_t code = Value(0x305E);
  double stage = 1;
  switch (code & 0x7F) {
    case 0x0A:
      stage = 2;
      break;
    case 0x0E:
      stage = 3;
      break;
    case 0x7A:
      stage = 4;
      break;
    default:
      break;
  }
  // The default 0x2C89 gives 89 / 64, about 1.39.
  return (code >> 7) / 64.0 * stage;
}

}  // namespace brivo::testing
