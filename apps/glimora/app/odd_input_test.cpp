// Every command an area adds to the image view, run as the menu runs it on the images users bring that the
// areas' own tests do not: one pixel, one row, one column, 2 × 2, palettes, every depth the host takes, a
// selection on the edge, and a large picture. Each dialog is answered with OK (and once with Cancel), the
// way a user who accepts the defaults works. Whatever a command does, it must neither crash nor hang, and
// must leave a valid image with an undo step for every change (undoing it gives the image back), or the
// image and its history as they were.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/areas.h"
#include "batch/jobs.h"
#include "compose/edf_progress.h"
#include "compose/compose_module.h"
#include "compose/edf_sheet.h"
#include "compose/hdr_dialog.h"
#include "compose/page_layout.h"
#include "compose/stitch_sheet.h"
#include "image/imagefile.h"
#include "imageops/test_images.h"
#include "platform/cmdtarget.h"
#include "platform/message.h"
#include "platform/profile.h"
#include "platform/shellops.h"
#include "report/generate.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/progress.h"
#include "shell/undo.h"
#include "testing/pump.h"
#include "view/scope_view.h"
#include "view/view_ids.h"
#include "view/view_module.h"
#include "widgets/dialog.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"
#include "widgets/propsheet.h"

using glimora_testing::PumpUntil;

namespace {

using namespace imageops::testing;

// The commands of the image view's own map (editing, zoom, measurement, files) before the areas add theirs.
std::vector<MessageMap::Range> ViewOwnCommands() { return CScopeView::Map().Commands(); }

bool SameRange(const MessageMap::Range& a, const MessageMap::Range& b) {
  return a.first == b.first && a.last == b.last && a.code == b.code;
}

// The application is started once for the program (its areas registered twice would hold every handler twice)
// and ended after the last test.
class OddInput : public ::testing::Test {
 public:
  static void End() {
    if (!app) return;
    app->ExitInstance();
    delete app;
    delete home;
    app = nullptr;
  }

 protected:
  static void SetUpTestSuite() {
    if (app) return;
    home = new QTemporaryDir;
    // Reports, databases and settings the commands write land in the test's own folder.
    qputenv("HOME", home->path().toUtf8());
    qputenv("XDG_DATA_HOME", (home->path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home->path() + "/config").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (home->path() + "/documents").toUtf8());
    ProfileStore::Instance().Clear();
    // Reports are made, not opened with the desktop's program.
    report::ReportOpener() = [](const WString&) { return true; };
    const std::vector<MessageMap::Range> own = ViewOwnCommands();
    app = new CScopeApp;
    RegisterAreas(*app);
    for (const MessageMap::Range& r : CScopeView::Map().Commands()) {
      if (r.code != BN_CLICKED) continue;
      if (std::any_of(own.begin(), own.end(), [&](const auto& o) { return SameRange(o, r); })) continue;
      for (UINT id = r.first; id <= r.last; ++id) commands.push_back(id);
    }
    commands.push_back(vids::kCmdFlipHorizontal);
    commands.push_back(vids::kCmdFlipVertical);
    started = app->Start(HeadlessStart(*app, GLIMORA_LANG_SOURCE));
    if (started) {
      app->MainFrame()->resize(1000, 800);
      app->MainFrame()->show();
    }
  }
  void SetUp() override {
    ASSERT_TRUE(started);
    SetShellOps(&shell);
  }
  void TearDown() override {
    closeAll();
    SetShellOps(nullptr);
    SetModalAnswerer(nullptr);
    SetSheetAnswerer(nullptr);
  }

