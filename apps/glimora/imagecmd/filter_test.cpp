// The filter sheet: what its pages run, the sample's drag, the kernel lists and their files, the kernel
// editor's grid, and the sheet as the view's Filter command runs it.
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include "i18n/i18n.h"
#include "imagecmd/filter_model.h"
#include "imagecmd/filter_sheet.h"
#include "imagecmd/imagecmd_ids.h"
#include "imagecmd/kernel_editor.h"
#include "imagecmd/kernel_list.h"
#include "imagecmd/settings.h"
#include "imagecmd/test_support.h"
#include "imageops/engine.h"

using namespace icids;
using namespace imagecmd;
using namespace imagecmd::testing;

namespace {

// A fixture file of hex bytes ('#' starts a comment).
std::vector<uint8_t> Hex(const char* name) {
  std::ifstream in(std::string(IMAGECMD_TESTDATA) + "/" + name);
  std::vector<uint8_t> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string w;
    while (words >> w) out.push_back(static_cast<uint8_t>(std::stoi(w, nullptr, 16)));
  }
  return out;
}

std::vector<uint8_t> FileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray b = f.readAll();
  return {b.begin(), b.end()};
}

void WriteBytes(const QString& path, const std::vector<uint8_t>& b) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<qint64>(b.size()));
}

std::vector<WString> Names(const std::vector<KERNAL>& l) {
  std::vector<WString> n;
  for (const KERNAL& k : l) n.push_back(k.name);
  return n;
}

// With the application's settings key.
class FilterSettings : public ImageCommands {};

}  // namespace

TEST_F(FilterSettings, PagesShowTheirDefaultsWhileSamplesAndApplyUseTheirOwn) {
  EXPECT_EQ(LoadShared().strength, 1);
  EXPECT_EQ(StoredShared().strength, 10);
  EXPECT_EQ(LoadEnhance().window, 128);
  EXPECT_EQ(StoredEnhance().window, 56);
  WriteSetting(u"Share_Data", u"Passes", 50);
  WriteSetting(u"Share_Data", u"Strength", 60);
  EXPECT_EQ(LoadShared().passes, 10);
  EXPECT_EQ(LoadShared().strength, 10);
  EXPECT_EQ(LoadShared(true).strength, 60);  // the kernel page reaches 100
  EXPECT_EQ(StoredShared().passes, 50);      // not clamped
}

TEST(FilterDispatch, EachPageRunsTheOperationItsChoicesName) {
  const PackedDib source = Make(24, 20, 8, Pattern::Random);
  auto run = [&](auto fn) {
    PackedDib d = PackedDib::CopyOf(source.get());
    const bool changed = fn(d.get());
    return std::pair{changed, Bytes(d.get())};
  };
  const SharedFilterValues s{1, 10};
  // The second mapping is the logarithmic one, the third the exponential one.
  EXPECT_EQ(run([&](void* d) { return RunEnhance(d, EnhanceValues{4, 0, 56, 50, 0, 1}, s); }).second,
            run([](void* d) { return DibEqualizeLog(d) == 1; }).second);
  EXPECT_EQ(run([&](void* d) { return RunEnhance(d, EnhanceValues{4, 0, 56, 50, 0, 2}, s); }).second,
            run([](void* d) { return DibEqualizeExp(d) == 1; }).second);
  // High gauss starts at 5 x 5.
  EXPECT_EQ(SizedKernel(u"higauss", 0, 5)->name, u"higauss 5x5");
  EXPECT_EQ(run([&](void* d) { return RunEnhance(d, EnhanceValues{3, 2, 0, 0, 0, 0}, s); }).second,
            run([&](void* d) { return DibConvolve(d, BuiltinKernelNamed(u"higauss 9x9"), 1, 10) == 1; }).second);
  EXPECT_EQ(run([&](void* d) { return RunEdge(d, EdgeValues{2, 0}, s); }).second,
            run([&](void* d) { return DibConvolve(d, BuiltinKernelNamed(u"sculpt "), 1, 10) == 1; }).second);
  // Choices without an operation change nothing and report no change.
  for (auto [what, fn] : std::initializer_list<std::pair<const char*, std::function<bool(void*)>>>{
           {"flatten", [&](void* d) { return RunEnhance(d, EnhanceValues{6, 0, 56, 50, 0, 0}, s); }},
           {"size 3", [&](void* d) { return RunEnhance(d, EnhanceValues{0, 3, 56, 50, 0, 0}, s); }},
           {"mapping 4", [&](void* d) { return RunEnhance(d, EnhanceValues{4, 0, 56, 50, 0, 4}, s); }},
           {"variance", [&](void* d) { return RunEdge(d, EdgeValues{4, 0}, s); }},
           {"filter 10", [&](void* d) { return RunMor(d, MorValues{10, 0, 0, 50}, s); }},
           {"no kernel", [&](void* d) { return RunKernel(d, nullptr, KernelValues{}, s); }},
           {"operation 4", [&](void* d) { return RunKernel(d, BuiltinKernelNamed(u"Cross 3x3"), KernelValues{1, 4, 0, 0}, s); }}}) {
    const auto [changed, bytes] = run(fn);
    EXPECT_FALSE(changed) << what;
    EXPECT_EQ(bytes, Bytes(source.get())) << what;
  }
  EXPECT_TRUE(run([&](void* d) { return RunKernel(d, BuiltinKernelNamed(u"Cross 3x3"), KernelValues{1, 0, 0, 0}, s); }).first);
}

