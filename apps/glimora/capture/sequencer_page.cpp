/*
 * Builds the sequencer page and its name, delay and preset management dialogs, and links them to
 * the profile and the camera. The page edits working copies: exposures and delays in two vectors,
 * gains in the list's cells. Rows and vectors must keep the same length. CollectSteps turns them
 * into a checked record, which OnApply programs and stores for the model and SavePreset adds to
 * the presets. Presets reach the profile as soon as they are saved or managed, while the steps and
 * mode wait for OnApply.
 */
#include "capture/sequencer_page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidgetItem>

#include <algorithm>

#include "brivo/pylvex.hpp"
#include "camera/camera_ids.h"
#include "camera/exposure.h"
#include "camera/exposure_dlg.h"
#include "camera/trigger_panel.h"
#include "i18n/i18n.h"
#include "capture/capture_files.h"
#include "capture/capture_ids.h"
#include "capture/live_texts.h"
#include "shell/app.h"
#include "shell/resources.h"
#include "widgets/controls.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

// kCount and kName share 1039 because one is looked up in the page and the other in the name
// dialog.
constexpr int kMode = 1143, kCount = 1039, kPreset = 1092, kList = 1136, kName = 1039, kRename = 1340, kRemove = 1343;
constexpr int kMenuSequencer = 561;
using capture_ids::kCmdManagePresets;
using capture_ids::kCmdPresetFirst;
using capture_ids::kCmdSavePreset;

// Stores the whole list at once. An empty list is still written as a header with count 0, so
// removing the last preset takes effect.
void WritePresets(CScopeApp& app, const std::vector<SequencerRecord>& presets) {
  const std::vector<uint8_t> bytes = WriteSequencerList(presets);
  app.WriteProfileBinary(u"Sequencer", u"save", bytes.data(), bytes.size());
}

// Gives an empty list when nothing is stored, and also when the stored value fails its magic or
// digest.
std::vector<SequencerRecord> StoredPresets(CScopeApp& app) {
  std::vector<SequencerRecord> list;
  if (auto stored = app.GetProfileBinary(u"Sequencer", u"save")) LoadSequencerPresets(*stored, list);
  return list;
}

}  // namespace

// The templates are found by id later, so this must run before the dialogs are opened. Without the
// menu template, FillPresetMenu would offer the presets alone.
void RegisterSequencerPage() {
  RegisterDialogTemplate({kDlgSequencer, "IDD_SEQUENCER", u"Sequencer", [](DialogBuilder& b) {
                            b.BeginRow();
                            b.Field(u"Mode:", b.Combo(kMode));
                            b.Field(u"Count:", b.Edit(kCount));
                            b.Button(kPreset, u"Preset");
                            b.EndRow();
                            b.Custom(kList, new CListCtrlCy);
                          }});
  RegisterDialogTemplate({kDlgDelay, "IDD_DELAY", u"Delay", [](DialogBuilder& b) {
                            b.Field(u"Minutes:", b.Edit(1433));
                            b.Field(u"Seconds:", b.Edit(1434));
                            b.Field(u"Milliseconds:", b.Edit(1480));
                            b.OkCancel();
                          }});
  // FillPresetMenu uses the children of this first popup; the closing separator divides the fixed
  // commands from the presets added after it.
  RegisterMenuTemplate({kMenuSequencer,
                        {MenuItem::Popup(u"Preset", {MenuItem{kCmdSavePreset, u"&Save...", {}},
                                                     MenuItem{kCmdManagePresets, u"&Management...", {}},
                                                     MenuItem::Separator()})}});
  RegisterDialogTemplate({kDlgSequenceMan, "IDD_SEQUENCEMAN", u"Management", [](DialogBuilder& b) {
                            b.BeginRow();
                            b.Stretch();
                            b.Button(kRename, u"Rename...");
                            b.Button(kRemove, u"Remove");
                            b.EndRow();
                            auto* l = new CListCtrlCy;
                            l->setMinimumSize(360, 220);
                            l->setRootIsDecorated(false);
                            b.Custom(kList, l);
                            b.OkCancel();
                          }});
}

