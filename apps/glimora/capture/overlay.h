// The overlays the capture library draws into the live video, as their pages edit them: the marker (a cross,
// rectangle or circle, or a cross with one of the others) and the text overlay (scale bar, date and time,
// clarity factor), and what a captured image includes. No widget here; the pages are overlay_sheet.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "capdeck/capdeck.h"
#include "platform/wstr.h"
#include "shell/helpers.h"

// ---- the marker ----
struct MarkerLayout {
  std::array<const char*, 4> labels{};  // translation keys of the size labels, null where unused
  int sizes = 0;                        // size edits shown (1 to 4)
  bool offsets = false;                 // offsets and colour shown
  bool rotation = false;
  int icon = 0;                         // 0: none
};
MarkerLayout MarkerLayoutFor(int type);

// What the marker page holds when applied: the combo's selection (-1 none), the edits' texts, the colour,
// the scale box and the rotation text (degrees).
struct MarkerGeoForm {
  int selection = -1;
  std::array<WString, 4> sizes;
  std::array<WString, 2> offsets;
  uint32_t colour = 0xFF;
  bool scale = false;
  WString rotation;
};
// The record after an apply: the type from the selection (none: 0; above 5: 5), the sizes the type uses
// and, for types 1 to 5, the offsets; the rest keeps the page's record.
MarkerGeo ApplyMarkerGeo(const MarkerGeo& record, const MarkerGeoForm& form);

// ---- the text overlay ----
struct MarkerTxtForm {
  int position = 0, fontSize = 0, fontWeight = 0, background = 0, scaleSize = 0, dateType = 0;  // selections
  bool scale = false, magnification = false, clarity = false;
  uint32_t scaleColour = 0, dateColour = 0, clarityColour = 0;
};
// The record after an apply, each selection clamped to its range; in the astronomy edition the scale fields
// stay as they were but the scale bar is stored as off.
MarkerTxt ApplyMarkerTxt(const MarkerTxt& record, const MarkerTxtForm& form, bool astronomy);

// The date combo's entries after "none": short, long and numeric samples of the local time `now` (NowLocal).
std::array<WString, 3> DateSamples(const LocalTime& now);

// The width of the sheet's page list: the widest page title (held to 64 … 256 pixels at 96 dpi) and a margin.
int OverlayListWidth(int widestTitle, int dpi);

// ---- what a captured image includes ----
struct CaptureOptions {
  int withMeasurement = 1;  // 0 merged, 1 yes, 2 no
  bool withGrid = false, focusNew = true, mono = true, markerAndWatermark = false;
  int dpi = 0;
};
// The DPI edit's text as a number (a whole number of at least 0 and at most 2147483647), or nothing.
std::optional<int> ParseCaptureDpi(WStringView text);

// ---- message 1926 at the live frame ----
enum MarkerChange { kMarkerChanged = 1, kTextOverlayChanged = 2, kCaptureOptionsChanged = 3 };
// The marker store's record handed to the running source; nothing without one.
void PutMarkerChange(HCAPDECK handle, int which);
