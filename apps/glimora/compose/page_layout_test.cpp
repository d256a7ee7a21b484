/*
 * Drives the page layout sheet in a headless application and checks its fields, the windows it
 * opens and their pixels. Each test builds an App, opens small single-coloured images in it and
 * works the sheet by clicking controls through their numeric ids, either on a sheet it made itself
 * or on the one that the menu command opens. The profile, the kept settings, the sheet answerer
 * and the language outlive a single sheet, so the tests reset them.
 */
#include "compose/page_layout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include "compose/edf_sheet_area.h"
#include "i18n/i18n.h"
#include "image/dib_convert.h"
#include "platform/message.h"
#include "platform/profile.h"
#include "shell/headless_test_support.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/print.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/msgbox.h"

namespace compose {
namespace {

// Pictures go into the build folder, wherever the tests run from.
QString Out(const QString& name) { return QDir(COMPOSE_SHOTS).absoluteFilePath(name); }

// The colour arguments follow the byte order of a 24-bit DIB, blue first: 0, 0, 255 is red.
PackedDib Filled(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  PackedDib d = PackedDib::Create(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = d.bits() + static_cast<size_t>(y) * d.stride() + 3 * static_cast<size_t>(x);
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  return d;
}

// Clears the profile and the kept settings before anything reads them, so no test sees the title
// or page size of the one before. Views and commands are registered ahead of Start.
struct App {
  CScopeApp app;
  App() {
    ProfileStore::Instance().Clear();
    KeptMosaicSettings() = MosaicKept{};
    RegisterImageViews(app);
    RegisterSheetCommands(app);
    EXPECT_TRUE(app.Start(HeadlessStart(app)));
  }
  // The answerer goes first because it is not part of this object. The windows are destroyed and
  // their pending events run while the application is still up; ExitInstance comes last.
  ~App() {
    SetSheetAnswerer(nullptr);
    for (CMDIChildWnd* c : app.MainFrame()->Children()) c->DestroyWindow();
    QCoreApplication::processEvents();
    app.ExitInstance();
  }
  CScopeView* Open(PackedDib d, const char16_t* title) {
    NewImageArgs a;
    a.pathOrTitle = WString(u"*") + title;
    return static_cast<CScopeView*>(app.NewImageFrame(std::move(d), std::move(a)));
  }
  std::vector<CScopeView*> Windows() const {
    std::vector<CScopeView*> out;
    for (CMDIChildWnd* c : app.MainFrame()->Children()) out.push_back(dynamic_cast<CScopeView*>(c->GetActiveView()));
    return out;
  }
};

// Alternates between Qt's events and the message queue, because handling one may post to the
// other; a single round could leave such follow-up work undone.
void Pump() {
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::processEvents();
    MessageQueue::Instance().Pump();
  }
}

std::vector<ImageSourceRef> SourcesOf(const std::vector<CScopeView*>& views) {
  std::vector<ImageSourceRef> out;
  for (CScopeView* v : views) out.push_back({v->title, v->ImageSlot(), 0});
  return out;
}

TEST(PageLayoutSheet, ListButtonsSetTheGridAndTheQuarterSizeComesBack) {
  App a;
  std::vector<CScopeView*> views;
  for (const char16_t* t : {u"a", u"b", u"c", u"d"}) views.push_back(a.Open(Filled(8, 8, 0, 0, 0), t));
  CMosaicSheet sheet(SourcesOf(views));
  ASSERT_TRUE(sheet.Prepare());
  CPageImgList& list = sheet.list;
  QListWidget* avail = list.lists.Available();
  EXPECT_TRUE(avail->item(1)->isSelected());  // the second line starts selected
  list.ControlAs<QPushButton>(1437)->click();
  list.ControlAs<QPushButton>(1445)->click();
  // The first button added the preselected b and the second added all four lines, so the list is
  // b, a, b, c, d: an image may be chosen twice.
  ASSERT_EQ(sheet.selection.selected().size(), 5u);
  EXPECT_EQ(sheet.params.columns, 3);  // five images: 3 x 2
  EXPECT_EQ(sheet.params.rows, 2);
  // "Remove" of the second and fourth lines takes exactly those.
  QListWidget* sel = list.lists.Selected();
  // Both lines are marked before the click. Were they taken out one at a time, the fourth line
  // would have moved up to index 2 by the second removal.
  sel->item(1)->setSelected(true);
  sel->item(3)->setSelected(true);
  list.ControlAs<QPushButton>(1438)->click();
  std::vector<WString> names;
  for (const ImageListEntry& e : sheet.selection.selected()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<WString>{u"b", u"b", u"d"}));
  // Three images: (int) sqrt(3) + 1 = 2 columns.
  EXPECT_EQ(sheet.params.columns, 2);
  EXPECT_TRUE(list.IsModified());
  list.ControlAs<QPushButton>(1439)->click();
  // An empty selection falls back to the 1 x 1 grid of zero images.
  EXPECT_EQ(sheet.params.columns, 1);
  EXPECT_EQ(sheet.params.applyFlag, 0);

