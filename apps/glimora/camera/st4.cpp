/*
 * Sends hand-guiding pulses to a camera's ST4 port and shows the window that drives them. A
 * direction button goes through OnGuide to St4Guide::Guide, which checks the field's text and the
 * port's state before it starts a pulse and turns the directions off. A 100 ms timer then polls
 * the port and turns them on again once it is idle. The dialog template has to be registered
 * before a window is created from it. The duration last sent is kept in the settings between
 * windows.
 */
#include "camera/st4.h"

#include "camera/modeless.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

#include "i18n/i18n.h"
#include "shell/app.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

// Looks up the ST4 interface and keeps the reference it gets, so owned_ is set and the destructor
// releases it. The constructor that takes a port directly leaves owned_ false, and that port must
// outlive this object.
St4Guide::St4Guide(IPylvex* camera) {
  void* p = nullptr;
  if (camera && camera->QueryInterface(IID_IPylvexST4, &p) >= 0 && p) {
    port_ = static_cast<IPylvexST4*>(p);
    owned_ = true;
  }
}

St4Guide::~St4Guide() {
  if (owned_) port_->Release();
}

// Brings a stored setting into the range Guide accepts, so 50 becomes 100 and 90000 becomes 60000.
uint32_t St4Guide::ClampDuration(int stored) {
  return static_cast<uint32_t>(std::clamp<int>(stored, kSt4MinDuration, kSt4MaxDuration));
}

// A nonzero port state means idle. Without a port this is false, so the dialog opens with its
// direction buttons off.
bool St4Guide::Idle() const { return port_ && port_->ST4PlusGuideState() != 0; }

// Checks in a fixed order: text, port, running pulse. Bad text is thus reported even without a
// port, and duration and directions change only when a pulse is sent.
St4Guide::Result St4Guide::Guide(unsigned direction, const WString& text) {
  const WString t = Trim(text);
  uint64_t v = 0;
  // Six characters leave room for a leading zero, so "000100" counts as 100. Longer text is
  // refused whatever v adds up to.
  bool number = !t.empty() && t.size() <= 6;
  for (char16_t c : t) {
    if (c < u'0' || c > u'9') number = false;
    else v = v * 10 + static_cast<uint64_t>(c - u'0');
  }
  if (!number || v < kSt4MinDuration || v > kSt4MaxDuration) return Result::kInvalid;
  if (!port_) return Result::kNoPort;
  if (port_->ST4PlusGuideState() == 0) return Result::kBusy;
  directions = false;
  duration = static_cast<uint32_t>(v);
  port_->ST4PlusGuide(direction, duration);
  return Result::kSent;
}

// Direction 4 with duration 0 is the stop command. It doesn't touch directions; the next Poll that
// finds the port idle does.
void St4Guide::Stop() {
  if (port_) port_->ST4PlusGuide(4, 0);
}

// Can only turn the directions on; turning them off is left to Guide.
void St4Guide::Poll() {
  if (Idle()) directions = true;
}

// ---- the window ----

namespace {
// Translations address the controls by these numbers, so changing one loses its translated text.
constexpr int kUp = 1346, kDown = 1350, kRight = 1213, kLeft = 1225, kStop = 1222, kDuration = 1039;
constexpr UINT_PTR kTimerPoll = 1;

// The buttons' small icons, drawn here: an arrow pointing up, down, right or left (direction 0 to 3), a
// square for stop (4). In the text colour of buttons, at the style's small-icon size.
QIcon St4Icon(int direction, const QPalette& palette) {
  const int size = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
  const qreal ratio = qApp->devicePixelRatio();
  QIcon icon;
  for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
    // The pixmap is made in device pixels but painted in logical ones: size 16 at ratio 2 gives 32
    // by 32 pixels while s stays 16.
    QPixmap pm(static_cast<int>(size * ratio), static_cast<int>(size * ratio));
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText));
    const qreal s = size, m = s * 0.15;
    if (direction == 4) {
      p.drawRect(QRectF(s * 0.25, s * 0.25, s * 0.5, s * 0.5));
    } else {
      // An upward arrow (head and shaft), turned to its direction.
      QPainterPath arrow;
      arrow.moveTo(s / 2, m);
      arrow.lineTo(s - m, s * 0.55);
      arrow.lineTo(s * 0.64, s * 0.55);
      arrow.lineTo(s * 0.64, s - m);
      arrow.lineTo(s * 0.36, s - m);
      arrow.lineTo(s * 0.36, s * 0.55);
      arrow.lineTo(m, s * 0.55);
      arrow.closeSubpath();
      // Clockwise degrees, indexed by direction: 0 up, 1 down, 2 right, 3 left.
      const qreal turn[] = {0, 180, 90, 270};
      // Moves the origin to the centre and back, so the arrow turns in place instead of around the
      // top left corner.
      p.translate(s / 2, s / 2);
      p.rotate(turn[direction]);
      p.translate(-s / 2, -s / 2);
      p.drawPath(arrow);
    }
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    icon.addPixmap(pm, mode);
  }
  return icon;
}
}  // namespace

