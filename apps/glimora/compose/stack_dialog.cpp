/*
 * Averages a video's frames behind a modal progress dialog, driven by one posted message whose
 * WPARAM is a Step. The open step opens the file and asks the library for a frame; frameCallback
 * hands that frame to the stack and posts the outcome; OnStep then requests the next frame or ends
 * the dialog. StackVideoFile runs the dialog and opens the average in an image window.
 */
#include "compose/stack_dialog.h"

#include <QFile>
#include <QProgressBar>

#include <algorithm>
#include <cstring>

#include "i18n/i18n.h"
#include "picproc/picproc.h"
#include "platform/message.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace compose {

namespace {
constexpr int kDlgStacking = 1273, kBar = 1169;
enum Step : WPARAM { kOpen = 0, kStartFailed = 1, kEnd = 2, kNext = 3, kRefused = 4 };
}  // namespace

void RegisterStackResources() {
  RegisterDialogTemplate({kDlgStacking, "IDD_STACKING", u"Image Stacking", [](DialogBuilder& b) {
                            b.Progress(kBar)->setMinimumWidth(320);
                            b.BeginRow();
                            b.Stretch();
                            b.Button(IDCANCEL, u"Cancel");
                            b.EndRow();
                          }});
}

GL_MESSAGE_MAP(CStackingDlg, CDialog, [](MessageMapOf<CStackingDlg>& m) { m.On(kMsgStackStep, &CStackingDlg::OnStep); })

CStackingDlg::CStackingDlg(const NetLibrary& net, WStringView path, QWidget* parent)
    : CDialog(kDlgStacking, parent), net_(net), path_(path), stack_([](uint8_t* moving, const uint8_t* reference, int w, int h) {
        return ipex_matcher(moving, reference, w, h);
      }) {}

// The callback's context is this object, so the video is stopped before stack_ and frames_, which
// the callback writes, are destroyed.
CStackingDlg::~CStackingDlg() { stopVideo(); }

BOOL CStackingDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* bar = ControlAs<QProgressBar>(kBar)) bar->setRange(0, 100);
  ::PostMessage(m_hWnd, kMsgStackStep, kOpen);
  return TRUE;
}

// Clearing the handle makes a second call do nothing, which matters because the end steps,
// OnCancel and the destructor all come here.
void CStackingDlg::stopVideo() {
  if (!video_) return;
  if (net_.Strelnet_Stop) net_.Strelnet_Stop(video_);
  if (net_.Strelnet_Close) net_.Strelnet_Close(video_);
  video_ = nullptr;
}

void CStackingDlg::OnCancel() {
  stopVideo();
  CDialog::OnCancel();
}

// On the library's thread, one frame at a time: the next is asked for only after this one's step.
void CStackingDlg::frameCallback(const void* pixels, const StrelnetBitmapHeader* header, void* ctx) {
  auto* self = static_cast<CStackingDlg*>(ctx);
  const HWND window = self->m_hWnd;
  if (!pixels || !header) {
    ::PostMessage(window, kMsgStackStep, kEnd);
    return;
  }
  BITMAPINFOHEADER h{};
  static_assert(sizeof h == sizeof *header);
  std::memcpy(&h, header, sizeof h);
  // Counted before Add so that a refused frame is reported by its 1-based place: if the fifth
  // frame differs in size, the message carries 5.
  ++self->frames_;
  switch (self->stack_.Add(h, static_cast<const uint8_t*>(pixels))) {
    case FrameStack::Take::kNoMemory: ::PostMessage(window, kMsgStackStep, kStartFailed); return;
    case FrameStack::Take::kRefused: ::PostMessage(window, kMsgStackStep, kRefused, self->frames_); return;
    // kSkipped lands here too: a frame that cannot be aligned stays out of the average and the
    // video goes on.
    default: ::PostMessage(window, kMsgStackStep, kNext); return;
  }
}