CSequencerNameDlg::CSequencerNameDlg(const std::vector<SequencerRecord>& presets, WStringView initial, QWidget* parent)
    : CNameDlg(initial, 256, false, parent), presets_(presets), initial_(initial) {}

BOOL CSequencerNameDlg::OnInitDialog() {
  CNameDlg::OnInitDialog();
  if (auto* edit = ControlAs<QLineEdit>(kName)) edit->setMaxLength(maxLength);
  return TRUE;
}

void CSequencerNameDlg::OnOK() {
  WString n = Trim(GetDlgItemText(kName));
  // The cut comes before the comparison, so the name is compared in the form in which it will be
  // kept.
  if (n.size() >= static_cast<size_t>(maxLength)) n.resize(255);
  // An unchanged name skips the search, which would otherwise find the preset being renamed. A new
  // preset has an empty initial name and is compared with the whole list.
  if (initial_.empty() || initial_ != n)
    for (const SequencerRecord& p : presets_)
      if (p.name == n) {
        GotoDlgCtrl(kName);
        AfxMessageBox(CaptureKeyText("ids_errsamename"), MB_OK | MB_ICONINFORMATION);
        return;
      }
  name = n;
  EndDialog(IDOK);
}

template <typename Record>
void FillNameList(CListCtrlCy& list, const std::vector<Record>& records) {
  list.DeleteAllItems();
  for (size_t i = 0; i < records.size(); ++i) {
    const int row = list.InsertItem(static_cast<int>(i), Format(u"%u", static_cast<unsigned>(i + 1)));
    list.SetItemText(row, 1, records[i].name);
  }
}
// The header only declares the template, so other source files link against this instantiation.
// Another record type needs its own line here.
template void FillNameList(CListCtrlCy&, const std::vector<SequencerRecord>&);

// The copy comes from the profile, not from the page, so edits stay in this dialog until OnOK
// writes them.
CSequenceManDlg::CSequenceManDlg(CScopeApp& app, QWidget* parent)
    : CDialog(kDlgSequenceMan, parent), app_(app), presets_(StoredPresets(app)) {}

CListCtrlCy* CSequenceManDlg::List() const { return dynamic_cast<CListCtrlCy*>(Control(kList)); }

BOOL CSequenceManDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CListCtrlCy* l = List();
  if (!l) return TRUE;
  // 50 pixels at 96 dpi, 75 at 144 dpi.
  const int index = MulDiv(50, l->logicalDpiX(), 96);
  // The list is not laid out yet: its minimum width is the width it opens with.
  const int width = l->minimumWidth() - MulDiv(8, l->logicalDpiX(), 96) - l->horizontalScrollBar()->sizeHint().height();
  l->InsertColumn(0, CaptureKeyText("ids_index"), index);
  // The name column takes what the index column leaves, less the margin and scroll bar allowed for
  // above, and gets at least 40 pixels.
  l->InsertColumn(1, CaptureKeyText("ids_name"), std::max(width - index, 40));
  l->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Several rows can be picked, but selectedRow then gives -1, which turns both buttons off.
  l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(l, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChange(); });
  connect(ControlAs<QPushButton>(kRename), &QPushButton::clicked, this, [this] { Rename(); });
  connect(ControlAs<QPushButton>(kRemove), &QPushButton::clicked, this, [this] { Remove(); });
  FillList();
  return TRUE;
}

// Refilling drops the rows and their selection, so the buttons are switched off until a row is
// picked again.
void CSequenceManDlg::FillList() {
  if (CListCtrlCy* l = List()) FillNameList(*l, presets_);
  GetDlgItem(kRename).EnableWindow(FALSE);
  GetDlgItem(kRemove).EnableWindow(FALSE);
}

