// The image view inside the application: titles, edits and their undo, measurement routing to a recording
// manager, files, the clipboard, export, calibration, rulers, closing, the compare view and drops.
#include "view/scope_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numeric>
#include <set>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "image/dib_convert.h"
#include "image/imagefile.h"
#include "platform/clipboard.h"
#include "platform/gdi.h"
#include "platform/profile.h"
#include "platform/shellops.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/undo.h"
#include "ser_file.h"
#include "view/calibrate_dlg.h"
#include "view/compare_view.h"
#include "view/live_thumbnail.h"
#include "view/measure_tools.h"
#include "view/print.h"
#include "view/thumbnail_view.h"
#include "view/scope_frame.h"
#include "view/view_ids.h"
#include "view/view_module.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"
#include "widgets/tooltips.h"

using namespace ids;
using namespace vids;

namespace {

std::string Format8Of(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string Format8Of(const char* f, ...) {
  char b[200];
  va_list a;
  va_start(a, f);
  std::vsnprintf(b, sizeof b, f, a);
  va_end(a);
  return b;
}

// Records what the view asks of its measurement manager.
class RecordingManager : public IMeasureManager {
 public:
  explicit RecordingManager(std::vector<std::string>& log) : log_(log) {}
  bool HasLayers() const override { return layers > 0; }
  bool HasCurrentLayer() const override { return currentLayer; }
  void EnsureCurrentLayer() override {
    log_.push_back("ensure-layer");
    currentLayer = true;
    layers = std::max(layers, 1);
  }
  bool HasObjects() const override { return objects; }
  bool HasCurrentObject() const override { return currentObject; }
  void OnInput(UINT m, UINT f, POINT p) override {
    log_.push_back(Format8Of("input %u %u %d,%d", m, f, static_cast<int>(p.x), static_cast<int>(p.y)));
  }
  void DrawD2D(RenderTarget&, const MeasureDrawState& s) override { lastState = s; }
  void DrawGdi(CDC& dc, const MeasureDrawState& s, bool output, int fontSize, int fontWeight) override {
    font = {fontSize, fontWeight};
    log_.push_back(Format8Of("gdi output=%d origin=%d,%d zoom=%d/%d", output ? 1 : 0, static_cast<int>(s.origin.x),
                           static_cast<int>(s.origin.y), s.zoomNumerator, s.zoomDenominator));
    dc.FillSolidRect(RECT{10, 10, 12, 12}, RGB(0, 255, 0));
  }
  bool NeedsRedraw() const override { return false; }
  void LayoutLabels(const MeasureDrawState&) override {}
  void SetDrawState(const MeasureDrawState& s) override { lastState = s; }
  void OffsetAll(POINT) override {}
  void SetImageRect(const RECT&) override {}
  void SetImage(const void*) override {}
  void SetResolution(double r) override { resolution = r; }
  bool LoadData(const uint8_t* d, size_t n) override {
    loaded.assign(d, d + n);
    return true;
  }
  std::vector<uint8_t> Save() const override { return saved; }
  void OnMeasureEvent(int e, const void*) override { log_.push_back(Format8Of("event %d", e)); }
  void DeleteSelection(bool cut) override { log_.push_back(cut ? "cut" : "delete"); }
  void CopyShapes() override { log_.push_back("copy-shapes"); }
  bool Paste() override {
    log_.push_back("paste");
    return pasteTakes;
  }
  void NewLayer() override {
    log_.push_back("new-layer");
    layers++;
    currentLayer = true;
  }
  void SelectAll() override { log_.push_back("select-all"); }
  void InsertScaleBar(POINT c) override { log_.push_back(Format8Of("scale-bar %d,%d", static_cast<int>(c.x), static_cast<int>(c.y))); }
  void CancelAll() override { log_.push_back("cancel"); }
  std::vector<QPointF> ProfilePath() const override { return path; }

  int layers = 0;
  bool currentLayer = false, currentObject = false, pasteTakes = true, objects = false;
  std::pair<int, int> font;  // size and weight of the last drawing
  double resolution = 0;
  MeasureDrawState lastState;
  std::vector<uint8_t> loaded, saved;
  std::vector<QPointF> path;

 private:
  std::vector<std::string>& log_;
};

// A 24-bit picture whose pixel (x, y) is (x, y, 7) in red, green, blue.
PackedDib pattern(int w, int h) {
  PackedDib d = PackedDib::Create(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = d.bits() + d.stride() * static_cast<size_t>(h - 1 - y) + 3 * x;
      p[0] = 7;
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x);
    }
  return d;
}

// A move with the left button held (QTest's move carries no buttons).
void dragTo(QWidget* w, QPoint at) {
  QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

std::vector<uint8_t> bytesOf(const void* dib) {
  const auto* p = static_cast<const uint8_t*>(dib);
  return std::vector<uint8_t>(p, p + DibContentSize(dib));
}

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProfileStore::Instance().Clear();
    SetMeasureManagerFactory([this](CScopeView&, MeasureModifiedCallback changed) {
      auto m = std::make_unique<RecordingManager>(log);
      managers.push_back(m.get());
      modified = std::move(changed);
      return m;
    });
    SetCurrentMeaType(0);
    RegisterImageViews(app);
    ASSERT_TRUE(app.Start(HeadlessStart(app, GLIMORA_LANG_SOURCE)));
    main = app.MainFrame();
    main->resize(1000, 800);
    main->show();
    SetClipboard(&clipboard);
  }
  void TearDown() override {
    SetClipboard(nullptr);
    for (CMDIChildWnd* c : main->Children()) c->DestroyWindow();
    app.ExitInstance();
    SetMeasureManagerFactory(nullptr);
    SetCurrentMeaType(0);
  }
  CScopeView* open(PackedDib d, WStringView title = {}, NewImageArgs a = {}) {
    a.pathOrTitle = WString(title);
    auto* v = static_cast<CScopeView*>(app.NewImageFrame(std::move(d), std::move(a)));
    settle();
    return v;
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      MessageQueue::Instance().Pump();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  CScopeFrame* frameOf(CScopeView* v) { return static_cast<CScopeFrame*>(v->ParentFrame()); }
  bool enabled(UINT id) {
    CCmdUI ui(id);
    main->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui);
    return ui.enabled.value_or(false);
  }
  CCmdUI state(UINT id) {
    CCmdUI ui(id);
    main->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui);
    return ui;
  }
  WString path(const char* name) { return QtToW(dir.filePath(name)); }

  CScopeApp app;
  CMainFrame* main = nullptr;
  std::vector<std::string> log;
  std::vector<RecordingManager*> managers;
  MeasureModifiedCallback modified;
  MemoryClipboard clipboard;
  QTemporaryDir dir;
};

}  // namespace

TEST_F(ViewTest, TitlesFollowTheRulesAndShowTheModifiedMark) {
  CScopeView* running = open(pattern(8, 6));
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(running->title.size(), 4u);  // "%04u"
  EXPECT_TRUE(running->path.empty());
  CScopeView* titled = open(pattern(8, 6), u"*Result");
  EXPECT_EQ(titled->title, u"Result");
  CScopeView* file = open(pattern(8, 6), u"/data/pictures/a.png");
  EXPECT_EQ(file->title, u"a.png");
  EXPECT_EQ(file->path, u"/data/pictures/a.png");
  EXPECT_TRUE(file->fileBacked);
  EXPECT_EQ(file->FrameTitle(), u"a.png");
  // An edit marks the image, a measurement change the measurements; either shows "*" in the frame.
  file->ReplaceImage(pattern(8, 6), u"edit", 0, 0);
  EXPECT_EQ(file->FrameTitle(), u"*a.png");
  EXPECT_EQ(frameOf(file)->SubWindow()->windowTitle(), "*a.png");
  file->modifiedImage = false;
  file->UpdateTitle();
  EXPECT_EQ(file->FrameTitle(), u"a.png");
  modified();  // the manager of the last view tells of a change
  EXPECT_TRUE(file->modifiedMeasure);
  EXPECT_EQ(frameOf(file)->SubWindow()->windowTitle(), "*a.png");
  EXPECT_EQ(frameOf(titled)->windowTitle().toStdString(), "Result");
}

