/*
 * Implements the Windows error, rectangle, arithmetic and line calls in portable code. The
 * functions keep no state except the last error, which is held per thread, so one thread's failure
 * does not overwrite another's.
 */
#include "platform/win32.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

DWORD Win32ErrorFromErrno(int e) {
  switch (e) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EIO: return ERROR_WRITE_FAULT;
    default: return 0x20000000u | static_cast<DWORD>(e);  // an application error number: no system text
  }
}

bool IntersectRect(RECT& out, const RECT& a, const RECT& b) {
  RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
         a.bottom < b.bottom ? a.bottom : b.bottom};
  // Rectangles that only share an edge end here too. The result is built in r first, so out may be
  // one of the inputs.
  if (r.IsRectEmpty()) {
    out = RECT{};
    return false;
  }
  out = r;
  return true;
}

RECT NormalizeRect(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t num = static_cast<int64_t>(a) * static_cast<int64_t>(b);
  int64_t den = c;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // Division truncates towards zero, so half is added to the magnitude: 5 × 1 ÷ 2 gives (5 + 1) /
  // 2 = 3, and -5 gives -3.
  const int64_t half = den / 2;
  const int64_t q = num >= 0 ? (num + half) / den : -((-num + half) / den);
  // The lowest int is refused as well, so the range is symmetric.
  if (q > std::numeric_limits<int>::max() || q < -std::numeric_limits<int>::max()) return -1;
  return static_cast<int>(q);
}

void LineDDA(int x1, int y1, int x2, int y2, const std::function<void(int, int)>& fn) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  int x = x1, y = y1;
  if (dx >= dy) {
    // The sign of err decides the side step. From (0, 0) to (4, 1) it runs -2, 0, -6, -4, so y
    // steps once, after the second point.
    int err = 2 * dy - dx;
    for (int i = 0; i < dx; ++i) {
      fn(x, y);
      if (err >= 0) {
        y += sy;
        err -= 2 * dx;
      }
      err += 2 * dy;
      x += sx;
    }
  } else {
    int err = 2 * dx - dy;
    for (int i = 0; i < dy; ++i) {
      fn(x, y);
      if (err >= 0) {
        x += sx;
        err -= 2 * dy;
      }
      err += 2 * dx;
      y += sy;
    }
  }
}
