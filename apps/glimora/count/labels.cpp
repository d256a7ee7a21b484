/*
 * Converts the bitmap to a 32-bit image, paints one text per chosen record on it and converts the
 * result to 24 bits; a bitmap that yields no image gives an empty result.
 */
#include "count/labels.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>

#include "image/dib_convert.h"

namespace count {

PackedDib DrawLabels(const void* unlabelled, const std::vector<SegmResult>& records, const CountSettings& s,
                     const std::vector<int>& selected, double f, int decimals) {
  QImage image = DibToQImage(unlabelled).convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) return {};
  // With nothing selected, method 2 therefore draws no label at all.
  const bool onlySelected = s.labelMethod == 2 || !selected.empty();
  std::vector<int> chosen = selected;  // looked up for every object: sorted
  std::sort(chosen.begin(), chosen.end());
  {
    // The inner block ends the painter before the image is converted below.
    QPainter p(&image);
    QFont font = p.font();
    // An image 1280 pixels high gets 20-pixel text; one of 480 would get 7 and is raised to 10.
    font.setPixelSize(std::max(10, image.height() / 64));
    p.setFont(font);
    if (s.labelMethod == 1) {
      // Red is in the lowest byte, so the colour 255 is pure red.
      p.setPen(QColor(static_cast<int>(s.labelColor & 0xFF), static_cast<int>((s.labelColor >> 8) & 0xFF),
                      static_cast<int>((s.labelColor >> 16) & 0xFF)));
    } else {
      // Inverted: white glyphs exclusive-or the pixels under them.
      p.setPen(Qt::white);
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    }
    for (const SegmResult& r : records) {
      if (r.number == 0) continue;
      if (onlySelected && !std::binary_search(chosen.begin(), chosen.end(), r.number)) continue;
      WString text;
      if (s.labelMethod == 2 || s.labelType == 0) text = Format(u"%d", r.number);
      else if (s.labelType == 1) text = NumberText(r.area * f * f, decimals);
      else text = NumberText(r.perimeter * f, decimals);
      p.drawText(QPointF(static_cast<double>(r.x), static_cast<double>(r.y)), WToQt(text));
    }
  }
  return QImageToDib(image.convertToFormat(QImage::Format_RGB888));
}

}  // namespace count
