/*
 * Paints the laid-out pages with QPainter and hands each one on as a packed DIB. LayoutOf feeds
 * the kept settings and the font's line height to the layout; ComposeMosaicPages then takes the
 * resulting pages in order, draws the title, pictures, captions, number and footer, converts the
 * page and passes it to the callback before it starts the next.
 */
#include "compose/page_layout_render.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstring>

#include "image/dib_convert.h"

namespace compose {

// This is the font's line height, not a measurement of the text, so an empty title reserves the
// same room.
int MosaicTitleHeight(const QFont& font, WStringView title) {
  (void)title;
  return QFontMetrics(font).height();
}

MosaicLayout LayoutOf(const MosaicRenderInput& in) {
  MosaicLayoutInput l;
  l.count = static_cast<int>(in.entries.size());
  l.titleHeight = MosaicTitleHeight(in.font, in.kept.title);
  l.autoGrid = in.autoGrid;
  l.grid = in.grid;
  l.pageWidth = in.kept.pageWidth;
  l.pageHeight = in.kept.pageHeight;
  l.colSpacing = in.kept.colSpacing;
  l.rowSpacing = in.kept.rowSpacing;
  return LayoutMosaicPages(l);
}

namespace {

// The page as a bottom-up 24-bit DIB with the plain header of a page.
PackedDib pageDib(const QImage& page) {
  const int w = page.width(), h = page.height();
  // Rows are padded to 4 bytes: a width of 5 is 120 bits, (120 + 31) / 32 = 4 words, so 16 bytes.
  const uint32_t stride = (static_cast<uint32_t>(w) * 24 + 31) / 32 * 4;
  PackedDib d = PackedDib::Create(w, h, 24);
  if (!d) return d;
  BITMAPINFOHEADER* hd = d.header();
  std::memset(hd, 0, sizeof *hd);
  hd->biSize = 40;
  hd->biWidth = w;
  hd->biHeight = h;
  hd->biPlanes = 1;
  hd->biBitCount = 24;
  hd->biSizeImage = static_cast<uint32_t>(h) * stride;
  const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
  // The image's top row goes to the end of the buffer, as a positive biHeight means bottom-up, and
  // each pixel turns from RGB into BGR.
  for (int y = 0; y < h; ++y) {
    const uchar* src = rgb.constScanLine(y);
    uint8_t* dst = d.bits() + static_cast<size_t>(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return d;
}

int textWidth(const QFontMetrics& fm, WStringView t) { return fm.horizontalAdvance(WToQt(t)); }

}  // namespace

int ComposeMosaicPages(const MosaicRenderInput& in, const std::function<bool(PackedDib)>& deliver) {
  const MosaicLayout layout = LayoutOf(in);
  const int W = in.kept.pageWidth, H = in.kept.pageHeight;
  if (layout.pages.empty() || W <= 0 || H <= 0) return 0;
  const QFontMetrics fm(in.font);
  const int fontHeight = fm.height();
  const int pages = static_cast<int>(layout.pages.size());
  int delivered = 0;
  for (int p = 0; p < pages; ++p) {
    QImage page(W, H, QImage::Format_RGB32);
    if (page.isNull()) return delivered;
    page.fill(Qt::white);
    {
      // The block ends the painter before pageDib reads the page.
      QPainter g(&page);
      g.setFont(in.font);
      g.setPen(Qt::black);
      // Text is placed by its top (title) or its bottom (captions, number, footer) as the page gives it.
      const auto drawTop = [&](int x, int y, WStringView t) { g.drawText(x, y + fm.ascent(), WToQt(t)); };
      // drawText takes the baseline, hence the descent here and the ascent above.
      const auto drawBottom = [&](int x, int y, WStringView t) { g.drawText(x, y - fm.descent(), WToQt(t)); };
      drawTop(W / 2 - textWidth(fm, in.kept.title) / 2, 0, in.kept.title);
      const MosaicPage& mp = layout.pages[static_cast<size_t>(p)];
      for (size_t c = 0; c < mp.cells.size(); ++c) {
        const MosaicEntry& e = in.entries[static_cast<size_t>(mp.entries[c])];
        if (!e.image) continue;  // no image: neither picture nor caption
        const QImage picture = DibToQImage(e.image);
        if (picture.isNull()) continue;
        const RECT& cell = mp.cells[c];
        // The height taken off here keeps the line free in which the caption is drawn at the
        // cell's bottom.
        const RECT d = FitIntoCell(cell, fontHeight, picture.width(), picture.height());
        g.drawImage(QRect(d.left, d.top, d.right - d.left, d.bottom - d.top), picture);
        const int cellWidth = cell.right - cell.left;
        drawBottom(cellWidth / 2 + cell.left - textWidth(fm, e.name) / 2, cell.bottom, e.name);
      }
      const WString number = MosaicPageNumber(p + 1, pages);
      drawBottom(W - textWidth(fm, number), H, number);
      drawBottom(W / 2 - textWidth(fm, in.kept.footer) / 2, H, in.kept.footer);
    }
    PackedDib dib = pageDib(page);
    if (!dib) return delivered;
    // Counted before the callback answers: a callback that returns false on the first page still
    // gives 1.
    ++delivered;
    if (!deliver(std::move(dib))) return delivered;
  }
  return delivered;
}

}  // namespace compose