TEST(FilterSample, MovesOnlyWhereTheImageIsLargerAndStaysInside) {
  struct Case {
    SampleOrigin from;
    int dx, dy, w, h, iw, ih;
    int x, y;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{0, 0}, -50, -30, 200, 160, 600, 400, 50, 30},    // dragged left and up: further right and down
           {{0, 0}, 50, 30, 200, 160, 600, 400, 0, 0},        // not past the top-left
           {{300, 200}, -500, -500, 200, 160, 600, 400, 400, 240},  // not past the bottom-right
           {{0, 0}, -50, -30, 200, 160, 100, 80, 0, 0},       // smaller than the control: it stays
           {{0, 0}, -50, -30, 200, 160, 600, 100, 50, 0}}) {  // only the wider side moves
    const SampleOrigin o = DragSample(c.from, c.dx, c.dy, c.w, c.h, c.iw, c.ih);
    EXPECT_EQ(o.x, c.x);
    EXPECT_EQ(o.y, c.y);
  }
}

TEST_F(FilterSettings, KernelListsFromTheBuiltInSetThenFromTheirFiles) {
  QTemporaryDir dir;
  const WString folder = QtToW(dir.path());
  KernelLists first(folder);
  EXPECT_TRUE(first.Load());
  ASSERT_EQ(first.List(kConvolution).size(), 25u);
  EXPECT_EQ(first.List(kConvolution)[0].name, u"higauss 5x5");
  ASSERT_EQ(first.List(kMorphological).size(), 9u);
  EXPECT_TRUE(first.Save().empty());
  KernelLists::MarkMade();
  const std::vector<uint8_t> con = FileBytes(dir.filePath("conkernel.dat"));
  ASSERT_GE(con.size(), 8u);
  EXPECT_EQ((std::vector<uint8_t>(con.begin(), con.begin() + 8)), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 25, 0, 0, 0}));
  EXPECT_EQ(FileBytes(dir.filePath("morkernel.dat"))[4], 9);

  // The files of one kernel each, read and written again byte for byte.
  WriteBytes(dir.filePath("conkernel.dat"), Hex("one_kernel.hex"));
  WriteBytes(dir.filePath("morkernel.dat"), Hex("old_form.hex"));
  KernelLists again(folder);
  EXPECT_FALSE(again.Load());
  ASSERT_EQ(again.List(kConvolution).size(), 1u);
  EXPECT_EQ(again.List(kConvolution)[0].weights, std::vector<int32_t>{5});
  ASSERT_EQ(again.List(kMorphological).size(), 1u);
  EXPECT_EQ(again.List(kMorphological)[0].name, u"cross");
  EXPECT_EQ(again.List(kMorphological)[0].boost, 2);
  EXPECT_TRUE(again.Save().empty());
  EXPECT_EQ(FileBytes(dir.filePath("conkernel.dat")), Hex("one_kernel.hex"));
  const std::vector<uint8_t> rewritten = FileBytes(dir.filePath("morkernel.dat"));
  EXPECT_EQ(rewritten.size(), 8u + 28 + 12 * 5 + 2 * 5);  // the current form, UTF-16 name
  EXPECT_EQ(WriteKernelFile(ReadKernelFile(rewritten.data(), rewritten.size())), rewritten);

  // Without the convolution file: the morphological file's kernel and the built-in set, in one sorted order.
  QFile::remove(dir.filePath("conkernel.dat"));
  KernelLists partial(folder);
  partial.Load();
  const std::vector<WString> morph = Names(partial.List(kMorphological));
  ASSERT_EQ(morph.size(), 10u);
  EXPECT_TRUE(std::is_sorted(morph.begin(), morph.end(), KernelNameLess));
  EXPECT_EQ(morph[3], u"cross");  // before "Cross 3x3"
  EXPECT_EQ(partial.List(kConvolution).size(), 25u);
  // Without the morphological file the convolution file is not read.
  WriteBytes(dir.filePath("conkernel.dat"), Hex("one_kernel.hex"));
  QFile::remove(dir.filePath("morkernel.dat"));
  KernelLists fallback(folder);
  fallback.Load();
  EXPECT_EQ(fallback.List(kConvolution).size(), 25u);
  EXPECT_EQ(fallback.List(kMorphological).size(), 9u);
}