TEST_F(ViewTest, EditsUndoAndRedoThroughTheCommandRoute) {
  CScopeView* v = open(pattern(3, 2), u"*p");
  const std::vector<uint8_t> original = bytesOf(v->Image());
  main->RouteCommand(kCmdFlipHorizontal);
  uint16_t rgb[3];
  ASSERT_TRUE(DibPixelRgb(v->Image(), 0, 0, rgb));
  EXPECT_EQ(rgb[0], 2);  // the right column is now on the left
  EXPECT_TRUE(v->modifiedImage);
  const auto* states = UndoHistory::Instance().States(v->m_hWnd);
  ASSERT_EQ(states->size(), 2u);
  EXPECT_EQ((*states)[0].image, original);  // the state before the first edit got the image
  EXPECT_TRUE(enabled(kCmdEditUndo));
  EXPECT_FALSE(enabled(kCmdEditRedo));
  EXPECT_EQ(v->FrameTitle(), u"*p");
  main->RouteCommand(kCmdEditUndo);
  EXPECT_EQ(bytesOf(v->Image()), original);
  // Undone back to the picture as it was opened: no longer modified, no "*".
  EXPECT_FALSE(v->modifiedImage);
  EXPECT_EQ(v->FrameTitle(), u"p");
  main->RouteCommand(kCmdEditRedo);
  ASSERT_TRUE(DibPixelRgb(v->Image(), 0, 0, rgb));
  EXPECT_EQ(rgb[0], 2);
  EXPECT_TRUE(v->modifiedImage);
  // An edit after an undo drops the state that could have been redone.
  main->RouteCommand(kCmdEditUndo);
  main->RouteCommand(kCmdFlipVertical);
  EXPECT_EQ(states->size(), 2u);
  ASSERT_TRUE(DibPixelRgb(v->Image(), 0, 0, rgb));
  EXPECT_EQ(rgb[1], 1);
  EXPECT_FALSE(enabled(kCmdEditRedo));
  // A 16-bit picture cannot be flipped sideways; nothing is edited while the calibration window is open.
  CScopeView* w = open(PackedDib::Create(4, 4, 16), u"*w");
  EXPECT_FALSE(enabled(kCmdFlipHorizontal));
  EXPECT_TRUE(enabled(kCmdFlipVertical));
  w->OnCalibrate();
  EXPECT_TRUE(w->calibrating());
  EXPECT_FALSE(enabled(kCmdFlipVertical));
  w->CloseToolDialogs();
  EXPECT_FALSE(w->calibrating());
}

TEST_F(ViewTest, MeasurementInputGoesToTheManagerInImagePixels) {
  NewImageArgs a;
  a.zoomNumerator = 2;
  a.zoomDenominator = 1;
  CScopeView* v = open(pattern(100, 80), u"*m", a);
  RecordingManager* m = managers.back();
  const RECT r = v->GetImageRect();
  EXPECT_EQ(v->Zoom(), (ZoomRatio{2, 1}));
  EXPECT_EQ(m->lastState.origin.x, r.left);
  EXPECT_EQ(m->lastState.zoomNumerator, 2);
  // The tool that does nothing (type 0): a drag draws the view's own selection, the manager hears nothing.
  QTest::mousePress(v->viewport(), Qt::LeftButton, {}, QPoint(r.left + 20, r.top + 20));
  dragTo(v->viewport(), QPoint(r.left + 60, r.top + 40));
  QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, QPoint(r.left + 60, r.top + 40));
  EXPECT_TRUE(log.empty());
  ASSERT_TRUE(v->selection.has_value());
  EXPECT_EQ(*v->selection, QRectF(10, 10, 20, 10));
  // A drawing tool: the first press makes a layer, then every event arrives in image pixels.
  SetCurrentMeaType(5);
  QTest::mousePress(v->viewport(), Qt::LeftButton, {}, QPoint(r.left + 21, r.top + 41));
  QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, QPoint(r.left + 21, r.top + 41));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "ensure-layer");
  EXPECT_EQ(log[1], Format8Of("input %u %u 10,20", WM_LBUTTONDOWN, MK_LBUTTON));
  EXPECT_EQ(log[2], Format8Of("input %u 0 10,20", WM_LBUTTONUP));
  log.clear();
  // The edit commands go to the manager while it has a current layer.
  for (UINT id : {kCmdEditClear, kCmdEditCut, kCmdSelectAll}) {
    EXPECT_TRUE(enabled(id)) << id;
    main->RouteCommand(id);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"delete", "cut", "select-all"}));
  // Copy: the shapes while an object is current, the picture otherwise.
  m->currentObject = true;
  main->RouteCommand(kCmdEditCopy);
  EXPECT_EQ(log.back(), "copy-shapes");
  EXPECT_EQ(clipboard.sets, 0);
  m->currentObject = false;
  main->RouteCommand(kCmdEditCopy);
  EXPECT_EQ(clipboard.sets, 1);
}

// Every built-in type has one tool command, in the Measure menu and on the measurement tool bar: choosing it
// makes the type current (the unfinished objects cancelled) and shows it checked, named as the measurement
// area names it; the scale bar goes to the middle of what the view shows, then the select tool is current.
TEST_F(ViewTest, ToolCommandsChooseEveryBuiltInTypeAndShowTheCurrentOneChecked) {
  EXPECT_FALSE(enabled(kCmdMeaTypeBase + 5));  // no view, no tool
  CScopeView* v = open(pattern(200, 100), u"*t");
  std::set<int> types;
  for (const MeaToolFamily& f : MeaToolFamilies())
    for (const MeaTypeTool& t : f.tools) types.insert(t.type);
  EXPECT_EQ(types.size(), 38u);
  EXPECT_EQ(*types.begin(), 2);
  EXPECT_EQ(*types.rbegin(), 39);
  SetMeaTypeNameProvider([](int type) { return type == 26 ? WString(u"Pfeil") : WString(); });
  for (int type : types) {
    log.clear();
    const UINT id = kCmdMeaTypeBase + static_cast<UINT>(type);
    ASSERT_TRUE(enabled(id)) << type;
    main->RouteCommand(id);
    EXPECT_EQ(CurrentMeaType(), type);
    EXPECT_EQ(log, (std::vector<std::string>{"cancel"}));
    EXPECT_EQ(state(id).checked.value_or(0), 1) << type;
    EXPECT_EQ(state(kCmdMeaTypeBase + static_cast<UINT>(type == 2 ? 3 : 2)).checked.value_or(1), 0) << type;
    EXPECT_EQ(state(kCmdSelectTool).checked.value_or(1), 0);
  }
  EXPECT_EQ(*state(kCmdMeaTypeBase + 26).text, u"Pfeil");
  EXPECT_EQ(*state(kCmdMeaTypeBase + 5).text, u"Line");
  SetMeaTypeNameProvider(nullptr);
  // The tool bar has a button for each, the select tool and the scale bar.
  auto* bar = main->findChild<CMFCToolBarEx*>(QString("toolbar%1").arg(kToolbarMeasure));
  ASSERT_NE(bar, nullptr);
  for (int type : types) EXPECT_NE(bar->ButtonAction(kCmdMeaTypeBase + static_cast<UINT>(type)), nullptr) << type;
  ASSERT_NE(bar->ButtonAction(kCmdSelectTool), nullptr);
  ASSERT_NE(bar->ButtonAction(kCmdScaleBar), nullptr);
  main->UpdateCommandUI();
  EXPECT_TRUE(bar->ButtonAction(kCmdMeaTypeBase + 39)->isChecked());
  log.clear();
  v->SetZoomRatio(1, 1);
  v->horizontalScrollBar()->setValue(0);
  main->RouteCommand(kCmdScaleBar);
  const QPointF middle = v->Geometry().ClientToImageF(QPointF(v->viewport()->rect().center()));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), Format8Of("scale-bar %ld,%ld", std::lround(middle.x()), std::lround(middle.y())));
  EXPECT_EQ(CurrentMeaType(), 1);
  EXPECT_EQ(state(kCmdSelectTool).checked.value_or(0), 1);
  main->UpdateCommandUI();
  EXPECT_TRUE(bar->ButtonAction(kCmdSelectTool)->isChecked());
  EXPECT_FALSE(bar->ButtonAction(kCmdMeaTypeBase + 39)->isChecked());
}

// The image frame's menus in German: every pop-up and every item whose text the menu itself gives.
TEST(ImageFrameMenus, AreTranslatedThroughout) {
  ProfileStore::Instance().Clear();
  CScopeApp german;
  RegisterImageViews(german);
  ASSERT_TRUE(german.Start(HeadlessStart(german, GLIMORA_LANG_SOURCE, u"de")));
  CMainFrame* frame = german.MainFrame();
  german.NewImageFrame(pattern(20, 20), NewImageArgs{});
  QCoreApplication::processEvents();
  frame->UpdateMenu();
  QMenuBar english;
  BuildMenuBar(&english, *FindMenuTemplate(kResImageFrame), nullptr, {});
  // Words German shares with English, and the items whose texts their update handlers give.
  const std::set<QString> same = {"E&xtras"};
  auto ownText = [](UINT id) {
    return !(id >= kCmdMeaTypeFirst && id <= kCmdMeaTypeLast) && !(id >= kCmdMeaobjFirst && id <= kCmdMeaobjLast);
  };
  std::vector<std::string> untranslated;
  std::function<void(QMenu*, QMenu*)> compare = [&](QMenu* de, QMenu* en) {
    const auto a = de->actions(), b = en->actions();
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
      if (b[i]->isSeparator()) continue;
      const UINT id = b[i]->property("cmdId").toUInt();
      if ((b[i]->menu() || ownText(id)) && a[i]->text() == b[i]->text() && !same.count(b[i]->text()))
        untranslated.push_back(b[i]->text().toStdString());
      if (b[i]->menu()) compare(a[i]->menu(), b[i]->menu());
    }
  };
  const auto de = frame->menuBar()->actions(), en = english.actions();
  ASSERT_EQ(de.size(), en.size());
  for (int i = 0; i < de.size(); ++i) {
    if (de[i]->text() == en[i]->text()) untranslated.push_back(en[i]->text().toStdString());
    compare(de[i]->menu(), en[i]->menu());
  }
  EXPECT_EQ(untranslated, std::vector<std::string>{});
  for (CMDIChildWnd* c : frame->Children()) c->DestroyWindow();
  german.ExitInstance();
}

