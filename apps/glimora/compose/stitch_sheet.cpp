/*
 * Collects the options and images for a panorama in a wizard, then stitches them on a job thread.
 * The pages share one StitchWizardData: each option page shows its part of the options and writes
 * it back when it is left. The three Run functions differ in where the images come from, and all
 * end in RunStitchJob, which copies the images and starts the worker. The worker posts its result
 * to the main window, where the handler set up by RegisterStitchSheetResources opens it, so that
 * registration has to come before a job.
 */
#include "compose/stitch_sheet.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

#include "i18n/i18n.h"
#include "image/imagefile.h"
#include "picproc/picproc.h"
#include "platform/message.h"
#include "platform/winapp.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/progress.h"
#include "view/scope_view.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace compose {

namespace {

constexpr int kDlgImages = 466, kDlgOption1 = 468, kDlgOption2 = 467;
constexpr ImagePageLists::Ids kIds = kImagePickerIds;
constexpr int kAdd = kIds.add, kAddAll = kIds.addAll, kRemove = kIds.remove, kClear = kIds.clear;
constexpr int kDirection = 1143, kWrap = 1147, kSeam = 1152, kExposure = 1156, kBundle = 1160, kDefaults = 1092;
constexpr int kMatchConf = 1421, kConfThresh = 1423, kMatchStrength = 1425, kBlend = 1426;
constexpr int kMatchConfText = 1141, kConfThreshText = 1177, kMatchStrengthText = 1182, kBlendText = 1145;

// Ties a combo box to the option it edits. The position of a key in the list is the value stored
// in the field, so reordering or inserting keys changes what the library is given: picking the
// third projection type stores 2 in wrapType.
struct ComboSpec {
  int id;
  const char16_t* label;
  std::vector<const char*> keys;
  int StitchOptions::*field;
};
const std::vector<ComboSpec>& combos() {
  static const std::vector<ComboSpec> c = {
      {kDirection, u"Panorama Straighten:", {"ids_horz", "ids_vert", "ids_none"}, &StitchOptions::direction},
      {kWrap, u"Projection Type:",
       {"ids_stitchplane", "ids_stitchcylindrical", "ids_stitchspherical", "ids_stitchfisheye", "ids_stitchstereographic",
        "ids_stitchmercator", "ids_stitchtransversemercator"},
       &StitchOptions::wrapType},
      {kSeam, u"Seam Finder:",
       {"ids_none", "ids_stitchseamfindervoronoi", "ids_stitchseamfindergraphcutcolor", "ids_stitchseamfindergraphcutcolorgrad"},
       &StitchOptions::seamFinder},
      {kExposure, u"Exposure Compensation:", {"ids_none", "ids_stitchecgain", "ids_stitchecbg"}, &StitchOptions::exposureCompensation},
      {kBundle, u"Bundle Adjust:", {"ids_stitchbaray", "ids_stitchbareproj"}, &StitchOptions::bundleAdjust}};
  return c;
}

// Ties a slider and its number label to an option. The upper end is 100 for each slider; the lower
// end is 1 for the two confidences and 0 for the two strengths.
struct SliderSpec {
  int id, text;
  const char16_t* label;
  int minimum;
  int StitchOptions::*field;
};
constexpr SliderSpec kSliders[] = {{kMatchConf, kMatchConfText, u"Match Confidence:", 1, &StitchOptions::matchConf},
                                   {kConfThresh, kConfThreshText, u"Panorama Confidence:", 1, &StitchOptions::confThresh},
                                   {kMatchStrength, kMatchStrengthText, u"Match Strength:", 0, &StitchOptions::matchStrength},
                                   {kBlend, kBlendText, u"Blend Strength:", 0, &StitchOptions::blendStrength}};

// What the job thread sends the main window when the library has returned.
struct StitchDone {
  PackedDib result;
  // Tells an empty result after a cancel, which is passed over in silence, from a failure, which
  // gets a message.
  bool cancelled = false;
};

// Holds its own copies of the options and images, so the worker does not depend on the sheet or on
// the windows the images came from.
class StitchImageVideoContext : public ProcessContextBase {
 public:
  StitchOptions options;
  std::vector<PackedDib> images;
};

HWND mainWindow() {
  CScopeApp* app = theApp();
  return app && app->MainFrame() ? app->MainFrame()->m_hWnd : nullptr;
}

void failed() { AfxMessageBox(i18n_string("ids_stitchfail"), MB_OK | MB_ICONERROR); }

}  // namespace

// ---- pages ----

CStitchImagePage::CStitchImagePage(StitchWizardData&, std::vector<ImageListEntry> sources)
    : CPropertyPage(kDlgImages, i18n_string("ids_stitch")),
      selection(std::move(sources), {false, true}),
      lists(*this, kIds, selection, [this] { buttons(); }) {}