  // What the event loop does between two user actions: events, posted messages, deferred deletions.
  static void pump() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      MessageQueue::Instance().Pump();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  CScopeView* open(PackedDib d) {
    auto* v = static_cast<CScopeView*>(app->NewImageFrame(std::move(d), NewImageArgs{}));
    pump();
    return v;
  }
  // The windows a command left open over the views (tool windows, plots), closed as a user closes them.
  void closeToolWindows() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != app->MainFrame() && w->isVisible()) w->close();
    pump();
  }
  // Every child frame and every window a command left open.
  void closeAll() {
    closeToolWindows();
    for (CMDIChildWnd* c : app->MainFrame()->Children()) c->DestroyWindow();
    pump();
  }
  static std::vector<CScopeView*> views() {
    std::vector<CScopeView*> out;
    for (CWnd* w : OpenImageViews())
      if (auto* v = dynamic_cast<CScopeView*>(w)) out.push_back(v);
    return out;
  }
  static size_t states(CScopeView* v) { return UndoHistory::Instance().States(v->m_hWnd)->size(); }
  static bool enabled(CScopeView* v, UINT id) {
    CCmdUI ui(id);
    v->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui);
    return ui.enabled.value_or(false);
  }
  // The command as the menu sends it; every dialog and sheet answered with OK (accept) or Cancel, message
  // boxes with their default button, file dialogs cancelled. A chain of more than a few dialogs is cancelled.
  // A sheet's OK, or a wizard walked to its Finish; Cancel when that cannot be done.
  static INT_PTR answerSheet(CPropertySheet& s, bool accept) {
    bool ended = false;
    if (accept && !s.IsWizard()) ended = s.PressOk();
    for (int page = 0; accept && s.IsWizard() && !ended && page < 8; ++page) {
      if (s.WizardButtons() & PSWIZB_FINISH) {
        ended = s.PressFinish();
        break;
      }
      const int at = s.GetActiveIndex();
      s.PressNext();
      if (s.GetActiveIndex() == at) break;
    }
    if (!ended) s.PressCancel();
    return s.ResultCode();
  }
  // Runs `what` with every dialog answered as run() answers them; the message boxes it showed.
  std::vector<WString> answering(bool accept, const std::function<void(ScriptedFileDialogs&)>& what) {
    int asked = 0;
    SetModalAnswerer([&](CDialog& d) -> INT_PTR {
      // A job's progress runs until the job ends it.
      if (dynamic_cast<CProgressDlg*>(&d) || dynamic_cast<compose::CEDFProgessDlg*>(&d)) return PumpUntil([&] { return d.Ended(); }) ? d.ResultCode() : IDABORT;
      // The button as a person presses it (a disabled OK cannot be), so that the dialog's own OK or Cancel runs.
      int button = ++asked > 4 || !accept ? IDCANCEL : IDOK;
      if (button == IDOK && d.Control(IDOK) && !d.GetDlgItem(IDOK).IsWindowEnabled()) button = IDCANCEL;
      ::SendMessage(d.m_hWnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);  // forwards the button
      if (!d.Ended()) ::SendMessage(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);  // forwards Cancel
      return d.Ended() ? d.ResultCode() : IDCANCEL;
    });
    SetSheetAnswerer([&](CPropertySheet& s) -> INT_PTR { return answerSheet(s, ++asked <= 4 && accept); });
    ScopedMessageBoxes boxes;
    ScopedFileDialogs files;
    what(files.dialogs);
    asked_ = asked;
    pump();
    SetModalAnswerer(nullptr);
    SetSheetAnswerer(nullptr);
    std::vector<WString> shown;
    for (const auto& b : boxes.boxes.shown) shown.push_back(b.text);
    return shown;
  }
  void run(CScopeView* v, UINT id, bool accept) {
    answering(accept, [&](ScriptedFileDialogs&) { ::SendMessage(v->m_hWnd, WM_COMMAND, id, 0); });  // forwards
  }
  int asked_ = 0;  // the dialogs and sheets the last command showed
  static inline QTemporaryDir* home = nullptr;
  static inline CScopeApp* app = nullptr;
  static inline bool started = false;
  static inline std::vector<UINT> commands;
  RecordingShellOps shell;
};

struct EndTheApplication : ::testing::Environment {
  void TearDown() override { OddInput::End(); }
};
[[maybe_unused]] const auto* const kEnd = ::testing::AddGlobalTestEnvironment(new EndTheApplication);

struct ImageCase {
  const char* name;
  std::function<PackedDib()> make;
  std::optional<QRectF> selection;  // image pixels
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

// A 48-bit image whose three samples agree: how a 16-bit grey file opens.
PackedDib Grey48(int w, int h) {
  PackedDib d = Make(w, h, 48, Pattern::Ramp);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = d.bits() + size_t(d.stride()) * size_t(y);
    for (int x = 0; x < w; ++x) {
      std::memcpy(row + 6 * x + 2, row + 6 * x, 2);
      std::memcpy(row + 6 * x + 4, row + 6 * x, 2);
    }
  }
  return d;
}

