// Figures of Glimora's image view, each printed as "target <name>: <measured> (goal <goal>)":
// - open-to-first-paint of a 20-megapixel (5472 × 3648) TIFF with 16-bit samples: read and decoded, put into
//   a new image window and painted once, fitted to a 1600 × 1000 view;
// - one repaint of the image window (both rulers, the ruler grid, the picture) at 100 % and fitted, against
//   the 33.3 ms between two frames of a 30 fps camera.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "image/dib_convert.h"
#include "image/imagefile.h"
#include "platform/message.h"
#include "platform/profile.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "view/scope_frame.h"
#include "view/view_module.h"

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

constexpr int kWidth = 5472, kHeight = 3648;
constexpr double kFrameMs = 1000.0 / 30.0;

PackedDib deepPicture() {
  PackedDib d = PackedDib::Create(kWidth, kHeight, 48);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(d.bits() + static_cast<size_t>(d.stride()) * static_cast<size_t>(y));
    for (int x = 0; x < kWidth; ++x) {
      row[3 * x] = static_cast<uint16_t>(x * 11);
      row[3 * x + 1] = static_cast<uint16_t>(y * 17);
      row[3 * x + 2] = static_cast<uint16_t>((x ^ y) * 5);
    }
  }
  return d;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double repaintMs(CScopeFrame* frame) {
  std::vector<double> t;
  for (int i = 0; i < 15; ++i) {
    frame->View()->ResetDisplayCache();
    (void)frame->View()->viewport()->grab();  // the picture made again once per zoom: not counted
    const auto start = Clock::now();
    (void)frame->grab();
    t.push_back(msSince(start));
  }
  return median(t);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
  // A home of its own, the runtime folder (where the one-instance lock lies) included, so that a Glimora the
  // user has open does not stop the benchmark.
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  const QString runtime = home.path() + "/runtime";
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
  QApplication qt(argc, argv);
  MessageQueue::Instance().AttachToThisThread();
  ProfileStore::Instance().UseMemory();
  CScopeApp app;
  RegisterImageViews(app);
  StartupOptions o;
  o.profilePath = "memory";
  o.bindLibraries = false;
  o.showMainFrame = false;
  if (!app.Start(o)) {
    std::printf("cannot start the application\n");
    return 1;
  }
  CMainFrame* main = app.MainFrame();
  main->resize(1700, 1150);
  main->show();

  const WString path = QtToW(QDir(home.path()).filePath("big.tif"));
  {
    PackedDib d = deepPicture();
    std::string why;
    if (!SaveImageFile(path, d.get(), nullptr, nullptr, 0, &why)) {
      std::printf("cannot write the TIFF: %s\n", why.c_str());
      return 1;
    }
  }
  // Open to first paint (the file is in the page cache: the second of two runs counts).
  double openMs = 0;
  CScopeFrame* frame = nullptr;
  for (int run = 0; run < 2; ++run) {
    if (frame) frame->DestroyWindow();
    const auto start = Clock::now();
    CScopeView* v = OpenFileInNewFrame(path);
    if (!v) return 1;
    frame = static_cast<CScopeFrame*>(v->ParentFrame());
    frame->SubWindow()->showMaximized();
    frame->SubWindow()->resize(1600 + CScopeFrame::RulerThickness(), 1000 + CScopeFrame::RulerThickness());
    QCoreApplication::processEvents();
    v->ZoomStep(-3);
    (void)v->viewport()->grab();
    openMs = msSince(start);
  }
  std::printf("target glimora-open-to-first-paint-20mp-48bit-tiff-ms: %.0f (goal <= 1500)\n", openMs);
  {
    // Where the time goes.
    auto start = Clock::now();
    ImageFile f;
    OpenImageFile(path, f);
    const double read = msSince(start);
    start = Clock::now();
    const QImage shown = DibToQImage(f.dib.get());
    const double convert = msSince(start);
    start = Clock::now();
    (void)shown.scaled(shown.width() / 4, shown.height() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::printf("  read and decode %.0f ms, to 8-bit samples %.0f ms, scaled to 1/4 %.0f ms\n", read, convert, msSince(start));
  }

  CScopeView* v = frame->View();
  v->SetGridMode(1);
  v->SetZoomRatio(1, 1);
  const double actual = repaintMs(frame);
  v->ZoomStep(-3);
  const double fitted = repaintMs(frame);
  std::printf("view %dx%d, fitted zoom %d/%d\n", v->viewport()->width(), v->viewport()->height(), v->Zoom().numerator,
              v->Zoom().denominator);
  std::printf("target glimora-repaint-100%%-rulers-grid-ms: %.2f (goal <= %.1f, a 30 fps frame interval)\n", actual, kFrameMs);
  std::printf("target glimora-repaint-fit-rulers-grid-ms: %.2f (goal <= %.1f, a 30 fps frame interval)\n", fitted, kFrameMs);
  frame->DestroyWindow();
  app.ExitInstance();
  return 0;
}
