// The real program for the tests under Xvfb: the application's own start-up with a hook that works the
// window as a person would and saves pictures of the screen. Built with the tests only; the shipped program
// has no such switches.
//
//   glimora-walk --screenshot FILE [--menu-shot FILE] [--deadline SECONDS]
//   glimora-walk --make-fixtures DIR
//   glimora-walk --image-walk PREFIX [--deadline SECONDS] FILES...
//   glimora-walk --camera-walk FOLDER --screenshot FILE [--deadline SECONDS]
//   glimora-walk --network-walk FOLDER --screenshot FILE (a network camera in BRINET_CONFIG)
//   glimora-walk --trigger-walk --screenshot FILE [--deadline SECONDS]
//   glimora-walk --grey-walk --screenshot FILE [--deadline SECONDS] (the grey calibration, grey_walk.h)
//   glimora-walk --dialog-walk PREFIX [--deadline SECONDS] (every command and dialog, dialog_walk.h)
//   glimora-walk --pane-walk PREFIX [--second] [--deadline SECONDS] (the panes' auto-hide, pane_walk.h)
//   glimora-walk --source-walk [--deadline SECONDS] (live sources switched in turn, source_walk.h)
//   glimora-walk --unplug-walk --screenshot FILE [--deadline SECONDS] (the camera unplugged while live)
//   glimora-walk --exposure-walk set|check:TIME:GAIN (the camera's exposure across a restart)
//   glimora-walk --wb-area-walk --screenshot FILE (the white-balance rectangle shown and dragged)
//   glimora-walk --qt-texts PREFIX (Qt's own texts: the open dialog and a Yes/No/Cancel question)
//
// The first form pictures the main frame and, with --menu-shot, its open File menu. The second writes the
// image files of every format the format table lists (PNG, 16-bit TIFF, JPEG, 8-bit BMP, FITS, SER; each
// 320 × 240 with its name drawn in) and a PNG for the file dialog, g.png. The third opens FILES as the
// program's command line does, then opens g.png (beside the first file) through the real file dialog,
// zooms with rulers and grid, calibrates, undoes an edit, saves through the dialog, steps a SER video and
// compares two images, previews and prints an image (PREFIX-print.pdf) and shows the thumbnail window,
// picturing each step as PREFIX-<step>.png. The fourth shows the first camera of the
// device list live (camera_walk.h) with its captures in FOLDER. Every form quits with 0 when every check
// and picture succeeded.
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QComboBox>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "camera/camera_module.h"
#include "i18n/i18n.h"
#include "capture/capture_module.h"
#include "filters/filters_module.h"
#include "image/dib_convert.h"
#include "image/imagefile.h"
#include "props/props_module.h"
#include "ser_file.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "table/config_dialogs.h"
#include "widgets/msgbox.h"
#include "widgets/propsheet.h"
#include "table/table_module.h"
#include "table/types.h"
#include "measureview/view_manager.h"
#include "testing/camera_walk.h"
#include "testing/dialog_walk.h"
#include "testing/pane_walk.h"
#include "testing/grey_walk.h"
#include "testing/source_walk.h"
#include "testing/trigger_walk.h"
#include "view/calibrate_dlg.h"
#include "view/compare_view.h"
#include "view/print.h"
#include "view/scope_frame.h"
#include "view/scope_view.h"
#include "view/thumbnail_view.h"
#include "view/view_ids.h"
#include "view/view_module.h"
#include "widgets/shot/shot_app.h"