BOOL CStitchImagePage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  connect(ControlAs<QPushButton>(kAdd), &QPushButton::clicked, this, [this] { lists.AddSelected(); });
  connect(ControlAs<QPushButton>(kAddAll), &QPushButton::clicked, this, [this] { lists.AddAll(); });
  connect(ControlAs<QPushButton>(kRemove), &QPushButton::clicked, this, [this] { lists.RemoveSelected(); });
  connect(ControlAs<QPushButton>(kClear), &QPushButton::clicked, this, [this] { lists.ClearAll(); });
  lists.Init();
  return TRUE;
}

void CStitchImagePage::buttons() {
  // The wizard buttons belong to the whole sheet, so a change in the lists touches them only while
  // this page is the active one.
  if (Sheet() && Sheet()->GetActivePage() == this) Sheet()->SetWizardButtons(selection.selected().size() >= 2 ? PSWIZB_NEXT : 0);
}

// Returning -1 keeps the wizard on this page; stitching needs at least two images.
LRESULT CStitchImagePage::OnWizardNext() { return selection.selected().size() >= 2 ? 0 : -1; }

BOOL CStitchImagePage::OnSetActive() {
  if (Sheet()) Sheet()->SetWizardButtons(selection.selected().size() >= 2 ? PSWIZB_NEXT : 0);
  return TRUE;
}

CStitchOption1Page::CStitchOption1Page(StitchWizardData& d) : CPropertyPage(kDlgOption1, i18n_string("ids_stitch")), d_(d) {}

BOOL CStitchOption1Page::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  for (const ComboSpec& c : combos()) {
    auto* box = ControlAs<QComboBox>(c.id);
    // Filling the box changes its current index, so its signals are held back until show() sets
    // the stored choice.
    const QSignalBlocker quiet(box);
    box->clear();
    for (const char* k : c.keys) box->addItem(WToQt(i18n_string(k)));
  }
  connect(ControlAs<QPushButton>(kDefaults), &QPushButton::clicked, this, [this] { OnDefaults(); });
  show();
  return TRUE;
}

void CStitchOption1Page::show() {
  for (const ComboSpec& c : combos()) ControlAs<QComboBox>(c.id)->setCurrentIndex(d_.options.*c.field);
}

// A box without a selection reports -1, so the options pass through ClampStitchOptions before they
// are stored or used.
void CStitchOption1Page::read() {
  for (const ComboSpec& c : combos()) d_.options.*c.field = ControlAs<QComboBox>(c.id)->currentIndex();
  d_.options = ClampStitchOptions(d_.options);
}

// Resets only the options that have a combo box; the slider values and featureMode stay as they
// are. Nothing reaches the profile until the page is left.
void CStitchOption1Page::OnDefaults() {
  const StitchOptions def;
  for (const ComboSpec& c : combos()) d_.options.*c.field = def.*c.field;
  show();
}

BOOL CStitchOption1Page::OnSetActive() {
  // Back is offered only if there is an image page in front of this one.
  if (Sheet()) Sheet()->SetWizardButtons(PSWIZB_NEXT | PSWIZB_FINISH | (d_.withImages ? PSWIZB_BACK : 0));
  return TRUE;
}

// Leaving the page in either direction stores its options, so they stay in the profile even if the
// wizard is cancelled later.
BOOL CStitchOption1Page::OnKillActive() {
  read();
  StoreStitchListOptions(d_.profile, d_.options);
  return TRUE;
}

// Finish has to read the controls as well, or the last edits would be missing from the options the
// caller uses after DoModal. When Finish is pressed here, the slider options keep the values they
// already have in d_.
BOOL CStitchOption1Page::OnWizardFinish() { return OnKillActive(); }
// Next and Back leave the page as a change of page does.
LRESULT CStitchOption1Page::OnWizardNext() { return OnKillActive() ? 0 : -1; }
LRESULT CStitchOption1Page::OnWizardBack() { return OnKillActive() ? 0 : -1; }

CStitchOption2Page::CStitchOption2Page(StitchWizardData& d) : CPropertyPage(kDlgOption2, i18n_string("ids_stitch")), d_(d) {}

BOOL CStitchOption2Page::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  for (const SliderSpec& s : kSliders) {
    QSlider* sl = ControlAs<QSlider>(s.id);
    sl->setRange(s.minimum, 100);
    connect(sl, &QSlider::valueChanged, this, [this, text = s.text](int v) { SetDlgItemInt(text, v); });
  }
  connect(ControlAs<QPushButton>(kDefaults), &QPushButton::clicked, this, [this] { OnDefaults(); });
  show();
  return TRUE;
}

