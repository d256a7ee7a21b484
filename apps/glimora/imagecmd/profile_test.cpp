// The line profile: the graph's window, ticks, zoom and pan, the exports of its samples, and the dialog as
// the view's command opens it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "workbook/workbook.h"
#include "i18n/i18n.h"
#include "imagecmd/imagecmd_ids.h"
#include "imagecmd/profile_dialog.h"
#include "imagecmd/profile_model.h"
#include "imagecmd/test_support.h"
#include "platform/clipboard.h"
#include "view/scope_frame.h"
#include "shell/callbacks.h"
#include "widgets/filedlg.h"

using namespace icids;
using namespace imagecmd;
using namespace imagecmd::testing;

namespace {

std::vector<COLORREF16> Ramp(int n, int scale = 1) {
  std::vector<COLORREF16> s;
  for (int i = 0; i < n; ++i)
    s.push_back({static_cast<uint16_t>(i % 256 * scale), static_cast<uint16_t>((i * 3) % 256 * scale), static_cast<uint16_t>(255 * scale - i % 256 * scale)});
  return s;
}

}  // namespace

TEST(ProfileGraph, TicksZoomAndPanStayInsideTheirRanges) {
  EXPECT_EQ(TickStep(120, 255, 96), 200);  // c = 47
  EXPECT_EQ(TickStep(400, 300, 96), 50);   // c = 133
  ProfileGraphModel m;
  m.Layout(300, 120, 96);
  EXPECT_TRUE(m.SetData(Ramp(300), 255));
  EXPECT_EQ(m.yStep, 200);
  EXPECT_EQ(m.xEnd, 300);
  m.ZoomIn(ProfileGraphModel::kValues);
  EXPECT_EQ(m.yStart, 31);
  EXPECT_EQ(m.yEnd, 223);
  m.yStart = 200, m.yEnd = 255;
  m.ZoomOut(ProfileGraphModel::kValues);
  EXPECT_EQ(m.yStart, 187);
  EXPECT_EQ(m.yEnd, 255);
  // The same count and maximum keep the zoom; another count resets it.
  m.ZoomIn(ProfileGraphModel::kSamples);
  const int start = m.xStart;
  EXPECT_FALSE(m.SetData(Ramp(300), 255));
  EXPECT_EQ(m.xStart, start);
  EXPECT_TRUE(m.SetData(Ramp(400), 255));
  EXPECT_EQ(m.xStart, 0);
  EXPECT_EQ(m.xEnd, 400);
  bool refused = false;
  EXPECT_FALSE(m.SetData(std::vector<COLORREF16>(kMostProfileSamples + 1), 255, &refused));
  EXPECT_TRUE(refused);
  EXPECT_EQ(m.count, 400);
  // Panning right by the plot's width shows the samples before the window, never before the first.
  m.xStart = 100, m.xEnd = 200;
  const ProfileGraphModel::Window saved = m.window();
  m.Pan(saved, 300, 0);
  EXPECT_EQ(m.xStart, 0);
  EXPECT_EQ(m.xEnd, 100);
  // A deep profile: the smallest window is a hundredth of the range, kept inside it.
  ProfileGraphModel deep;
  deep.Layout(300, 120, 96);
  deep.SetData(Ramp(10, 257), 65535);
  deep.yStart = 65530, deep.yEnd = 65535;
  deep.ZoomIn(ProfileGraphModel::kValues);
  EXPECT_EQ(deep.yStart, 64880);
  EXPECT_EQ(deep.yEnd, 65535);
  EXPECT_EQ(ProfileLuminance(1, 1, 1), 0);  // truncated
}

TEST(ProfileExports, TextColumnsAndTheWorkbookReadBack) {
  const std::vector<COLORREF16> s = {{1, 1, 1}, {200, 100, 50}};
  EXPECT_EQ(ProfileText(s, 255, {false, false, true, false}), "1\n50\n");
  EXPECT_EQ(ProfileText(s, 255, {false, false, false, false}), "\n\n");
  EXPECT_EQ(ProfileText(s, 255, {true, true, true, true}), "1\t1\t1\t0\n200\t100\t50\t124\n");
  QTemporaryDir dir;
  const QString path = dir.filePath("profile.xlsx");
  workbook::Workbook book;
  FillProfileWorkbook(book, s, 255);
  std::string why;
  ASSERT_TRUE(book.Save(QtToW(path), why)) << why;
  QProcess py;
  // The system's Python, which has the system's openpyxl.
  py.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {"-c",
                       "import sys, openpyxl\n"
                       "wb = openpyxl.load_workbook(sys.argv[1])\n"
                       "ws = wb.worksheets[0]\n"
                       "print(len(wb.sheetnames), ws.title)\n"
                       "for r in ws.iter_rows(min_row=1, max_row=2, max_col=4, values_only=True): print(*[int(v) for v in r])\n",
                       path});
  ASSERT_TRUE(py.waitForFinished(60000));
  const QStringList lines = QString(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << py.readAllStandardError().toStdString();
  EXPECT_TRUE(lines[0].startsWith("1 ")) << lines[0].toStdString();
  EXPECT_EQ(lines[1], "1 1 1 0");
  EXPECT_EQ(lines[2], "200 100 50 124");
}

