/*
 * Builds the colour, source image and composite dialogs and connects their controls to the objects
 * that hold the state. A click calls the presenter or the preset list, and Refresh then rebuilds
 * the channel list and ends in updateControls, which writes the remaining controls; filling_ keeps
 * those writes from being taken for user input. In live mode a camera hook hands frames to a
 * LiveComposite, whose worker posts its notices to the window, so they are handled as ordinary
 * messages. LoadImages or StartLive has to run before the dialog is shown, and finish takes down
 * the hook and then the worker before the dialog goes away.
 */
#include "compose/composite_widgets.h"

#include <cstdio>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>

#include "camera/exposure.h"
#include "compose/compose_ids.h"
#include "compose/composite_actions.h"
#include "compose/composite_preset_dialogs.h"
#include "compose/dye_list_dialog.h"
#include "image/dib_convert.h"
#include "i18n/i18n.h"
#include "shell/helpers.h"
#include "widgets/resource.h"

namespace compose {

using namespace ids;

namespace {

constexpr int kDlgSourceImages = 1569, kSiList = 1136, kSiRemove = 1343, kSiUp = 1346, kSiDown = 1350;

// The lowest byte is red: 0x80FF00 becomes red 0, green 255, blue 128.
QColor ToQColor(uint32_t c) { return QColor(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c >> 16 & 0xFF)); }

// Shared by the two colour templates, which differ only in the background check box.
void ColourRows(DialogBuilder& b, bool background) {
  if (background) b.Check(kColBackground, u"Background");
  b.Slider(kColHue, 0, 359);
  b.Field(u"Selected:", b.Label(kColSelected, u""));
  b.Field(u"Current:", b.Label(kColCurrent, u""));
  b.BeginRow();
  // A button's place in this list is the index handed to selection.Quick, so these texts,
  // kColQuick and that method must keep one order.
  const char16_t* quick[] = {u"Red", u"Green", u"Blue", u"Yellow", u"Cyan", u"Magenta", u"White"};
  for (int i = 0; i < 7; ++i) b.Button(kColQuick[i], quick[i]);
  b.EndRow();
  b.Field(u"Dye:", b.Combo(kColDyes));
  b.OkCancel();
}

// The live channel list: a row whose frame is taken can be dragged out as a copy of that frame.
class LiveList : public QTreeWidget {
 public:
  LiveList() {
    // Rows can be dragged out, but the list takes no drops.
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
  }
  // Set by the dialog once the list exists; it maps a row to the channel's frame and may answer
  // null. Until it is set, nothing can be dragged.
  std::function<const PackedDib*(int row)> frameOf;

 protected:
  QMimeData* mimeData(const QList<QTreeWidgetItem*> items) const override {
    const PackedDib* frame = items.size() == 1 && frameOf ? frameOf(indexOfTopLevelItem(items[0])) : nullptr;
    // Without mime data Qt starts no drag, so a row whose channel has no frame yet stays put.
    if (!frame || !*frame) return nullptr;
    // Qt takes ownership of the returned object.
    auto* mime = new QMimeData;
    mime->setImageData(DibToQImage(frame->get(), true));
    return mime;
  }
  // Offers a copy whatever the caller asks for; after a move Qt's item view would remove the
  // dragged row from the list.
  void startDrag(Qt::DropActions) override { QTreeWidget::startDrag(Qt::CopyAction); }
};

QTreeWidget* NewList(int minWidth, bool live = false) {
  QTreeWidget* list = live ? new LiveList : new QTreeWidget;
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setMinimumSize(minWidth, 160);
  return list;
}

// "Source Images": the loaded images' order, and which stay.
class CCompositeAvaDlg : public CDialog {
 public:
  // Reordering and removing happen in images alone. The caller applies images.order after OK, so
  // Cancel leaves the model as it was.
  CCompositeAvaDlg(const std::vector<CompositeChannel>& channels, QWidget* parent)
      : CDialog(kDlgSourceImages, parent), images(channels) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    list()->setHeaderLabels({WToQt(i18n_string("ids_name"))});
    QObject::connect(list(), &QTreeWidget::itemSelectionChanged, this, [this] {
      // -1 stands for no selection, which fill relies on when it restores the selected row.
      const auto items = list()->selectedItems();
      images.selected = items.size() == 1 ? list()->indexOfTopLevelItem(items[0]) : -1;
      buttons();
    });
    // Ties each button to one edit of images. The list is filled again afterwards, since an edit
    // can change both the names and the selected row.
    const std::pair<int, void (SourceImagesList::*)()> actions[] = {
        {kSiRemove, &SourceImagesList::Remove}, {kSiUp, &SourceImagesList::Up}, {kSiDown, &SourceImagesList::Down}};
    for (auto [id, act] : actions)
      QObject::connect(ControlAs<QPushButton>(id), &QPushButton::clicked, this, [this, act = act] {
        (images.*act)();
        fill();
      });
    fill();
    return TRUE;
  }
  QTreeWidget* list() const { return ControlAs<QTreeWidget>(kSiList); }
  SourceImagesList images;