// The row doubles as the index into presets_, which holds because FillNameList adds the rows in
// the vector's order. No selection, several rows or a row outside the vector gives -1.
int CSequenceManDlg::selectedRow() const {
  CListCtrlCy* l = List();
  if (!l) return -1;
  const QList<QTreeWidgetItem*> picked = l->selectedItems();
  if (picked.size() != 1) return -1;
  const int row = l->indexOfTopLevelItem(picked.front());
  return row >= 0 && row < static_cast<int>(presets_.size()) ? row : -1;
}

void CSequenceManDlg::OnSelectionChange() {
  const bool one = selectedRow() >= 0;
  GetDlgItem(kRename).EnableWindow(one);
  GetDlgItem(kRemove).EnableWindow(one);
}

void CSequenceManDlg::Rename() {
  const int row = selectedRow();
  if (row < 0) return;
  // The reference points into presets_ and is used after the dialog closes, so nothing may add or
  // erase presets while it is open.
  SequencerRecord& r = presets_[static_cast<size_t>(row)];
  CSequencerNameDlg dlg(presets_, r.name, this);
  if (dlg.DoModal() != IDOK) return;
  r.name = dlg.name;
  List()->SetItemText(row, 1, r.name);
}

void CSequenceManDlg::Remove() {
  const int row = selectedRow();
  if (row < 0) return;
  presets_.erase(presets_.begin() + row);
  // The whole list is rebuilt because the numbers in the first column shift: with row 2 of 3 gone,
  // the old third preset becomes 2.
  FillList();
}

void CSequenceManDlg::OnOK() {
  WritePresets(app_, presets_);
  EndDialog(IDOK);
}

CDelayDlg::CDelayDlg(uint32_t initial, QWidget* parent) : CDialog(kDlgDelay, parent), delay(initial) {}

BOOL CDelayDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  setWindowTitle(WToQt(CaptureKeyText("ids_delay")));
  return TRUE;
}

void CDelayDlg::OnOK() {
  // In the order of ParseDelay's field index, so that fields[bad] is the edit to correct: bad = 2
  // leads to 1480.
  constexpr int fields[] = {1433, 1434, 1480};
  int bad = 0;
  const auto ms = ParseDelay({GetDlgItemText(fields[0]), GetDlgItemText(fields[1]), GetDlgItemText(fields[2])}, &bad);
  if (!ms) {
    GotoDlgCtrl(fields[bad]);
    AfxMessageBox(CaptureKeyText("ids_inputv"), MB_OK | MB_ICONINFORMATION);
    // Leaves without EndDialog, so the dialog stays open with the typed texts and delay keeps its
    // earlier value.
    return;
  }
  delay = *ms;
  EndDialog(IDOK);
}

// Wraps the camera in callbacks so the page needs no camera calls of its own. The lambdas keep the
// bare pointer and take no reference, so the camera must outlive the returned struct and its
// copies. With a null camera the callbacks stay empty, and callers test them before use.
SequencerCamera SequencerCameraOf(IPylvex* cam, bool supports) {
  SequencerCamera c;
  c.supportsSequencer = supports && cam;
  if (!cam) return c;
  c.exposureRange = [cam](uint32_t& lo, uint32_t& hi) {
    unsigned a = 0, b = 0, d = 0;
    // A negative result is a failed HRESULT; lo and hi are then left as the caller set them, which
    // CollectSteps relies on for its defaults.
    if (cam->get_ExpTimeRange(&a, &b, &d) < 0) return false;
    lo = a;
    hi = b;
    return true;
  };
  c.gainRange = [cam](uint32_t& lo, uint32_t& hi) {
    unsigned short a = 0, b = 0, d = 0;
    if (cam->get_ExpoAGainRange(&a, &b, &d) < 0) return false;
    lo = a;
    hi = b;
    return true;
  };
  c.program.putOption = [cam](int option, int value) { cam->put_Option(option, value); };
  c.program.putGain = [cam](uint32_t gain) { cam->put_ExpoAGain(static_cast<unsigned short>(gain)); };
  c.program.putModeTime = [cam](int trigger, uint32_t time) {
    IPylvexInternal* in = nullptr;
    // The query hands out a reference, released after the call. When the interface is not offered,
    // the trigger time is skipped without an error.
    if (cam->QueryInterface(IID_IPylvexInternal, reinterpret_cast<void**>(&in)) >= 0 && in) {
      in->put_ModeTime(trigger, time);
      in->Release();
    }
  };
  return c;
}

