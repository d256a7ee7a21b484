/*
 * Draws the line profile and runs its tool bar over a ProfileGraphModel, which holds the samples
 * and the visible window. ShowProfileFor makes the one dialog, ties it to a view and calls
 * Refresh, which gets the samples through the profileData callback and hands them to the model.
 * Drags and the wheel change the model inside CGraphImpl and report through viewChanged, while the
 * zoom buttons go through the dialog; both ways end in a repaint and UpdateTools. Copy and capture
 * take the graph from the screen, saving draws it anew, and the other exports read the samples.
 */
#include "imagecmd/profile_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

#include <cstdio>

#include "workbook/workbook.h"
#include "i18n/i18n.h"
#include "image/dib_convert.h"
#include "image/imagefile.h"
#include "imageops/capture.h"
#include "imagecmd/imagecmd_ids.h"
#include "imagecmd/texts.h"
#include "platform/clipboard.h"
#include "safefile/safefile.h"
#include "shell/callbacks.h"
#include "view/scope_view.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace imagecmd {

namespace {

constexpr int kGraph = 1418;
constexpr UINT kBestFit = 31468, kZoomInX = 31459, kZoomOutX = 31460, kZoomInY = 31461, kZoomOutY = 31462, kSaveAs = 31464,
               kExportExcel = 31518, kExportText = 31466, kCopy = 31463, kCapture = 31467, kBackground = 31465;
constexpr int kRed = 1059, kGreen = 1066, kBlue = 1172, kBrightness = 1064;
// In the order of the model's planes: red, green, blue, brightness. The drawing picks pen and
// plane by the same index.
const QColor kPens[4] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(0, 0, 0)};

CProfileDlg* g_dialog = nullptr;
std::function<std::optional<COLORREF>(COLORREF)> g_colorAnswerer;

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The graph as the screen shows it.
PackedDib Grab(const QWidget* graph) {
  const QPoint at = graph->mapToGlobal(QPoint(0, 0));
  // Right and bottom are one past the last pixel: a graph 420 wide at x 100 gives 100 to 520.
  return DibFromScreenRect(RECT{at.x(), at.y(), at.x() + graph->width(), at.y() + graph->height()});
}

int Dpi(const QWidget* w) { return w->logicalDpiY() > 0 ? w->logicalDpiY() : 96; }

}  // namespace

// ---- the graph ----

CGraphImpl::CGraphImpl() {
  setMinimumSize(420, 220);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setFocusPolicy(Qt::ClickFocus);
}

// The area inside the axes, worked out anew at each call from the widget's size, font and dpi.
// Drawing, layout and mouse handling all use it, so they agree on where a sample lies. At 96 dpi
// the top and right margins are 12 pixels, which leaves room for the arrow heads of the axes.
QRect CGraphImpl::plot() const {
  const int s = Dpi(this);
  auto sc = [s](int v) { return v * s / 96; };
  const QFontMetrics fm(font());
  // Labels are drawn as 16-bit numbers, so "65535" stands for the longest of them.
  const int yLabel = std::max(fm.horizontalAdvance("65535") + sc(8), 3 * fm.averageCharWidth() + 2);
  const int xLabel = fm.height() + fm.leading() + 4;
  return QRect(QPoint(sc(2) + yLabel, sc(2) + 2 * sc(5)), QPoint(width() - sc(2) - 2 * sc(5), height() - sc(2) - xLabel));
}

// The label steps depend on the plot's size in pixels, so the model must hear of each resize
// before the next paint.
void CGraphImpl::layout() {
  const QRect p = plot();
  model.Layout(p.width(), p.height(), Dpi(this));
}

void CGraphImpl::resizeEvent(QResizeEvent*) { layout(); }