 private:
  void fill() {
    // Clearing the list changes the selection. Unblocked, that would run the handler above and set
    // images.selected to -1 before it is used to select the row again.
    const QSignalBlocker quiet(list());
    list()->clear();
    for (const WString& n : images.names) list()->addTopLevelItem(new QTreeWidgetItem({WToQt(n)}));
    if (images.selected >= 0) list()->topLevelItem(images.selected)->setSelected(true);
    // The blocked signal cannot update the buttons, so it is done here.
    buttons();
  }
  void buttons() {
    for (int id : {kSiRemove, kSiUp, kSiDown}) GetDlgItem(id).EnableWindow(images.ButtonsEnabled());
  }
};

}  // namespace

void RegisterCompositeResources() {
  RegisterComposeResources();
  // The colour dialog is registered twice, without and with the background box; CDialogSelectColor
  // chooses between the two ids by the offer's backgroundChoice.
  RegisterDialogTemplate({kDlgSelectColor, "IDD_DIALOG_SELECT_COLOR", u"Select Color",
                          [](DialogBuilder& b) { ColourRows(b, false); }});
  RegisterDialogTemplate({kDlgAddImage, "IDD_DIALOG_SELECT_COLOR", u"Select Color",
                          [](DialogBuilder& b) { ColourRows(b, true); }});
  RegisterDialogTemplate({kDlgSourceImages, "IDD_COMPOSITE_AVA", u"Source Images", [](DialogBuilder& b) {
                            b.BeginRow();
                            b.Custom(kSiList, NewList(240));
                            b.EndRow();
                            b.BeginRow();
                            b.Button(kSiRemove, u"Remove");
                            b.Button(kSiUp, u"Up");
                            b.Button(kSiDown, u"Down");
                            b.Stretch();
                            b.EndRow();
                            b.OkCancel();
                          }});
  // Still and live mode share this layout. The live template has no source box, no "..." button
  // and no lower Reset, so code that looks these up must allow for their absence.
  for (const bool live : {false, true})
    RegisterDialogTemplate({live ? kDlgCompositeLive : kDlgComposite, "IDD_COLOR_COMPOSITE", u"Color Composite",
                            [live](DialogBuilder& b) {
                            b.BeginRow();
                            if (!live) {
                              b.Field(u"Source Images:", b.Combo(kCoSources));
                              b.Button(kCoSourceImages, u"...");
                            }
                            b.Button(kCoAdd, u"Add");
                            b.Button(kCoDelete, u"Delete");
                            b.EndRow();
                            b.BeginRow();
                            b.Custom(kCoList, NewList(300, live));
                            b.EndRow();
                            b.BeginRow();
                            b.Button(kCoDye, u"Dye...");
                            b.Button(kCoPreset, u"Preset");
                            b.Stretch();
                            b.EndRow();
                            b.BeginGroup(IDC_STATIC, u"Adjust");
                            b.BeginRow();
                            b.Radio(kCoAll, u"All", true);
                            b.Radio(kCoSelected, u"Selected");
                            b.EndRow();
                            b.EndGroup();
                            b.BeginGroup(IDC_STATIC, u"Registration");
                            b.BeginRow();
                            b.Button(kCoUp, u"\u2191");
                            b.Button(kCoDown, u"\u2193");
                            b.Button(kCoLeft, u"\u2190");
                            b.Button(kCoRight, u"\u2192");
                            b.Button(kCoZero, u"0,0");
                            b.Edit(kCoX, true);
                            b.Edit(kCoY, true);
                            b.EndRow();
                            b.EndGroup();
                            b.BeginGroup(IDC_STATIC, u"Contrast");
                            b.BeginRow();
                            // Pairs a slider with the box that shows its number; the labels below
                            // follow the same order.
                            const std::pair<int, int> sliders[] = {{kCoBrightness, kCoB}, {kCoContrast, kCoC}, {kCoGamma, kCoG}};
                            const char16_t* labels[] = {u"B", u"C", u"G"};
                            for (int i = 0; i < 3; ++i) {
                              b.Label(IDC_STATIC, labels[i]);
                              QSlider* s = b.Slider(sliders[i].first, 0, 100);
                              s->setOrientation(Qt::Vertical);
                              s->setMinimumHeight(100);
                              b.Edit(sliders[i].second, true)->setMaximumWidth(48);
                            }
                            b.EndRow();
                            b.BeginRow();
                            b.Button(kCoBestFit, u"Best Fit");
                            // Two buttons read "Reset": this one resets the adjustments, while
                            // kCoResetAll, found in still mode only, calls the presenter's
                            // ResetAll.
                            b.Button(kCoReset, u"Reset");
                            b.EndRow();
                            b.EndGroup();
                            b.BeginRow();
                            if (!live) b.Button(kCoResetAll, u"Reset");
                            b.Stretch();
                            b.Button(IDCANCEL, u"Close");
                            b.EndRow();
                          }});
}