// Each image opens fitted to the window it is seen in (1:1 for a picture smaller than it) and keeps that zoom
// when its tab is chosen again, however the hidden windows were resized meanwhile.
TEST_F(ViewTest, ImagesShowAtTheirZoomWhenTheirTabIsChosenAgain) {
  main->showMaximized();
  settle();
  std::vector<CScopeView*> views;
  for (int i = 0; i < 3; ++i) views.push_back(open(pattern(320, 240), Format(u"*z%d", i)));
  const CScopeView* big = open(pattern(3000, 2400), u"*big");
  const ZoomRatio fitted = big->Zoom();
  EXPECT_LT(fitted.numerator, fitted.denominator);
  for (int round = 0; round < 2; ++round)
    for (CScopeView* v : views) {
      v->ParentFrame()->MDIActivate();
      settle();
      EXPECT_EQ(v->Zoom(), (ZoomRatio{1, 1})) << WToUtf8(v->title);
    }
  EXPECT_EQ(big->Zoom(), fitted);
}

// The status bar's first pane shows the image pixel under the cursor and its value, whatever the zoom, and
// nothing once the cursor has left the image.
TEST_F(ViewTest, TheStatusBarShowsThePixelUnderTheCursor) {
  NewImageArgs a;
  a.zoomNumerator = 2;
  a.zoomDenominator = 1;
  CScopeView* v = open(pattern(100, 80), u"*s", a);
  const RECT r = v->GetImageRect();
  QTest::mouseMove(v->viewport(), QPoint(r.left + 41, r.top + 61));
  EXPECT_EQ(v->CursorPaneText(), u"X: 20  Y: 30    R: 20  G: 30  B: 7");
  main->SetStatusLayoutForActive();
  main->UpdateCommandUI();
  EXPECT_EQ(main->StatusBar()->PaneText(kStatusDefault), v->CursorPaneText());
  QTest::mouseMove(v->viewport(), QPoint(r.right + 10, r.top + 10));
  EXPECT_EQ(v->CursorPaneText(), u"");
  // A grey picture gives its one value.
  PackedDib grey = PackedDib::Create(10, 10, 8);
  for (int i = 0; i < 256; ++i) DibColors(grey.get())[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  grey.bits()[grey.stride() * 9 + 3] = 99;  // pixel (3, 0): the bottom-up rows
  CScopeView* g = open(std::move(grey), u"*g", a);
  const RECT gr = g->GetImageRect();
  QTest::mouseMove(g->viewport(), QPoint(gr.left + 7, gr.top + 1));
  EXPECT_EQ(g->CursorPaneText(), u"X: 3  Y: 0    Value: 99");
}

TEST_F(ViewTest, PasteIntoAViewWithoutLayersMakesOneOrOpensThePicture) {
  CScopeView* v = open(pattern(10, 10), u"*p");
  RecordingManager* m = managers.back();
  main->RouteCommand(kCmdEditPaste);
  EXPECT_EQ(log, (std::vector<std::string>{"new-layer", "paste", "cancel"}));  // then the select tool
  // Nothing for the manager to take, a picture on the clipboard: a new image window.
  log.clear();
  m->pasteTakes = false;
  const PackedDib d = pattern(5, 4);
  clipboard.SetDib(bytesOf(d.get()));
  const size_t before = main->Children().size();
  main->RouteCommand(kCmdEditPaste);
  settle();
  EXPECT_EQ(main->Children().size(), before + 1);
  auto* pasted = dynamic_cast<CScopeView*>(main->MDIGetActive()->GetActiveView());
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(DibHeader(pasted->Image())->biWidth, 5);
  (void)v;
}

TEST_F(ViewTest, PasteIsOfferedForAPictureWithoutFetchingIt) {
  // A large picture on the clipboard: the update handlers of the main frame and of a view only ask whether a
  // picture is there; copying it out at every update pass cost a third of a core.
  PackedDib big = pattern(3000, 3000);
  clipboard.SetDib(bytesOf(big.get()));
  EXPECT_TRUE(enabled(kCmdEditPaste));
  CScopeView* v = open(pattern(10, 10), u"*q");
  managers.back()->layers = 1;  // a view whose manager has nothing to paste into
  EXPECT_TRUE(enabled(kCmdEditPaste));
  EXPECT_EQ(clipboard.fetches, 0);
  clipboard.SetText(u"text");
  EXPECT_FALSE(enabled(kCmdEditPaste));
  (void)v;
}

TEST_F(ViewTest, CopyTakesTheSelectionWithRoundedEdges) {
  CScopeView* v = open(pattern(6, 5), u"*c");
  v->selection = QRectF(QPointF(0.6, 0.4), QPointF(2.4, 2.6));
  ASSERT_TRUE(v->CopyImageToClipboard());
  auto dib = clipboard.GetDib();
  ASSERT_TRUE(dib);
  PackedDib part = PackedDib::FromBytes(dib->data(), dib->size());
  ASSERT_TRUE(part);
  // Edges + 0.5, truncated: columns 1 to 2, rows 0 to 2.
  EXPECT_EQ(part.width(), 1);
  EXPECT_EQ(part.height(), 3);
  uint16_t rgb[3];
  ASSERT_TRUE(DibPixelRgb(part.get(), 0, 0, rgb));
  EXPECT_EQ(rgb[0], 1);
  EXPECT_EQ(rgb[1], 0);
  // Refused by another program: false.
  clipboard.refuse = true;
  EXPECT_FALSE(v->CopyImageToClipboard());
}

TEST_F(ViewTest, SaveAttachesTheMeasurementsAndKeepsTheOldFileOnFailure) {
  CScopeView* v = open(pattern(20, 10), u"*s");
  managers.back()->layers = 1;
  managers.back()->saved = {9, 8, 7, 6};
  ScopedFileDialogs dialogs;
  dialogs.dialogs.saveAnswers.push_back(path("saved.png"));
  v->modifiedImage = true;
  ASSERT_TRUE(v->SaveAs());
  EXPECT_EQ(v->title, u"saved.png");
  EXPECT_FALSE(v->modifiedImage);
  ImageFile f;
  ASSERT_TRUE(OpenImageFile(path("saved.png"), f));
  EXPECT_EQ(f.measureData, (std::vector<uint8_t>{9, 8, 7, 6}));
  // Reopened, the manager is handed the data.
  CScopeView* again = OpenFileInNewFrame(path("saved.png"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(managers.back()->loaded, (std::vector<uint8_t>{9, 8, 7, 6}));
  // A folder that is not there: the message, the view still modified, nothing written.
  ScopedMessageBoxes boxes;
  v->path = path("missing/x.png");
  v->modifiedImage = true;
  EXPECT_FALSE(v->Save());
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_NE(boxes.boxes.shown[0].text.find(u"missing/x.png"), WString::npos);
  EXPECT_TRUE(v->modifiedImage);
  // Without measurements ("CaptureWithMeasurement" 0) a calibrated image carries the resolution alone.
  app.WriteProfileInt(u"Settings", u"CaptureWithMeasurement", 0);
  SetHeadOnlyMeasureData([](double r) { return std::vector<uint8_t>{static_cast<uint8_t>(r / 1000)}; });
  v->SetResolution(5000);
  EXPECT_EQ(v->MeasureDataToSave(), (std::vector<uint8_t>{5}));
  SetHeadOnlyMeasureData(nullptr);
}

TEST_F(ViewTest, DamagedFilesAreRefusedWithTheViewsMessage) {
  ScopedMessageBoxes boxes;
  const PackedDib d = pattern(30, 20);
  ASSERT_TRUE(SaveImageFile(path("whole.png"), d.get(), nullptr, nullptr, 0));
  QFile::copy(dir.filePath("whole.png"), dir.filePath("short.png"));
  QFile::resize(dir.filePath("short.png"), QFileInfo(dir.filePath("whole.png")).size() / 2);
  const size_t before = main->Children().size();
  EXPECT_EQ(OpenFileInNewFrame(path("short.png")), nullptr);
  EXPECT_EQ(main->Children().size(), before);
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_NE(boxes.boxes.shown[0].text.find(u"short.png"), WString::npos);
  // Message 1125 to a view opens into that view, or tells the same.
  CScopeView* v = open(pattern(4, 4), u"*v");
  v->PostMessage(kMsgOpenFile, 0, 0, MakePayload(WString(path("whole.png"))));
  settle();
  EXPECT_EQ(DibHeader(v->Image())->biWidth, 30);
  EXPECT_EQ(v->title, u"whole.png");
  v->PostMessage(kMsgOpenFile, 0, 0, MakePayload(WString(path("short.png"))));
  settle();
  EXPECT_EQ(boxes.boxes.shown.size(), 2u);
  EXPECT_EQ(DibHeader(v->Image())->biWidth, 30);
}

TEST_F(ViewTest, ExportBurnsTheGridAndTheMeasurementsInAtOneToOne) {
  NewImageArgs a;
  a.zoomNumerator = 1;
  a.zoomDenominator = 2;
  CScopeView* v = open(pattern(250, 150), u"*e", a);
  v->SetGridMode(1);
  EXPECT_EQ(app.GetProfileInt(u"Ruler", u"Grid", -1), 1);
  PackedDib out = v->RenderForExport(true, 12, 400);
  ASSERT_TRUE(out);
  EXPECT_EQ(out.bitCount(), 24);
  EXPECT_EQ(out.width(), 250);
  EXPECT_EQ(log.back(), "gdi output=1 origin=0,0 zoom=1/1");
  uint16_t rgb[3];
  ASSERT_TRUE(DibPixelRgb(out.get(), 100, 50, rgb));  // a grid line every 100 pixels, red
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  ASSERT_TRUE(DibPixelRgb(out.get(), 11, 11, rgb));  // what the manager drew
  EXPECT_EQ(rgb[1], 255);
  ASSERT_TRUE(DibPixelRgb(out.get(), 50, 60, rgb));  // the picture elsewhere
  EXPECT_EQ(rgb[0], 50);
  EXPECT_EQ(rgb[1], 60);
}

TEST_F(ViewTest, ExportWithMeasurementsAsksForTheLabelFontUnlessTurnedOff) {
  app.WriteProfileInt(u"ExportOptions", u"fontzoom", 50);
  app.WriteProfileInt(u"ExportOptions", u"fontweight", 2);
  CScopeView* v = open(pattern(100, 2048), u"*m");
  RecordingManager* m = managers.back();
  int asked = 0;
  INT_PTR answer = IDCANCEL;
  SetModalAnswerer([&](CDialog& d) {
    ++asked;
    d.EndDialog(answer);
    return answer;
  });
  // Without objects it renders at once with the stored font: 50 % of 2048 × 16 ÷ 1024, heavy.
  EXPECT_TRUE(v->ExportImageWithMeasurements());
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(m->font, std::make_pair(16, 900));
  // With objects, Cancel gives nothing; OK renders.
  m->objects = true;
  m->font = {};
  EXPECT_FALSE(v->ExportImageWithMeasurements());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(m->font, std::make_pair(0, 0));
  answer = IDOK;
  PackedDib out = v->ExportImageWithMeasurements();
  EXPECT_EQ(asked, 2);
  ASSERT_TRUE(out);
  EXPECT_EQ(out.width(), 100);
  EXPECT_EQ(m->font, std::make_pair(16, 900));
  // "ShowDlg" 0: not asked.
  app.WriteProfileInt(u"ExportOptions", u"ShowDlg", 0);
  EXPECT_TRUE(v->ExportImageWithMeasurements());
  EXPECT_EQ(asked, 2);
  SetModalAnswerer(nullptr);
}

TEST(PrintLayout, TheImageTakesThePageAsFarAsItFitsCentred) {
  const struct {
    int w, h;
    RECT page, want;
  } cases[] = {
      {200, 100, {0, 0, 1000, 1000}, {0, 250, 1000, 750}},   // wider than the page: the width bounds it
      {100, 200, {0, 0, 1000, 1000}, {250, 0, 750, 1000}},   // taller
      {3, 1, {10, 20, 110, 220}, {10, 103, 110, 136}},       // off the origin, rounded by MulDiv
      {8, 8, {0, 0, 64, 64}, {0, 0, 64, 64}},                // exactly
      {8, 2, {0, 0, 2, 1000}, {0, 499, 2, 500}},             // a sliver stays a pixel high
      {0, 10, {0, 0, 100, 100}, {0, 0, 0, 0}},               // nothing to place
      {10, 10, {0, 0, 100, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const RECT r = FitImageToPage(c.w, c.h, c.page);
    EXPECT_EQ(r, c.want) << c.w << "x" << c.h << " on " << c.page.right - c.page.left << "x" << c.page.bottom - c.page.top;
  }
}

TEST_F(ViewTest, ThePrintedPageHoldsTheUprightImageWithGridAndMeasurementsScaled) {
  CScopeView* v = open(pattern(250, 150), u"*print");
  v->SetGridMode(1);
  DisplayList list;
  CDC dc(&list, 192, 192);
  const RECT dest = FitImageToPage(250, 150, RECT{0, 0, 500, 1000});
  ASSERT_EQ(dest, (RECT{0, 350, 500, 650}));
  v->DrawImageGdi(dc, dest, true, 10, FW_NORMAL);
  EXPECT_EQ(log.back(), "gdi output=1 origin=0,0 zoom=2/1");
  const QImage page = list.RenderToImage(500, 1000);
  EXPECT_EQ(page.pixel(101, 351 + 120), qRgb(50, 60, 7));  // image pixel (50, 60), the top row stays on top
  EXPECT_EQ(page.pixel(200, 360), qRgb(255, 0, 0));        // the grid line at image x 100
  EXPECT_EQ(page.pixel(11, 361), qRgb(0, 255, 0));         // the manager draws from the image's corner
  EXPECT_EQ(page.pixel(250, 100), qRgb(255, 255, 255));    // the paper above the image
}

TEST_F(ViewTest, PrintingWritesOnePdfPageWithTheImageAcrossThePrintableWidth) {
  CScopeView* v = open(pattern(250, 150), u"*pdf");
  QTemporaryDir tmp;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(tmp.filePath("page.pdf"));
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(QPageLayout::Portrait);
  ASSERT_TRUE(PrintView(*v, printer));
  // Landscape image on a portrait page: the printable width bounds it.
  int num = 0, den = 0;
  ASSERT_EQ(std::sscanf(log.back().c_str(), "gdi output=1 origin=0,0 zoom=%d/%d", &num, &den), 2) << log.back();
  EXPECT_EQ(250 * num / den, printer.pageRect(QPrinter::DevicePixel).toRect().width());
  QFile f(tmp.filePath("page.pdf"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray pdf = f.readAll();
  EXPECT_TRUE(pdf.startsWith("%PDF-"));
  EXPECT_EQ(pdf.count("/Type /Page\n"), 1) << "pages";
  EXPECT_TRUE(pdf.contains("/Subtype /Image")) << "the image is embedded";
  EXPECT_TRUE(pdf.contains("/Width 250") && pdf.contains("/Height 150")) << "at its own resolution";
  // Nothing to print without an image.
  CScopeView empty;
  EXPECT_FALSE(PrintView(empty, printer));
}

TEST_F(ViewTest, CalibrationWindowStoresAnEntryAndSetsTheResolution) {
  CScopeView* v = open(pattern(200, 100), u"*cal");
  v->SetZoomRatio(1, 2);
  ScopedMessageBoxes boxes;
  boxes.boxes.answers.push_back(IDNO);
  v->OnCalibrate();  // below 1:1 the question comes first
  EXPECT_FALSE(v->calibrating());
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_NE(boxes.boxes.shown[0].text.find(u"50.0"), WString::npos);
  v->SetZoomRatio(1, 1);
  v->OnCalibrate();
  ASSERT_TRUE(v->calibrating());
  EXPECT_FALSE(enabled(kCmdCalibrate));
  auto* dlg = v->findChild<CCalibrateDlg*>();
  ASSERT_NE(dlg, nullptr);
  // The default line runs through the middle at 10 % and 90 % of the width.
  EXPECT_NEAR(v->calibrationLine[0].x(), 20, 1e-9);
  EXPECT_NEAR(v->calibrationLine[1].x(), 180, 1e-9);
  EXPECT_NEAR(v->calibrationLine[0].y(), 50, 0.5);  // half the client height, less the image's top
  dlg->SetLine(QPointF(0, 0), QPointF(60, 80));
  dlg->SetDlgItemText(calib::kLength, u"10");
  dlg->ControlAs<QComboBox>(calib::kUnit)->setCurrentIndex(1);  // µm
  EXPECT_EQ(dlg->FormatResult(), u"100.00 px = 10 µm");
  // A name longer than its record holds is refused, never cut.
  dlg->SetDlgItemText(calib::kName, WString(32, u'n'));
  EXPECT_FALSE(dlg->AddEntry());
  EXPECT_EQ(app.calibration.Current(), nullptr);
  dlg->SetDlgItemText(calib::kName, u"10x");
  ASSERT_TRUE(dlg->AddEntry());
  ASSERT_NE(app.calibration.Current(), nullptr);
  EXPECT_DOUBLE_EQ(app.calibration.Current()->value, 1e7);
  EXPECT_DOUBLE_EQ(v->resolution(), 1e7);
  EXPECT_DOUBLE_EQ(managers.back()->resolution, 1e7);
  EXPECT_EQ(v->CalibrationPaneText(), u"10x: 10000000.00 p/m");
  // The same name replaces its entry; the table goes to a ".magn" file and comes back.
  dlg->SetDlgItemText(calib::kLength, u"20");
  ASSERT_TRUE(dlg->AddEntry());
  EXPECT_EQ(app.calibration.FirstFree(), 1);
  ScopedFileDialogs files;
  files.dialogs.saveAnswers.push_back(path("t.magn"));
  ASSERT_TRUE(dlg->ExportMagn());
  dlg->DeleteCurrentEntry();
  EXPECT_EQ(app.calibration.Current(), nullptr);
  EXPECT_EQ(v->resolution(), 0);
  files.dialogs.openAnswers.push_back({path("t.magn")});
  ASSERT_TRUE(dlg->ImportMagn());
  EXPECT_EQ(app.calibration.Current()->name, u"10x");
  EXPECT_DOUBLE_EQ(v->resolution(), 5e6);
  // A damaged file leaves the table alone.
  QFile::resize(dir.filePath("t.magn"), 100);
  files.dialogs.openAnswers.push_back({path("t.magn")});
  EXPECT_FALSE(dlg->ImportMagn());
  EXPECT_EQ(app.calibration.Current()->name, u"10x");
  dlg->Close();
  EXPECT_FALSE(v->calibrating());
  EXPECT_EQ(v->mouseMode, CScopeView::kTracking);
}

TEST_F(ViewTest, RulersFollowTheViewAndMarkTheCursor) {
  CScopeView* v = open(pattern(400, 300), u"*r");
  v->SetZoomRatio(1, 1);
  CScopeFrame* f = frameOf(v);
  ASSERT_TRUE(f->RulersShown());
  EXPECT_EQ(f->HorizontalRuler()->height(), CScopeFrame::RulerThickness());
  // The tick marks' positions along the ruler: from the image's left edge on, a tick every 10 image pixels
  // at 1:1 and every 5 at 4:1 (20 ruler pixels).
  auto ticks = [&] {
    DisplayList list;
    CDC dc(&list);
    f->HorizontalRuler()->Draw(dc, 300, CScopeFrame::RulerThickness());
    std::vector<int> x;
    for (const DrawOp& op : list.ops)
      if (op.kind == DrawKind::Line && op.rop == R2_COPYPEN && op.points[0].x() == op.points[1].x())
        x.push_back(static_cast<int>(op.points[0].x()));
    return x;
  };
  std::vector<int> x = ticks();
  ASSERT_GE(x.size(), 3u);
  EXPECT_EQ(x[0], v->GetImageRect().left);
  EXPECT_EQ(x[1] - x[0], 10);
  v->SetZoomRatio(4, 1);
  x = ticks();
  ASSERT_GE(x.size(), 3u);
  EXPECT_EQ(x[1] - x[0], 20);
  EXPECT_EQ((x[0] - v->GetImageRect().left) % 20, 0);
  v->NotifyRulerPosition(QPoint(50, 60));
  EXPECT_EQ(f->HorizontalRuler()->mark(), 50);
  EXPECT_EQ(f->VerticalRuler()->mark(), 60);
  main->RouteCommand(kCmdRulers);
  EXPECT_FALSE(f->RulersShown());
  EXPECT_EQ(app.GetProfileInt(u"Settings", u"Ruler", 1), 0);
}

// Another unit chosen in the unit box: every open view lays its labels out again and its rulers repaint in
// the new unit at once, not at the next zoom.
TEST_F(ViewTest, ANewUnitRedrawsTheRulersAndTheLabels) {
  CScopeView* v = open(pattern(400, 300), u"*u");
  CScopeFrame* f = frameOf(v);
  ASSERT_TRUE(f->RulersShown());
  QApplication::processEvents();
  int painted = 0;
  struct Counter : QObject {
    int* n;
    explicit Counter(int* c) : n(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*n;
      return false;
    }
  } counter(&painted);
  f->VerticalRuler()->installEventFilter(&counter);
  log.clear();
  MeasureEventCallback(18, nullptr, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"event 18"}));
  EXPECT_GE(painted, 1);
}

// The vertical ruler's labels of 1000 and more keep every digit inside the ruler.
TEST_F(ViewTest, VerticalRulerLabelsFitWhateverTheirLength) {
  CScopeView* v = open(pattern(200, 2600), u"*tall");
  v->SetZoomRatio(1, 1);
  CScopeFrame* f = frameOf(v);
  const int t = CScopeFrame::RulerThickness();
  DisplayList list;
  CDC dc(&list);
  f->VerticalRuler()->Draw(dc, 2700, t);
  WString labels;
  bool inside = true;
  for (const DrawOp& op : list.ops)
    if (op.kind == DrawKind::Text) {
      labels += op.text;
      inside = inside && op.points[0].x() >= 0 && op.points[1].x() <= t;
    }
  EXPECT_NE(labels.find(u"1000110012001300"), WString::npos) << WToUtf8(labels);
  EXPECT_NE(labels.find(u"2500"), WString::npos);
  EXPECT_TRUE(inside);
}

TEST_F(ViewTest, FullScreenLeavesTheFrameAndComesBackWithItsZoom) {
  CScopeView* v = open(pattern(64, 48), u"*f");
  v->SetZoomRatio(2, 1);
  CScopeFrame* f = frameOf(v);
  v->kind = CScopeView::kPlayback;  // the command is the live and playback views'
  EXPECT_TRUE(enabled(kCmdFullScreen));
  main->RouteCommand(kCmdFullScreen);
  ASSERT_TRUE(v->IsFullScreen());
  EXPECT_TRUE(v->isWindow());
  EXPECT_FALSE(main->isVisible());
  EXPECT_GT(v->Zoom().numerator, 2 * v->Zoom().denominator);  // fitted to the screen
  // Closing the frame while full screen leaves full screen instead.
  EXPECT_FALSE(f->CloseFrame());
  EXPECT_FALSE(v->IsFullScreen());
  EXPECT_EQ(v->ParentFrame(), f);
  EXPECT_EQ(v->Zoom(), (ZoomRatio{2, 1}));
  EXPECT_TRUE(main->isVisible());
  v->OnFullScreen();
  QTest::keyClick(v, Qt::Key_Escape);
  EXPECT_FALSE(v->IsFullScreen());
  v->kind = CScopeView::kImage;
}

TEST_F(ViewTest, ClosingAsksToSaveAModifiedImage) {
  ScopedMessageBoxes boxes;
  CScopeView* v = open(pattern(4, 4), u"*q");
  v->modifiedImage = true;
  CScopeFrame* f = frameOf(v);
  const size_t before = main->Children().size();
  boxes.boxes.answers.push_back(IDCANCEL);
  EXPECT_FALSE(f->CloseFrame());
  EXPECT_EQ(main->Children().size(), before);
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_NE(boxes.boxes.shown[0].text.find(u"q"), WString::npos);
  // 1147 closes without the question.
  f->SendMessage(kMsgCloseImageFrame);
  settle();
  EXPECT_EQ(main->Children().size(), before - 1);
  EXPECT_EQ(boxes.boxes.shown.size(), 1u);
}

// An image that was never saved (snapped from the camera, pasted) asks as an edited one does, when its window
// closes and at exit; an image shown from its file as it was does not.
TEST_F(ViewTest, AnImageWithoutAFileAsksBeforeItIsClosed) {
  ScopedMessageBoxes boxes;
  const WString file = path("kept.png");
  ASSERT_TRUE(SaveImageFile(file, pattern(8, 8).get(), nullptr, nullptr, 0, nullptr));
  CScopeView* opened = OpenFileInNewFrame(file);
  CScopeView* snapped = open(pattern(8, 8));
  ASSERT_TRUE(opened && snapped);
  boxes.boxes.answers = {IDCANCEL};
  main->close();
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_NE(boxes.boxes.shown[0].text.find(snapped->title), WString::npos);
  EXPECT_TRUE(main->isVisible());
  boxes.boxes.answers = {IDNO};
  EXPECT_TRUE(frameOf(snapped)->CloseFrame());
  EXPECT_TRUE(frameOf(opened)->CloseFrame());
  EXPECT_EQ(boxes.boxes.shown.size(), 2u);
}

// Faint FITS data show stretched from their darkest to their brightest sample; the samples stay as read, and
// a 16-bit TIFF of the same samples shows them as they are.
TEST_F(ViewTest, FaintFitsDataShowStretchedToTheirRange) {
  PackedDib faint = PackedDib::Create(40, 10, 48);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) {
      uint8_t* p = faint.bits() + faint.stride() * static_cast<size_t>(y) + 6 * static_cast<size_t>(x);
      const unsigned v = x < 20 ? 100 : 400;
      for (int c = 0; c < 3; ++c) p[2 * c] = static_cast<uint8_t>(v), p[2 * c + 1] = static_cast<uint8_t>(v >> 8);
    }
  auto shown = [&](const char* name) -> std::pair<int, int> {
    EXPECT_TRUE(SaveImageFile(path(name), faint.get(), nullptr, nullptr, 0, nullptr)) << name;
    CScopeView* v = OpenFileInNewFrame(path(name));
    if (!v) return {-1, -1};
    v->SetZoomRatio(1, 1);
    settle();
    EXPECT_TRUE(v->IsHighBitRgb());
    uint16_t rgb[3];
    EXPECT_TRUE(DibPixelRgb(v->Image(), 30, 5, rgb));
    EXPECT_EQ(rgb[1], 400);
    const QImage screen = v->viewport()->grab().toImage();
    const RECT r = v->GetImageRect();
    return {qGreen(screen.pixel(r.left + 5, r.top + 5)), qGreen(screen.pixel(r.left + 35, r.top + 5))};
  };
  EXPECT_EQ(shown("faint.fits"), std::make_pair(0, 255));
  const auto tiff = shown("faint.tif");
  EXPECT_LE(tiff.second, 2);
}

TEST_F(ViewTest, CompareShowsTwoOrFourImagesOfOneSize) {
  CScopeView* a = open(pattern(400, 300), u"*a");
  CScopeView* b = open(pattern(400, 300), u"*b");
  CScopeView* c = open(pattern(300, 300), u"*c");
  EXPECT_EQ(CompareViews({a, c}), nullptr);     // sizes differ
  EXPECT_EQ(CompareViews({a, b, b}), nullptr);  // three
  CCompareFrame* f = CompareViews({a, b});
  ASSERT_NE(f, nullptr);
  CCompareView* cv = f->View();
  cv->viewport()->resize(600, 400);  // cells of 299 × 400
  EXPECT_EQ(cv->Cells(), QSize(2, 1));
  EXPECT_EQ(cv->CellSize(), QSize(299, 400));
  struct Case {
    int code;
    ZoomRatio zoom;
  };
  // The largest steps at which 400 × 300 fits 299 wide (2/3), 400 high (5/4), both (2/3); -4 stays at 1:1.
  for (const Case& k : {Case{-1, {2, 3}}, Case{-2, {5, 4}}, Case{-3, {2, 3}}, Case{-4, {1, 1}}}) {
    cv->FitZoom(k.code);
    EXPECT_EQ(cv->Zoom(), k.zoom) << k.code;
  }
  cv->viewport()->resize(2000, 1000);
  cv->FitZoom(-4);  // enlarged only above 100 %
  EXPECT_EQ(cv->Zoom(), (ZoomRatio{2, 1}));
  const void* pic = cv->CompareImage(0);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(DibHeader(pic)->biWidth, 800);
  // An entry whose view closes keeps its picture.
  std::shared_ptr<TThumbnail> e = cv->Entries()[1];
  cv->CompareImage(1);
  frameOf(b)->DestroyWindow();
  settle();
  EXPECT_EQ(e->view, nullptr);
  EXPECT_NE(cv->CompareImage(1), nullptr);
}

TEST(ThumbnailLayout, PicturesShrinkToTheSideAndSitCentred) {
  const QRect cell(100, 200, 136, 160);  // side 128, margin 4
  const struct {
    QSize picture;
    QRect want;
  } cases[] = {
      {{256, 128}, {104, 236, 128, 64}},  // wider: the width bounds it
      {{100, 400}, {152, 204, 32, 128}},  // taller
      {{64, 32}, {136, 252, 64, 32}},     // smaller ones keep their size
      {{0, 32}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(CThumbnailView::Placement(c.picture, cell, 128, 4), c.want) << c.picture.width();
}

class ThumbnailTest : public ViewTest {
 protected:
  // n images (the odd ones file-backed), then the thumbnail window over them.
  CThumbnailView* openWith(int n) {
    for (int i = 0; i < n; ++i) {
      const std::string name = i % 2 ? Format8Of("%s/p%d.png", dir.path().toUtf8().constData(), i) : Format8Of("*t%d", i);
      views.push_back(open(pattern(40 + (i == 2 ? 10 : 0), 30), Utf8ToW(name)));
    }
    CThumbnailFrame* f = ShowThumbnailFrame();
    settle();
    return f ? f->View() : nullptr;
  }
  std::vector<CScopeView*> views;
};

TEST_F(ThumbnailTest, CellsFlowIntoColumnsOfTheClientWidth) {
  CThumbnailView* t = openWith(13);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TheThumbnailView(), t);
  ASSERT_EQ(t->Entries().size(), 13u);
  EXPECT_EQ(t->Entries()[4]->view, views[4]);  // in the order the views opened
  const QSize cell = t->CellSize();
  EXPECT_EQ(cell.width(), t->Side() + 2 * t->Margin());
  EXPECT_EQ(cell.height(), t->Side() + 2 * t->Margin() + t->LabelHeight());
  t->viewport()->resize(4 * cell.width() + cell.width() / 2, 300);
  t->RecalcLayout();
  EXPECT_EQ(t->Columns(), 4);
  EXPECT_EQ(t->ScrollSize(), QSize(4 * cell.width(), 4 * cell.height()));  // 13 in four rows
  EXPECT_EQ(t->GetItemRect(5), QRect(cell.width(), cell.height(), cell.width(), cell.height()));
  EXPECT_EQ(t->HitTest(QPoint(cell.width() + 2, cell.height() + 10)), -1);  // the margin is outside
  EXPECT_EQ(t->HitTest(QPoint(cell.width() + 10, cell.height() + 10)), 5);
  // Narrower than a cell: one column, scrolled sideways.
  t->viewport()->resize(cell.width() / 2, 300);
  t->RecalcLayout();
  EXPECT_EQ(t->Columns(), 1);
  EXPECT_GT(t->horizontalScrollBar()->maximum(), 0);
  ShowThumbnailFrame();  // a second command activates the one window
  EXPECT_EQ(TheThumbnailView(), t);
}

TEST_F(ThumbnailTest, ClicksCtrlClicksAndTheBandPickEntriesInOrder) {
  CThumbnailView* t = openWith(3);
  ASSERT_NE(t, nullptr);
  t->ClickItem(0, false);  // A
  t->ClickItem(2, true);   // C joins
  t->ClickItem(1, true);   // B joins
  ThumbnailList order = t->InSelectionOrder();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0]->view, views[0]);
  EXPECT_EQ(order[1]->view, views[2]);
  EXPECT_EQ(order[2]->view, views[1]);
  EXPECT_GT(order[2]->selectionOrder, order[1]->selectionOrder);
  t->ClickItem(2, false);  // already selected: the others stay
  EXPECT_EQ(t->GetSelectedCount(), 3u);
  t->ClickAt(t->HitRect(1).center(), false);  // a plain click: it alone
  EXPECT_EQ(t->GetSelectedCount(), 1u);
  EXPECT_TRUE(t->Entries()[1]->Selected());
  t->ClickAt(t->HitRect(0).center(), true);  // Ctrl toggles
  t->ClickAt(t->HitRect(1).center(), true);
  EXPECT_TRUE(t->Entries()[0]->Selected());
  EXPECT_FALSE(t->Entries()[1]->Selected());
  EXPECT_EQ(t->StatusText(), u"1/3");
  // A band over the first two cells: they, and no other, without Ctrl.
  t->viewport()->resize(3 * t->CellSize().width(), 400);
  t->RecalcLayout();
  t->SelectBand(QRect(t->HitRect(0).center(), t->HitRect(1).center()), false);
  EXPECT_TRUE(t->Entries()[0]->Selected() && t->Entries()[1]->Selected() && !t->Entries()[2]->Selected());
  t->ClickAt(QPoint(5000, 5000), false);  // a click on nothing drops the selection
  EXPECT_EQ(t->GetSelectedCount(), 0u);
  main->RouteCommand(kCmdSelectAll);
  EXPECT_EQ(t->GetSelectedCount(), 3u);
  main->RouteCommand(kCmdSelectNone);
  EXPECT_EQ(t->GetSelectedCount(), 0u);
}

TEST_F(ThumbnailTest, EntriesFollowTheViewsAndOutliveThemInACompareWindow) {
  CThumbnailView* t = openWith(2);
  ASSERT_NE(t, nullptr);
  CScopeView* later = open(pattern(40, 30), u"*later");
  ASSERT_EQ(t->Entries().size(), 3u);  // a new view joins
  EXPECT_EQ(t->Entries().back()->view, later);
  static_cast<CMDIChildWnd*>(t->parentWidget())->MDIActivate();
  settle();
  t->ClickItem(0, false);
  t->ClickItem(2, true);
  ASSERT_TRUE(enabled(kCmdCompare));
  main->RouteCommand(kCmdCompare);
  settle();
  auto* cf = dynamic_cast<CCompareFrame*>(main->Children().back());
  ASSERT_NE(cf, nullptr);
  ASSERT_EQ(cf->View()->Entries().size(), 2u);
  const std::shared_ptr<TThumbnail> shared = cf->View()->Entries()[1];
  // A deep image keeps a small picture, which a change of the view drops.
  std::shared_ptr<TThumbnail> first = t->Entries()[0];
  views[0]->ReplaceImage(QImageToDib(QImage(40, 30, QImage::Format_RGBX64)), u"deep", 0, 0);
  DisplayList list;
  CDC dc(&list);
  t->DrawItems(dc, t->viewport()->rect(), false);
  ASSERT_TRUE(first->thumbnail);
  views[0]->ResetDisplayCache();
  EXPECT_FALSE(first->thumbnail);
  frameOf(later)->DestroyWindow();
  settle();
  EXPECT_EQ(t->Entries().size(), 2u);  // its entry went with it
  EXPECT_EQ(shared->view, nullptr);      // the compare window keeps its copy
  // Closing the thumbnail window ends the view; the image views stay.
  static_cast<CMDIChildWnd*>(t->parentWidget())->DestroyWindow();
  settle();
  EXPECT_EQ(TheThumbnailView(), nullptr);
  UpdateThumbnail(views[0]);  // nothing to update
}

TEST_F(ThumbnailTest, CopyCutDragAndFolderCommandsTakeTheFileBackedSelection) {
  CThumbnailView* t = openWith(4);  // 1 and 3 have files
  ASSERT_NE(t, nullptr);
  t->ClickItem(0, false);
  EXPECT_FALSE(enabled(kCmdEditCopy));  // no file behind it
  EXPECT_TRUE(t->SelectedFiles().empty());
  t->ClickItem(1, true);
  t->ClickItem(3, true);
  EXPECT_TRUE(enabled(kCmdEditCopy));
  main->RouteCommand(kCmdEditCopy);
  auto files = clipboard.GetFiles();
  ASSERT_TRUE(files);
  EXPECT_EQ(files->first, (std::vector<WString>{views[1]->path, views[3]->path}));
  EXPECT_FALSE(files->second);
  main->RouteCommand(kCmdEditCut);
  EXPECT_TRUE(clipboard.GetFiles()->second);
  // The one-entry commands want exactly one selected.
  EXPECT_FALSE(enabled(kCmdCopyFullPath));
  EXPECT_FALSE(enabled(kCmdOpenContainingFolder));
  t->ClickAt(t->HitRect(3).center(), false);
  RecordingShellOps shell;
  SetShellOps(&shell);
  main->RouteCommand(kCmdCopyFullPath);
  main->RouteCommand(kCmdOpenContainingFolder);
  SetShellOps(nullptr);
  EXPECT_EQ(clipboard.GetText(), views[3]->path);
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0], "explore " + dir.path().toStdString());
}

TEST_F(ThumbnailTest, DeleteAsksOnceAndClosesWithoutTheSaveQuestion) {
  CThumbnailView* t = openWith(3);
  ASSERT_NE(t, nullptr);
  for (CScopeView* v : views) v->modifiedImage = true;
  t->ClickItem(0, false);
  t->ClickItem(1, true);
  ScopedMessageBoxes boxes;
  boxes.boxes.answers.push_back(IDYES);
  const size_t before = main->Children().size();
  main->RouteCommand(kCmdEditClear);
  settle();
  EXPECT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_EQ(main->Children().size(), before - 2);
  ASSERT_EQ(t->Entries().size(), 1u);
  EXPECT_EQ(t->Entries()[0]->view, views[2]);
  // Close others asks as closing does (here: No, so the view stays).
  t->ClickItem(0, false);
  EXPECT_FALSE(enabled(kCmdCloseOthers));
}

TEST_F(ThumbnailTest, CellsDrawThePictureTheHighlightAndTheFileName) {
  CThumbnailView* t = openWith(2);
  ASSERT_NE(t, nullptr);
  t->viewport()->resize(2 * t->CellSize().width(), t->CellSize().height());
  t->RecalcLayout();
  t->ClickItem(1, false);
  DisplayList list;
  CDC dc(&list);
  t->DrawItems(dc, t->viewport()->rect(), false);
  const QImage img = list.RenderToImage(t->viewport()->width(), t->viewport()->height());
  const QRect place0 = CThumbnailView::Placement({40, 30}, t->GetItemRect(0), t->Side(), t->Margin());
  EXPECT_EQ(place0.size(), QSize(40, 30));  // small pictures are not enlarged
  // The picture stretched upright: its pixel (x, y) is (x, y, 7).
  EXPECT_EQ(img.pixel(place0.left() + 5, place0.top() + 9), qRgb(5, 9, 7));
  const QColor highlight = t->palette().color(QPalette::Highlight);
  EXPECT_EQ(img.pixelColor(t->HitRect(1).topLeft() + QPoint(1, 1)), highlight);  // the selected cell
  int labels = 0;
  for (const DrawOp& o : list.ops)
    if (o.kind == DrawKind::Text) {
      ++labels;
      EXPECT_EQ(o.text, u"p1.png");
      EXPECT_TRUE(o.textFlags & DT_END_ELLIPSIS);
    }
  EXPECT_EQ(labels, 1);  // the view without a path has no label
  // Nothing of the still entries in the live drawing.
  DisplayList live;
  CDC ldc(&live);
  t->DrawItems(ldc, t->viewport()->rect(), true);
  EXPECT_TRUE(live.ops.empty());
}

// The live frame's side as the capture area gives it: a frame size, its picture and the source's name.
struct FakeLive final : ILiveThumbnail {
  QSize size{40, 30};
  QImage picture;
  CMDIChildWnd* frame = nullptr;
  FakeLive() : picture(40, 30, QImage::Format_RGB32) { picture.fill(qRgb(200, 10, 20)); }
  QSize FrameSize() const override { return size; }
  QImage Picture() const override { return picture; }
  WString SourceName() const override { return u"cam0"; }
  CMDIChildWnd* Frame() const override { return frame; }
  bool HoldsMouse() const override { return false; }
};

TEST_F(ThumbnailTest, TheLiveVideoComesFirstDrawsAloneAndGoesWithItsFrame) {
  FakeLive live;
  SetLiveThumbnail(&live);
  CThumbnailView* t = openWith(2);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->Entries().size(), 3u);
  EXPECT_EQ(t->Entries()[0]->live, &live);
  EXPECT_TRUE(t->Entries()[0]->Live());
  EXPECT_EQ(CThumbnailView::Label(*t->Entries()[0]), u"Video [cam0]");
  t->viewport()->resize(3 * t->CellSize().width(), t->CellSize().height());
  t->RecalcLayout();
  // Live-only drawing paints the video's picture and label inside its own cell and nothing else.
  DisplayList list;
  CDC dc(&list);
  t->DrawItems(dc, t->viewport()->rect(), true);
  const QRect cell = t->GetItemRect(0);
  int images = 0;
  for (const DrawOp& o : list.ops) {
    EXPECT_NE(o.kind, DrawKind::FillRect);
    if (o.kind == DrawKind::Image || o.kind == DrawKind::Text) {
      EXPECT_TRUE(cell.contains(o.points[0].toPoint())) << static_cast<int>(o.kind);
      images += o.kind == DrawKind::Image;
    }
    if (o.kind == DrawKind::Text) {
      EXPECT_EQ(o.text, u"Video [cam0]");
    }
  }
  EXPECT_EQ(images, 1);
  const QRect place = CThumbnailView::Placement(live.size, cell, t->Side(), t->Margin());
  EXPECT_EQ(list.RenderToImage(t->viewport()->width(), t->viewport()->height()).pixel(place.center()), qRgb(200, 10, 20));
  // The video and a still of its size compare; the compare window keeps the entry once the frame goes.
  t->ClickItem(0, false);
  t->ClickItem(1, true);
  ASSERT_TRUE(enabled(kCmdCompare));
  main->RouteCommand(kCmdCompare);
  settle();
  CCompareFrame* cf = nullptr;
  for (CMDIChildWnd* c : main->Children())
    if (auto* f = dynamic_cast<CCompareFrame*>(c)) cf = f;
  ASSERT_NE(cf, nullptr);
  ASSERT_EQ(cf->View()->Entries().size(), 2u);
  EXPECT_EQ(cf->View()->Entries()[0], t->Entries()[0]);  // shared
  EXPECT_TRUE(cf->View()->ShowsLive());
  const void* pic = cf->View()->CompareImage(0);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(DibToQImage(pic).pixel(3, 3), qRgb(200, 10, 20));
  live.size = {50, 30};
  ShowThumbnailFrame();
  settle();
  EXPECT_FALSE(enabled(kCmdCompare));  // the sizes differ now
  SetLiveThumbnail(nullptr);
  ASSERT_EQ(t->Entries().size(), 2u);
  EXPECT_FALSE(t->Entries()[0]->Live());
  EXPECT_EQ(cf->View()->Entries()[0]->live, nullptr);
  EXPECT_FALSE(cf->View()->ShowsLive());  // refreshed: it no longer follows a video
  EXPECT_NE(cf->View()->CompareImage(0), nullptr);  // its last picture stays
  // A new live frame joins at the end.
  SetLiveThumbnail(&live);
  ASSERT_EQ(t->Entries().size(), 3u);
  EXPECT_EQ(t->Entries()[2]->live, &live);
  SetLiveThumbnail(nullptr);
}