void CGraphImpl::draw(QPainter& p, const QRect& r) {
  p.fillRect(r, ToQColor(back_));
  const QRect pl = plot();
  if (pl.width() <= 0 || pl.height() <= 0) return;
  const int arrow = 5 * Dpi(this) / 96, gap = 5 * Dpi(this) / 96;
  p.setPen(Qt::black);
  p.drawLine(pl.bottomLeft(), QPoint(pl.right() + arrow, pl.bottom()));
  // The arrow head is filled column by column, each two pixels shorter than the last: at 96 dpi
  // the columns are 10, 8, 6, 4 and 2 pixels high.
  for (int k = 0; k < arrow; ++k) p.drawLine(pl.right() + k, pl.bottom() - arrow + k, pl.right() + k, pl.bottom() + arrow - k - 1);
  p.drawLine(pl.bottomLeft(), QPoint(pl.left(), pl.top() - arrow));
  for (int k = 0; k < arrow; ++k) p.drawLine(pl.left() - k, pl.top() - arrow + k, pl.left() + k - 1, pl.top() - arrow + k);
  const ProfileGraphModel& m = model;
  const QFontMetrics fm(font());
  // The model sets both steps to -1 when it has nothing to label. Without this test the remainder
  // could divide by zero, and a step below 1 would never bring the loops to their end.
  if (m.xStep > 0 && m.yStep > 0) {
    p.setPen(QPen(QColor(150, 150, 150), 0, Qt::DotLine));
    // Starts at the multiple of the step at or below the window's start, so labels stay on round
    // numbers while panning. From 130 with a step of 50 the first candidate is 100; it falls left
    // of the plot and is passed over, and 150 is the first one drawn.
    for (int v = m.xStart - m.xStart % m.xStep;; v += m.xStep) {
      // Widened to 64 bits before multiplying, so a long range times the plot's width can't
      // overflow an int.
      const int x = pl.left() + static_cast<int>(static_cast<int64_t>(v - m.xStart) * pl.width() / (m.xEnd - m.xStart));
      if (x > pl.right()) break;
      if (x < pl.left()) continue;
      const QString t = QString::number(static_cast<uint16_t>(v));
      const int w = fm.horizontalAdvance(t);
      p.setPen(Qt::black);
      p.drawText(QRect(x - w / 2 - 2, pl.bottom() + gap, w + 4, fm.height()), Qt::AlignCenter, t);
      p.setPen(QPen(QColor(150, 150, 150), 0, Qt::DotLine));
      p.drawLine(x, pl.bottom(), x, pl.top());
    }
    for (int v = m.yStart - m.yStart % m.yStep;; v += m.yStep) {
      // Screen y grows downwards, so the offset is taken from the bottom edge; the loop ends once
      // a label would pass the top.
      const int y = pl.bottom() - static_cast<int>(static_cast<int64_t>(v - m.yStart) * pl.height() / (m.yEnd - m.yStart));
      if (y < pl.top()) break;
      if (y > pl.bottom()) continue;
      p.setPen(Qt::black);
      p.drawText(QRect(0, y - fm.height() / 2, pl.left() - gap, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                 QString::number(static_cast<uint16_t>(v)));
      p.setPen(QPen(QColor(150, 150, 150), 0, Qt::DotLine));
      p.drawLine(pl.left(), y, pl.right(), y);
    }
  }
  // A window zoomed on the value axis leaves samples above or below it. The clip cuts their lines
  // at the plot's edge, which keeps them off the labels.
  p.setClipRect(pl.adjusted(0, 0, 1, 1));
  // Both ranges are divisors below and xStart is an index into the planes, so an empty or reversed
  // window draws no curve.
  if (m.count > 0 && m.xStart >= 0 && m.xStart < m.xEnd && m.yStart < m.yEnd) {
    for (int c = 0; c < 4; ++c) {
      QPolygon line;
      for (int i = m.xStart; i < m.xEnd && i < m.count; ++i) {
        const int x = pl.left() + static_cast<int>(static_cast<int64_t>(pl.width()) * (i - m.xStart) / (m.xEnd - m.xStart));
        const int y = pl.bottom() - static_cast<int>(static_cast<int64_t>(m.planes[static_cast<size_t>(c)][static_cast<size_t>(i)] - m.yStart) *
                                                     pl.height() / (m.yEnd - m.yStart));
        line << QPoint(x, y);
        if (x > pl.right()) break;
      }
      // A pen of width 0 is cosmetic in Qt: one pixel wide whatever the scale.
      p.setPen(QPen(kPens[c], 0));
      p.drawPolyline(line);
    }
  }
}

void CGraphImpl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  draw(p, rect());
}

// Uses the same draw() as the screen, at the widget's present size, so the picture has the current
// zoom and background colour.
PackedDib CGraphImpl::RenderToDib() {
  if (width() <= 0 || height() <= 0) return {};
  QImage img(size(), QImage::Format_RGB888);
  QPainter p(&img);
  draw(p, rect());
  // The painter has to let go of the image before its pixels are read.
  p.end();
  return QImageToDib(img);
}

void CGraphImpl::mousePressEvent(QMouseEvent* e) {
  setFocus();
  if (e->button() != Qt::LeftButton || !plot().contains(e->pos())) return;
  anchor_ = e->pos();
  // Each move pans from this saved window by the whole distance since the press. Adding up small
  // moves instead would pile up the rounding of each one.
  saved_ = model.window();
  dragging_ = true;
  setCursor(Qt::ClosedHandCursor);
}