// ---- the colour dialog ----

CDialogSelectColor::CDialogSelectColor(const ColourOffer& offer, const std::vector<DyeEntry>& dyes, QWidget* parent)
    : CDialog(offer.backgroundChoice ? kDlgAddImage : kDlgSelectColor, parent), selection(offer, dyes) {}

BOOL CDialogSelectColor::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* dyes = ControlAs<QComboBox>(kColDyes);
  // The entries are added in the order of DyeNames, because PickDye receives the index in the box.
  for (const WString& n : selection.DyeNames()) dyes->addItem(WToQt(n));
  ControlAs<QLabel>(kColCurrent)->setText(WToQt(ColourComponentsText(selection.current)));
  QObject::connect(ControlAs<QSlider>(kColHue), &QSlider::valueChanged, this, [this](int v) {
    // A position that is already held is not a new choice, so the selected colour is left alone.
    if (v == selection.huePosition) return;
    selection.SetHue(v);
    showSelection();
  });
  for (int i = 0; i < 7; ++i)
    QObject::connect(ControlAs<QPushButton>(kColQuick[i]), &QPushButton::clicked, this, [this, i] {
      selection.Quick(i);
      showSelection();
    });
  // Qt sends activated only when the user picks an entry, so the setCurrentIndex in showSelection
  // does not lead back here.
  QObject::connect(dyes, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    selection.PickDye(i);
    showSelection();
  });
  // The same flag chose the template in the constructor; without it there is no background box to
  // connect.
  if (selection.offer.backgroundChoice) {
    GetDlgItem(kColBackground).EnableWindow(selection.offer.backgroundAllowed);
    // Set before the signal is connected, so the initial state does not pass through SetBackground
    // as if the user had clicked.
    CheckDlgButton(kColBackground, selection.background ? 1 : 0);
    QObject::connect(ControlAs<QAbstractButton>(kColBackground), &QAbstractButton::toggled, this, [this](bool on) {
      selection.SetBackground(on);
      showSelection();
    });
  }
  showSelection();
  return TRUE;
}