namespace {

bool grabScreen(const QString& file) {
  const bool ok = glimora_shot::SaveScreen(file);
  std::printf("walk: picture %s %s\n", file.toUtf8().constData(), ok ? "saved" : "FAILED");
  return ok;
}

// The fixture picture of a format: a colour field, a circle, a ramp and the name.
QImage fixturePicture(const QString& name, QColor field) {
  QImage img(320, 240, QImage::Format_RGB888);
  QPainter p(&img);
  QLinearGradient g(0, 0, 320, 240);
  g.setColorAt(0, field.lighter(150));
  g.setColorAt(1, field.darker(200));
  p.fillRect(img.rect(), g);
  p.setPen(QPen(Qt::white, 3));
  p.drawEllipse(QPoint(240, 150), 50, 50);
  for (int x = 0; x < 320; ++x) {
    p.setPen(QColor(x * 255 / 319, x * 255 / 319, x * 255 / 319));
    p.drawLine(x, 220, x, 239);
  }
  QFont f = p.font();
  f.setPixelSize(48);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(10, 20, 300, 80), Qt::AlignLeft | Qt::AlignVCenter, name);
  return img;
}

bool makeFixtures(const QString& dir) {
  QDir().mkpath(dir);
  auto path = [&](const char* n) { return QtToW(QDir(dir).filePath(n)); };
  bool ok = true;
  auto save = [&](const char* n, const QImage& img) {
    PackedDib d = QImageToDib(img);
    std::string why;
    const bool saved = d && SaveImageFile(path(n), d.get(), nullptr, nullptr, 0, &why);
    std::printf("fixtures: %s %d bits %s %s\n", n, d ? d.bitCount() : 0, saved ? "written" : "FAILED", why.c_str());
    ok = ok && saved;
  };
  save("a.png", fixturePicture("PNG", QColor(30, 90, 200)));
  save("b.tif", fixturePicture("TIFF 16", QColor(40, 160, 70)).convertToFormat(QImage::Format_RGBX64));
  save("c.jpg", fixturePicture("JPEG", QColor(200, 120, 30)));
  save("d.bmp", fixturePicture("BMP 8", QColor(128, 128, 128)).convertToFormat(QImage::Format_Grayscale8));
  save("e.fits", fixturePicture("FITS", QColor(150, 40, 160)).convertToFormat(QImage::Format_RGBX64));
  save("g.png", fixturePicture("Dialog", QColor(180, 30, 60)));
  brinet::SerWriter w;
  bool ser = w.Open(WToUtf8(path("f.ser")), 320, 240);
  for (int frame = 0; frame < 3 && ser; ++frame) {
    const QImage img = fixturePicture(QString("SER %1").arg(frame + 1), QColor(20, 140, 150));
    std::vector<uint8_t> rgb(brinet::Stride24(320) * 240);
    for (int y = 0; y < 240; ++y) std::memcpy(rgb.data() + brinet::Stride24(320) * y, img.constScanLine(y), 320 * 3);
    ser = w.Write(rgb.data(), static_cast<uint32_t>(frame * 40));
  }
  ser = w.Close() && ser;
  std::printf("fixtures: f.ser %s\n", ser ? "written" : "FAILED");
  return ok && ser;
}

CScopeView* viewTitled(CMainFrame* f, const char16_t* title) {
  for (CMDIChildWnd* c : f->Children())
    if (auto* v = dynamic_cast<CScopeView*>(c->GetActiveView()))
      if (v->title == title) return v;
  return nullptr;
}

std::vector<uint8_t> bytesOf(const void* dib) {
  const auto* p = static_cast<const uint8_t*>(dib);
  return std::vector<uint8_t>(p, p + DibContentSize(dib));
}

// Once the modal window of type T that the next command opens is up, hands it to `answer` (a minute at most;
// without it the walk fails).
template <typename T>
void whenModal(const char* what, bool* ok, std::function<void(T*)> answer) {
  auto* poll = new QTimer;
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(poll, &QTimer::timeout, [poll, started, what, ok, answer] {
    auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) {
      if (started->elapsed() < 60000) return;
      std::printf("walk: no %s\n", what);
      *ok = false;
      poll->deleteLater();
      return;
    }
    poll->stop();
    poll->deleteLater();
    answer(d);
  });
  poll->start(100);
}

