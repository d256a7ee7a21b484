/*
 * Paints overlays into 24-bit frames and works directly on pixel rows. DrawOverlays wraps the
 * frame's own memory in a painter and draws watermark, marker and text in that order, so that a
 * later one covers an earlier one. Frames lie bottom-up in memory, which FramePainter hides from
 * the drawing code; the row helpers find their rows through StrideOf, as rows are padded. Nothing
 * here keeps state between calls.
 */
#include "render.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace capdeck {

namespace {

// Red is in the low byte: 0x0000FF is red and 0xFF0000 is blue, the reverse of the usual web
// notation.
QColor ColourOf(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A painter over bottom-up rows: the picture's top line is drawn at y 0.
class FramePainter {
 public:
  // The image only wraps f.rows, so f must outlive the painter and its rows must not be
  // reallocated meanwhile. The transform maps y to height - y, which also keeps text upright once
  // the rows are read bottom-up.
  explicit FramePainter(Frame& f)
      : image_(f.rows.data(), f.width, f.height, static_cast<int>(f.stride()), QImage::Format_BGR888), painter_(&image_) {
    painter_.translate(0, f.height);
    painter_.scale(1, -1);
    painter_.setRenderHint(QPainter::Antialiasing, true);
  }
  QPainter& p() { return painter_; }

 private:
  // Declared before the painter, so it is built first and destroyed last; a painter must not
  // outlive the device it paints on.
  QImage image_;
  QPainter painter_;
};

void DrawMarker(QPainter& p, int w, int h, const MarkerGeo& g, double tick) {
  if (g.type <= 0 || g.type > 5) return;
  // Offsets are percentages of the frame from its centre: xOffset 10 on a width of 640 puts cx at
  // 320 + 64 = 384.
  const double cx = w / 2.0 + g.xOffset * w / 100.0, cy = h / 2.0 + g.yOffset * h / 100.0;
  QPen pen(ColourOf(g.colour));
  // The pen grows with the picture: 1 pixel up to a height of 540, 2 at 1080.
  pen.setWidthF(std::max(1.0, h / 540.0));
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.save();
  // Lines on whole pixels; the circle smooth.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.translate(cx, cy);
  // A plain circle looks the same at any angle, so type 3 skips the rotation.
  const bool rotates = g.type != 3;
  if (rotates && g.rotation) p.rotate(g.rotation / 1000.0);
  auto cross = [&](uint32_t sw, uint32_t sh) {
    // Sizes are percentages of the full width and height, halved because drawing starts from the
    // centre: 20 on a width of 640 gives 64 to each side, 128 in all.
    const double hw = sw * w / 200.0, hh = sh * h / 200.0;
    p.drawLine(QPointF(-hw, 0), QPointF(hw, 0));
    p.drawLine(QPointF(0, -hh), QPointF(0, hh));
    // Besides the flag, tick must be above 0, or the loops below would never get past the line's
    // end.
    if ((g.flags & 1) && tick > 0) {
      const double mark = std::max(3.0, h / 120.0);
      int n = 0;
      for (double x = tick; x <= hw; x += tick, ++n) {
        // n starts at 0 for the first mark, so n + 1 is its number: every fifth is 1.5 times as
        // long and every tenth twice.
        const double len = (n + 1) % 10 == 0 ? mark * 2 : (n + 1) % 5 == 0 ? mark * 1.5 : mark;
        p.drawLine(QPointF(x, -len), QPointF(x, len));
        p.drawLine(QPointF(-x, -len), QPointF(-x, len));
      }
      n = 0;
      for (double y = tick; y <= hh; y += tick, ++n) {
        const double len = (n + 1) % 10 == 0 ? mark * 2 : (n + 1) % 5 == 0 ? mark * 1.5 : mark;
        p.drawLine(QPointF(-len, y), QPointF(len, y));
        p.drawLine(QPointF(-len, -y), QPointF(len, -y));
      }
    }
  };
  auto rect = [&](uint32_t sw, uint32_t sh) {
    const double hw = sw * w / 200.0, hh = sh * h / 200.0;
    p.drawRect(QRectF(-hw, -hh, 2 * hw, 2 * hh));
  };
  auto circle = [&](uint32_t r) {
    p.setRenderHint(QPainter::Antialiasing, true);
    // The size is the diameter as a percentage of the shorter side, so the circle always has equal
    // radii.
    const double rad = r * std::min(w, h) / 200.0;
    p.drawEllipse(QPointF(0, 0), rad, rad);
  };
  switch (g.type) {
    case 1: cross(g.size1, g.size2); break;
    case 2: rect(g.size1, g.size2); break;
    case 3: circle(g.size1); break;
    case 4: cross(g.size1, g.size2); rect(g.size3, g.size4); break;
    // The circle comes after the cross because it switches antialiasing on, which would blur the
    // cross's lines.
    case 5: cross(g.size1, g.size2); circle(g.size3); break;
  }
  p.restore();
}

void DrawTextOverlay(QPainter& p, Frame& f, const OverlayState& s, bool still) {
  const MarkerTxt& t = s.txt;
  struct Line {
    QString text;
    QColor colour;
    double bar = 0;  // a scale bar of this many pixels above the text
  };
  std::vector<Line> lines;
  const double barLength = still ? s.scale.stillLength : s.scale.previewLength;
  const std::u16string& label = still ? s.scale.stillLabel : s.scale.previewLabel;
  if (t.showScale && barLength > 0)
    lines.push_back({QString::fromStdU16String(label), ColourOf(t.scaleColour), barLength});
  // The scale bar already carries this label, so the magnification gets a line of its own only
  // when no bar is drawn.
  if (t.showMagnification && s.scale.calibrated && !label.empty() && !(t.showScale && barLength > 0))
    lines.push_back({QString::fromStdU16String(label), ColourOf(t.scaleColour), 0});
  if (t.dateType > 0) lines.push_back({QString::fromStdU16String(OverlayDateText(t.dateType)), ColourOf(t.dateColour), 0});
  if (t.showClarity)
    lines.push_back({QStringLiteral("%1").arg(ClarityFactor(f), 0, 'f', 1), ColourOf(t.clarityColour), 0});
  if (lines.empty()) return;
  const int size = std::clamp(t.fontSize, 0, 6);
  QFont font(QStringLiteral("DejaVu Sans"));
  // A share of the height, at least 8 pixels: font size 2 on 1080 lines gives 1080 * 0.03, cut to
  // 32.
  font.setPixelSize(std::max(8, static_cast<int>(f.height * (0.018 + 0.006 * size))));
  font.setWeight(t.fontWeight >= 2 ? QFont::Black : t.fontWeight == 1 ? QFont::Bold : QFont::Normal);
  p.setFont(font);
  const QFontMetrics fm(font);
  const int margin = std::max(4, f.height / 100);
  const int barHeight = std::max(3, fm.height() / 4);
  double boxWidth = 0, boxHeight = 0;
  for (const Line& l : lines) {
    boxWidth = std::max({boxWidth, static_cast<double>(fm.horizontalAdvance(l.text)), l.bar});
    // The same bar height plus gap of 2 that the drawing loop below advances by; the two must
    // agree, or the background box no longer fits the text.
    boxHeight += fm.height() + (l.bar > 0 ? barHeight + 2 : 0);
  }
  const int pos = std::clamp(t.position, 1, 4);
  // Positions 1 and 3 are at the left, 1 and 2 at the top; the box is measured first because the
  // other corners are placed from its size.
  const double x0 = (pos == 1 || pos == 3) ? margin : f.width - margin - boxWidth;
  const double y0 = (pos == 1 || pos == 2) ? margin : f.height - margin - boxHeight;
  if (t.background == 1 || t.background == 2)
    p.fillRect(QRectF(x0 - 2, y0 - 2, boxWidth + 4, boxHeight + 4), t.background == 1 ? Qt::black : Qt::white);
  double y = y0;
  for (const Line& l : lines) {
    if (l.bar > 0) {
      p.fillRect(QRectF(x0, y, l.bar, barHeight), l.colour);
      y += barHeight + 2;
    }
    p.setPen(l.colour);
    // drawText takes the baseline, so the ascent is added to the line's top.
    p.drawText(QPointF(x0, y + fm.ascent()), l.text);
    y += fm.height();
  }
}

void DrawWatermark(QPainter& p, const Watermark& wm) {
  if (wm.empty()) return;
  // The QImage below is laid over this copy's memory, so the copy has to stay alive while it is in
  // use.
  Frame copy = wm.image;
  // Stored bottom-up; as a picture it is the mirrored QImage.
  const QImage img = QImage(copy.rows.data(), copy.width, copy.height, static_cast<int>(copy.stride()),
                            QImage::Format_BGR888)
                         .mirrored(false, true);
  p.save();
  // The origin moves to the picture's centre so that it turns about it; x and y are the top-left
  // corner before the rotation.
  p.translate(wm.x + copy.width / 2.0, wm.y + copy.height / 2.0);
  if (wm.angle) p.rotate(wm.angle / 1000.0);
  p.drawImage(QPointF(-copy.width / 2.0, -copy.height / 2.0), img);
  p.restore();
}

}  // namespace

// Either length counts for the scale bar, since whether a preview or a still is to be drawn is not
// known here.
bool OverlayState::Any() const {
  return (geo.type > 0 && geo.type <= 5) || txt.dateType > 0 || txt.showClarity ||
         (txt.showScale && (scale.previewLength > 0 || scale.stillLength > 0)) ||
         (txt.showMagnification && scale.calibrated) || !water.empty();
}

std::u16string OverlayDateText(int dateType) {
  const QDateTime now = QDateTime::currentDateTime();
  QString s;
  switch (dateType) {
    case 1: s = QLocale().toString(now, QLocale::ShortFormat); break;
    case 2: s = QLocale().toString(now, QLocale::LongFormat); break;
    case 3: s = now.toString(QStringLiteral("yy-MM-dd HH:mm:ss")); break;
    default: break;
  }
  return s.toStdU16String();
}

double ClarityFactor(const Frame& f) {
  if (f.empty() || f.bits != 24) return 0;
  const int x0 = f.width / 4, x1 = f.width - f.width / 4, y0 = f.height / 4, y1 = f.height - f.height / 4;
  double sum = 0;
  size_t n = 0;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = f.Line(y);
    for (int x = x0; x + 1 < x1; ++x) {
      // Green stands for the grey level: byte 1 of this pixel and, at 3 * x + 4, of the one to its
      // right.
      const int a = row[3 * x + 1], b = row[3 * x + 4];
      sum += (a - b) * (a - b);
      ++n;
    }
  }
  // A frame too narrow to have a pair of neighbours gives 0 instead of a division by zero.
  return n ? sum / static_cast<double>(n) : 0;
}