// Writes the whole state of selection to the controls. The handlers change selection and then call
// this, so no control has to know which others depend on it.
void CDialogSelectColor::showSelection() {
  // Blocked because setValue would send valueChanged, and the handler would treat the new position
  // as a hue picked by the user.
  const QSignalBlocker quietHue(ControlAs<QSlider>(kColHue));
  const QSignalBlocker quietDyes(ControlAs<QComboBox>(kColDyes));
  ControlAs<QSlider>(kColHue)->setValue(selection.huePosition);
  ControlAs<QComboBox>(kColDyes)->setCurrentIndex(selection.dyeIndex);
  auto* swatch = ControlAs<QLabel>(kColSelected);
  swatch->setText(WToQt(ColourComponentsText(selection.selected)));
  // The swatch is the label's left border, 24 pixels wide; name() gives the colour as text, such
  // as #ff0000 for 0x0000FF.
  swatch->setStyleSheet(QString("border-left: 24px solid %1; padding-left: 4px").arg(ToQColor(selection.selected).name()));
  const bool on = selection.choicesEnabled();
  GetDlgItem(kColHue).EnableWindow(on);
  GetDlgItem(kColDyes).EnableWindow(on);
  for (int id : kColQuick) GetDlgItem(id).EnableWindow(on);
}

// Stores the choice before the base class closes the dialog; callers read result only after
// DoModal returns IDOK.
void CDialogSelectColor::OnOK() {
  result = selection.Result();
  CDialog::OnOK();
}

// ---- the composite dialog ----

GL_MESSAGE_MAP(CDialogColorComposite, CDialog, [](MessageMapOf<CDialogColorComposite>& m) {
  m.On(kMsgComposeWorker, &CDialogColorComposite::OnWorkerNotice);
})

namespace {

// The library calls a plain function, so the object travels as ctx. The cast is unchecked: the
// hook must be registered with a LiveComposite pointer and nothing else.
void LiveFrameHook(void* ctx, void* pixels, int width, int height, int bitsPerChannel) {
  static_cast<LiveComposite*>(ctx)->OnFrame(static_cast<uint8_t*>(pixels), width, height, bitsPerChannel);
}

// Fills in the publish callback and leaves the rest of the host as given. As a function it can be
// used inside the constructor's initialiser list.
CompositeDialog::Host WithPublisher(CompositeDialog::Host camera, std::function<void(int)> publish) {
  camera.publish = std::move(publish);
  return camera;
}

}  // namespace

// A null liveRun means still mode, and the rest of the class tests it to tell the modes apart. The
// callback has to say this->publish, since the bare name is the constructor's parameter.
CDialogColorComposite::CDialogColorComposite(CWinApp& profile, Publisher publish, QWidget* parent, bool live,
                                             CompositeDialog::Host camera)
    : CDialog(live ? kDlgCompositeLive : kDlgComposite, parent),
      liveRun(live ? std::make_unique<LiveComposite>(model) : nullptr),
      presenter(model, liveRun.get(), WithPublisher(std::move(camera), [this](int code) { this->publish(code); })),
      presets(presenter, model, profile),
      publish_(std::move(publish)),
      profile_(profile) {}

// Covers a dialog that is destroyed without having been cancelled; after an earlier finish this
// does nothing.
CDialogColorComposite::~CDialogColorComposite() { finish(); }

bool CDialogColorComposite::LoadImages(const std::vector<CompositeSource>& sources) {
  presets.Reload();
  return model.LoadImages(sources);
}

// Must come before OnInitDialog, which starts the worker and the hook only when camera_ is set.
// The tests stop at the first failure, so the model is not started without a live run and a
// camera, and on false camera_ keeps its value.
bool CDialogColorComposite::StartLive(HCAPDECK camera, bool exposureCapable, int width, int height) {
  if (!liveRun || !camera || !model.StartLive(width, height)) return false;
  camera_ = camera;
  presenter.exposureCapable = exposureCapable;
  presets.Reload();
  return true;
}

// A refresh notice needs only the controls brought up to date; any other notice means a new
// composite, which the presenter handles.
LRESULT CDialogColorComposite::OnWorkerNotice(WPARAM what, LPARAM) {
  if (what == LiveComposite::kRefresh) updateControls();
  else
    presenter.OnComposed();
  return 0;
}