// Answers the file dialog: types the file's name into the dialog's name field in its folder, pictures it,
// and presses the dialog's accept button.
void answerFileDialog(const QString& file, const QString& picture, bool* ok) {
  whenModal<QFileDialog>("file dialog", ok, [file, picture, ok](QFileDialog* d) {
    d->setDirectory(QFileInfo(file).absolutePath());
    if (auto* name = d->findChild<QLineEdit*>("fileNameEdit")) name->setText(QFileInfo(file).fileName());
    // A moment for the folder's listing to show before the picture.
    QTimer::singleShot(400, [d, file, picture, ok] {
      if (!picture.isEmpty()) *ok = grabScreen(picture) && *ok;
      std::printf("walk: file dialog takes %s\n", d->selectedFiles().join(",").toUtf8().constData());
      static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, through the public base
    });
  });
}

// Pictures the print preview window once it has drawn its page, and closes it.
void answerPrintPreview(const QString& picture, bool* ok) {
  whenModal<QPrintPreviewDialog>("print preview", ok, [picture, ok](QPrintPreviewDialog* d) {
    d->resize(900, 760);
    QTimer::singleShot(800, [d, picture, ok] {
      *ok = grabScreen(picture) && *ok;
      d->reject();
    });
  });
}

// Qt's own texts in the program's language: File > Open's dialog and the question with Yes, No and Cancel that an
// edited image's close asks, each
// pictured (PREFIX-open-dialog.png, PREFIX-question.png) with its texts printed, then cancelled.
void StartQtTextsWalk(CMainFrame* frame, const QString& prefix, bool* ok, std::function<void()> done) {
  whenModal<QFileDialog>("open dialog", ok, [prefix, ok](QFileDialog* d) {
    QTimer::singleShot(400, [d, prefix, ok] {
      *ok = grabScreen(prefix + "-open-dialog.png") && *ok;
      QStringList labels;
      for (QLabel* l : d->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty()) labels << l->text();
      std::printf("walk: open dialog \"%s\"\n", labels.join("\" \"").toUtf8().constData());
      const auto* lookIn = d->findChild<QLabel*>("lookInLabel");
      if (std::strcmp(i18n_language(), "en") != 0 && (!lookIn || lookIn->text() == "Look &in:")) {
        std::printf("walk: the open dialog's texts are Qt's English\n");
        *ok = false;
      }
      d->reject();
    });
  });
  frame->RouteCommand(ids::kCmdFileOpen);  // returns when the dialog was answered
  whenModal<QMessageBox>("question", ok, [prefix, ok](QMessageBox* b) {
    QTimer::singleShot(300, [b, prefix, ok] {
      *ok = grabScreen(prefix + "-question.png") && *ok;
      QStringList buttons;
      for (QAbstractButton* button : b->buttons()) buttons << button->text();
      std::printf("walk: question buttons \"%s\"\n", buttons.join("\" \"").toUtf8().constData());
      if (std::strcmp(i18n_language(), "en") != 0 && buttons.contains("&Yes")) {
        std::printf("walk: the question's buttons are Qt's English\n");
        *ok = false;
      }
      b->button(QMessageBox::Cancel)->click();
    });
  });
  // The question an edited image's close asks.
  AfxMessageBox(i18n_format(i18n_string("ids_savechanges"), {u"a.png"}), MB_YESNOCANCEL | MB_ICONQUESTION);
  done();
}

class Walk {
 public:
  Walk(CScopeApp& app, QString prefix, std::vector<WString> files) : app_(app), prefix_(std::move(prefix)), files_(std::move(files)) {}