// The label is written here as well as by the valueChanged handler, because QSlider sends no
// signal when the value stays the same. A slider already at 1 and set to 1 would otherwise leave
// the label at its initial 0.
void CStitchOption2Page::show() {
  for (const SliderSpec& s : kSliders) {
    ControlAs<QSlider>(s.id)->setValue(d_.options.*s.field);
    SetDlgItemInt(s.text, d_.options.*s.field);
  }
}

void CStitchOption2Page::read() {
  for (const SliderSpec& s : kSliders) d_.options.*s.field = ControlAs<QSlider>(s.id)->value();
  d_.options = ClampStitchOptions(d_.options);
}

// The counterpart for the sliders: options chosen on the combo page are untouched.
void CStitchOption2Page::OnDefaults() {
  const StitchOptions def;
  for (const SliderSpec& s : kSliders) d_.options.*s.field = def.*s.field;
  show();
}

BOOL CStitchOption2Page::OnSetActive() {
  // This is the last page, so there is no Next.
  if (Sheet()) Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  return TRUE;
}

BOOL CStitchOption2Page::OnKillActive() {
  read();
  StoreStitchSliderOptions(d_.profile, d_.options);
  return TRUE;
}

BOOL CStitchOption2Page::OnWizardFinish() { return OnKillActive(); }
LRESULT CStitchOption2Page::OnWizardBack() { return OnKillActive() ? 0 : -1; }

StitchWizardPages::StitchWizardPages(StitchWizardData& d, std::vector<ImageSourceRef> sources) : option1(d), option2(d) {
  // The image page exists only when the sheet was given sources; otherwise images stays empty and
  // must not be dereferenced.
  if (d.withImages) images.emplace(d, EntriesOf(sources, true));
}

// Passing nullopt for the sources means the caller already has its images and the wizard starts at
// the options. The StitchWizardData base has to be constructed before StitchWizardPages, whose
// constructor reads withImages and whose option pages keep a reference to the data.
CStitchPropertySheet::CStitchPropertySheet(CWinApp& app, std::optional<std::vector<ImageSourceRef>> sources, QWidget* parent)
    : StitchWizardData(app, sources.has_value()),
      StitchWizardPages(*this, sources ? std::move(*sources) : std::vector<ImageSourceRef>{}),
      CPropertySheet(i18n_string("ids_stitch"), parent) {
  SetWizardMode();
  // The sheet gets pointers to pages that are part of this same object, so they live as long as it
  // does.
  if (images) AddPage(&*images);
  AddPage(&option1);
  AddPage(&option2);
}

void RegisterStitchSheetResources() {
  RegisterDialogTemplate({kDlgImages, "IDD_STITCHIMAGE", u"Stitch", [](DialogBuilder& b) {
                            BuildImagePicker(b, kImagePickerIds);
                          }});
  RegisterDialogTemplate({kDlgOption1, "IDD_STITCHOPTION1", u"Stitch", [](DialogBuilder& b) {
                            for (const ComboSpec& c : combos()) b.Field(c.label, b.Combo(c.id));
                            b.BeginRow();
                            b.Stretch();
                            b.Button(kDefaults, u"Defaults");
                            b.EndRow();
                          }});
  RegisterDialogTemplate({kDlgOption2, "IDD_STITCHOPTION2", u"Stitch", [](DialogBuilder& b) {
                            for (const SliderSpec& s : kSliders) {
                              b.Label(-1, s.label);
                              b.BeginRow();
                              b.Slider(s.id, s.minimum, 100)->setMinimumWidth(260);
                              b.Label(s.text, u"0")->setMinimumWidth(40);
                              b.EndRow();
                            }
                            b.BeginRow();
                            b.Stretch();
                            b.Button(kDefaults, u"Defaults");
                            b.EndRow();
                          }});
  // The message map is shared by the main window class, so the handler is added once even if the
  // registration is called again.
  static bool mapped = false;
  if (mapped) return;
  mapped = true;
  CMainFrame::Map().On(::ids::kMsgStitchDone, std::function<LRESULT(CMainFrame&, WPARAM, LPARAM)>([](CMainFrame&, WPARAM, LPARAM) -> LRESULT {
    // Taking the payload into a unique_ptr frees it on each return path, including the one where
    // the application is already gone.
    std::unique_ptr<StitchDone> done = TakePayload<StitchDone>();
    CScopeApp* app = theApp();
    if (!done || !app) return 0;
    if (done->result) {
      app->NewImageFrame(std::move(done->result), NewImageArgs{});
    } else if (!done->cancelled) {
      failed();
    }
    return 0;
  }));
}

// ---- the job ----