// Hands the outside a copy of the composite with its resolution. Only code 0 carries an image;
// with another code, such as the 2 sent on closing, the image is empty.
void CDialogColorComposite::publish(int code) {
  if (!publish_) return;
  PackedDib copy;
  double resolution = 0;
  const auto take = [&](const CompositeModel& m) {
    if (code == 0 && m.composite) copy = PackedDib::CopyOf(m.composite.get());
    resolution = m.resolution;
  };
  // While the live run is active the model is read through Locked, because the worker uses it too.
  // After finish the worker has stopped and the model can be read directly.
  if (liveRun && !finished_) liveRun->Locked(take);
  else
    take(model);
  // Called after Locked has returned, so the receiver's work does not run inside it; the copy
  // stays valid when the next composite replaces the model's.
  publish_(std::move(copy), resolution, code);
}

// Runs once, whether OnCancel or the destructor gets here first. The hook goes before the worker,
// so no frame reaches a LiveComposite that has already been stopped.
void CDialogColorComposite::finish() {
  if (finished_) return;
  finished_ = true;
  // The capture library returns from the removal only when no call of the hook is in flight.
  if (hooked_) capdeck_reg_frame_pre(camera_, 0, &LiveFrameHook, nullptr);
  hooked_ = false;
  if (liveRun) liveRun->Stop();
}

QTreeWidget* CDialogColorComposite::list() const { return ControlAs<QTreeWidget>(kCoList); }