TEST_F(ThumbnailTest, QuickSaveExternalProgramAndPropertiesTakeTheSelection) {
  CThumbnailView* t = openWith(3);  // 1 has a file
  ASSERT_NE(t, nullptr);
  const QString folder = dir.filePath("quick");
  app.WriteProfileString(u"QuickSave", u"Path", QtToW(folder));
  views[0]->modifiedImage = true;
  t->ClickItem(0, false);
  t->ClickItem(2, true);
  ASSERT_TRUE(enabled(kCmdQuickSave));
  EXPECT_FALSE(enabled(kCmdFileProperties));  // two selected
  main->RouteCommand(kCmdQuickSave);
  for (CScopeView* v : {views[0], views[2]}) {
    EXPECT_TRUE(v->fileBacked);
    EXPECT_FALSE(v->modifiedImage);
    EXPECT_EQ(QFileInfo(WToQt(v->path)).absolutePath(), folder);
    EXPECT_TRUE(QFileInfo::exists(WToQt(v->path)));
  }
  EXPECT_NE(views[0]->path, views[2]->path);
  RecordingShellOps shell;
  SetShellOps(&shell);
  t->ClickItem(1, false);
  t->ClickAt(t->HitRect(1).center(), false);
  EXPECT_FALSE(enabled(kCmdExternalApp));  // no program configured
  main->RouteCommand(kCmdFileProperties);
  app.externalProgram = u"viewer";
  ASSERT_TRUE(enabled(kCmdExternalApp));
  main->RouteCommand(kCmdExternalApp);
  SetShellOps(nullptr);
  app.externalProgram.clear();
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[0], "properties " + dir.filePath("p1.png").toStdString());
  // The external program opens the quick-saved copy.
  EXPECT_EQ(QFileInfo(WToQt(views[1]->path)).absolutePath(), folder);
  EXPECT_EQ(shell.calls[1], "run viewer " + WToUtf8(views[1]->path));
}