TEST_F(ImageCommands, ProfileFollowsTheViewAndExportsItsSamples) {
  CScopeView* v = open(Make(30, 20, 24, Pattern::Ramp));
  auto original = AppCallbacks().profileData;
  int calls = 0;
  AppCallbacks().profileData = [&](CWnd*, std::vector<COLORREF16>& samples) {
    ++calls;
    samples = Ramp(50);
    return 255;
  };
  ScopedFileDialogs files;
  QTemporaryDir dir;
  command(v, kCmdProfile);
  CProfileDlg* d = ProfileDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->view, v);
  EXPECT_EQ(d->graph()->model.count, 50);
  // An edit of the image refreshes it.
  const int before = calls;
  command(v, kCmdInvert);
  EXPECT_GT(calls, before);
  // The text export with the chosen columns, its lines ending in CR LF.
  files.dialogs.saveAnswers.push_back(QtToW(dir.filePath("p.txt")));
  SetModalAnswerer([](CDialog& c) {
    c.CheckDlgButton(1059, 0);
    c.CheckDlgButton(1066, 0);
    c.CheckDlgButton(1064, 0);
    c.OnOK();
    return c.ResultCode();
  });
  d->OnExportText();
  SetModalAnswerer(nullptr);
  QFile t(dir.filePath("p.txt"));
  ASSERT_TRUE(t.open(QIODevice::ReadOnly));
  EXPECT_TRUE(t.readAll().startsWith("255\r\n254\r\n"));
  // The picture as PNG and as BMP; a path that cannot be written is reported.
  for (const char* name : {"p.png", "p.bmp"}) {
    files.dialogs.saveAnswers.push_back(QtToW(dir.filePath(name)));
    d->OnSaveAs();
    EXPECT_GT(QFile(dir.filePath(name)).size(), 100) << name;
  }
  const size_t shown = boxes.boxes.shown.size();
  files.dialogs.saveAnswers.push_back(QtToW(dir.filePath("missing/folder/p.png")));
  d->OnSaveAs();
  EXPECT_EQ(boxes.boxes.shown.size(), shown + 1);
  // Without a shape the tip shows once.
  AppCallbacks().profileData = [](CWnd*, std::vector<COLORREF16>&) { return -1; };
  d->tipPending = true;
  d->Refresh();
  d->Refresh();
  EXPECT_EQ(boxes.boxes.shown.size(), shown + 2);
  EXPECT_EQ(boxes.boxes.shown.back().text, i18n_string("ids_lptips"));
  AppCallbacks().profileData = original;
  delete d;
  EXPECT_EQ(ProfileDialog(), nullptr);
}

// The picture tools: the background colour chosen (a cancelled choice keeps it), the graph as shown copied to
// the clipboard and opened as a new image window.
TEST_F(ImageCommands, ProfilePictureGoesToTheClipboardAndANewWindowInItsBackground) {
  CScopeView* v = open(Make(30, 20, 24, Pattern::Ramp));
  auto original = AppCallbacks().profileData;
  AppCallbacks().profileData = [](CWnd*, std::vector<COLORREF16>& samples) {
    samples = Ramp(50);
    return 255;
  };
  command(v, kCmdProfile);
  CProfileDlg* d = ProfileDialog();
  ASSERT_NE(d, nullptr);
  CGraphImpl* g = d->graph();
  d->move(0, 0);
  d->raise();
  QCoreApplication::processEvents();
  COLORREF offered = 0;
  CMFCColorDialogEx::SetAnswerer([&](COLORREF current) -> std::optional<COLORREF> {
    offered = current;
    return RGB(200, 30, 60);
  });
  d->SendMessage(WM_COMMAND, 31465, 0);
  EXPECT_EQ(offered, RGB(255, 255, 255));
  EXPECT_EQ(g->GetBackColor(), RGB(200, 30, 60));
  CMFCColorDialogEx::SetAnswerer([](COLORREF) { return std::nullopt; });
  d->SendMessage(WM_COMMAND, 31465, 0);
  CMFCColorDialogEx::SetAnswerer(nullptr);
  EXPECT_EQ(g->GetBackColor(), RGB(200, 30, 60));
  PackedDib rendered = g->RenderToDib();
  ASSERT_TRUE(rendered);
  EXPECT_EQ(At24(rendered, 0, 0, 2), 200);
  EXPECT_EQ(At24(rendered, 0, 0, 1), 30);
  g->repaint();
  QCoreApplication::processEvents();

  MemoryClipboard clip;
  SetClipboard(&clip);
  d->SendMessage(WM_COMMAND, 31463, 0);
  SetClipboard(nullptr);
  const auto block = clip.GetDib();
  ASSERT_TRUE(block);
  PackedDib copied = PackedDib::FromBytes(block->data(), block->size());
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied.width(), g->width());
  EXPECT_EQ(copied.height(), g->height());
  EXPECT_EQ(At24(copied, 0, 0, 2), 200);  // the margin as the screen shows it

  const size_t windows = app.MainFrame()->Children().size();
  d->SendMessage(WM_COMMAND, 31467, 0);
  QCoreApplication::processEvents();
  ASSERT_EQ(app.MainFrame()->Children().size(), windows + 1);
  auto* frame = dynamic_cast<CScopeFrame*>(app.MainFrame()->Children().back());
  CScopeView* captured = frame ? frame->View() : nullptr;
  ASSERT_NE(captured, nullptr);
  EXPECT_EQ(DibHeader(captured->Image())->biWidth, g->width());
  EXPECT_EQ(DibHeader(captured->Image())->biHeight, g->height());
  AppCallbacks().profileData = original;
  delete d;
}