void CGraphImpl::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  const QRect pl = plot();
  // Kept inside the plot, so a drag that leaves it pans by no more than the distance to the edge.
  const QPoint at(std::clamp(e->pos().x(), pl.left(), pl.right()), std::clamp(e->pos().y(), pl.top(), pl.bottom()));
  model.Pan(saved_, at.x() - anchor_.x(), at.y() - anchor_.y());
  update();
}

void CGraphImpl::mouseReleaseEvent(QMouseEvent* e) {
  if (!dragging_) return;
  // The last position is applied while dragging_ is still set, since the move handler returns at
  // once without it.
  mouseMoveEvent(e);
  dragging_ = false;
  unsetCursor();
  if (viewChanged) viewChanged();
}

void CGraphImpl::wheelEvent(QWheelEvent* e) {
  // A purely sideways wheel gives 0 here and changes nothing. Any other turn moves the window
  // along the value axis; it doesn't zoom.
  const int delta = e->angleDelta().y();
  if (delta == 0) return;
  model.Wheel(delta);
  update();
  if (viewChanged) viewChanged();
}

// ---- background colour ----

std::optional<COLORREF> CMFCColorDialogEx::Choose(COLORREF current, QWidget* parent) {
  if (g_colorAnswerer) return g_colorAnswerer(current);
  const QColor c = QColorDialog::getColor(ToQColor(current), parent);
  if (!c.isValid()) return std::nullopt;
  return RGB(c.red(), c.green(), c.blue());
}

void CMFCColorDialogEx::SetAnswerer(std::function<std::optional<COLORREF>(COLORREF)> a) { g_colorAnswerer = std::move(a); }

// ---- channels ----

CChannelDlg::CChannelDlg(QWidget* parent) : CDialog(icids::kDlgChannel, parent) {}

BOOL CChannelDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // All four boxes start checked, whatever columns holds.
  for (int id : {kRed, kGreen, kBlue, kBrightness}) CheckDlgButton(id, 1);
  return TRUE;
}

void CChannelDlg::OnOK() {
  const int ids[4] = {kRed, kGreen, kBlue, kBrightness};
  // The ids stand in the column order ProfileText expects. The choices are read before EndDialog
  // and only on OK, so a cancelled dialog leaves columns alone.
  for (size_t i = 0; i < 4; ++i) columns[i] = IsDlgButtonChecked(ids[i]) != 0;
  EndDialog(IDOK);
}

// ---- the dialog ----

GL_MESSAGE_MAP(CProfileDlg, CDialog, [](MessageMapOf<CProfileDlg>& m) {
  m.Command(kBestFit, &CProfileDlg::OnBestFit)
      .Command(kCopy, &CProfileDlg::OnCopy)
      .Command(kCapture, &CProfileDlg::OnCapture)
      .Command(kBackground, &CProfileDlg::OnBackground)
      .Command(kSaveAs, &CProfileDlg::OnSaveAs)
      .Command(kExportText, &CProfileDlg::OnExportText)
      .Command(kExportExcel, &CProfileDlg::OnExportExcel);
  // One handler serves the four zoom buttons; each entry captures its own id by value, as the loop
  // variable is gone when the command arrives.
  for (UINT id : {kZoomInX, kZoomOutX, kZoomInY, kZoomOutY})
    m.Command(id, std::function<void(CProfileDlg&)>([id](CProfileDlg& d) { d.OnZoom(id); }));
})

CProfileDlg::CProfileDlg() : CDialog(icids::kDlgProfile, nullptr) {}

CGraphImpl* CProfileDlg::graph() const { return dynamic_cast<CGraphImpl*>(Control(kGraph)); }

BOOL CProfileDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Lets drags and wheel turns in the graph switch the zoom buttons on and off as the dialog's own
  // commands do.
  if (CGraphImpl* g = graph()) g->viewChanged = [this] { UpdateTools(); };
  const std::pair<UINT, const char*> tips[] = {{kZoomInX, "ids_zoomin"}, {kZoomOutX, "ids_zoomout"}, {kZoomInY, "ids_zoomin"},
                                               {kZoomOutY, "ids_zoomout"}, {kCopy, "ids_copy"}, {kCapture, "ids_capture"},
                                               {kSaveAs, "ids_saveas"}, {kBackground, "ids_background"}, {kExportText, "ids_export"},
                                               {kExportExcel, "ids_exportexcel"}, {kBestFit, "ids_pdbestfit"}};
  // The axis prefix relies on the four zoom ids being consecutive, X before Y: 31459 and 31460 get
  // "X ", 31461 and 31462 get "Y ". Renumbering them would put the prefix on the wrong buttons.
  for (auto [id, key] : tips)
    if (QWidget* b = Control(static_cast<int>(id)))
      b->setToolTip(WToQt((id >= kZoomInX && id <= kZoomOutY ? (id <= kZoomOutX ? WString(u"X ") : WString(u"Y ")) : WString()) + i18n_string(key)));
  Refresh();
  return TRUE;
}

