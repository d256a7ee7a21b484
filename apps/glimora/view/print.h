// Printing of the image view (57607 print, 57609 print preview, 57606 print setup): one page a view, the image
// fitted into the printable area and centred, its grid and measurement objects drawn over it through the GDI
// facade as output draws them (no selection boxes).
#pragma once

#include "platform/win32.h"
#include "view/view_ids.h"

class CScopeView;
class QPrinter;
class QWidget;



// The image's place on a page of `page` device pixels: as large as fits, aspect kept, centred. Empty for an
// empty image or page.
RECT FitImageToPage(int imageWidth, int imageHeight, const RECT& page);
// Draws the view's page on the printer; false without an image or when the printer can't be painted on.
bool PrintView(const CScopeView& view, QPrinter& printer);
// The application's printer, kept from one print (or print setup) to the next.
QPrinter& ViewPrinter();
// The print dialog, then the page; false when cancelled or nothing printed.
bool PrintViewWithDialog(const CScopeView& view, QWidget* parent);
// The print preview window (modal) of the view's page.
void PreviewView(const CScopeView& view, QWidget* parent);
// The page setup dialog of the application's printer.
void PrintSetup(QWidget* parent);