  sheet.SetActivePage(1);
  CPagePageset& p = sheet.params;
  // Stands in for a chosen printer. Multiplying comes first, 1241 x 4 = 4964, so the later
  // division by 4 is exact and gives 1241 back although it is no multiple of 4.
  p.printerWidth = 1241;
  p.printerHeight = 1754;
  p.ControlAs<QAbstractButton>(1511)->click();  // quarter on -> off: four times
  EXPECT_EQ(KeptMosaicSettings().pageWidth, 4964);
  p.ControlAs<QAbstractButton>(1511)->click();
  EXPECT_EQ(KeptMosaicSettings().pageWidth, 1241);
  EXPECT_EQ(KeptMosaicSettings().pageHeight, 1754);
  // Texts longer than the kept buffers are cut; a grid outside 1..100000 is refused when read back.
  p.ControlAs<QLineEdit>(1513)->setText(QString(150, 'T'));
  EXPECT_EQ(KeptMosaicSettings().title.size(), 99u);
  // Has to exist before the 0 is typed: setText alone sets off the refusal, and its message is
  // expected in this list.
  ScopedMessageBoxes boxes;
  p.ControlAs<QLineEdit>(1502)->setText("0");
  EXPECT_FALSE(boxes.boxes.shown.empty());
}

// Apply draws every page and opens it; the page prints through the host's printing to a PDF that shows it.
TEST(PageLayoutSheet, ApplyOpensEveryPageAndThePagePrintsToPdf) {
  App a;
  std::vector<CScopeView*> views = {a.Open(Filled(200, 100, 0, 0, 255), u"red.tif"), a.Open(Filled(50, 300, 0, 255, 0), u"green.tif"),
                                    a.Open(Filled(60, 60, 255, 0, 0), u"blue.tif")};
  // Works the sheet in place of a user once the command routed below opens it, so it must be
  // installed before that call.
  SetSheetAnswerer([](CPropertySheet& s) -> INT_PTR {
    auto& sheet = static_cast<CMosaicSheet&>(s);
    sheet.list.ControlAs<QPushButton>(1445)->click();
    sheet.SetActivePage(1);
    CPagePageset& p = sheet.params;
    p.ControlAs<QLineEdit>(1513)->setText("Sample plate 7");
    p.ControlAs<QLineEdit>(1514)->setText("Lab 3");
    p.ControlAs<QAbstractButton>(1504)->click();  // Auto off: 1 x 2 gives two pages
    // This field holds the rows and 1503 the columns. Three images at two a page give 3 / 2 = 1
    // page plus 1 for the remainder.
    p.ControlAs<QLineEdit>(1502)->setText("1");
    p.ControlAs<QLineEdit>(1503)->setText("2");
    p.ControlAs<QAbstractButton>(1507)->click();  // default size 1024 x 1280
    // Apply already opens the pages. Cancel then only closes the sheet, so exactly two windows are
    // added.
    s.PressApply();
    s.PressCancel();
    return s.ResultCode();
  });
  const size_t before = a.Windows().size();
  a.app.MainFrame()->RouteCommand(::ids::kCmdMosaic);
  Pump();
  const std::vector<CScopeView*> all = a.Windows();
  ASSERT_EQ(all.size(), before + 2);
  // New windows follow the earlier ones in the list, so index before is page 1 and the next is
  // page 2.
  const QImage page = DibToQImage(all[before]->Image());
  ASSERT_EQ(page.width(), 1024);
  ASSERT_EQ(page.height(), 1280);
  EXPECT_TRUE(page.save(Out("page_layout_page1.png")));
  EXPECT_TRUE(DibToQImage(all[before + 1]->Image()).save(Out("page_layout_page2.png")));
  // Two cells of (1024 - 30) / 2 = 497 wide: the red image fills its cell's width, centred vertically.
  EXPECT_EQ(page.pixelColor(12, 5), QColor(Qt::white));
  // With a single row the picture area is centred half a text line above 640, so a probe at y =
  // 640 crosses every fitted picture.
  EXPECT_EQ(page.pixelColor(250, 640), QColor(255, 0, 0));
  EXPECT_EQ(page.pixelColor(12, 640), QColor(255, 0, 0));
  EXPECT_EQ(page.pixelColor(250, 200), QColor(Qt::white));  // above the fitted image
  // The second cell runs from 517 to 1014. A picture 197 wide is shifted by (497 - 197) / 2 = 150
  // and covers 667 to 864, which takes in 760 and leaves 530 blank.
  EXPECT_EQ(page.pixelColor(760, 640), QColor(0, 255, 0));  // the tall one, centred across
  EXPECT_EQ(page.pixelColor(530, 640), QColor(Qt::white));
  // Looks for one dark pixel anywhere in the rectangle, because the exact shape and smoothing of
  // the letters depend on the font.
  const auto darkIn = [&](QRect r) {
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (qGray(page.pixel(x, y)) < 100) return true;
    return false;
  };
  EXPECT_TRUE(darkIn({400, 0, 224, 20}));      // the title
  EXPECT_TRUE(darkIn({900, 1260, 123, 19}));   // "Pg.   1/2"
  EXPECT_TRUE(darkIn({480, 1260, 64, 19}));    // the footer
  // The second page holds the blue image alone.
  const QImage second = DibToQImage(all[before + 1]->Image());
  EXPECT_EQ(second.pixelColor(250, 640), QColor(0, 0, 255));
  // Image index 2 lands on page 2 / 2 = 1 in cell 2 % 2 = 0, so the right-hand cell has nothing to
  // draw.
  EXPECT_EQ(second.pixelColor(760, 640), QColor(Qt::white));

  // Printed through the host's printing into a PDF, then turned back into a picture.
  const QString pdf = Out("page_layout_page1.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  printer.setResolution(100);
  ASSERT_TRUE(PrintView(*all[before], printer));
  const QString tool = QStandardPaths::findExecutable("pdftoppm");
  ASSERT_FALSE(tool.isEmpty()) << "pdftoppm (poppler-utils) is missing";
  QProcess run;
  // With -singlefile the tool adds no page number to the output name, just ".png", which is the
  // name loaded below.
  run.start(tool, {"-png", "-r", "50", "-singlefile", pdf, Out("page_layout_page1_pdf")});
  ASSERT_TRUE(run.waitForFinished(60000));
  ASSERT_EQ(run.exitCode(), 0);
  const QImage printed(Out("page_layout_page1_pdf.png"));
  ASSERT_FALSE(printed.isNull());
  // The page is drawn as large as the paper allows: find the red cell and the green one in it.
  int red = 0, green = 0;
  for (int y = 0; y < printed.height(); ++y)
    for (int x = 0; x < printed.width(); ++x) {
      const QColor c = printed.pixelColor(x, y);
      // The limits are loose because scaling blends colours along the edges.
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
      if (c.green() > 200 && c.red() < 60 && c.blue() < 60) ++green;
    }
  EXPECT_GT(red, 0);
  EXPECT_GT(green, 0);
  // The areas are about 233,000 and 123,000 pixels, and scaling the page evenly keeps their order.
  EXPECT_GT(green, red);  // on the page the green image is 197 x 1183, the red one 497 x 248
}

TEST(PageLayoutSheet, AGridTooFineForThePageIsRefusedWithAMessage) {
  App a;
  std::vector<CScopeView*> views = {a.Open(Filled(8, 8, 0, 0, 0), u"a")};
  ScopedMessageBoxes boxes;
  CMosaicSheet sheet(SourcesOf(views));
  ASSERT_TRUE(sheet.Prepare());
  sheet.list.ControlAs<QPushButton>(1445)->click();
  sheet.SetActivePage(1);
  sheet.params.ControlAs<QAbstractButton>(1504)->click();
  // 5000 columns are within the field's range, but their 5001 gaps of 10 need 50010 pixels on a
  // page 1024 wide. So the layout refuses on Apply, not the field, and one message is expected in
  // total.
  sheet.params.ControlAs<QLineEdit>(1503)->setText("5000");
  const size_t before = a.Windows().size();
  EXPECT_FALSE(sheet.PressApply());
  Pump();
  EXPECT_EQ(a.Windows().size(), before);
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.boxes.shown[0].text, WString(i18n_string("ids_mosaictoosmall")));
}

TEST(PageLayoutSheet, ScreenshotsInEnglishAndGerman) {
  App a;
  std::vector<CScopeView*> views = {a.Open(Filled(8, 8, 0, 0, 0), u"/data/plate1.tif"), a.Open(Filled(8, 8, 0, 0, 0), u"/data/plate2.tif")};
  for (const char* language : {"en", "de"}) {
    i18n_load(GLIMORA_LANG_SOURCE, language);
    CMosaicSheet sheet(SourcesOf(views));
    ASSERT_TRUE(sheet.Prepare());
    sheet.list.ControlAs<QPushButton>(1445)->click();
    // The cast picks QDialog's plain show(), which returns at once, so the pages can be switched
    // and grabbed from here.
    static_cast<QDialog&>(sheet).show();
    // Lets the pending layout and paint events run before the grab.
    QApplication::processEvents();
    EXPECT_TRUE(sheet.grab().save(Out(QString("page_layout_list_%1.png").arg(language))));
    sheet.SetActivePage(1);
    QApplication::processEvents();
    EXPECT_TRUE(sheet.grab().save(Out(QString("page_layout_parameters_%1.png").arg(language))));
    static_cast<QDialog&>(sheet).hide();
  }
  // The loaded language stays in force after this test, so English is put back for the others.
  i18n_load(GLIMORA_LANG_SOURCE, "en");
}

}  // namespace
}  // namespace compose