// Closing only hides the dialog, so its graph and background colour are there when it is shown
// again. The tip is armed once more for that next time.
void CProfileDlg::OnCancel() {
  tipPending = true;
  hide();
}

void CProfileDlg::Refresh() {
  CGraphImpl* g = graph();
  if (!view || !g || !AppCallbacks().profileData) return;
  std::vector<COLORREF16> samples;
  // A negative result leaves the old curves standing and may show the tip, 0 empties the graph,
  // and a positive one is the maximum of the value axis.
  const int result = AppCallbacks().profileData(view, samples);
  if (result < 0) {
    if (tipPending) {
      // Cleared before the box opens, so a Refresh that runs while the box is up doesn't open a
      // second one.
      tipPending = false;
      AfxMessageBox(i18n_string("ids_lptips"), MB_OK | MB_ICONINFORMATION);
    }
    return;
  }
  if (result == 0) samples.clear();
  else tipPending = false;
  bool refused = false;
  g->model.SetData(samples, result, &refused);
  // Repainted whatever SetData returns, because false can also mean new values with the same count
  // and maximum.
  g->update();
  UpdateTools();
}

// Must run after each change of data or window, since the buttons don't follow the model by
// themselves.
void CProfileDlg::UpdateTools() {
  CGraphImpl* g = graph();
  if (!g) return;
  const ProfileGraphModel& m = g->model;
  GetDlgItem(kZoomInX).EnableWindow(m.CanZoomIn(ProfileGraphModel::kSamples));
  GetDlgItem(kZoomOutX).EnableWindow(m.CanZoomOut(ProfileGraphModel::kSamples));
  GetDlgItem(kZoomInY).EnableWindow(m.CanZoomIn(ProfileGraphModel::kValues));
  GetDlgItem(kZoomOutY).EnableWindow(m.CanZoomOut(ProfileGraphModel::kValues));
  for (UINT id : {kBestFit, kExportText, kExportExcel}) GetDlgItem(static_cast<int>(id)).EnableWindow(m.HasData());
}

void CProfileDlg::OnZoom(UINT id) {
  CGraphImpl* g = graph();
  if (!g) return;
  const auto axis = id == kZoomInX || id == kZoomOutX ? ProfileGraphModel::kSamples : ProfileGraphModel::kValues;
  if (id == kZoomInX || id == kZoomInY) g->model.ZoomIn(axis);
  else g->model.ZoomOut(axis);
  g->update();
  UpdateTools();
}

void CProfileDlg::OnBestFit() {
  if (CGraphImpl* g = graph()) g->model.ResetView(), g->update();
  UpdateTools();
}

void CProfileDlg::OnCopy() {
  CGraphImpl* g = graph();
  if (!g) return;
  PackedDib shot = Grab(g);
  if (const auto block = DibToGlobalMemory(shot.get())) Clipboard().SetDib(*block);
}

void CProfileDlg::OnCapture() {
  CGraphImpl* g = graph();
  if (!g || !AppCallbacks().openDib) return;
  PackedDib shot = Grab(g);
  if (shot) AppCallbacks().openDib(shot.get(), 0);
}

void CProfileDlg::OnBackground() {
  CGraphImpl* g = graph();
  if (!g) return;
  if (const std::optional<COLORREF> c = CMFCColorDialogEx::Choose(g->GetBackColor(), this)) {
    g->SetBackColor(*c);
    g->update();
  }
}

void CProfileDlg::OnSaveAs() {
  CGraphImpl* g = graph();
  if (!g) return;
  FileDialogRequest r;
  r.filter = u"PNG Files (*.png)|*.png|Bitmap Files(*.bmp)|*.bmp|All Files (*.*)|*.*||";
  r.defaultExt = u"png";
  const std::optional<WString> path = FileDialogs().Save(this, r);
  if (!path) return;
  PackedDib dib = g->RenderToDib();
  std::string why;
  if (!dib || !SaveImageFile(*path, dib.get(), nullptr, nullptr, 0, &why))
    AfxMessageBox(FormatText("ids_pdsavefailed", {*path, Utf8ToW(why)}), MB_OK | MB_ICONERROR);
}

