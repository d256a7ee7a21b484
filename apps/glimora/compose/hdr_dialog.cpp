/*
 * Merges two or more open images of one depth into a single new image window. RunHdr filters the
 * views, runs the modal dialog over what is left and passes the chosen images to MergeHdr, which
 * also works without the dialog. The dialog keeps the choice in its selection; the lists edit it
 * and switch the OK button.
 */
#include "compose/hdr_dialog.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include "compose/stitch_sheet_model.h"
#include "i18n/i18n.h"
#include "picproc/picproc.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace compose {

namespace {
constexpr int kDlgHdr = 1363;
constexpr ImagePageLists::Ids kIds = kImagePickerIds;
constexpr int kAdd = kIds.add, kAddAll = kIds.addAll, kRemove = kIds.remove, kClear = kIds.clear;
}  // namespace

void RegisterHdrResources() {
  RegisterDialogTemplate({kDlgHdr, "IDD_HDR", u"High Dynamic Range (HDR)", [](DialogBuilder& b) {
                            BuildImagePicker(b, kImagePickerIds);
                            b.OkCancel();
                          }});
}

// The callback leaves OK enabled only while at least two images are chosen. selection is declared
// before lists in the class, so it is already built when lists receives it.
CHdrDlg::CHdrDlg(std::vector<ImageSourceRef> sources, QWidget* parent)
    : CDialog(kDlgHdr, parent),
      selection(EntriesOf(sources, true), {true, true}),
      lists(*this, kIds, selection,
            [this] { GetDlgItem(IDOK).EnableWindow(selection.selected().size() > 1); }) {}

BOOL CHdrDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  connect(ControlAs<QPushButton>(kAdd), &QPushButton::clicked, this, [this] { lists.TellSizeMismatch(lists.AddSelected(), true); });
  connect(ControlAs<QPushButton>(kAddAll), &QPushButton::clicked, this, [this] { lists.TellSizeMismatch(lists.AddAll(), false); });
  connect(ControlAs<QPushButton>(kRemove), &QPushButton::clicked, this, [this] { lists.RemoveSelected(); });
  connect(ControlAs<QPushButton>(kClear), &QPushButton::clicked, this, [this] { lists.ClearAll(); });
  lists.Init();
  return TRUE;
}

// Fewer than two images skip the library and end in the same message as a failed merge.
bool MergeHdr(CScopeApp& app, const std::vector<const void*>& images, double scale) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  void* merged = images.size() >= 2 ? ipex_hdr(images.data(), static_cast<int>(images.size())) : nullptr;
  QApplication::restoreOverrideCursor();
  if (!merged) {
    AfxMessageBox(i18n_string("ids_hdrfail"), MB_OK | MB_ICONERROR);
    return false;
  }
  NewImageArgs args;
  args.scale = scale;
  app.NewImageFrame(PackedDib::Adopt(merged), std::move(args));
  return true;
}

void RunHdr(CScopeApp& app, const std::vector<CScopeView*>& views) {
  std::vector<const void*> images;
  // A null view still adds an entry, so the indices from SameDepthImages fit views as well as
  // images.
  for (CScopeView* v : views) images.push_back(v ? v->Image() : nullptr);
  std::vector<ImageSourceRef> sources;
  for (size_t i : SameDepthImages(images))
    sources.push_back({views[i]->path.empty() ? views[i]->title : views[i]->path, views[i]->ImageSlot(), views[i]->resolution()});
  if (sources.size() < 2) return;
  CHdrDlg dlg(std::move(sources), app.MainFrame());
  // The first chosen image gives the scale, so the selection must not be empty past this test.
  if (dlg.DoModal() != IDOK || dlg.selection.selected().size() < 2) return;
  MergeHdr(app, dlg.selection.SelectedImages(), dlg.selection.selected().front().scale);
}

}  // namespace compose
