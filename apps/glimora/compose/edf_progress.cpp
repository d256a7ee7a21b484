#include "compose/edf_progress.h"

#include <QApplication>
#include <QCursor>
#include <QProgressBar>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "platform/message.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "widgets/resource.h"

namespace compose {

namespace {
constexpr int kDlgEdfProgress = 1265, kBar = 1169, kCancel = 1216;

HWND mainWindow() {
  CScopeApp* app = theApp();
  CMainFrame* f = app ? app->MainFrame() : nullptr;
  return f ? f->m_hWnd : nullptr;
}
}  // namespace

void RegisterEdfProgressResources() {
  RegisterDialogTemplate({kDlgEdfProgress, "IDD_EDF_SELECT", u"EDF (Extended Depth of Focus)", [](DialogBuilder& b) {
                            b.Label(-1, u"Progress:");
                            b.Progress(kBar)->setMinimumWidth(320);
                            b.BeginRow();
                            b.Stretch();
                            b.Button(kCancel, u"Cancel");
                            b.EndRow();
                          }});
}

namespace {
// The result images the callback handed out (code 1000) and that no terminating call has taken back yet,
// with the window each was asked for by: a finished image goes on in its message, which owns it, and the
// image of a job that ends in an error is freed.
std::mutex gHandedOutLock;  // guards gHandedOut
std::map<void*, uint64_t> gHandedOut;

void* TakeBack(uint64_t result, uint64_t user, int32_t code) {
  std::lock_guard<std::mutex> lock(gHandedOutLock);
  void* taken = nullptr;
  for (auto it = gHandedOut.begin(); it != gHandedOut.end();) {
    const bool mine = code == EdfDone ? reinterpret_cast<uint64_t>(it->first) == result : it->second == user;
    if (!mine) {
      ++it;
      continue;
    }
    if (code == EdfDone) taken = it->first;
    else std::free(it->first);
    it = gHandedOut.erase(it);
  }
  return taken;
}
}  // namespace

void* EdfDialogCallback(uint64_t result, uint32_t width, int32_t height, uint64_t user, int32_t code) {
  if (code == EdfRequestResult) {
    if (width == 0 || height <= 0) return nullptr;
    const uint64_t stride = (uint64_t{width} * 24 + 31) / 32 * 4;
    const uint64_t size = 40 + stride * static_cast<uint64_t>(height);
    if (size > (uint64_t{1} << 40)) return nullptr;
    void* image = std::calloc(1, static_cast<size_t>(size));
    if (image) {
      std::lock_guard<std::mutex> lock(gHandedOutLock);
      gHandedOut[image] = user;
    }
    return image;
  }
  std::unique_ptr<MessagePayload> owned;
  if (code < 0 || (code == EdfDone && result != 0))
    if (void* image = TakeBack(result, user, code)) owned = MakePayload(PackedDib::Adopt(image));
  // A message that finds no window (or a dialog that has ended) frees the image it owns.
  const auto window = reinterpret_cast<HWND>(static_cast<uintptr_t>(user));
  if (IsWindow(window))
    PostMessage(window, kMsgEdfProgress, static_cast<WPARAM>(result), static_cast<LPARAM>(code), std::move(owned));
  return nullptr;
}

GL_MESSAGE_MAP(CEDFProgessDlg, CDialog, [](MessageMapOf<CEDFProgessDlg>& m) {
  m.On(kMsgEdfProgress, &CEDFProgessDlg::OnProgress).Command(kCancel, &CEDFProgessDlg::OnCancel);
})

CEDFProgessDlg::CEDFProgessDlg(EdfJob job, QWidget* parent) : CDialog(kDlgEdfProgress, parent), job_(std::move(job)) {
  // The result buffer of a frames command is made with the dialog; without it nothing is submitted.
  if (job_.mode != EdfMode::kFiles && !job_.images.empty()) result_ = MakeEdfResultBuffer(job_.images.front());
}

CEDFProgessDlg::~CEDFProgessDlg() {
  // A job still running writes into our buffer and names our window: it ends first.
  if (submitted_ && !over_) EdfCancel();
}

BOOL CEDFProgessDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* bar = ControlAs<QProgressBar>(kBar)) bar->setRange(0, 100);
  start();
  return TRUE;
}

int CEDFProgessDlg::Position() const {
  const auto* bar = ControlAs<QProgressBar>(kBar);
  return bar ? bar->value() : 0;
}

void CEDFProgessDlg::start() {
  if (auto* bar = ControlAs<QProgressBar>(kBar)) bar->setValue(0);
  const uint32_t mode = EdfModeWord(static_cast<uint32_t>(job_.method), static_cast<uint32_t>(job_.autoAlign));
  const auto user = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_hWnd));
  int r = 0;
  if (job_.mode == EdfMode::kFiles) {
    paths_.clear();
    for (const WString& f : job_.files) paths_.push_back(f.c_str());
    submitted_ = true;
    r = EdfSubmitImages(paths_.data(), paths_.size(), mode, &job_.params, EdfDialogCallback, user);
  } else {
    if (!result_) return;  // stays at 0 until the user cancels
    frames_.clear();
    for (const void* d : job_.images) frames_.push_back(static_cast<const uint8_t*>(d) + 40);
    submitted_ = true;
    r = EdfSubmitFrames(frames_.data(), frames_.size(), result_.width(), result_.height(), mode, &job_.params,
                        result_.bits(), EdfDialogCallback, user);
  }
  // A refused submit has reported its code through the callback already.
  if (r != 0) over_ = true;
}

LRESULT CEDFProgessDlg::OnProgress(WPARAM result, LPARAM lcode) {
  const auto code = static_cast<int32_t>(lcode);
  if (Ended()) return 0;
  if (code < 0) {
    over_ = true;
    OnCancel();
    // The engine's and the library's errors are always shown, for open images too.
    std::unique_ptr<MessagePayload> name;
    if (job_.mode == EdfMode::kFiles && (code == EdfCannotOpen || code == EdfSizeDiffers) && result < job_.files.size())
      name = MakePayload(job_.files[result]);
    ::PostMessage(mainWindow(), ::ids::kMsgEdfError, static_cast<WPARAM>(static_cast<intptr_t>(code)), 0, std::move(name));
    return 0;
  }
  if (code == EdfFrameTaken) return 0;
  if (auto* bar = ControlAs<QProgressBar>(kBar)) bar->setValue(std::clamp(code, 0, 100));
  if (result == 0) return 0;
  over_ = true;
  PackedDib done;
  if (job_.mode != EdfMode::kFiles) done = std::move(result_);
  else if (std::unique_ptr<PackedDib> image = TakePayload<PackedDib>()) done = std::move(*image);
  if (done) ::PostMessage(mainWindow(), ::ids::kMsgEdfResult, 0, job_.focusFlag, MakePayload(std::move(done)));
  OnCancel();
  return 0;
}

void CEDFProgessDlg::OnCancel() {
  if (Ended()) return;
  if (submitted_ && !over_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EdfCancel();
    QApplication::restoreOverrideCursor();
  }
  over_ = true;
  CDialog::OnCancel();
}

}  // namespace compose