TEST_F(ThumbnailTest, CommandsOfOtherAreasStayDisabledUntilRegistered) {
  CThumbnailView* t = openWith(2);
  ASSERT_NE(t, nullptr);
  t->SelectAll();
  // The application's own commands of these ids act on other images: the thumbnail view keeps them (the
  // route ends there).
  for (UINT id : {ids::kCmdBatchSave, kCmdBrowseFolder, ids::kCmdStitch, ids::kCmdHdr, ids::kCmdEdf, kCmdColorComposite,
                  kCmdCurrentReport, kCmdReportFirst, kCmdReportLast, kCmdInsertDatabase}) {
    EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(main->OnCmdMsg(id, CN_COMMAND, nullptr)) << id;
  }
  std::vector<size_t> ran;
  RegisterThumbnailCommand(kCmdInsertDatabase, {[](const CThumbnailView& v) { return v.GetSelectedCount() == 2; },
                                                [&ran](CThumbnailView& v) { ran.push_back(v.SelectedStillViews().size()); }});
  EXPECT_TRUE(enabled(kCmdInsertDatabase));
  main->RouteCommand(kCmdInsertDatabase);
  t->ClickAt(t->HitRect(0).center(), false);
  EXPECT_FALSE(enabled(kCmdInsertDatabase));
  main->RouteCommand(kCmdInsertDatabase);  // refused while disabled
  RegisterThumbnailCommand(kCmdInsertDatabase, {});
  EXPECT_EQ(ran, std::vector<size_t>{2});
}

