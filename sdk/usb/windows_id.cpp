/*
 * Extracts numeric ids from Windows camera id strings; null outputs are skipped.
 */
#include "usb/windows_id.h"

#include <cstdio>

namespace brivo {

bool ParseWinUsbPath(const char* path, uint16_t* vendor, uint16_t* product) {
  unsigned short v = 0, p = 0;
  if (!path) return false;
  // Literals match case-sensitively, so each spelling needs its own attempt.
  if (std::sscanf(path, "\\\\?\\usb#vid_%04hx&pid_%04hx", &v, &p) != 2) {
    v = p = 0;
    if (std::sscanf(path, "\\\\?\\USB#VID_%04hx&PID_%04hx", &v, &p) != 2) return false;
  }
  if (vendor) *vendor = v;
  if (product) *product = p;
  // A zero id yields false after the outputs were written.
  return v != 0 && p != 0;
}

bool ParseDriverId(const char* id, unsigned* index, uint16_t* product) {
  unsigned i = 0;
  unsigned short p = 0;
  // "2-116e" gives index 2, product 0x116e.
  if (!id || std::sscanf(id, "%u-%04hx", &i, &p) != 2) return false;
  if (index) *index = i;
  if (product) *product = p;
  return true;
}

}  // namespace brivo