void DrawOverlays(Frame& f, const OverlayState& s, bool still) {
  if (f.bits != 24 || f.empty() || !s.Any()) return;
  FramePainter fp(f);
  DrawWatermark(fp.p(), s.water);
  DrawMarker(fp.p(), f.width, f.height, s.geo, s.scale.tick);
  DrawTextOverlay(fp.p(), f, s, still);
}

double MeanGrey(const uint8_t* rows, int bits, int width, int height, CapdeckRect r, const uint8_t* colourTable) {
  // The rectangle is cut to the picture first; one wholly outside ends up empty and gives 0.
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, width);
  r.bottom = std::min(r.bottom, height);
  if (!rows || r.left >= r.right || r.top >= r.bottom) return 0;
  if (bits != 8 && bits != 24 && bits != 32) return 0;
  if (bits == 8 && !colourTable) return 0;
  const uint32_t stride = StrideOf(width, bits);
  double sum = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    const uint8_t* row = rows + static_cast<size_t>(stride) * (height - 1 - y);
    for (int x = r.left; x < r.right; ++x) {
      // An 8-bit value is an index into the table, whose entries take four bytes with blue first,
      // so both cases leave px at blue, green, red.
      const uint8_t* px = bits == 8 ? colourTable + 4 * row[x] : row + (bits / 8) * x;
      sum += 0.114 * px[0] + 0.587 * px[1] + 0.299 * px[2];
    }
  }
  return sum / (static_cast<double>(r.right - r.left) * (r.bottom - r.top));
}

