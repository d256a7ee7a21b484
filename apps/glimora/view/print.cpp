#include "view/print.h"

#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "i18n/i18n.h"
#include "platform/gdi.h"
#include "view/scope_view.h"

RECT FitImageToPage(int imageWidth, int imageHeight, const RECT& page) {
  const int pw = page.right - page.left, ph = page.bottom - page.top;
  if (imageWidth <= 0 || imageHeight <= 0 || pw <= 0 || ph <= 0) return RECT{0, 0, 0, 0};
  int w = pw, h = ph;
  // Height-bound when the image is taller than the page in proportion (the products in 64 bits).
  if (int64_t(imageWidth) * ph <= int64_t(imageHeight) * pw) w = MulDiv(imageWidth, ph, imageHeight);
  else h = MulDiv(imageHeight, pw, imageWidth);
  const int left = page.left + (pw - w) / 2, top = page.top + (ph - h) / 2;
  return RECT{left, top, left + w, top + h};
}

bool PrintView(const CScopeView& view, QPrinter& printer) {
  if (!view.HasImage()) return false;
  const BITMAPINFOHEADER* h = DibHeader(view.Image());
  QPainter p;
  if (!p.begin(&printer)) return false;
  const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
  const int dpiX = printer.logicalDpiX(), dpiY = printer.logicalDpiY();
  DisplayList list;
  CDC dc(&list, dpiX, dpiY);
  // The painter's origin is the printable area's top-left corner.
  const RECT dest = FitImageToPage(h->biWidth, std::abs(h->biHeight), RECT{0, 0, page.width(), page.height()});
  // Labels of ten points on paper.
  view.DrawImageGdi(dc, dest, true, MulDiv(10, dpiY, 72), FW_NORMAL);
  list.Render(p);
  return p.end();
}

QPrinter& ViewPrinter() {
  // Made on first use (after the application object) and kept for the process: the printer system may not
  // outlive the application object, so it is never destroyed.
  static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
  return *printer;
}

bool PrintViewWithDialog(const CScopeView& view, QWidget* parent) {
  QPrintDialog dlg(&ViewPrinter(), parent);
  dlg.setWindowTitle(WToQt(i18n_string("ids_print")));
  if (dlg.exec() != QDialog::Accepted) return false;
  return PrintView(view, ViewPrinter());
}

void PreviewView(const CScopeView& view, QWidget* parent) {
  QPrintPreviewDialog dlg(&ViewPrinter(), parent);
  dlg.setWindowTitle(WToQt(i18n_string("ids_printpreview")));
  QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, [&view](QPrinter* printer) { PrintView(view, *printer); });
  dlg.exec();
}

void PrintSetup(QWidget* parent) {
  QPageSetupDialog dlg(&ViewPrinter(), parent);
  dlg.exec();
}