// Both routes end in ApplyStepCount. Leaving the count edit is silent, so moving to another
// control raises no message box; the posted message reports a bad count.
GL_MESSAGE_MAP(CSequencerPage, CPropertyPage, [](MessageMapOf<CSequencerPage>& m) {
  m.Notify(kMode, CBN_SELCHANGE, &CSequencerPage::OnModeChange)
      .Notify(kCount, EN_KILLFOCUS, &CSequencerPage::OnCountKill)
      .On(camera_ids::kMsgExposureChanged, [](CSequencerPage& p, WPARAM, LPARAM) -> LRESULT {
        p.OnCountEnter();
        return 0;
      });
})

CSequencerPage::CSequencerPage(CScopeApp& app, SequencerCamera camera, int& mode, SequencerRecord& record, WString model)
    : CPropertyPage(kDlgSequencer, CaptureKeyText("ids_seqopt")), app_(app), camera_(std::move(camera)), mode_(mode),
      record_(record), model_(std::move(model)) {}

CListCtrlCy* CSequencerPage::List() const { return dynamic_cast<CListCtrlCy*>(Control(kList)); }

// Alignment belongs to each item, not to the column, so it has to be set again for every new row.
void CSequencerPage::alignRow(int row) {
  if (CListCtrlCy* l = List())
    if (QTreeWidgetItem* item = l->topLevelItem(row))
      for (int c = 1; c < 4; ++c) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
}

BOOL CSequencerPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  presets_ = StoredPresets(app_);
  if (auto* c = ControlAs<QComboBox>(kMode)) {
    c->addItem(WToQt(CaptureKeyText("ids_dis")));
    c->addItem(WToQt(CaptureKeyText("ids_plan")));
    // The combo index is used as the mode itself (0, 1 or 2), so the camera's own sequencer must
    // come last and may be absent.
    if (camera_.supportsSequencer) c->addItem(WToQt(CaptureKeyText("ids_seqopt")));
    // A stored mode 2 on a camera without a sequencer shows entry 1, the last one there is.
    c->setCurrentIndex(std::min(mode_, c->count() - 1));
  }
  if (CListCtrlCy* l = List()) {
    // 15, 40, 20 and 25 per cent of the list's width in the page (not laid out yet here); values right-aligned.
    const int w = l->logicalDpiX() * 400 / 96;
    // At 96 dpi w is 400, which gives 60, 160, 80 and 100 pixels; the 8 pixels and the scroll
    // bar's allowance come off the second column.
    l->InsertColumn(0, CaptureKeyText("ids_index"), w * 15 / 100);
    l->InsertColumn(1, CaptureKeyText("ids_expti"), w * 40 / 100 - 8 - l->horizontalScrollBar()->sizeHint().height());
    l->InsertColumn(2, CaptureKeyText("ids_gain"), w * 20 / 100);
    l->InsertColumn(3, CaptureKeyText("ids_delay"), w * 25 / 100);
    for (int c = 1; c < 4; ++c) l->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    connect(l, &QTreeWidget::itemDoubleClicked, this, [this] { OnListDoubleClick(); });
  }
  if (auto* b = ControlAs<QPushButton>(kPreset)) {
    auto* menu = new QMenu(b);
    b->setMenu(menu);
    // Filled at each opening, so presets saved, renamed or removed since the last time show up.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillPresetMenu(*menu); });
  }
  SetDlgItemInt(kCount, 0);
  if (!record_.steps.empty()) ShowRecord(record_);
  return TRUE;
}