  void Run() {
    main_ = app_.MainFrame();
    // Unexpected boxes are told and answered "No" (the close asks to save the edited images).
    auto* boxes = new QTimer(main_);
    QObject::connect(boxes, &QTimer::timeout, [] {
      if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        std::printf("walk: box \"%s\"\n", b->text().toUtf8().constData());
        QAbstractButton* no = b->button(QMessageBox::No);
        (no ? no : b->buttons().value(0))->click();
      }
    });
    boxes->start(150);
    const int opened = OpenCommandLineFiles(files_);
    check(opened == static_cast<int>(files_.size()), "every file of the command line opened");
    step(1500, [this] {
      main_->RouteCommand(ids::kCmdWindowTileHorz);
      for (CMDIChildWnd* c : main_->Children())
        if (auto* v = dynamic_cast<CScopeView*>(c->GetActiveView()))
          std::printf("walk: open %s kind %d %dx%d %d bits, zoom %d/%d in %dx%d (scroll %d)\n", WToUtf8(v->title).c_str(), v->kind,
                      DibHeader(v->Image())->biWidth, DibHeader(v->Image())->biHeight, DibHeader(v->Image())->biBitCount,
                      v->Zoom().numerator, v->Zoom().denominator, v->viewport()->width(), v->viewport()->height(),
                      v->horizontalScrollBar()->maximum());
    });
    step(800, [this] { shot("open"); });
    step(300, [this] {
      const size_t before = main_->Children().size();
      const QString dialogFile = QFileInfo(WToQt(files_.front())).dir().filePath("g.png");
      answerFileDialog(dialogFile, prefix_ + "-file-dialog.png", &ok_);
      main_->RouteCommand(ids::kCmdFileOpen);  // returns when the dialog was answered
      check(main_->Children().size() == before + 1 && viewTitled(main_, u"g.png"), "g.png opened through the file dialog");
    });
    step(600, [this] {
      CScopeView* v = activate(u"b.tif");
      if (!v) return;
      frameOf(v)->SubWindow()->showMaximized();
      const ZoomRatio before = v->Zoom();
      main_->RouteCommand(vids::kCmdZoomActual);
      main_->RouteCommand(vids::kCmdZoomIn);
      main_->RouteCommand(vids::kCmdZoomIn);
      main_->RouteCommand(vids::kCmdGridRuler);
      check(v->Zoom().numerator * before.denominator > before.numerator * v->Zoom().denominator, "the TIFF zoomed in");
      check(v->gridMode == 1 && frameOf(v)->RulersShown(), "grid and rulers on");
      check(v->IsHighBitRgb(), "the TIFF has 16-bit samples");
      // The pointer a third into the picture.
      const RECT ir = v->GetImageRect();
      const QPoint inside(ir.left + (ir.right - ir.left) / 3, ir.top + (ir.bottom - ir.top) / 3);
      QCursor::setPos(v->viewport()->mapToGlobal(inside));
      v->NotifyRulerPosition(inside);
    });
    // The pointer moved over the TIFF once it is laid out: the status bar names the pixel under it and its
    // samples.
    step(800, [] { QCursor::setPos(QCursor::pos() + QPoint(3, 2)); });
    step(500, [this] {
      const WString pane = main_->StatusBar()->PaneText(ids::kStatusDefault);
      std::printf("walk: status \"%s\"\n", WToUtf8(pane).c_str());
      check(pane.rfind(u"X: ", 0) == 0 && pane.find(u"R: ") != WString::npos, "the status bar shows the pixel under the pointer");
      shot("zoom-grid");
    });
    step(300, [this] {
      CScopeView* v = activate(u"a.png");
      if (!v) return;
      frameOf(v)->SubWindow()->showMaximized();
      main_->RouteCommand(vids::kCmdZoomActual);
      main_->RouteCommand(vids::kCmdCalibrate);
      auto* dlg = v->findChild<CCalibrateDlg*>();
      check(dlg != nullptr && v->calibrating(), "the calibration window opened");
      if (!dlg) return;
      dlg->move(main_->mapToGlobal(QPoint(main_->width() - dlg->width() - 40, 140)));
      dlg->SetDlgItemText(calib::kLength, u"100");
      dlg->ControlAs<QComboBox>(calib::kUnit)->setCurrentIndex(1);
      dlg->SetDlgItemText(calib::kName, u"Walk objective");
      check(dlg->AddEntry(), "the calibration was added");
      check(v->resolution() > 0, "the view has a resolution");
      // The measurement table's unit (µm) stands in, so that the rulers count in it.
      SetCurrentUnitProvider([] { return LengthUnitInfo{1e6, u"µm", u"µm"}; });
      frameOf(v)->SendMessage(vids::kMsgRulersFollow);
      std::printf("walk: calibration %s, pane \"%s\"\n", WToUtf8(dlg->FormatResult()).c_str(), WToUtf8(v->CalibrationPaneText()).c_str());
    });
    step(800, [this] { shot("calibrate"); });
    step(300, [this] {
      CScopeView* v = viewTitled(main_, u"a.png");
      if (v) v->CloseToolDialogs();
      v = activate(u"d.bmp");
      if (!v) return;
      frameOf(v)->SubWindow()->showMaximized();
      original_ = bytesOf(v->Image());
      main_->RouteCommand(vids::kCmdFlipVertical);
      check(bytesOf(v->Image()) != original_ && v->modifiedImage, "the BMP was flipped");
    });
    step(800, [this] { shot("flipped"); });
    step(300, [this] {
      CScopeView* v = viewTitled(main_, u"d.bmp");
      if (!v) return check(false, "d.bmp open");
      main_->RouteCommand(ids::kCmdEditUndo);
      check(bytesOf(v->Image()) == original_, "undo restored the BMP");
      main_->RouteCommand(vids::kCmdFlipHorizontal);
      savedPath_ = QFileInfo(WToQt(files_.front())).dir().filePath("saved.png");
      answerFileDialog(savedPath_, QString(), &ok_);
      main_->RouteCommand(ids::kCmdFileSaveAs);
      ImageFile f;
      check(OpenImageFile(QtToW(savedPath_), f) && f.dib && bytesOf(f.dib.get()) == bytesOf(v->Image()), "saved and read back");
      check(!v->modifiedImage && v->title == u"saved.png", "the view took the saved file's name");
    });
    step(500, [this] {
      CScopeView* v = activate(u"f.ser");
      if (!v) return;
      main_->RouteCommand(vids::kCmdSerNext);
      check(v->Ser() && v->Ser()->Index() == 1, "the SER video stepped to its second frame");
      CScopeView* a = viewTitled(main_, u"a.png");
      CScopeView* c = viewTitled(main_, u"c.jpg");
      CCompareFrame* f = a && c ? CompareViews({a, c}) : nullptr;
      check(f != nullptr, "the compare window opened");
      if (f) f->SubWindow()->showMaximized();
    });
    step(800, [this] { shot("compare"); });
    step(300, [this] {
      CScopeView* v = activate(u"c.jpg");
      if (!v) return;
      answerPrintPreview(prefix_ + "-print-preview.png", &ok_);
      main_->RouteCommand(vids::kCmdFilePrintPreview);  // returns when the preview was closed
      QPrinter& printer = ViewPrinter();
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(prefix_ + "-print.pdf");
      QFile pdf(prefix_ + "-print.pdf");
      const bool printed = PrintView(*v, printer) && pdf.open(QIODevice::ReadOnly);
      const QByteArray bytes = printed ? pdf.readAll() : QByteArray();
      check(bytes.startsWith("%PDF-") && bytes.contains("/Subtype /Image") && bytes.contains("/Width 320"),
            "the JPEG printed to a PDF page");
    });
    step(300, [this] {
      main_->RouteCommand(ids::kCmdThumbnailView);
      CThumbnailView* t = TheThumbnailView();
      check(t != nullptr && t->Entries().size() >= 6, "the thumbnail window shows the open images");
      if (!t) return;
      static_cast<CMDIChildWnd*>(t->parentWidget())->SubWindow()->showMaximized();
      t->ClickItem(0, false);
      t->ClickItem(2, true);
      main_->UpdateCommandUI();
      std::printf("walk: thumbnails %s selected\n", WToUtf8(t->StatusText()).c_str());
    });
    step(800, [this] { shot("thumbnails"); });
    step(300, [this] { glimora_shot::CloseDiscarding(main_); });
    next(0);
  }
  bool ok() const { return ok_; }

 private:
  // Steps run one after another: a step that runs a modal dialog holds the next one back.
  void step(int ms, std::function<void()> f) { steps_.push_back({ms, std::move(f)}); }
  void next(size_t i) {
    if (i >= steps_.size()) return;
    QTimer::singleShot(steps_[i].first, [this, i] {
      steps_[i].second();
      next(i + 1);
    });
  }
  void shot(const char* name) { ok_ = grabScreen(prefix_ + "-" + name + ".png") && ok_; }
  void check(bool c, const char* what) {
    std::printf("walk: %s: %s\n", what, c ? "yes" : "NO");
    ok_ = ok_ && c;
  }
  static CScopeFrame* frameOf(CScopeView* v) { return static_cast<CScopeFrame*>(v->ParentFrame()); }
  CScopeView* activate(const char16_t* title) {
    CScopeView* v = viewTitled(main_, title);
    check(v != nullptr, WToUtf8(WString(title) + u" is open").c_str());
    if (v) v->ParentFrame()->MDIActivate();
    return v;
  }

  CScopeApp& app_;
  QString prefix_;
  std::vector<WString> files_;
  CMainFrame* main_ = nullptr;
  std::vector<std::pair<int, std::function<void()>>> steps_;
  bool ok_ = true;
  std::vector<uint8_t> original_;
  QString savedPath_;
};

