// The screen's logical resolution, for sizes given at 96 dots per inch: MulDiv(size, dpi, 96).
#pragma once

#include "platform/win32.h"

// The horizontal and vertical logical DPI of the primary screen (96 until the widgets layer reads the
// screen, or a test sets them).
int ScreenDpiX();
int ScreenDpiY();
void SetScreenDpi(int x, int y);
inline int ScaleX(int size96) { return MulDiv(size96, ScreenDpiX(), 96); }
inline int ScaleY(int size96) { return MulDiv(size96, ScreenDpiY(), 96); }