void RegisterSt4Dialog() {
  RegisterDialogTemplate({kDlgSt4, "IDD_ST4", u"ST4", [](DialogBuilder& b) {
                            b.BeginRow();
                            b.Stretch();
                            b.Button(kUp, u"Up");
                            b.Stretch();
                            b.Button(kStop, u"Stop");
                            b.EndRow();
                            b.BeginRow();
                            b.Button(kLeft, u"Left");
                            // The spin box shares its limits with Guide, so both accept the same
                            // range.
                            b.Spin(kDuration, static_cast<int>(kSt4MinDuration), static_cast<int>(kSt4MaxDuration));
                            b.Button(kRight, u"Right");
                            b.EndRow();
                            b.BeginRow();
                            b.Stretch();
                            b.Button(kDown, u"Down");
                            b.Stretch();
                            b.EndRow();
                          }});
}

GL_MESSAGE_MAP(CSt4Dlg, CDialog, [](MessageMapOf<CSt4Dlg>& m) {
  m.Command(kUp, &CSt4Dlg::OnUp);
  m.Command(kDown, &CSt4Dlg::OnDown);
  m.Command(kRight, &CSt4Dlg::OnRight);
  m.Command(kLeft, &CSt4Dlg::OnLeft);
  m.Command(kStop, &CSt4Dlg::OnStop);
  m.On(WM_TIMER, &CSt4Dlg::OnTimer);
})

CSt4Dlg::CSt4Dlg(IPylvex* camera, QWidget* parent) : CDialog(kDlgSt4, parent), guide(camera) {
  // Without an application object the duration keeps its default of 2000.
  if (theApp()) guide.duration = St4Guide::ClampDuration(theApp()->GetProfileInt(u"Settings", u"St4DlgDuration", 2000));
}

CSt4Dlg::CSt4Dlg(IPylvexST4* port, QWidget* parent) : CDialog(kDlgSt4, parent), guide(port) {
  if (theApp()) guide.duration = St4Guide::ClampDuration(theApp()->GetProfileInt(u"Settings", u"St4DlgDuration", 2000));
}

CSt4Dlg::~CSt4Dlg() {
  // No pulse outlives the window.
  guide.Stop();
  // Stores the duration last sent or loaded. A value typed but not used for a pulse is lost.
  if (theApp()) theApp()->WriteProfileInt(u"Settings", u"St4DlgDuration", static_cast<int>(guide.duration));
}

BOOL CSt4Dlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemInt(kDuration, static_cast<int>(guide.duration));
  // Icons, not words, on the five buttons; the (translated) words stay as tool tips and accessible names.
  const int ids[] = {kUp, kDown, kRight, kLeft, kStop};
  for (int i = 0; i < 5; ++i) {
    auto* b = qobject_cast<QAbstractButton*>(Control(ids[i]));
    if (!b) continue;
    // Read before setText clears it, since tool tip and accessible name are both made from it.
    const QString words = b->text();
    b->setIcon(St4Icon(i, b->palette()));
    b->setText(QString());
    b->setToolTip(words);
    b->setAccessibleName(words);
  }
  // A pulse may already be running when the window opens; the directions then start disabled until
  // a poll finds the port idle.
  guide.directions = guide.Idle();
  ShowButtons();
  SetTimer(kTimerPoll, 100);
  return TRUE;
}

void CSt4Dlg::ShowButtons() {
  for (int id : {kUp, kDown, kRight, kLeft}) GetDlgItem(id).EnableWindow(guide.directions);
}

// Only an invalid duration is reported. A busy or absent port is passed over without a message.
void CSt4Dlg::OnGuide(unsigned direction) {
  if (guide.Guide(direction, GetDlgItemText(kDuration)) == St4Guide::Result::kInvalid) {
    GotoDlgCtrl(kDuration);
    // Set around the message box because messages are still handled while it is open, and a
    // command arriving then must find the flag.
    warning = true;
    AfxMessageBox(i18n_format(i18n_string("ids_intminmax"), {u"100", u"60000"}), MB_OK | MB_ICONWARNING);
    warning = false;
  }
  ShowButtons();
}

LRESULT CSt4Dlg::OnTimer(WPARAM, LPARAM) {
  guide.Poll();
  ShowButtons();
  return 0;
}

void CSt4Dlg::Close() { CloseModeless(*this, onClosed); }