// Replaces the rows and both vectors together. A value of 0 means not set and leaves its cell
// blank. The page is not marked as modified here, since OnInitDialog also uses this to show the
// current record; LoadPreset marks it itself.
void CSequencerPage::ShowRecord(const SequencerRecord& r) {
  CListCtrlCy* l = List();
  if (!l) return;
  SetDlgItemInt(kCount, static_cast<int>(r.steps.size()));
  exposures_.assign(r.steps.size(), 0);
  delays_.assign(r.steps.size(), 0);
  l->DeleteAllItems();
  for (size_t j = 0; j < r.steps.size(); ++j) {
    const int row = l->InsertItem(static_cast<int>(j), Format(u"%u", static_cast<unsigned>(j + 1)));
    alignRow(row);
    const SequencerStep& s = r.steps[j];
    exposures_[j] = s.exposure;
    delays_[j] = s.delay;
    if (s.exposure) l->SetItemText(row, 1, FormatExposureTime(s.exposure));
    if (s.gain) l->SetItemText(row, 2, Format(u"%u", s.gain));
    if (s.delay) l->SetItemText(row, 3, FormatDuration(s.delay));
  }
}

// Returns false so that callers can report and fail in one expression.
bool CSequencerPage::fail(int control, const WString& text) {
  GotoDlgCtrl(control);
  AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
  return false;
}

// Makes the rows match the count edit. Without messages the && stops before fail, so a bad count
// gives false either way and the rows stay as they were.
bool CSequencerPage::ApplyStepCount(bool withMessages) {
  CListCtrlCy* l = List();
  uint32_t n = 0;
  const WString text = Trim(GetDlgItemText(kCount));
  if (text.empty() || !ParseDialogUnsigned(text, n)) return withMessages && fail(kCount, CaptureKeyText("ids_integerinvalid"));
  if (n > kMaxSequencerSteps) return withMessages && fail(kCount, CaptureKeyText("ids_outofrange"));
  if (!l) return false;
  while (l->GetItemCount() > static_cast<int>(n)) delete l->takeTopLevelItem(l->GetItemCount() - 1);
  // The vectors follow the rows. Going from 5 steps to 3 drops the last two values, and going back
  // to 5 adds blank steps with 0.
  exposures_.resize(n, 0);
  delays_.resize(n, 0);
  while (l->GetItemCount() < static_cast<int>(n)) alignRow(l->InsertItem(l->GetItemCount(), Format(u"%d", l->GetItemCount() + 1)));
  SetModified(TRUE);
  return true;
}

void CSequencerPage::SetCell(int row, int column, uint32_t value) {
  CListCtrlCy* l = List();
  if (!l || row < 0 || row >= l->GetItemCount()) return;
  const size_t r = static_cast<size_t>(row);
  if (column == 1) {
    // The vector keeps the exact number because the cell shows a formatted text that is not parsed
    // back.
    exposures_[r] = value;
    if (value) l->SetItemText(row, 1, FormatExposureTime(value));
  } else if (column == 2) {
    // Gain has no vector: this text is its working copy and CollectSteps parses it, so it must
    // stay a plain number.
    l->SetItemText(row, 2, Format(u"%hu", static_cast<unsigned short>(value)));
  } else if (column == 3) {
    delays_[r] = value;
    l->SetItemText(row, 3, FormatDuration(value));
  } else {
    return;
  }
  SetModified(TRUE);
}