LRESULT CStackingDlg::OnStep(WPARAM step, LPARAM frame) {
  // A step can still be queued when the dialog has ended; it must not touch the video again.
  if (Ended()) return 0;
  switch (step) {
    case kOpen: {
      const QByteArray file = "*" + QFile::encodeName(WToQt(path_));
      video_ = net_.Strelnet_Open ? net_.Strelnet_Open(file.constData()) : nullptr;
      if (video_) {
        // A missing, failed or zero duration becomes 100, so the division in kNext never has a
        // zero divisor. With a duration of 250, position 50 shows as 20 percent; with the fallback
        // the position itself is the percentage.
        if (!net_.Strelnet_get_Duration || net_.Strelnet_get_Duration(video_, &duration_) < 0 || duration_ == 0) duration_ = 100;
        // Push mode names the callback, so it is set up before the first Step. Success returns and
        // waits for that callback; each failure falls through to the single kStartFailed post.
        if (net_.Strelnet_StartPushMode && net_.Strelnet_StartPushMode(video_, frameCallback, nullptr, this) >= 0 &&
            net_.Strelnet_Step && net_.Strelnet_Step(video_) >= 0)
          return 0;
      }
      ::PostMessage(m_hWnd, kMsgStackStep, kStartFailed);
      return 0;
    }
    case kNext: {
      // A failed step delivers nothing more: the video has ended.
      if (!video_ || net_.Strelnet_Step(video_) < 0) {
        ::PostMessage(m_hWnd, kMsgStackStep, kEnd);
        return 0;
      }
      unsigned position = 0;
      if (net_.Strelnet_get_Pos && net_.Strelnet_get_Pos(video_, &position) >= 0)
        if (auto* bar = ControlAs<QProgressBar>(kBar)) bar->setValue(static_cast<int>(std::min(100u, position * 100u / duration_)));
      return 0;
    }
    case kEnd:
      // A null frame and a failed Step both post kEnd, so a repeated one is ignored.
      if (finished_) return 0;
      finished_ = true;
      stopVideo();
      // Count leaves out skipped frames: ten frames of which nine could not be aligned give 1, and
      // that ends in the warning.
      if (stack_.Count() > 1) {
        EndDialog(IDOK);
      } else {
        AfxMessageBox(i18n_string("ids_stackingfail"), MB_OK | MB_ICONWARNING);
        OnCancel();
      }
      return 0;
    case kRefused:
      // A frame of another size or depth than the first cannot be added to the sums.
      stopVideo();
      // If the stack has not started, it was the first frame that was refused, and the text
      // without a frame number is used.
      AfxMessageBox(stack_.Started() ? i18n_format(i18n_string("ids_stackframesize"), {Format(u"%d", static_cast<int>(frame))})
                                     : WString(i18n_string("ids_watermarkdlg24bit")),
                    MB_OK | MB_ICONWARNING);
      OnCancel();
      return 0;
    default:  // kStartFailed
      stopVideo();
      AfxMessageBox(Format(u"%s\n%s", i18n_string("ids_videofilestartfail"), path_), MB_OK | MB_ICONWARNING);
      OnCancel();
      return 0;
  }
}

bool StackVideoFile(CScopeApp& app, WStringView path) {
  CStackingDlg dlg(app.net, path, app.MainFrame());
  if (dlg.DoModal() != IDOK) return false;
  PackedDib average = dlg.Result();
  if (!average) return false;
  return app.NewImageFrame(std::move(average), NewImageArgs{}) != nullptr;
}

void RunImageStacking(CScopeApp& app) {
  FileDialogRequest r;
  r.filter = Format(u"%s|*.wmv;*.asf;*.avi;*.mp4;*.m4v;*.3gp;*.3g2;*.3gp2;*.3gpp;*.mov;*.mkv;*.flv;*.rm;*.rmvb;*.264;*.h264;*.265;*.h265|%s (*.*)|*.*||",
                    i18n_string("ids_videofiles"), i18n_string("ids_allfiles"));
  const std::vector<WString> chosen = FileDialogs().Open(app.MainFrame(), r);
  if (chosen.empty()) return;
  StackVideoFile(app, chosen.front());
}

}  // namespace compose
