/*
 * Turns what the overlay pages hold into marker and text records, and passes stored records to a
 * running source. The Apply functions start from a copy of the old record and overwrite what the
 * form covers, so other fields survive. MarkerLayoutFor tells ApplyMarkerGeo how many sizes a type
 * owns. EditNumber yields 0 for malformed text, whereas ParseCaptureDpi returns nothing.
 */
#include "capture/overlay.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <climits>

#include "i18n/i18n.h"
#include "platform/win32.h"

namespace {

// An edit's number as the system reads one: optional blanks and sign, then digits; anything else is 0.
int64_t EditNumber(WStringView text, bool allowSign) {
  const WString t = Trim(text);
  size_t i = 0;
  bool negative = false;
  if (allowSign && i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  if (i == t.size()) return 0;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return 0;
    // The cap at 2^40 keeps the next multiplication within 64 bits however long the text is, yet
    // lies above the 32-bit ranges, so the callers' clamps still saturate: 5000000000 becomes
    // 4294967295 in Unsigned.
    v = std::min<int64_t>(v * 10 + (t[i] - u'0'), int64_t{1} << 40);
  }
  return negative ? -v : v;
}

uint32_t Unsigned(WStringView t) { return static_cast<uint32_t>(std::clamp<int64_t>(EditNumber(t, false), 0, UINT32_MAX)); }
int32_t Signed(WStringView t) { return static_cast<int32_t>(std::clamp<int64_t>(EditNumber(t, true), INT32_MIN, INT32_MAX)); }

}  // namespace

MarkerLayout MarkerLayoutFor(int type) {
  MarkerLayout l;
  const char* crossW = "ids_markercrosswidth";
  const char* crossH = "ids_markercrossheight";
  switch (type) {
    case 1: l = {{crossW, crossH, nullptr, nullptr}, 2, true, true, 226}; break;
    case 2: l = {{"ids_markerrectwidth", "ids_markerrectheight", nullptr, nullptr}, 2, true, true, 229}; break;
    case 3: l = {{"ids_markerradius", nullptr, nullptr, nullptr}, 1, true, false, 225}; break;
    case 4: l = {{crossW, crossH, "ids_markerrectwidth", "ids_markerrectheight"}, 4, true, true, 228}; break;
    case 5: l = {{crossW, crossH, "ids_markerradius", nullptr}, 3, true, true, 227}; break;
    default: break;
  }
  return l;
}

MarkerGeo ApplyMarkerGeo(const MarkerGeo& record, const MarkerGeoForm& f) {
  MarkerGeo g = record;
  g.type = f.selection < 0 ? 0 : std::min(f.selection, 5);
  const MarkerLayout l = MarkerLayoutFor(g.type);
  uint32_t* sizes[4] = {&g.size1, &g.size2, &g.size3, &g.size4};
  // Sizes beyond the type's count keep the record's values: type 3 writes size1 alone, while type
  // 5 writes its radius to size3, behind the cross's width and height.
  for (int i = 0; i < l.sizes; ++i) *sizes[i] = Unsigned(f.sizes[static_cast<size_t>(i)]);
  if (g.type >= 1) {
    g.xOffset = Signed(f.offsets[0]);
    g.yOffset = Signed(f.offsets[1]);
  }
  g.colour = f.colour;
  g.flags = (record.flags & ~1u) | (f.scale ? 1u : 0u);
  // Stored in thousandths of a degree: 45 becomes 45000, and 400 is held to 360000. A minus sign
  // is not accepted here, so -5 reads as 0.
  g.rotation = static_cast<uint32_t>(std::clamp<int64_t>(EditNumber(f.rotation, false), 0, 360) * 1000);
  return g;
}

MarkerTxt ApplyMarkerTxt(const MarkerTxt& record, const MarkerTxtForm& f, bool astronomy) {
  MarkerTxt t = record;
  // Positions are stored from 1: selection 0 becomes 1, and so does no selection (-1).
  t.position = std::clamp(f.position + 1, 1, 4);
  t.fontSize = std::clamp(f.fontSize, 0, 6);
  t.background = std::clamp(f.background, 0, 2);
  t.fontWeight = std::clamp(f.fontWeight, 0, 2);
  t.dateType = std::clamp(f.dateType, 0, 3);
  t.dateColour = f.dateColour;
  t.clarityColour = f.clarityColour;
  if (astronomy) {
    t.showScale = 0;
  } else {
    t.scaleColour = f.scaleColour;
    t.showScale = f.scale ? 1 : 0;
    t.scaleSize = std::clamp(f.scaleSize, 0, 6);
  }
  t.showClarity = f.clarity ? 1 : 0;
  t.showMagnification = f.magnification ? 1 : 0;
  return t;
}

std::array<WString, 3> DateSamples(const LocalTime& n) {
  const QDate date(n.year, n.month, n.day);
  // The dates in the language the program speaks, whatever the system's locale.
  const QLocale locale(QString::fromLatin1(i18n_language()));
  const WString shortDate = QtToW(locale.toString(date, QLocale::ShortFormat));
  const WString longDate = QtToW(locale.toString(date, QLocale::LongFormat));
  const WString numeric = Format(u"%02d-%02d-%02d", n.year, n.month, n.day);
  const WString sample = i18n_string("ids_sample");
  auto entry = [&](const char* key, const WString& day) {
    return Format(u"%s (%s: %s %02d:%02d:%02d)", i18n_string(key), sample, day, n.hour, n.minute, n.second);
  };
  return {entry("ids_overlaydateshort", shortDate), entry("ids_overlaydatelong", longDate),
          entry("ids_overlaydate1", numeric)};
}

int OverlayListWidth(int widestTitle, int dpi) {
  // The inner max keeps the upper bound from falling below 64 at a very low dpi, which std::clamp
  // does not allow. At 192 dpi a title of 300 gives 300 + 16 + 20 = 336.
  return std::clamp(widestTitle, 64, std::max(64, MulDiv(256, dpi, 96))) + MulDiv(8, dpi, 96) + 20;
}

std::optional<int> ParseCaptureDpi(WStringView text) {
  const WString t = Trim(text);
  // Ten digits cannot overflow the 64-bit sum; longer text is refused even when the extra digits
  // are leading zeros.
  if (t.empty() || t.size() > 10) return std::nullopt;
  int64_t v = 0;
  for (char16_t c : t) {
    if (c < u'0' || c > u'9') return std::nullopt;
    v = v * 10 + (c - u'0');
  }
  if (v > INT_MAX) return std::nullopt;
  return static_cast<int>(v);
}

void PutMarkerChange(HCAPDECK h, int which) {
  if (!h) return;
  // The record comes from the marker store, so a change must be stored before this call.
  // kCaptureOptionsChanged matches neither branch and sends nothing.
  if (which == kMarkerChanged) {
    MarkerGeo g{};
    marker_get_markergeo(&g);
    capdeck_put_markergeo(h, &g);
  } else if (which == kTextOverlayChanged) {
    MarkerTxt t{};
    marker_get_markertxt(&t);
    capdeck_put_markertxt(h, &t);
  }
}