// Connects the controls, fills the list and starts the live run last, so that the first frames and
// notices meet a finished dialog.
BOOL CDialogColorComposite::OnInitDialog() {
  CDialog::OnInitDialog();
  list()->setHeaderLabels({WToQt(i18n_string("ids_en")), WToQt(i18n_string("ids_dye")),
                           WToQt(i18n_string(liveRun ? "ids_imag" : "ids_name"))});
  QObject::connect(list(), &QTreeWidget::itemSelectionChanged, this, [this] {
    // Refresh clears the list, which would otherwise reset presenter.selected before the row can
    // be selected again.
    if (filling_) return;
    const auto items = list()->selectedItems();
    presenter.selected = items.size() == 1 ? list()->indexOfTopLevelItem(items[0]) : -1;
    updateControls();
  });
  QObject::connect(list(), &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    // The check box sits in column 0; a change in another column is not a change of visibility.
    if (filling_ || column != 0) return;
    presenter.ToggleVisible(static_cast<size_t>(list()->indexOfTopLevelItem(item)));
    // The list is rebuilt once the item has finished changing: rebuilding it now deletes the item under Qt.
    QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
  });
  // Null in live mode, where the template has no such box. The index refers to
  // presenter.Sources(), the order in which Refresh fills the box.
  if (auto* sources = ControlAs<QComboBox>(kCoSources))
    QObject::connect(sources, qOverload<int>(&QComboBox::activated), this, [this](int i) { presenter.sourceIndex = i; });
  // Runs the action and then rebuilds the list, so the actions below need not touch the widgets.
  // The lambda keeps its own copy of act, as the parameter is gone when the button is clicked.
  const auto button = [this](int id, std::function<void()> act) {
    QObject::connect(ControlAs<QPushButton>(id), &QPushButton::clicked, this, [this, act = act] {
      act();
      Refresh();
    });
  };
  button(kCoAdd, [this] { OnAdd(); });
  button(kCoDye, [this] { OnDye(); });
  // Up is +1, because row 0 of the image is the bottom one.
  button(kCoUp, [this] { presenter.Move(0, 1); });
  button(kCoDown, [this] { presenter.Move(0, -1); });
  button(kCoLeft, [this] { presenter.Move(-1, 0); });
  button(kCoRight, [this] { presenter.Move(1, 0); });
  button(kCoZero, [this] { presenter.ZeroOffsets(); });
  button(kCoBestFit, [this] { presenter.BestFit(); });
  button(kCoReset, [this] { presenter.ResetAdjustments(); });
  // The cast succeeds only for the live template's list. A row is not a channel index: with Rows()
  // giving {0, 2}, row 1 stands for channel 2, so the row is translated each time it is asked for.
  if (auto* l = dynamic_cast<LiveList*>(list()))
    l->frameOf = [this](int row) -> const PackedDib* {
      const std::vector<size_t> rows = presenter.Rows();
      return row >= 0 && static_cast<size_t>(row) < rows.size() ? &model.channels[rows[static_cast<size_t>(row)]].frame
                                                                 : nullptr;
    };
  if (!liveRun) {
    button(kCoDelete, [this] { OnDelete(); });
    button(kCoSourceImages, [this] { OnSourceImages(); });
    button(kCoResetAll, [this] { presenter.ResetAll(); });
  } else {
    // "Delete" live is a menu: a frame or a channel, all frames or all channels.
    deleteMenu_ = new QMenu(this);
    const std::pair<LiveDelete, const char16_t*> entries[] = {{LiveDelete::kImage, u"&Image"},
                                                             {LiveDelete::kItem, u"I&tem"},
                                                             {LiveDelete::kAllImages, u"&All Images"},
                                                             {LiveDelete::kAllItems, u"A&ll Items"}};
    for (auto [what, text] : entries) {
      QAction* a = deleteMenu_->addAction(WToQt(text));
      // Carries the entry's LiveDelete value, which the aboutToShow handler below reads back.
      a->setProperty("cmdId", static_cast<int>(what));
      a->setProperty("i18nText", WToQt(text));
      QObject::connect(a, &QAction::triggered, this, [this, what = what] {
        OnLiveDelete(what);
        Refresh();
      });
    }
    i18n_menu(deleteMenu_);
    // Worked out at each opening, so the entries match the channels and frames present at that
    // moment.
    QObject::connect(deleteMenu_, &QMenu::aboutToShow, this, [this] {
      for (QAction* a : deleteMenu_->actions())
        a->setEnabled(presenter.LiveDeleteEnabled(static_cast<LiveDelete>(a->property("cmdId").toInt())));
    });
    ControlAs<QPushButton>(kCoDelete)->setMenu(deleteMenu_);
  }
  // Holding an arrow down repeats the click, and each repeat moves by one more step.
  for (int id : {kCoUp, kCoDown, kCoLeft, kCoRight}) ControlAs<QPushButton>(id)->setAutoRepeat(true);
  const std::pair<int, Slider> sliders[] = {
      {kCoBrightness, Slider::kBrightness}, {kCoContrast, Slider::kContrast}, {kCoGamma, Slider::kGamma}};
  for (auto [id, which] : sliders)
    QObject::connect(ControlAs<QSlider>(id), &QSlider::valueChanged, this, [this, which = which](int position) {
      // updateControls sets the sliders itself; without this test its setValue calls would come
      // back as movements by the user.
      if (filling_) return;
      presenter.SetSlider(which, position);
      updateControls();
    });
  // Listening to one of the two buttons is enough: All switched off means Selected.
  QObject::connect(ControlAs<QRadioButton>(kCoAll), &QRadioButton::toggled, this, [this](bool all) {
    presenter.mode = all ? CompositeDialog::kAll : CompositeDialog::kSelected;
    updateControls();
  });
  CheckDlgButton(kCoSelected, 1);
  presetMenu_ = new QMenu(this);
  // The menu is built when it opens, so presets saved or removed in the meantime need no update of
  // their own.
  QObject::connect(presetMenu_, &QMenu::aboutToShow, this, [this] { buildPresetMenu(); });
  ControlAs<QPushButton>(kCoPreset)->setMenu(presetMenu_);
  // Ordering needs at least two images, the same limit OnSourceImages checks.
  if (!liveRun) GetDlgItem(kCoSourceImages).EnableWindow(model.channels.size() > 1);
  Refresh();
  if (liveRun && camera_) {
    // The worker's notices are posted to the window, so none outlives it.
    const HWND self = m_hWnd;
    // The worker runs before the hook is registered, so the first frame already finds it; finish
    // goes the opposite way.
    liveRun->Start([self](LiveComposite::Notice n) { ::PostMessage(self, kMsgComposeWorker, static_cast<WPARAM>(n), 0); });
    // A negative result is a failure. hooked_ then stays false and finish removes no hook, but it
    // still stops the worker.
    hooked_ = capdeck_reg_frame_pre(camera_, 1, &LiveFrameHook, liveRun.get()) >= 0;
  }
  return TRUE;
}