TEST_F(ViewTest, DropsOpenFilesAndPictures) {
  const PackedDib d = pattern(12, 8);
  ASSERT_TRUE(SaveImageFile(path("a.bmp"), d.get(), nullptr, nullptr, 0));
  ASSERT_TRUE(SaveImageFile(path("b.tif"), d.get(), nullptr, nullptr, 0));
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(dir.filePath("a.bmp")), QUrl::fromLocalFile(dir.filePath("b.tif"))});
  const size_t before = main->Children().size();
  EXPECT_EQ(OpenDroppedData(&files), 2);
  QMimeData picture;
  picture.setImageData(QImage(7, 3, QImage::Format_RGB32));
  EXPECT_EQ(OpenDroppedData(&picture), 1);
  settle();
  EXPECT_EQ(main->Children().size(), before + 3);
}

TEST_F(ViewTest, ProfileSamplesAlongTheManagersPath) {
  CScopeView* v = open(pattern(10, 10), u"*p");
  managers.back()->path = {QPointF(1, 2), QPointF(4, 2), QPointF(4, 4)};
  std::vector<COLORREF16> samples;
  EXPECT_EQ(AppCallbacks().profileData(v, samples), 255);  // the depth's maximum, not the brightest sample
  // Each segment without its end point: (1,2) (2,2) (3,2), then (4,2) (4,3).
  ASSERT_EQ(samples.size(), 5u);
  EXPECT_EQ(samples[0], (COLORREF16{1, 2, 7}));
  EXPECT_EQ(samples[3], (COLORREF16{4, 2, 7}));
  EXPECT_EQ(samples[4], (COLORREF16{4, 3, 7}));
  EXPECT_EQ(AppCallbacks().profileData(nullptr, samples), -1);
  // No shape: -1 (the tip); a line wholly outside the image: 0 (no samples).
  managers.back()->path = {};
  EXPECT_EQ(AppCallbacks().profileData(v, samples), -1);
  managers.back()->path = {QPointF(20, 20), QPointF(30, 20)};
  EXPECT_EQ(AppCallbacks().profileData(v, samples), 0);
  EXPECT_TRUE(samples.empty());
  // Black lines of every depth still have samples, on the scale of their depth.
  for (auto [bits, maximum] : {std::pair{8, 255}, {30, 1023}, {36, 4095}, {42, 16383}, {48, 65535}}) {
    PackedDib black = PackedDib::Create(6, 4, bits, bits == 8 ? 256 : 0);
    ASSERT_TRUE(black) << bits;
    CScopeView* b = open(std::move(black), u"*b");
    managers.back()->path = {QPointF(0, 1), QPointF(5, 1)};
    EXPECT_EQ(AppCallbacks().profileData(b, samples), maximum) << bits;
    EXPECT_EQ(samples.size(), 5u) << bits;
  }
}