TEST(KernelLists, SelectionInsertAndRemoveStayInsideTheList) {
  KernelLists l(u"/nonexistent");
  EXPECT_EQ(l.Chosen(kConvolution), nullptr);  // empty: nothing chosen
  EXPECT_FALSE(l.Remove(kConvolution, 0));
  EXPECT_EQ(l.Insert(kConvolution, KernelOfCells(u"mid", 1, 1, 0, 0, 0, {2})), 0);
  EXPECT_EQ(l.Insert(kConvolution, KernelOfCells(u"Alpha", 1, 1, 0, 0, 0, {3})), 0);  // sorts first, selected
  EXPECT_EQ(l.Chosen(kConvolution)->name, u"Alpha");
  EXPECT_EQ(l.Insert(kConvolution, KernelOfCells(u"zed", 1, 1, 0, 0, 0, {4})), 2);
  EXPECT_EQ(l.Find(kConvolution, u"MID"), 1);
  l.Select(kConvolution, 7);
  EXPECT_EQ(l.Chosen(kConvolution), nullptr);  // a stale selection chooses nothing
  EXPECT_TRUE(l.Remove(kConvolution, 1));
  EXPECT_EQ(Names(l.List(kConvolution)), (std::vector<WString>{u"Alpha", u"zed"}));
  EXPECT_EQ(l.selected(kConvolution), 0);
}