// The measurement table's editors as the measure list page opens them, each pictured over the main frame:
// a new Lua object with a column chosen, the measurement types, the Lua objects.
bool pictureTableDialogs(CMainFrame* f, const QString& prefix) {
  bool ok = true;
  auto settle = [] {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 600) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  };
  auto place = [f](CDialog& d) {
    d.adjustSize();
    d.move(f->mapToGlobal(QPoint(f->width() / 2 - d.width() / 2, 120)));
  };
  std::vector<table::LuaobjRecord> none;
  {
    table::CLuaDlg lua(none, f);
    ok = lua.Create(f) && ok;
    lua.ControlAs<QComboBox>(1152)->setCurrentIndex(12);
    lua.SetDlgItemText(1041, u"/home/user/scripts/hollowness.lua");
    place(lua);
    settle();
    ok = grabScreen(prefix + "-lua.png") && ok;
    std::printf("walk: Lua object \"%s\", type \"%s\", OK %s\n", lua.windowTitle().toUtf8().constData(),
                lua.ControlAs<QComboBox>(1143)->currentText().toUtf8().constData(),
                lua.GetDlgItem(IDOK).IsWindowEnabled() ? "on" : "off");
    lua.OnCancel();
  }
  {
    table::CMeatypeDlg types({{"a", u"Spaltmaß", {10, 10}}, {"b", u"Bohrung mit Abstand", {13, 13, 5}}}, f);
    ok = types.Create(f) && ok;
    place(types);
    settle();
    ok = grabScreen(prefix + "-meatypes.png") && ok;
    types.OnCancel();
  }
  {
    CPropertySheet sheet(u"Messung", f);
    table::CMeasureListPage page;
    sheet.AddPage(&page);
    ok = sheet.Prepare() && ok;
    sheet.QDialog::show();
    sheet.adjustSize();
    sheet.move(f->mapToGlobal(QPoint(f->width() / 2 - sheet.width() / 2, 80)));
    settle();
    ok = grabScreen(prefix + "-page.png") && ok;
    sheet.QDialog::close();
  }
  {
    table::LuaobjRecord r;
    r.guid = "walk";
    r.column = 17;
    r.type = 37;
    r.kind = table::LuaPercent;
    table::CLuamanDlg man({r}, f);
    ok = man.Create(f) && ok;
    place(man);
    settle();
    ok = grabScreen(prefix + "-luaman.png") && ok;
    man.OnCancel();
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Glimora");
  QString shot, menuShot, fixtures, imageWalk, cameraWalk, networkWalk, tableDialogs, dialogWalk, exposureWalk, paneWalk,
      qtTexts;
  bool triggerWalk = false, greyWalk = false, sourceWalk = false, unplugWalk = false, wbAreaWalk = false, secondRun = false;
  std::vector<WString> files;
  int deadline = 60;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) shot = argv[++i];
    else if (!std::strcmp(argv[i], "--menu-shot") && i + 1 < argc) menuShot = argv[++i];
    else if (!std::strcmp(argv[i], "--deadline") && i + 1 < argc) deadline = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--make-fixtures") && i + 1 < argc) fixtures = argv[++i];
    else if (!std::strcmp(argv[i], "--image-walk") && i + 1 < argc) imageWalk = argv[++i];
    else if (!std::strcmp(argv[i], "--camera-walk") && i + 1 < argc) cameraWalk = argv[++i];
    else if (!std::strcmp(argv[i], "--network-walk") && i + 1 < argc) networkWalk = argv[++i];
    else if (!std::strcmp(argv[i], "--trigger-walk")) triggerWalk = true;
    else if (!std::strcmp(argv[i], "--grey-walk")) greyWalk = true;
    else if (!std::strcmp(argv[i], "--source-walk")) sourceWalk = true;
    else if (!std::strcmp(argv[i], "--unplug-walk")) unplugWalk = true;
    else if (!std::strcmp(argv[i], "--wb-area-walk")) wbAreaWalk = true;
    else if (!std::strcmp(argv[i], "--exposure-walk") && i + 1 < argc) exposureWalk = argv[++i];
    else if (!std::strcmp(argv[i], "--table-dialogs") && i + 1 < argc) tableDialogs = argv[++i];
    else if (!std::strcmp(argv[i], "--dialog-walk") && i + 1 < argc) dialogWalk = argv[++i];
    else if (!std::strcmp(argv[i], "--pane-walk") && i + 1 < argc) paneWalk = argv[++i];
    else if (!std::strcmp(argv[i], "--qt-texts") && i + 1 < argc) qtTexts = argv[++i];
    else if (!std::strcmp(argv[i], "--second")) secondRun = true;
    else files.push_back(QtToW(QString::fromLocal8Bit(argv[i])));
  }
  if (!fixtures.isEmpty()) return makeFixtures(fixtures) ? 0 : 2;
  CapdeckLibraries libraries(ShippedMakerLibraries());  // outlives the application
  CScopeApp app;
  RegisterImageViews(app);
  filters::RegisterFilterArea();
  RegisterCameraArea(app);
  RegisterCaptureArea(app, SaveQueueEnv{{}, {}, {}, {}, [](const WString& path) {
                                          std::printf("walk: saved %s\n", WToUtf8(path).c_str());
                                        }, {}});
  table::RegisterMeasureTable(app);
  props::RegisterPropertyPane(app);
  RegisterMeasureArea(&app);
  StartupOptions options;
  options.makers = &libraries;
  if (!app.Start(options)) {
    std::fprintf(stderr, "walk: start-up failed\n");
    return 3;
  }
  bool ok = true;
  QTimer::singleShot(deadline * 1000, [] {
    std::fprintf(stderr, "walk: deadline passed\n");
    QCoreApplication::exit(4);
  });
  Walk walk(app, imageWalk, files);
  if (!imageWalk.isEmpty()) {
    if (files.empty()) {
      std::fprintf(stderr, "walk: no files\n");
      return 5;
    }
    walk.Run();
  } else {
    // Let the window settle (maximised, laid out, painted), then picture it.
    QTimer::singleShot(1500, [&] {
      CMainFrame* f = app.MainFrame();
      if (triggerWalk) {
        StartTriggerWalk(app, shot, [&ok, f](bool walked) {
          ok = walked && ok;
          glimora_shot::CloseDiscarding(f);
        });
        return;
      }
      if (!exposureWalk.isEmpty()) {
        StartExposureWalk(app, exposureWalk, [&ok, f](bool walked) {
          ok = walked && ok;
          f->close();
        });
        return;
      }
      if (wbAreaWalk) {
        StartWhiteBalanceAreaWalk(app, shot, [&ok, f](bool walked) {
          ok = walked && ok;
          f->close();
        });
        return;
      }
      if (unplugWalk) {
        StartUnplugWalk(app, shot, [&ok, f](bool walked) {
          ok = walked && ok;
          f->close();
        });
        return;
      }
      if (sourceWalk) {
        StartSourceSwitchWalk(app, [&ok, f](bool walked) {
          ok = walked && ok;
          glimora_shot::CloseDiscarding(f);
        });
        return;
      }
      if (greyWalk) {
        StartGreyWalk(app, shot, [&ok, f](bool walked) {
          ok = walked && ok;
          glimora_shot::CloseDiscarding(f);
        });
        return;
      }
      if (!paneWalk.isEmpty()) {
        StartPaneWalk(app, paneWalk, secondRun, [&ok, f](bool walked) {
          ok = walked && ok;
          glimora_shot::CloseDiscarding(f);
        });
        return;
      }
      if (!dialogWalk.isEmpty()) {
        StartDialogWalk(app, dialogWalk, [&ok, f](bool walked) {
          ok = walked && ok;
          glimora_shot::CloseDiscarding(f);
        });
        return;
      }
      if (!qtTexts.isEmpty()) {
        StartQtTextsWalk(f, qtTexts, &ok, [f] { glimora_shot::CloseDiscarding(f); });
        return;
      }
      if (!tableDialogs.isEmpty()) {
        ok = pictureTableDialogs(f, tableDialogs) && ok;
        glimora_shot::CloseDiscarding(f);
        return;
      }
      if (!networkWalk.isEmpty()) {
        StartNetworkWalk(app, CameraWalk{shot, networkWalk}, [&ok, f](bool walked) {
          ok = walked && ok;
          glimora_shot::CloseDiscarding(f);
        });
        return;
      }
      if (!cameraWalk.isEmpty()) {
        StartCameraWalk(app, CameraWalk{shot, cameraWalk}, [&ok, f](bool walked) {
          ok = walked && ok;
          glimora_shot::CloseDiscarding(f);
        });
        return;
      }
      std::printf("walk: main frame %dx%d, panes camera %d folders %d undo %d\n", f->width(), f->height(),
                  f->Pane(24) != nullptr, f->Pane(22) != nullptr, f->Pane(23) != nullptr);
      ok = grabScreen(shot) && ok;
      if (menuShot.isEmpty()) {
        glimora_shot::CloseDiscarding(f);
        return;
      }
      QMenu* file = f->menuBar()->actions().value(0) ? f->menuBar()->actions().value(0)->menu() : nullptr;
      if (!file) {
        ok = false;
        glimora_shot::CloseDiscarding(f);
        return;
      }
      f->menuBar()->setActiveAction(f->menuBar()->actions().value(0));
      QTimer::singleShot(800, [&, f, file] {
        ok = grabScreen(menuShot) && ok;
        std::printf("walk: file menu \"%s\"\n", f->menuBar()->actions().value(0)->text().toUtf8().constData());
        file->close();
        glimora_shot::CloseDiscarding(f);
      });
    });
  }
  const int r = QApplication::exec();
  app.ExitInstance();
  std::fflush(stdout);
  ok = ok && walk.ok();
  return r != 0 ? r : (ok ? 0 : 2);
}