// Opens the editor for the column that was clicked; the index column has none. Exposure and gain
// need the camera's range first, so without a camera, or when reading the range fails, nothing
// opens.
void CSequencerPage::OnListDoubleClick() {
  CListCtrlCy* l = List();
  if (!l || !l->currentItem()) return;
  const int row = l->indexOfTopLevelItem(l->currentItem());
  const int column = l->currentColumn();
  if (column == 1 && camera_.exposureRange) {
    uint32_t lo = 0, hi = 0;
    if (!camera_.exposureRange(lo, hi)) return;
    // The dialog starts from the step's exposure, or from the lowest one allowed when none is set;
    // t also brings back the answer.
    uint32_t t = exposures_[static_cast<size_t>(row)] ? exposures_[static_cast<size_t>(row)] : lo;
    if (AskExposureTime(lo, hi, t, this)) SetCell(row, 1, t);
  } else if (column == 2 && camera_.gainRange) {
    uint32_t lo = 0, hi = 0;
    if (!camera_.gainRange(lo, hi)) return;
    CGainDlg dlg(static_cast<uint16_t>(lo), static_cast<uint16_t>(hi), static_cast<uint16_t>(lo), this);
    if (dlg.DoModal() == IDOK) SetCell(row, 2, dlg.gain);
  } else if (column == 3) {
    CDelayDlg dlg(0, this);
    if (dlg.DoModal() == IDOK) SetCell(row, 3, dlg.delay);
  }
}

// Checks the count and then each row, and stops at the first bad value. OnApply allows 0 steps,
// which clears the model's record; SavePreset does not. The returned record has no name, so the
// caller sets one if it needs it.
std::optional<SequencerRecord> CSequencerPage::CollectSteps(bool allowEmpty) {
  uint32_t n = 0;
  const WString text = Trim(GetDlgItemText(kCount));
  if (!ParseDialogUnsigned(text, n) || (n == 0 && !allowEmpty) || n > kMaxSequencerSteps) {
    fail(kCount, CaptureKeyText("ids_integerinvalid"));
    return std::nullopt;
  }
  SequencerRecord r;
  if (n == 0) return r;
  CListCtrlCy* l = List();
  // The count edit may hold a number not yet turned into rows. Stopping here keeps the loop inside
  // the list and the two vectors.
  if (!l || l->GetItemCount() < static_cast<int>(n)) return std::nullopt;
  // The widest limits stand when the camera gives no range, so the range tests then pass every
  // value.
  uint32_t elo = 0, ehi = UINT32_MAX, glo = 0, ghi = UINT32_MAX;
  if (camera_.exposureRange) camera_.exposureRange(elo, ehi);
  if (camera_.gainRange) camera_.gainRange(glo, ghi);
  for (uint32_t i = 0; i < n; ++i) {
    // The gain starts at 0 and is read from its cell further down.
    SequencerStep s{exposures_[i], 0, delays_[i]};
    // 0 means not set and skips the range test; the step then takes over an earlier exposure when
    // the camera is programmed.
    if (s.exposure && (s.exposure < elo || s.exposure > ehi)) {
      fail(kList, i18n_format(CaptureKeyText("ids_exptimeoutofrange"), {FormatExposureTime(elo), FormatExposureTime(ehi)}));
      return std::nullopt;
    }
    // The first step has no earlier one to take a value from, so it needs its own exposure and,
    // below, its own gain. Gains 200, 0, 300 pass, while 0, 200 fail.
    if (i == 0 && !s.exposure) {
      fail(kList, CaptureKeyText("ids_exptimeempty"));
      return std::nullopt;
    }
    const WString gain = Trim(l->GetItemText(static_cast<int>(i), 2));
    if (!ParseDialogUnsigned(gain, s.gain)) {
      fail(kList, CaptureKeyText("ids_inputv"));
      return std::nullopt;
    }
    if (s.gain && (s.gain < glo || s.gain > ghi)) {
      fail(kList, CaptureKeyText("ids_outofrange"));
      return std::nullopt;
    }
    if (i == 0 && !s.gain) {
      fail(kList, CaptureKeyText("ids_inputv"));
      return std::nullopt;
    }
    r.steps.push_back(s);
  }
  return r;
}

// mode_ is left alone here; OnApply reads the combo and takes the choice over.
void CSequencerPage::OnModeChange() {
  SetModified(TRUE);
  if (CListCtrlCy* l = List()) l->viewport()->update();
}