// Fills the menu anew from PresetMenu and ties each entry to its command number.
void CDialogColorComposite::buildPresetMenu() {
  presetMenu_->clear();
  bool translated = false;
  for (const PresetMenuItem& item : PresetMenu(presenter, model, presets.list)) {
    if (item.preset && !translated) {
      // The menu's own items are translated; the preset names stand as they are.
      i18n_menu(presetMenu_);
      translated = true;
    }
    // Command 0 marks a separator.
    if (!item.command) {
      presetMenu_->addSeparator();
      continue;
    }
    QAction* a = presetMenu_->addAction(WToQt(item.text));
    if (!item.preset) {
      a->setProperty("cmdId", item.command);
      a->setProperty("i18nText", WToQt(item.text));
    }
    a->setEnabled(item.enabled);
    // The handler captures the number and not the item, because the list of items is a temporary
    // that is gone by the time an entry is clicked.
    const int command = item.command;
    QObject::connect(a, &QAction::triggered, this, [this, command] {
      size_t index = 0;
      // Splits the number into a kind of command and, for kApply, the index of the preset.
      switch (CompositePresets::CommandOf(command, &index)) {
        case CompositePresets::Command::kSave: {
          CCompositeNameDlg name(u"", presets.list, this);
          if (name.DoModal() == IDOK) presets.Save(name.name);
          break;
        }
        case CompositePresets::Command::kManage: {
          CCompositeManDlg man(profile_, this);
          // That dialog works with the profile, so after OK the presets in memory are read from it
          // again.
          if (man.DoModal() == IDOK) presets.Reload();
          break;
        }
        case CompositePresets::Command::kApply: presets.Apply(index); break;
        case CompositePresets::Command::kExposure: presets.ToggleExposure(); break;
        case CompositePresets::Command::kNone: break;
      }
      Refresh();
    });
  }
  // No preset entry came up, so the translation inside the loop has not been done yet.
  if (!translated) i18n_menu(presetMenu_);
}

// Live mode adds a channel at once. Still mode asks for a colour first and does nothing when the
// presenter has no offer or the user cancels.
void CDialogColorComposite::OnAdd() {
  if (liveRun) {
    presenter.AddLive();
    Refresh();
    return;
  }
  const std::optional<ColourOffer> offer = presenter.AddOffer();
  if (!offer) return;
  CDialogSelectColor dlg(*offer, dyes, this);
  if (dlg.DoModal() == IDOK) presenter.AddStill(dlg.result);
}

void CDialogColorComposite::OnDelete() { presenter.DeleteStill(); }

void CDialogColorComposite::OnLiveDelete(LiveDelete what) { presenter.DeleteLive(what); }

void CDialogColorComposite::OnDye() {
  const std::optional<ColourOffer> offer = presenter.DyeOffer();
  if (!offer) return;
  CDialogSelectColor dlg(*offer, dyes, this);
  if (dlg.DoModal() == IDOK) presenter.Dye(dlg.result);
}

void CDialogColorComposite::OnSourceImages() {
  if (model.channels.size() < 2) return;
  CCompositeAvaDlg dlg(model.channels, this);
  if (dlg.DoModal() == IDOK) presenter.SetSourceImages(dlg.images.order);
}