TEST_F(ViewTest, SerFramesStepThroughTheCommands) {
  brinet::SerWriter w;
  ASSERT_TRUE(w.Open(WToUtf8(path("v.ser")), 8, 4));
  std::vector<uint8_t> rgb(brinet::Stride24(8) * 4);
  for (int frame = 0; frame < 3; ++frame) {
    std::fill(rgb.begin(), rgb.end(), static_cast<uint8_t>(frame * 60));
    ASSERT_TRUE(w.Write(rgb.data(), static_cast<uint32_t>(frame * 40)));
  }
  ASSERT_TRUE(w.Close());
  CScopeView* v = OpenFileInNewFrame(path("v.ser"));
  ASSERT_NE(v, nullptr);
  settle();
  EXPECT_EQ(v->kind, CScopeView::kSer);
  EXPECT_FALSE(enabled(kCmdSerPrevious));
  EXPECT_FALSE(enabled(kCmdFileSave));
  main->RouteCommand(kCmdSerNext);
  main->RouteCommand(kCmdSerNext);
  EXPECT_EQ(v->Ser()->Index(), 2);
  EXPECT_FALSE(enabled(kCmdSerNext));
  uint16_t px[3];
  ASSERT_TRUE(DibPixelRgb(v->Image(), 0, 0, px));
  EXPECT_EQ(px[0], 120);
  EXPECT_FALSE(v->QuerySave() == false);  // a video is never asked about
}

TEST(ZoomBox, TextsAndPercentagesTable) {
  EXPECT_EQ(ZoomPercentText({3, 2}), u"150%");
  EXPECT_EQ(ZoomPercentText({2, 3}), u"66.7%");
  struct Case {
    const char16_t* text;
    std::optional<ZoomRatio> zoom;
  };
  const Case cases[] = {
      {u"150%", ZoomRatio{3, 2}},   {u"33.3%", ZoomRatio{1, 3}}, {u" 8.3% ", ZoomRatio{1, 12}},
      {u"250", ZoomRatio{5, 2}},    {u"37.5%", ZoomRatio{3, 8}}, {u"100000%", ZoomRatio{16, 1}},
      {u"0%", std::nullopt},        {u"abc", std::nullopt},      {u"-50%", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseZoomPercent(c.text), c.zoom) << WToUtf8(c.text);
}