// Nothing is programmed or stored unless CollectSteps accepts the page. The camera and the model's
// record are touched only when the mode or the steps differ, while the presets are written on each
// successful run. The base class comes last, after everything that can refuse.
BOOL CSequencerPage::OnApply() {
  const auto r = CollectSteps(true);
  if (!r) return FALSE;
  const auto* c = ControlAs<QComboBox>(kMode);
  const int mode = c ? c->currentIndex() : 0;
  const bool modeChanged = mode != mode_;
  mode_ = mode;
  if (mode != 0 && r->steps.empty()) return fail(kCount, CaptureKeyText("ids_inputv"));
  if (modeChanged || r->steps != record_.steps) {
    ProgramCameraSequencer(*r, mode, camera_.supportsSequencer, camera_.program);
    // CollectSteps leaves the name empty, so the model's record does not carry a preset's name.
    record_.name = r->name;
    record_.steps = r->steps;
    // The model's record: one entry, or nothing stored when it has no steps.
    const std::vector<uint8_t> bytes = r->steps.empty() ? std::vector<uint8_t>{} : WriteSequencerList({record_});
    app_.WriteProfileBinary(u"Sequencer", model_, bytes.data(), bytes.size());
  }
  WritePresets(app_, presets_);
  // The trigger panel shows the new count.
  if (CCameraPane* pane = TheCameraPane())
    if (auto* panel = dynamic_cast<CCameraTriggerDlg*>(pane->CapturePanelDialog()))
      panel->OnSequencerChanged(static_cast<int>(r->steps.size()));
  return CPropertyPage::OnApply();
}

// Clears the menu first, as it runs at each opening and would otherwise add the items again.
void CSequencerPage::FillPresetMenu(QMenu& menu) {
  menu.clear();
  if (const MenuTemplate* t = FindMenuTemplate(kMenuSequencer); t && !t->popups.empty()) {
    BuildMenu(&menu, t->popups.front().children, nullptr, [this](UINT id) { OnPresetMenu(id); });
    i18n_menu(&menu);
  }
  for (size_t i = 0; i < presets_.size(); ++i) {
    QString name = WToQt(presets_[i].name);
    name.replace("&", "&&");  // shown as written, not as a shortcut
    // The command carries the preset's index, and OnPresetMenu subtracts the base again: with
    // 30400 as the first, 30402 loads presets_[2].
    const UINT command = kCmdPresetFirst + static_cast<UINT>(i);
    menu.addAction(name, this, [this, command] { OnPresetMenu(command); });
  }
}

// The two fixed commands are compared first; a number below the first preset command that matches
// neither is ignored.
void CSequencerPage::OnPresetMenu(UINT command) {
  if (command == kCmdSavePreset) SavePreset();
  else if (command == kCmdManagePresets) ManagePresets();
  else if (command >= kCmdPresetFirst) LoadPreset(command - kCmdPresetFirst);
}

void CSequencerPage::SavePreset() {
  if (presets_.size() >= kMaxSequencerPresets) return;
  // The steps are checked before the name is asked for, so nobody names a preset that cannot be
  // saved.
  auto r = CollectSteps(false);
  if (!r) return;
  CSequencerNameDlg dlg(presets_, u"", this);
  if (dlg.DoModal() != IDOK) return;
  r->name = dlg.name;
  // Added only after the name dialog has closed, since that dialog reads presets_ by reference.
  // The write below makes the preset permanent at once, without waiting for OnApply.
  presets_.push_back(*r);
  WritePresets(app_, presets_);
}

// The dialog works on the profile, which SavePreset keeps up to date, so it also sees presets
// saved a moment ago. After Cancel the page's list is still right and is not read again.
void CSequencerPage::ManagePresets() {
  CSequenceManDlg dlg(app_, this);
  if (dlg.DoModal() != IDOK) return;
  presets_ = StoredPresets(app_);
}

// Fills the page only; the camera and the model's record change at the next OnApply. An index past
// the end returns false and leaves the page as it is.
bool CSequencerPage::LoadPreset(size_t index) {
  if (index >= presets_.size()) return false;
  SetModified(TRUE);
  ShowRecord(presets_[index]);
  return true;
}