// Rebuilds the rows and the source box from the model, keeping the selected row where it still
// exists. filling_ stays set throughout, since clearing, adding and selecting items can all send
// signals.
void CDialogColorComposite::Refresh() {
  filling_ = true;
  QTreeWidget* l = list();
  l->clear();
  const std::vector<size_t> rows = presenter.Rows();
  for (size_t r = 0; r < rows.size(); ++r) {
    const CompositeChannel& c = model.channels[rows[r]];
    auto* item = new QTreeWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Only a row with a frame can be dragged, in line with what the list's mimeData will hand out.
    if (liveRun) item->setFlags(c.frame ? item->flags() | Qt::ItemIsDragEnabled : item->flags() & ~Qt::ItemIsDragEnabled);
    item->setCheckState(0, c.visible ? Qt::Checked : Qt::Unchecked);
    // A background channel is drawn white whatever its colour, so the word is shown in place of
    // the colour.
    if (c.background) item->setText(1, WToQt(i18n_string("ids_background")));
    else
      item->setBackground(1, ToQColor(c.colour));
    item->setText(2, WToQt(presenter.RowText(r, i18n_string("ids_yes"))));
    const QString tip = WToQt(ChannelTip(c, liveRun != nullptr, presenter.exposureCapable, dyeMap,
                                         [](const char* k) { return WString(i18n_string(k)); },
                                         FormatExposureTime(static_cast<uint32_t>(c.exposureTime))));
    for (int column = 0; column < 3; ++column) item->setToolTip(column, tip);
    l->addTopLevelItem(item);
  }
  // With row 2 selected and two rows left the test fails, and the selection becomes -1 so that it
  // does not point past the end.
  if (presenter.selected >= 0 && static_cast<size_t>(presenter.selected) < rows.size())
    l->topLevelItem(presenter.selected)->setSelected(true);
  else
    presenter.selected = -1;
  if (auto* sources = ControlAs<QComboBox>(kCoSources)) {
    sources->clear();
    for (size_t i : presenter.Sources()) sources->addItem(WToQt(model.channels[i].name));
    // Does not send activated, so presenter.sourceIndex is not written back from here.
    sources->setCurrentIndex(presenter.Sources().empty() ? -1 : presenter.sourceIndex);
  }
  // Lowered before the call, because updateControls raises and lowers the same plain flag; calling
  // it any earlier would end the protection too soon.
  filling_ = false;
  updateControls();
}

// Takes one snapshot of the presenter's state and writes it to the buttons, number boxes and
// sliders. It leaves the list alone, so a slider being dragged does not rebuild the rows at every
// step.
void CDialogColorComposite::updateControls() {
  filling_ = true;
  const CompositeControls s = presenter.Controls();
  const std::pair<int, bool> enabled[] = {{kCoAdd, s.add}, {kCoSources, s.sources}, {kCoDye, s.dye},
                                          {kCoDelete, s.remove}, {kCoResetAll, s.resetAll}, {kCoUp, s.offsets},
                                          {kCoDown, s.offsets}, {kCoLeft, s.offsets}, {kCoRight, s.offsets},
                                          {kCoZero, s.offsets}, {kCoBrightness, s.sliders}, {kCoContrast, s.sliders},
                                          {kCoGamma, s.sliders}, {kCoBestFit, s.bestFit}, {kCoReset, s.reset}};
  // The table names the controls of both templates; those the current one lacks are skipped.
  for (auto [id, on] : enabled)
    if (ControlAs<QWidget>(id)) GetDlgItem(id).EnableWindow(on);
  SetDlgItemText(kCoX, s.x);
  SetDlgItemText(kCoY, s.y);
  SetDlgItemText(kCoB, s.b);
  SetDlgItemText(kCoC, s.c);
  SetDlgItemText(kCoG, s.g);
  ControlAs<QSlider>(kCoBrightness)->setValue(s.bPos);
  ControlAs<QSlider>(kCoContrast)->setValue(s.cPos);
  ControlAs<QSlider>(kCoGamma)->setValue(s.gPos);
  filling_ = false;
}

// The worker is stopped first, so publish can read the model without the lock. Code 2 then tells
// the receiver that the dialog is closing, before the base class closes it.
void CDialogColorComposite::OnCancel() {
  finish();
  publish(2);
  CDialog::OnCancel();
}

}  // namespace compose