bool RunStitchJob(const StitchOptions& options, const std::vector<const void*>& images) {
  // Copies the images before the worker starts, so the caller's pointers need to be valid only
  // during this call. A return of true means the job was handed over, not that the stitching
  // worked; that outcome arrives through kMsgStitchDone.
  auto job = std::make_shared<StitchImageVideoContext>();
  job->options = options;
  for (const void* d : images) {
    PackedDib copy = PackedDib::CopyOf(d);
    // One failed copy gives up the whole job, rather than stitching a panorama with a gap.
    if (!copy) {
      failed();
      return false;
    }
    job->images.push_back(std::move(copy));
  }
  // The window is looked up here and captured by value, so the worker thread does not have to
  // reach into the application.
  const HWND main = mainWindow();
  job->SetWorker([main](ProcessContextBase& base) {
    auto& j = static_cast<StitchImageVideoContext&>(base);
    std::vector<const void*> list;
    // These pointers are borrowed from j.images, which must stay unchanged until ipex_stitch
    // returns.
    for (const PackedDib& d : j.images) list.push_back(d.get());
    const StitchOptions& o = j.options;
    // Many of these arguments are plain option numbers, so a swapped pair would still compile.
    // Note that blendStrength goes before matchStrength, the reverse of the slider table, and that
    // featureMode has no control on either page.
    void* stitched = ipex_stitch(o.wrapType, o.featureMode, o.seamFinder, o.exposureCompensation, o.bundleAdjust, o.matchConf,
                                 o.confThresh, o.blendStrength, o.matchStrength, list.data(), static_cast<int>(list.size()),
                                 o.direction, &LongJob::ReportProgressTo, &j, j.cancel.Word());
    StitchDone done;
    // A null return becomes an empty image; the cancelled flag then decides whether the handler
    // reports a failure.
    done.result = stitched ? PackedDib::Adopt(stitched) : PackedDib();
    done.cancelled = j.cancel.Cancelled();
    j.ReportProgress(101);
    PostMessage(main, ::ids::kMsgStitchDone, 0, 0, MakePayload(std::move(done)));
  });
  RunWithProgress(job, theApp() ? theApp()->MainFrame() : nullptr);
  return true;
}

namespace {

std::vector<ImageSourceRef> sourcesOf(const std::vector<CScopeView*>& views) {
  std::vector<const void*> images;
  // A missing view still adds a null entry, so that the indices SameDepthImages returns also fit
  // views.
  for (CScopeView* v : views) images.push_back(v ? v->Image() : nullptr);
  std::vector<ImageSourceRef> out;
  // A view without a path, such as an unsaved image, is listed by its title.
  for (size_t i : SameDepthImages(images))
    out.push_back({views[i]->path.empty() ? views[i]->title : views[i]->path, views[i]->ImageSlot(), views[i]->resolution()});
  return out;
}

}  // namespace

void RunStitchSheet(CScopeApp& app, const std::vector<CScopeView*>& views) {
  std::vector<ImageSourceRef> sources = sourcesOf(views);
  if (sources.size() < 2) return;
  CStitchPropertySheet sheet(app, std::move(sources), app.MainFrame());
  if (sheet.DoModal() != ID_WIZFINISH) return;
  // The image page exists here because the sheet was given sources. The selection belongs to the
  // sheet, which stays alive until RunStitchJob has made its copies.
  const std::vector<const void*> chosen = sheet.images->selection.SelectedImages();
  // Checked again because the selection, unlike the source list, is the user's choice.
  if (chosen.size() < 2) return;
  RunStitchJob(sheet.options, chosen);
}

void RunStitchSheetOnImages(CScopeApp& app, const std::vector<CScopeView*>& views) {
  const std::vector<ImageSourceRef> sources = sourcesOf(views);
  if (sources.size() < 2) return;
  CStitchPropertySheet sheet(app, std::nullopt, app.MainFrame());
  if (sheet.DoModal() != ID_WIZFINISH) return;
  std::vector<const void*> images;
  // The slot is read after the wizard has closed, so the job gets the image the slot holds then,
  // not the one from when the list was made.
  for (const ImageSourceRef& s : sources) images.push_back(*s.dibRef);
  RunStitchJob(sheet.options, images);
}

void RunStitchSheetOnFiles(CScopeApp& app, const std::vector<WString>& files) {
  if (files.size() < 2) return;
  CStitchPropertySheet sheet(app, std::nullopt, app.MainFrame());
  if (sheet.DoModal() != ID_WIZFINISH) return;
  // Sized once up front and kept until RunStitchJob has copied the images, because images points
  // into these entries.
  std::vector<ImageFile> read(files.size());
  std::vector<const void*> images;
  for (size_t i = 0; i < files.size(); ++i) {
    // The files are opened only after Finish, and the first one that cannot be read ends the run
    // with its name in the message.
    if (!OpenImageFile(files[i], read[i]) || !read[i].dib) {
      AfxMessageBox(Format(u"%s: %s", i18n_string("ids_erropenfile"), files[i]), MB_OK | MB_ICONINFORMATION);
      return;
    }
    images.push_back(read[i].dib.get());
  }
  RunStitchJob(sheet.options, images);
}

}  // namespace compose