void CProfileDlg::OnExportText() {
  CGraphImpl* g = graph();
  // The export takes all the samples, not just the part zoomed in on. Cancelling either the
  // channel choice or the file dialog ends it with nothing written.
  if (!g || g->model.samples.empty()) return;
  CChannelDlg channels(this);
  if (channels.DoModal() != IDOK) return;
  FileDialogRequest r;
  r.filter = u"Text File (*.txt)|*.txt|All Files (*.*)|*.*||";
  r.defaultExt = u"txt";
  const std::optional<WString> path = FileDialogs().Save(this, r);
  if (!path) return;
  std::string text = ProfileText(g->model.samples, g->model.yMax, channels.columns);
  // Lines end as text files end on the system the files were made for.
  std::string crlf;
  // A quarter more is only an estimate, as each line grows by one byte. Lines such as "0\n" grow
  // by half, and the string then enlarges itself.
  crlf.reserve(text.size() + text.size() / 4);
  for (char c : text) c == '\n' ? crlf += "\r\n" : crlf += c;
  // A file already there stays as it was when this fails.
  if (const safefile::Result saved = safefile::WriteFile(WToUtf8(*path), crlf); !saved)
    AfxMessageBox(FormatText("ids_pdsavefailed", {*path, Utf8ToW(saved.Text())}), MB_OK | MB_ICONERROR);
}

void CProfileDlg::OnExportExcel() {
  CGraphImpl* g = graph();
  if (!g || g->model.samples.empty()) return;
  workbook::Workbook book;
  // The workbook gets all four columns, so no channel choice is asked for here.
  FillProfileWorkbook(book, g->model.samples, g->model.yMax);
  workbook::ReportOutcome(workbook::SaveAndOpen(book, u"Profile"));
}

CProfileDlg* ProfileDialog() { return g_dialog; }

void ShowProfileFor(CScopeView& view) {
  if (!g_dialog) {
    auto* d = new CProfileDlg;
    // When creation fails g_dialog stays null, so the next command tries again.
    if (!d->Create(nullptr)) {
      delete d;
      return;
    }
    g_dialog = d;
    // Clears the pointer when the dialog is destroyed; ShowProfileFor then makes a new one instead
    // of using a dead one.
    QObject::connect(d, &QObject::destroyed, [] { g_dialog = nullptr; });
  }
  g_dialog->show();
  g_dialog->raise();
  g_dialog->view = &view;
  // The view may go before the dialog. Its address is only compared, never followed, and a dialog
  // that has moved on to another view keeps that one.
  QObject::connect(&view, &QObject::destroyed, g_dialog, [v = &view] {
    if (g_dialog && g_dialog->view == v) g_dialog->view = nullptr;
  });
  g_dialog->Refresh();
}

void UpdateProfileFor(CScopeView& view) {
  // A hidden dialog isn't kept up to date; ShowProfileFor refreshes it when it is shown again.
  if (g_dialog && g_dialog->view == &view && g_dialog->isVisible()) g_dialog->Refresh();
}

void RegisterProfileTemplates() {
  RegisterDialogTemplate({icids::kDlgProfile, "IDD_PROFILE", u"Profile", [](DialogBuilder& b) {
                            b.BeginRow();
                            const std::pair<UINT, const char16_t*> tools[] = {
                                {kBestFit, u"Fit"}, {kZoomInX, u"X+"}, {kZoomOutX, u"X-"}, {kZoomInY, u"Y+"}, {kZoomOutY, u"Y-"},
                                {kCopy, u"Copy"}, {kCapture, u"Grab"}, {kSaveAs, u"PNG"}, {kExportExcel, u"XLSX"},
                                {kExportText, u"TXT"}, {kBackground, u"Color"}};
                            for (auto [id, text] : tools) b.Button(static_cast<int>(id), text)->setFixedWidth(44);
                            b.Stretch();
                            b.EndRow();
                            // Placed under kGraph, the id by which graph() finds it again.
                            b.Custom(kGraph, new CGraphImpl);
                          }});
  RegisterDialogTemplate({icids::kDlgChannel, "IDD_CHANNEL", u"Select Color", [](DialogBuilder& b) {
                            b.Check(kRed, u"Red");
                            b.Check(kGreen, u"Green");
                            b.Check(kBlue, u"Blue");
                            b.Check(kBrightness, u"Brightness");
                            b.OkCancel();
                          }});
}

}  // namespace imagecmd
