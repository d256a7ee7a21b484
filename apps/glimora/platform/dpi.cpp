/*
 * Holds the screen DPI in two atomics; zero or negative settings become 96.
 */
#include "platform/dpi.h"

#include <atomic>

namespace {
std::atomic<int> g_x{96}, g_y{96};
}

int ScreenDpiX() { return g_x.load(); }
int ScreenDpiY() { return g_y.load(); }
void SetScreenDpi(int x, int y) {
  g_x.store(x > 0 ? x : 96);
  g_y.store(y > 0 ? y : 96);
}