TEST(KernelEditorGrid, CellsAndElementsMapBothWays) {
  // A 3 × 3 grid with the anchor in the middle: points from (-1, 1) to (1, -1), row by row.
  const KERNAL k = KernelOfCells(u"k", 3, 3, 1, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  ASSERT_EQ(k.count, 9);
  EXPECT_EQ(k.points.front(), (KernelPoint{-1, 1}));
  EXPECT_EQ(k.points.back(), (KernelPoint{1, -1}));
  EXPECT_EQ(k.weights[0], 1);  // a typed 1 stays 1
  EXPECT_EQ(KernelCells(k), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Only the anchor: one element at (0, 0).
  const KERNAL one = KernelOfCells(u"one", 3, 3, 1, 1, 0, {0, 0, 0, 0, 7, 0, 0, 0, 0});
  ASSERT_EQ(one.count, 1);
  EXPECT_EQ(one.points[0], (KernelPoint{0, 0}));
  // An anchor outside the grid is kept inside it; a built-in shape's weights of 0 show as 1.
  EXPECT_EQ(KernelOfCells(u"o", 2, 2, 5, 5, 0, {1, 1, 1, 1}).xOffset, 1);
  EXPECT_EQ(KernelCells(*BuiltinKernelNamed(u"Cross 3x3")), (std::vector<int>{0, 1, 0, 1, 1, 1, 0, 1, 0}));
}

TEST_F(ImageCommands, FilterSheetAppliesTheShownPageOnceAndUndoesItsSteps) {
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
  CScopeView* v = open(Make(40, 30, 8, Pattern::Random));
  const std::vector<uint8_t> before = Bytes(v->Image());
  const size_t base = states(v);
  // Whatever the profile says, only the shown page filters.
  WriteSetting(u"Share_Data", u"CurrentPage", 77);
  SetSheetAnswerer([&](CPropertySheet& s) {
    auto& sheet = dynamic_cast<CFilterSheet&>(s);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    sheet.PressApply();
    EXPECT_EQ(states(v), base + 1);
    EXPECT_EQ(lastText(v), i18n_string("ids_pdenhancement"));
    sheet.SetActivePage(1);
    sheet.PressApply();
    EXPECT_EQ(states(v), base + 2);
    EXPECT_EQ(lastText(v), i18n_string("ids_pdedge"));
    EXPECT_EQ(sheet.AppliedSteps(), 2);
    sheet.OnUndo();
    sheet.OnUndo();
    sheet.OnUndo();  // nothing left to take back
    EXPECT_EQ(sheet.AppliedSteps(), 0);
    EXPECT_EQ(Bytes(v->Image()), before);
    sheet.PressApply();  // the edge page again, kept by Cancel
    sheet.PressCancel();
    return sheet.ResultCode();
  });
  ::SendMessage(v->m_hWnd, WM_COMMAND, kCmdFilter, 0);
  EXPECT_EQ(states(v), base + 1);
  EXPECT_NE(Bytes(v->Image()), before);
  EXPECT_TRUE(v->modifiedImage);
  EXPECT_EQ(StoredFilterPage(), 1);

  // The sheet opens on the page last shown; OK at once applies it once.
  const size_t now = states(v);
  SetSheetAnswerer([&](CPropertySheet& s) {
    EXPECT_EQ(s.GetActiveIndex(), 1);
    s.PressOk();
    return s.ResultCode();
  });
  ::SendMessage(v->m_hWnd, WM_COMMAND, kCmdFilter, 0);
  EXPECT_EQ(states(v), now + 1);
  SetSheetAnswerer(nullptr);
}

TEST_F(ImageCommands, KernelPageAppliesTheChosenKernelAndItsEditorStoresNewOnes) {
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
  CScopeView* v = open(Make(30, 20, 8, Pattern::Random));
  const size_t base = states(v);
  WriteSetting(u"Share_Data", u"CurrentPage", 3);
  SetSheetAnswerer([&](CPropertySheet& s) {
    auto& sheet = dynamic_cast<CFilterSheet&>(s);
    CKerPage& page = sheet.kernel;
    EXPECT_EQ(page.lists().List(kConvolution).size(), 25u);
    auto* box = page.ControlAs<QListWidget>(1136);
    EXPECT_EQ(box->count(), 25);
    EXPECT_TRUE(page.IsDlgButtonChecked(1224));  // the convolution kind
    // A new kernel through the editor: a name and one cell.
    SetModalAnswerer([](CDialog& d) {
      auto& ed = dynamic_cast<CKerStructDlg&>(d);
      EXPECT_EQ(ed.CellCount(), 9);
      d.SetDlgItemText(1039, u"aaa mine");
      ed.Cell(4)->setText("1");
      d.OnOK();
      return d.ResultCode();
    });
    page.OnNew();
    SetModalAnswerer(nullptr);
    EXPECT_EQ(box->count(), 26);
    EXPECT_EQ(box->currentRow(), 0);
    EXPECT_EQ(page.lists().Chosen(kConvolution)->name, u"aaa mine");
    sheet.PressApply();
    EXPECT_EQ(states(v), base + 1);
    EXPECT_EQ(lastText(v), i18n_string("ids_pdkernel"));
    // Deleting every kernel of the list leaves nothing to apply.
    boxes.boxes.answers.assign(26, IDYES);
    for (int i = 0; i < 26; ++i) page.OnDelete();
    EXPECT_EQ(box->count(), 0);
    page.OnDelete();
    EXPECT_EQ(boxes.boxes.shown.back().text, i18n_string("ids_pdnostructure"));
    page.OnEdit();
    EXPECT_EQ(boxes.boxes.shown.back().text, i18n_string("ids_pdmuststructure"));
    sheet.PressApply();
    EXPECT_EQ(states(v), base + 1);
    sheet.PressCancel();
    return sheet.ResultCode();
  });
  ::SendMessage(v->m_hWnd, WM_COMMAND, kCmdFilter, 0);
  SetSheetAnswerer(nullptr);
  // The files hold what the page left: an empty convolution list.
  KernelLists after(KernelFolder());
  after.Load();
  EXPECT_TRUE(after.List(kConvolution).empty());
  EXPECT_EQ(after.List(kMorphological).size(), 9u);
}

TEST_F(ImageCommands, FilterSheetOffersToConvertOtherDepthsAndConverts) {
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
  CScopeView* v = open(Make(16, 16, 4, Pattern::Ramp));
  const size_t base = states(v);
  WriteSetting(u"Share_Data", u"CurrentPage", 0);
  boxes.boxes.answers = {IDYES};
  SetSheetAnswerer([&](CPropertySheet& s) {
    SetModalAnswerer([](CDialog& d) {
      d.OnOK();  // the offered depth: 24 bits
      return d.ResultCode();
    });
    s.PressApply();
    SetModalAnswerer(nullptr);
    s.PressCancel();
    return s.ResultCode();
  });
  ::SendMessage(v->m_hWnd, WM_COMMAND, kCmdFilter, 0);
  SetSheetAnswerer(nullptr);
  EXPECT_EQ(boxes.boxes.shown.at(0).text, i18n_string("ids_pdconvertbit"));
  EXPECT_EQ(DibHeader(v->Image())->biBitCount, 24);
  EXPECT_EQ(states(v), base + 1);
}
