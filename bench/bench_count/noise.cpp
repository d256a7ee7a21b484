// Counting an image of random noise (every channel of every pixel drawn at random), the worst case of a
// count: hundreds of thousands of specks and one object that holds most of the image and millions of holes.
// Prints the time and the peak resident size after each step, first of the library's calls as the count
// makes them (the segmentation, the count, the records, the labels), then of the program's own road (the
// count command, the result list, all rows selected, the export).
//   bench_count_noise <megapixels> [watershed|dark|bright] [holes] [shape=0|1|2] [style=0|1|2] [dump=<prefix>]
//                     [calls]
// dump= writes the records and the drawn image of the library calls to <prefix>.records and <prefix>.dib;
// calls stops after the library calls. Run one size a process: the peak resident size only grows.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "count/count_dialogs.h"
#include "count/count_ids.h"
#include "count/count_module.h"
#include "count/labels.h"
#include "count/segm_library.h"
#include "platform/message.h"
#include "platform/profile.h"
#include "platform/shellops.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/libraries.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/dialog.h"
#include "widgets/msgbox.h"

namespace {

double PeakMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

QElapsedTimer g_clock;

void Step(const char* name, size_t objects = 0) {
  const double ms = static_cast<double>(g_clock.nsecsElapsed()) / 1e6;
  if (objects)
    std::printf("  %-22s %10.1f ms  peak %8.1f MiB  %zu objects\n", name, ms, PeakMiB(), objects);
  else
    std::printf("  %-22s %10.1f ms  peak %8.1f MiB\n", name, ms, PeakMiB());
  std::fflush(stdout);
  g_clock.restart();
}

PackedDib Noise(int width, int height) {
  PackedDib dib = PackedDib::Create(width, height, 24);
  std::mt19937 rng(11);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib.bits() + static_cast<size_t>(y) * dib.stride();
    for (int x = 0; x < 3 * width; x += 4) {
      const uint32_t r = static_cast<uint32_t>(rng());
      for (int k = 0; k < 4 && x + k < 3 * width; ++k) row[x + k] = static_cast<uint8_t>(r >> (8 * k));
    }
  }
  return dib;
}

}  // namespace

int main(int argc, char** argv) {
  const double mp = argc > 1 ? std::atof(argv[1]) : 1.0;
  const std::string modeName = argc > 2 ? argv[2] : "dark";
  bool holes = false, callsOnly = false;
  int shape = 0, style = 1;
  std::string dump;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "holes") holes = true;
    if (a == "calls") callsOnly = true;
    if (a.rfind("shape=", 0) == 0) shape = std::atoi(a.c_str() + 6);
    if (a.rfind("style=", 0) == 0) style = std::atoi(a.c_str() + 6);
    if (a.rfind("dump=", 0) == 0) dump = a.substr(5);
  }
  const int mode = modeName == "watershed" ? count::kWatershed : modeName == "bright" ? count::kOtsuBright : count::kOtsuDark;
  const UINT command = mode == count::kWatershed  ? cids::kCmdWatershed
                       : mode == count::kOtsuDark ? cids::kCmdOtsuDark
                                                  : cids::kCmdOtsuBright;
  const int height = static_cast<int>(std::lround(std::sqrt(mp * 1e6 / 1.5)));
  const int width = static_cast<int>(std::lround(height * 1.5));

  // The user's own settings and folders stay untouched: a throwaway home and temporary folder.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
    qputenv(v, home.path().toUtf8());
  QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QApplication qapp(argc, argv);
  MessageQueue::Instance().AttachToThisThread();
  ProfileStore::Instance().UseMemory();
  CScopeApp app;
  ProfileStore::Instance().Clear();
  RegisterImageViews(app);
  count::RegisterCountArea();
  if (!app.Start(HeadlessStart(app))) return 1;
  ShippedMakerLibraries().IpexInit();
  RecordingShellOps shell;
  SetShellOps(&shell);
  ScopedMessageBoxes boxes;

  std::printf("noise %d x %d (%.1f MP), %s%s, shape %d, style %d\n", width, height, width * height / 1e6,
              modeName.c_str(), holes ? ", with holes" : "", shape, style);
  g_clock.start();
  PackedDib noise = Noise(width, height);
  Step("image");

  {
    std::printf(" library calls\n");
    count::OutlineSettings o;
    o.withHoles = holes;
    o.approximation = shape;
    o.style = style;
    const IpexSegmParams params = count::MakeSegmParams(o, count::CountSettings{}, 0);
    g_clock.restart();
    count::SegmHandle h(count::SegmLibrary().Init(noise.get(), mode));
    Step("init");
    PackedDib drawn = PackedDib::Adopt(count::SegmLibrary().Param(h.get(), params));
    Step("count");
    const std::vector<count::SegmResult> records = count::SegmLibrary().Result(h.get());
    Step("records", records.size());
    const PackedDib labelled = count::DrawLabels(drawn.get(), records, count::CountSettings{}, {}, 1.0, 2);
    Step("labels");
    if (!dump.empty()) {
      std::FILE* f = std::fopen((dump + ".records").c_str(), "wb");
      if (f) std::fwrite(records.data(), sizeof(count::SegmResult), records.size(), f);
      if (f) std::fclose(f);
      f = std::fopen((dump + ".dib").c_str(), "wb");
      if (f) std::fwrite(drawn.get(), 1, DibContentSize(drawn.get()), f);
      if (f) std::fclose(f);
    }
  }
  if (callsOnly) {
    app.ExitInstance();
    return 0;
  }

  std::printf(" program\n");
  app.WriteProfileInt(u"CountOptions", u"withholes", holes ? 1 : 0);
  app.WriteProfileInt(u"CountOptions", u"shape", shape);
  app.WriteProfileInt(u"CountOptions", u"os", style);
  auto* v = static_cast<CScopeView*>(app.NewImageFrame(std::move(noise), NewImageArgs{}));
  QCoreApplication::processEvents();
  g_clock.restart();
  SetModalAnswerer([](CDialog& d) {
    d.OnOK();
    return d.ResultCode();
  });
  ::SendMessage(v->m_hWnd, WM_COMMAND, command, 0);
  SetModalAnswerer(nullptr);
  auto* counted = dynamic_cast<CScopeView*>(app.MainFrame()->Children().back()->GetActiveView());
  const count::ViewCount* c = counted ? count::CountOf(*counted) : nullptr;
  if (!c) {
    std::printf("no count\n");
    return 1;
  }
  Step("count command", c->records.size());
  ::SendMessage(counted->m_hWnd, WM_COMMAND, cids::kCmdResult, 0);
  auto* dlg = counted->findChild<count::CCountResultDlg*>();
  if (!dlg) return 1;
  Step("result list");
  dlg->list()->selectAll();
  Step("all selected");
  dlg->ExportToExcel();
  Step("export");
  std::printf("  total peak %.1f MiB\n", PeakMiB());
  SetShellOps(nullptr);
  for (CMDIChildWnd* f : app.MainFrame()->Children()) f->DestroyWindow();
  QCoreApplication::processEvents();
  app.ExitInstance();
  return 0;
}