std::vector<ImageCase> OddImages() {
  auto make = [](int w, int h, int bits, bool grey = true) {
    return [=] { return Make(w, h, bits, Pattern::Ramp, 3, grey); };
  };
  return {
      {"1x1 24-bit", make(1, 1, 24), std::nullopt},
      {"1x1 8-bit grey", make(1, 1, 8), std::nullopt},
      {"1x9 24-bit", make(1, 9, 24), std::nullopt},
      {"9x1 8-bit grey", make(9, 1, 8), std::nullopt},
      {"1x9 48-bit", make(1, 9, 48), std::nullopt},
      {"2x2 8-bit palette", make(2, 2, 8, false), std::nullopt},
      {"2x2 32-bit", make(2, 2, 32), std::nullopt},
      {"23x17 1-bit", make(23, 17, 1), std::nullopt},
      {"23x17 4-bit palette", make(23, 17, 4, false), std::nullopt},
      {"23x17 8-bit palette", make(23, 17, 8, false), QRectF(20, 14, 3, 3)},
      {"23x17 8-bit grey", make(23, 17, 8), QRectF(0, 0, 1, 17)},
      {"23x17 16-bit", make(23, 17, 16), std::nullopt},
      {"23x17 24-bit", make(23, 17, 24), QRectF(22, 16, 1, 1)},
      {"23x17 32-bit", make(23, 17, 32), QRectF(0, 16, 23, 1)},
      {"23x17 36-bit", make(23, 17, 36), std::nullopt},
      {"23x17 48-bit", make(23, 17, 48), QRectF(21, 0, 2, 17)},
      {"23x17 16-bit grey file", [] { return Grey48(23, 17); }, std::nullopt},
  };
}