void GreyRows(uint8_t* rows, int width, int height, int bpp) {
  if (!rows || bpp < 3) return;
  const uint32_t stride = StrideOf(width, bpp * 8);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = rows + static_cast<size_t>(stride) * y;
    for (int x = 0; x < width; ++x) {
      uint8_t* px = row + bpp * x;
      // The weights add up to 256 and 128 rounds, so white stays white: (256 * 255 + 128) >> 8 is
      // 255.
      const uint8_t g = static_cast<uint8_t>((29 * px[0] + 150 * px[1] + 77 * px[2] + 128) >> 8);
      px[0] = px[1] = px[2] = g;
    }
  }
}

void NegativeRows(uint8_t* rows, int width, int height, int bpp) {
  if (!rows || bpp < 1) return;
  const uint32_t stride = StrideOf(width, bpp * 8);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = rows + static_cast<size_t>(stride) * y;
    // Runs over the pixels' bytes only and leaves the padding at the row's end alone.
    for (int i = 0; i < width * bpp; ++i) row[i] = static_cast<uint8_t>(255 - row[i]);
  }
}

// Bit 1 mirrors left to right and bit 2 top to bottom; 3 does both, which is a half turn. Swapping
// from the ends inwards needs no second buffer, and the middle of an odd count stays in place.
void FlipRows(uint8_t* rows, int width, int height, int bpp, int flip) {
  if (!rows || bpp < 1) return;
  const uint32_t stride = StrideOf(width, bpp * 8);
  if (flip & 1) {
    for (int y = 0; y < height; ++y) {
      uint8_t* row = rows + static_cast<size_t>(stride) * y;
      for (int a = 0, b = width - 1; a < b; ++a, --b) std::swap_ranges(row + bpp * a, row + bpp * (a + 1), row + bpp * b);
    }
  }
  if (flip & 2) {
    for (int a = 0, b = height - 1; a < b; ++a, --b) {
      uint8_t* ra = rows + static_cast<size_t>(stride) * a;
      uint8_t* rb = rows + static_cast<size_t>(stride) * b;
      std::swap_ranges(ra, ra + stride, rb);
    }
  }
}

}  // namespace capdeck