// Pictures as large as a camera's, where every command must stay bounded.
[[maybe_unused]] std::vector<ImageCase> LargeImages() {
  return {
      {"6000x4000 24-bit", [] { return Make(6000, 4000, 24, Pattern::Ramp); }, QRectF(5000, 3000, 1000, 1000)},
      {"6000x4000 8-bit grey", [] { return Make(6000, 4000, 8, Pattern::Ramp); }, std::nullopt},
  };
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// The DIB's content equals the bytes.
bool Holds(const void* dib, const PackedDib& bytes) {
  return DibContentSize(dib) == bytes.contentSize() && std::memcmp(dib, bytes.get(), bytes.contentSize()) == 0;
}

// What one command did to one image; empty when it kept the rules.
std::string Check(CScopeView* v, const PackedDib& before, size_t undo, size_t now, bool accepted, bool asked) {
  if (!v->Image()) return "the view lost its image";
  if (!DibIsValid(v->Image(), DibBlockSize(v->Image()))) return "the image is no longer a valid DIB";
  const bool changed = !Holds(v->Image(), before);
  if (!accepted && asked && changed) return "Cancel changed the image";
  if (changed && now <= undo) return "the image changed without an undo step";
  if (now > undo) {
    if (!UndoHistory::Instance().GoTo(v->m_hWnd, 0)) return "the undo history cannot go back";
    if (!Holds(v->Image(), before)) return "undo does not give the image back";
  }
  return {};
}

std::string CaseName(const ::testing::TestParamInfo<ImageCase>& i) {
  std::string n = i.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

class OddImage : public OddInput, public ::testing::WithParamInterface<ImageCase> {
 protected:
  void SweepCommands();
};
// Pictures as large as a camera's: the commands one at a time, not those over several images.
class OddLargeImage : public OddImage {};

TEST_P(OddImage, EveryImageCommandKeepsAValidImageAndItsHistory) { SweepCommands(); }
TEST_P(OddLargeImage, EveryImageCommandKeepsAValidImageAndItsHistory) { SweepCommands(); }

void OddImage::SweepCommands() {
  ASSERT_GT(commands.size(), 30u);
  const ImageCase& c = GetParam();
  const PackedDib image = c.make();
  ASSERT_TRUE(image) << c.name;
  const bool large = size_t(image.width()) * size_t(image.height()) > 4000000;
  std::vector<std::string> faults;
  for (UINT id : commands) {
    // Cancel once more where a dialog came up (large pictures: OK only).
    for (bool accept : {true, false}) {
      CScopeView* v = open(PackedDib::CopyOf(image.get()));
      ASSERT_TRUE(v) << c.name;
      v->selection = c.selection;
      if (!enabled(v, id)) {
        closeAll();
        break;
      }
      const PackedDib before = PackedDib::CopyOf(v->Image());  // as the view holds it
      const size_t undo = states(v);
      const HWND h = v->m_hWnd;
      run(v, id, accept);
      const bool asked = asked_ > 0;
      closeToolWindows();
      const std::string what = "command " + std::to_string(id) + (accept ? " (OK)" : " (Cancel)") + ": ";
      const std::vector<CScopeView*> after = views();
      if (std::find(after.begin(), after.end(), v) == after.end() || v->m_hWnd != h) {
        faults.push_back(what + "the view was closed");
      } else if (std::string why = Check(v, before, undo, states(v), accept, asked); !why.empty()) {
        faults.push_back(what + why);
      }
      // Windows a command opened for its result hold valid images too.
      for (CScopeView* o : after)
        if (o != v && o->Image() && !DibIsValid(o->Image(), DibBlockSize(o->Image())))
          faults.push_back(what + "a new window's image is not valid");
      closeAll();
      if (!asked || large) break;
    }
  }
  EXPECT_TRUE(faults.empty()) << Lines(faults);
}

// The commands over several images (the thumbnail view's and the open images' focus stacking, stitching, HDR,
// page layout, colour composite, compare) on two of the image: the sources keep their pictures and
// histories, and a window they open holds a valid image.
TEST_P(OddImage, CommandsOverSeveralImagesKeepTheirSources) {
  const ImageCase& c = GetParam();
  const PackedDib image = c.make();
  using Job = std::function<void(const std::vector<CScopeView*>&)>;
  const std::vector<std::pair<const char*, Job>> jobs = {
      {"focus stacking", [](const auto& v) { compose::RunEdfSheet(*app, compose::EdfMode::kThumbnails, v); }},
      {"focus stacking of open images", [](const auto& v) { compose::RunEdfSheet(*app, compose::EdfMode::kOpenImages, v); }},
      {"stitching", [](const auto& v) { compose::RunStitchSheetOnImages(*app, v); }},
      {"hdr", [](const auto& v) { compose::RunHdr(*app, v); }},
      {"hdr of the selection", [](const auto& v) { batch::HdrImages({v[0]->Image(), v[1]->Image()}, 0); }},
      {"page layout", [](const auto& v) { compose::RunPageLayout(*app, v); }},
      {"colour composite", [](const auto& v) { compose::OpenStillComposite(*app, v); }},
      {"compare", [](const auto& v) { CompareViews(v); }},
  };
  std::vector<std::string> faults;
  for (const auto& entry : jobs) {
    const char* name = entry.first;
    const Job& start = entry.second;
    const std::vector<CScopeView*> sources = {open(PackedDib::CopyOf(image.get())), open(PackedDib::CopyOf(image.get()))};
    std::vector<PackedDib> before;
    for (CScopeView* v : sources) before.push_back(PackedDib::CopyOf(v->Image()));
    answering(true, [&](ScriptedFileDialogs&) { start(sources); });
    closeToolWindows();
    const std::vector<CScopeView*> after = views();
    for (size_t i = 0; i < sources.size(); ++i) {
      if (std::find(after.begin(), after.end(), sources[i]) == after.end()) faults.push_back(std::string(name) + ": a source was closed");
      else if (!Holds(sources[i]->Image(), before[i]) || states(sources[i]) != 1) faults.push_back(std::string(name) + ": a source changed");
    }
    for (CScopeView* o : after)
      if (o->Image() && !DibIsValid(o->Image(), DibBlockSize(o->Image())))
        faults.push_back(std::string(name) + ": a new window's image is not valid");
    closeAll();
  }
  EXPECT_TRUE(faults.empty()) << Lines(faults);
}

#if defined(BRIVO_SANITIZE_ADDRESS) || defined(BRIVO_SANITIZE_THREAD)
// What a large picture shows is time and memory, which a sanitizer's build does not tell.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OddLargeImage);
#else
INSTANTIATE_TEST_SUITE_P(Large, OddLargeImage, ::testing::ValuesIn(LargeImages()), CaseName);
#endif
INSTANTIATE_TEST_SUITE_P(Images, OddImage, ::testing::ValuesIn(OddImages()),
                         CaseName);

// The commands that take image files, given files that are empty, cut short, only a header, or no picture at
// all, among good ones: each opens what it can read and says what it could not; a window it opens holds a
// valid image.
TEST_F(OddInput, FileCommandsOnEmptyCutAndForeignFilesSayWhatFailed) {
  const QString dir = home->path() + "/files/";
  ASSERT_TRUE(QDir().mkpath(dir));
  const PackedDib picture = Make(64, 48, 24, Pattern::Ramp);
  struct Variant {
    const char* name;
    std::function<QByteArray(const QByteArray&)> bytes;
  };
  const std::vector<Variant> variants = {
      {"whole", [](const QByteArray& g) { return g; }},
      {"empty", [](const QByteArray&) { return QByteArray(); }},
      {"header only", [](const QByteArray& g) { return g.left(60); }},
      {"cut in half", [](const QByteArray& g) { return g.left(g.size() / 2); }},
      {"cut one byte short", [](const QByteArray& g) { return g.left(g.size() - 1); }},
      {"no picture", [](const QByteArray&) { return QByteArray("not a picture\n").repeated(40); }},
  };
  using Job = std::function<void(ScriptedFileDialogs&, const std::vector<WString>&)>;
  const std::vector<std::pair<const char*, Job>> jobs = {
      {"open", [](ScriptedFileDialogs& d, const std::vector<WString>& f) {
         d.openAnswers.push_back({f[1]});
         ::SendMessage(app->MainFrame()->m_hWnd, WM_COMMAND, ids::kCmdFileOpen, 0);  // forwards
       }},
      {"hdr of files", [](ScriptedFileDialogs&, const std::vector<WString>& f) { batch::HdrFiles(f); }},
      {"stitch of files", [](ScriptedFileDialogs&, const std::vector<WString>& f) { batch::StitchFiles(f, {}); }},
      {"focus stacking of files", [](ScriptedFileDialogs&, const std::vector<WString>& f) { compose::RunEdfSheetOnFiles(*app, f); }},
      {"stitching sheet of files", [](ScriptedFileDialogs&, const std::vector<WString>& f) { compose::RunStitchSheetOnFiles(*app, f); }},
  };
  std::vector<std::string> faults;
  for (const char* ext : {"bmp", "png", "jpg", "tif", "fits"}) {
    const WString good = Utf8ToW((dir + "good." + ext).toStdString());
    std::string reason;
    ASSERT_TRUE(SaveImageFile(good, picture.get(), nullptr, nullptr, 0, &reason)) << ext << " " << reason;
    QFile g(WToQt(good));
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray goodBytes = g.readAll();
    for (const Variant& variant : variants) {
      const QString bad = dir + "bad." + ext;
      QFile b(bad);
      ASSERT_TRUE(b.open(QIODevice::WriteOnly | QIODevice::Truncate));
      b.write(variant.bytes(goodBytes));
      b.close();
      const std::vector<WString> files = {good, QtToW(bad), good};
      for (const auto& entry : jobs) {
        const char* job = entry.first;
        const Job& start = entry.second;
        const std::string name = std::string(ext) + " " + variant.name + ", " + job;
        const size_t before = views().size();
        const std::vector<WString> told = answering(true, [&](ScriptedFileDialogs& d) { start(d, files); });
        const std::vector<CScopeView*> after = views();
        for (CScopeView* v : after)
          if (!v->Image() || !DibIsValid(v->Image(), DibBlockSize(v->Image())))
            faults.push_back(name + ": a window without a valid image");
        if (after.size() == before && told.empty()) faults.push_back(name + ": nothing opened and nothing said");
        closeAll();
      }
    }
  }
  EXPECT_TRUE(faults.empty()) << Lines(faults);
}

}  // namespace
