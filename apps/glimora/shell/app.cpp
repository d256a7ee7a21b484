/*
 * Starts and stops the application, holds its settings, and links the image views with the
 * measurement code. Start reads the configuration first, since its company and program names
 * locate the profile, the instance lock and the registry keys; the settings, libraries, callbacks
 * and main frame follow. ExitInstance undoes this with the main frame first and the instance lock
 * last. Other code reaches the one application object through theApp(). Measurement events arrive
 * at MeasureEventCallback, which broadcasts them or hands them to the handler registered for the
 * view.
 */
#include "shell/app.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <map>

#include "i18n/i18n.h"
#include "i18n/qt_texts.h"
#include "platform/cmdtarget.h"
#include "platform/dpi.h"
#include "shell/callbacks.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/undo.h"
#include "widgets/cmdui.h"
#include "widgets/msgbox.h"

using namespace ids;

namespace {

// Set by the constructor and cleared by the destructor, so theApp() gives null outside the
// object's lifetime and callers have to check for it.
CScopeApp* g_scope = nullptr;

// One registered view with the handler for its events. The view is a raw pointer that is not
// owned, so it must be unregistered before it is destroyed.
struct MeasureView {
  CWnd* view;
  std::function<void(int, const void*)> handler;
  bool image;
};
struct MeasureViews {
  std::vector<MeasureView> list;  // user-interface thread only
};
// The list is created on first use, so registering does not depend on the order in which static
// objects are built.
MeasureViews& measureViews() {
  static MeasureViews v;
  return v;
}

int clampInt(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

}  // namespace

CScopeApp* theApp() { return g_scope; }

// ---- metadata ----

const std::vector<WString>& CMetadataSet::Keys() {
  // The keys double as profile entry names: ReadSettings reads the text under the key itself and
  // the switch under the key plus "Enable". Their order is also the order of metadata.entries.
  static const std::vector<WString> keys = {u"imageid",  u"datetimeorg", u"datetimedig", u"copyright", u"observer",
                                            u"comment",  u"description", u"object",      u"imagetype", u"ccdtemp",
                                            u"settemp",  u"latitude",    u"longitude",   u"model",     u"sn",
                                            u"exptime",  u"gain",        u"xbinning",    u"ybinning",  u"xpixsz",
                                            u"ypixsz"};
  return keys;
}

// The comparison is case-sensitive. The result points into entries, which ReadSettings clears and
// refills, so it should not be kept across a reload.
const MetadataEntry* CMetadataSet::Find(WStringView key) const {
  for (const MetadataEntry& e : entries)
    if (e.key == key) return &e;
  return nullptr;
}

bool CMetadataSet::Enabled(WStringView key) const {
  const MetadataEntry* e = Find(key);
  return e && e->enabled;
}

// ---- the application ----

GL_MESSAGE_MAP(CScopeApp, CWinApp, [](MessageMapOf<CScopeApp>&) {})

CScopeApp::CScopeApp() {
  g_scope = this;
  // Gives makers a value even before Start has run; Start may replace it with the set from its
  // options.
  makers = &ShippedMakerLibraries();
}

CScopeApp::~CScopeApp() {
  // A second object may have taken over the pointer in the meantime; then it is left alone.
  if (g_scope == this) g_scope = nullptr;
  if (PropkitSettingsKey) RegCloseKey(PropkitSettingsKey);
}

CMainFrame* CScopeApp::MainFrame() const { return mainFrame_; }

BOOL CScopeApp::InitInstance() { return Start(options_); }

// Returns FALSE when another instance holds the lock or the main frame cannot be created. A
// missing camera library, network library, language folder or readable profile is reported on
// stderr and the start goes on.
BOOL CScopeApp::Start(const StartupOptions& o) {
  options_ = o;
  makers = o.makers ? o.makers : &ShippedMakerLibraries();
  programFolder = o.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : o.programFolder;
  MessageQueue::Instance().AttachToThisThread();
  InitScreenDpi();

  // The configuration: who the program is made for, and its edition.
  step("configuration");
  // completeBaseName drops just the last suffix. A program "scope.bin" in "/opt/g" therefore looks
  // for "/opt/g/scope.exml".
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  const QString configPath = o.configPath.isEmpty() ? programFolder + "/" + (program.isEmpty() ? "Glimora" : program) + ".exml"
                                                    : o.configPath;
  config = ReadConfiguration(configPath.toStdString(), o.decipher);
  AppCompanyName = config.company;
  AppProgramName = config.app;
  astronomy = config.astronomy;
  displayName = config.app;
  SetRegistryKey(config.company);
  SetProfileName(config.app);
  SetMessageBoxCaption(displayName);

  step("profile");
  // The word "memory" selects a store without a file, and then no automatic flush is set up
  // either.
  if (o.profilePath == "memory") {
    ProfileStore::Instance().UseMemory();
  } else {
    std::string path = o.profilePath;
    if (path.empty()) {
      const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
      // With company C and program A this is C/A.profile below the user's configuration folder.
      path = (base + "/" + WToQt(config.company) + "/" + WToQt(config.app) + ".profile").toStdString();
    }
    if (!ProfileStore::Instance().UseFile(path)) std::fprintf(stderr, "Glimora: the profile %s cannot be read\n", path.c_str());
    // Settings reach the file a moment after they change, not only at exit: a crash loses nothing set before it.
    profileFlush_ = std::make_unique<ProfileAutoFlush>(ProfileStore::Instance(), kProfileFlushDelayMs);
  }

  step("switches");
  // Needs the profile, so it comes after that step. A nonzero value skips the lock, and several
  // instances can then run side by side.
  engineering = GetProfileInt(u"Settings", u"Engineering", 0) != 0;
  if (!engineering) {
    // One instance at a time (per user and profile).
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString folder = runtime.isEmpty() ? QDir::tempPath() : runtime;
    instanceLock_ = std::make_unique<QLockFile>(folder + "/" + WToQt(config.company) + "-" + WToQt(config.app) + ".lock");
    // QLockFile normally treats a lock as stale after 30 seconds. With 0 its age does not count,
    // so a long session keeps its lock.
    instanceLock_->setStaleLockTime(0);
    if (!instanceLock_->tryLock(0)) {
      std::fprintf(stderr, "Glimora: another instance is running\n");
      step("another-instance");
      // started_ is still false here, so ExitInstance returns at once and this second instance
      // writes no settings over those of the first.
      return FALSE;
    }
  }

  step("settings");
  ReadSettings();
  // The key stays open for the whole run; the destructor closes it.
  RegCreateKeyEx(HKEY_CURRENT_USER, Format(u"SOFTWARE\\%s\\%s\\propkit", config.company, config.app), &PropkitSettingsKey);

  step("cursors");
  loadCursors();

  if (!astronomy) {
    step("measure-defaults");
    if (hooks.initMeasureDefaults) hooks.initMeasureDefaults();  // its result is not used
    step("measure-callback");
  }

  if (o.bindLibraries) {
    step("camera-library");
    if (!camera.Load(programFolder))
      std::fprintf(stderr, "Glimora: no camera library (%s)\n", camera.failure.toLocal8Bit().constData());
    else if (camera.appName)
      camera.appName(WToUtf8(displayName).c_str());
    step("network-library");
    if (!net.Load(programFolder))
      std::fprintf(stderr, "Glimora: no network-camera library (%s)\n", net.failure.toLocal8Bit().constData());
  }

  step("translation");
  {
    WString lang = GetProfileString(u"Settings", u"Language");
    // Without a stored language the system locale decides, cut before the underscore: "de_DE"
    // becomes "de".
    if (lang.empty()) lang = QtToW(QLocale::system().name().section('_', 0, 0));
    const QString folder = o.languageFolder.isEmpty() ? programFolder + "/glimora-i18n" : o.languageFolder;
    if (makers->I18nLoad(folder.toStdString(), WToUtf8(lang)) != 0)
      std::fprintf(stderr, "Glimora: no language files in %s\n", folder.toLocal8Bit().constData());
    // Must follow the load, since i18n_language() is asked here for the language to use.
    InstallQtTexts(QString::fromUtf8(i18n_language()), programFolder);
  }

  step("updater");
  makers->UpdaterInit();
  step("edf-worker");
  if (hooks.edfStartWorker) hooks.edfStartWorker();
  step("image-processing");
  makers->IpexInit();
  step("capture-library");
  makers->CapdeckInit(nullptr, this);

  step("callbacks");
  installCallbacks();

  step("file-types");
  buildFileTypes();
  step("browser");
  if (hooks.initBrowse) hooks.initBrowse();  // its result is not used

  // Both callbacks capture this, so ExitInstance uninstalls them. Accelerators are tried just for
  // widgets whose top-level window is the main frame; keys typed in a dialog or another separate
  // window do not trigger them.
  InputRouter::Install([this](MSG& m) { return PreTranslateMessage(&m); },
                       [this](WORD vk, BYTE mods, QWidget* target) {
                         if (!mainFrame_ || !target || target->window() != mainFrame_) return false;
                         return mainFrame_->TranslateAccelerator(vk, mods);
                       });

  if (o.createMainFrame) {
    step("main-frame");
    // Both pointers are set before Create, so code that runs during the creation can already reach
    // the frame. When Create fails they are reset together with the delete.
    mainFrame_ = new CMainFrame(*this);
    m_pMainWnd = mainFrame_;
    if (!mainFrame_->Create()) {
      step("main-frame-failed");
      delete mainFrame_;
      mainFrame_ = nullptr;
      m_pMainWnd = nullptr;
      return FALSE;
    }
    if (o.showMainFrame) {
      // 1000 × 800, centred, then maximised (without a window manager the maximised size is the screen's).
      mainFrame_->resize(ScaleX(1000), ScaleY(800));
      if (QScreen* screen = QGuiApplication::primaryScreen()) mainFrame_->setGeometry(screen->availableGeometry());
      mainFrame_->showMaximized();
      // Panes restored floating come up in front of the main frame, not behind it.
      CMainFrame* frame = mainFrame_;
      // The zero timer fires once the event loop runs, after the frame has been shown. With the
      // frame as context object, the call is dropped if the frame is deleted before that.
      QTimer::singleShot(0, frame, [frame] { frame->RaiseFloatingPanes(); });
    }
    if (!astronomy && GetProfileInt(u"Db", u"AutoConnect", 0) != 0) {
      step("auto-connect");
      // Posted, not sent, so the connection is made from the message loop and does not hold up the
      // start.
      mainFrame_->PostMessage(kMsgDbAutoConnect);
    }
  }
  // Marks the start as complete; without it ExitInstance does nothing.
  started_ = true;
  step("started");
  return TRUE;
}

// Runs its steps once: the flag is cleared at the top, so a second call returns immediately.
// Whatever changes the profile has to come before the flush near the end.
int CScopeApp::ExitInstance() {
  if (!started_) return 0;
  started_ = false;
  // The main frame goes first, as its window ends the message loop.
  if (mainFrame_) {
    step("main-frame-destroyed");
    delete mainFrame_;
    mainFrame_ = nullptr;
    m_pMainWnd = nullptr;
  }
  // The save workers and the time-lapse writer: the run flag cleared, both queues woken, every thread joined.
  step("join-workers");
  if (hooks.finishCaptureSaves) hooks.finishCaptureSaves();
  captureWorkers.Stop();
  step("edf-worker-stop");
  if (hooks.edfStopWorker) hooks.edfStopWorker();
  step("browser-stop");
  if (hooks.stopBrowse) hooks.stopBrowse();
  if (!astronomy) {
    step("save-units");
    if (hooks.saveUnits) hooks.saveUnits();
    step("save-shape-defaults");
    if (hooks.saveShapeDefaults) hooks.saveShapeDefaults();
  }
  step("write-settings");
  // Puts the values into the profile store; they are written out by the Flush below.
  WriteSettings();
  makers->CapdeckFini();
  makers->IpexFini();
  InputRouter::Uninstall();
  step("flush-profile");
  // The automatic flush goes before the final explicit one, which then reports a failure on
  // stderr.
  profileFlush_.reset();
  if (!ProfileStore::Instance().Flush()) std::fprintf(stderr, "Glimora: the profile could not be written\n");
  MessageQueue::Instance().Clear();
  // Released after the profile is written, so a new instance cannot get the lock and read the file
  // while this one is still saving.
  instanceLock_.reset();
  return 0;
}

void CScopeApp::loadCursors() {
  cursors.arrow = QCursor(Qt::ArrowCursor);
  cursors.sizeAll = QCursor(Qt::SizeAllCursor);
  cursors.sizeWE = QCursor(Qt::SizeHorCursor);
  cursors.sizeNS = QCursor(Qt::SizeVerCursor);
  cursors.sizeNWSE = QCursor(Qt::SizeFDiagCursor);
  cursors.sizeNESW = QCursor(Qt::SizeBDiagCursor);
  cursors.cross = QCursor(Qt::CrossCursor);
  // A QPixmap needs a GUI application. Under a plain QCoreApplication, or none, the stock four-way
  // cursor is used instead.
  if (QGuiApplication::instance() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Cursor 194: an arrow with the four-way arrows beside it.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF arrow[] = {{1, 1}, {1, 17}, {5, 13}, {8, 20}, {10, 19}, {7, 12}, {12, 12}};
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::black);
    p.drawPolygon(arrow, 7);
    p.setPen(QPen(Qt::black, 1.5));
    // The arms reach 7 pixels each way, from 15 to 29, and so stay inside the 32-pixel pixmap.
    const QPointF c(22, 22);
    p.drawLine(c + QPointF(-7, 0), c + QPointF(7, 0));
    p.drawLine(c + QPointF(0, -7), c + QPointF(0, 7));
    p.end();
    // The hot spot (1, 1) is the tip of the arrow, the first point of the polygon.
    cursors.move = QCursor(pm, 1, 1);
  } else {
    cursors.move = QCursor(Qt::SizeAllCursor);
  }
}

// Relies on astronomy and config, which Start has set before. Out-of-range values are treated in
// two ways: those passed to clampInt move to the nearest limit, so a capture Subdir of 9 becomes
// 2, while others fall back to a default, so an AutoExpoPolicy of 9 becomes 1.
void CScopeApp::ReadSettings() {
  // Capture naming.
  capturePrefix = StripForbiddenFileChars(Trim(GetProfileString(u"titleext", u"title")));
  captureFileType = CutAtFirstBlank(GetProfileString(u"titleext", u"ext", astronomy ? u"png" : u"tif"));
  captureNameFormat = GetProfileInt(u"Auto", u"filenameFormat", astronomy ? 0 : 4);
  // Not clamped: a value such as 9 gives the edition's default, 0 for astronomy and 4 otherwise,
  // and not the highest format.
  if (captureNameFormat < 0 || captureNameFormat > 6) captureNameFormat = astronomy ? 0 : 4;
  captureSubdir = clampInt(GetProfileInt(u"Auto", u"Subdir", 0), 0, 2);
  if (astronomy) {
    autoastroAll = GetProfileInt(u"Autoastro", u"AutoastroAll", 0);
    autoastroLimitOn = GetProfileInt(u"Autoastro", u"bAutoastroTimes", 1);
    autoastroTimes = clampInt(GetProfileInt(u"Autoastro", u"AutoastroTimes", 100), 1, 99999);
    autoastroInterval = clampInt(GetProfileInt(u"Autoastro", u"AutoastroInteval", 6), 1, 3600);
    autoastroSubdir = clampInt(GetProfileInt(u"Autoastro", u"Subdir", 6), 0, 7);
    recordPrefix = StripForbiddenFileChars(Trim(GetProfileString(u"Record", u"Title")));
    recordFormat = GetProfileInt(u"Record", u"Format", 4);
    if (recordFormat < 0 || recordFormat > 6) recordFormat = 4;
    recordExt = clampInt(GetProfileInt(u"Record", u"Ext", 0), 0, 2);
    recordLimitTimeOn = GetProfileInt(u"Record", u"bLimitTime", 0);
    recordLimitFrameOn = GetProfileInt(u"Record", u"bLimitFrame", 0);
    recordLimitTime = clampInt(GetProfileInt(u"Record", u"LimitTime", 60), 1, 36000);
    recordLimitFrame = clampInt(GetProfileInt(u"Record", u"LimitFrame", 1000), 1, 1000000);
    recordSubdir = clampInt(GetProfileInt(u"Record", u"Subdir", 6), 0, 7);
  }
  targetName = GetProfileString(u"Settings", u"Target");
  // A blank target is replaced by "NA", the same rule that SetTargetName applies, so targetName is
  // not empty after either.
  if (Trim(targetName).empty()) targetName = u"NA";

  // Flags.
  quickSaveRenameDlg = GetProfileInt(u"QuickSave", u"ShowRenameDlg", 0);
  recordRenameDlg = GetProfileInt(u"Record", u"ShowRenameDlg", 0);
  // The astronomy edition ignores the stored value here, as it does for rgbGain below, which is
  // fixed at 1.
  quickRecord = astronomy ? 0 : GetProfileInt(u"Record", u"QuickRecord", 0);
  triggerMix = GetProfileInt(u"Settings", u"TriggerMix", 0);
  seqMode = GetProfileInt(u"Auto", u"seqmode", 0);
  if (seqMode > 2) seqMode = 2;
  if (seqMode < 0) seqMode = 0;
  seqEnable = GetProfileInt(u"Sequence", u"SeqEnable", 0);
  seqStart = GetProfileInt(u"Sequence", u"SeqStart", 1);
  rgbGain = astronomy ? 1 : GetProfileInt(u"Settings", u"RGBGain", 0);
  externalProgram = GetProfileString(u"Settings", u"ExternalProgram");

  // Auto exposure.
  aeMaxExpTime = clampInt(GetProfileInt(u"Settings", u"AeMaxExpTime", 350), 10, 5000);
  aeMaxGain = GetProfileInt(u"Settings", u"AeMaxGain", 500);
  autoExpoPolicy = GetProfileInt(u"Settings", u"AutoExpoPolicy", 1);
  if (autoExpoPolicy > 3 || autoExpoPolicy < 0) autoExpoPolicy = 1;
  aeThreshold = GetProfileInt(u"Settings", u"AeThreshold", 5);

  // View.
  gridColor = static_cast<COLORREF>(GetProfileInt(u"Ruler", u"clrGrid", 255));
  gridStyle = clampInt(GetProfileInt(u"Ruler", u"GridStyle", 0), 0, 3);
  gridPixel = clampInt(GetProfileInt(u"Ruler", u"GridPixel", 0), 0, 3);
  endPoint = GetProfileInt(u"Settings", u"EndPoint", 0) ? 1 : 0;
  centigrade = GetProfileInt(u"Settings", u"Centigrade", 0) ? 1 : 0;
  {
    HKEY key = nullptr;
    const WString measureKey = Format(u"SOFTWARE\\%s\\%s\\overlaylib", config.company, config.app);
    if (RegOpenKeyEx(HKEY_CURRENT_USER, measureKey, &key) == 0) {
      const DWORD d = RegReadDword(key, u"Decimal", 2);
      // The value is unsigned, so a stored -1 reads as a very large number and also ends up as 2.
      measureDecimals = d > 6 ? 2 : static_cast<int>(d);
      RegCloseKey(key);
    } else {
      measureDecimals = 2;
    }
  }
  if (auto records = GetProfileBinary(u"Calibration", u"Table")) calibration.FromRecords(records->data(), records->size());
  calibration.current = GetProfileInt(u"Calibration", u"Current", -1);
  // An index of 1024 or more, or one below -1, becomes -1, which is also the default when nothing
  // is stored.
  if (calibration.current > 1023 || calibration.current < -1) calibration.current = -1;
  focusNew = GetProfileInt(u"Settings", u"FousNew", 1);
  scrollMode = GetProfileInt(u"Stitch", u"ScrollMode", 1);

  // Browser and database.
  dbDecimals = clampInt(GetProfileInt(u"Db", u"Decimal", 2), 0, 6);
  // Builds a printf format: two decimals give "%.2f". The clamp above keeps the digit between 0
  // and 6.
  dbNumberFormat = Format(u"%%.%df", dbDecimals);
  dbDateFormat = clampInt(GetProfileInt(u"Db", u"DateFormat", 0), 0, 8);
  dblclickFolders = GetProfileInt(u"Settings", u"DblclickFolders", 1);
  autoFoldersPane = GetProfileInt(u"Settings", u"AutoFoldersPane", 0);
  // Sizes are given for 96 dpi. At 144 dpi the large box of 96 becomes 144 and its margin of 8
  // becomes 12.
  auto scaled = [](int v) { return MulDiv(v, ScreenDpiY(), 96); };
  browser.largeBox = scaled(96);
  browser.smallBox = scaled(32);
  browser.largeMargin = scaled(8);
  browser.textBand = scaled(24);
  browser.smallMargin = scaled(6);
  browser.smallGap = scaled(8);
  browser.smallText = scaled(144);
  // The cells are summed from parts already scaled, so rounding cannot make a cell differ from its
  // contents. At 144 dpi the width is 144 + 2 * 12 = 168.
  browser.largeCellWidth = browser.largeBox + 2 * browser.largeMargin;
  browser.largeCellHeight = browser.textBand + 2 * browser.largeMargin + browser.largeBox;
  browser.smallCellWidth = browser.smallText + browser.smallGap + 2 * browser.smallMargin;
  browser.smallCellHeight = browser.smallBox + 2 * browser.smallMargin;

  // Metadata fields.
  metadata.entries.clear();
  for (const WString& key : CMetadataSet::Keys())
    metadata.entries.push_back({key, GetProfileInt(u"Metadata", key + u"Enable", 0) != 0,
                                GetProfileString(u"Metadata", key)});
}

// Saves capture naming, the current folder and the calibration. The other values taken in by
// ReadSettings are not written here, so code that changes one must store it itself, as
// SetTargetName does.
void CScopeApp::WriteSettings() {
  WriteProfileString(u"titleext", u"title", capturePrefix);
  WriteProfileString(u"titleext", u"ext", captureFileType);
  WriteProfileInt(u"Auto", u"filenameFormat", captureNameFormat);
  const bool saveDir = GetProfileInt(u"Settings", u"SaveCurrentDirectory", 1) != 0;
  // With the option off an empty string is written, which also wipes a folder remembered from an
  // earlier run.
  WriteProfileString(u"titleext", u"dir", saveDir ? QtToW(QDir::currentPath()) : WString());
  SaveCalibration();
}

// Table and index are stored together, because the index has a meaning just for the table it was
// chosen from.
void CScopeApp::SaveCalibration() {
  const std::vector<uint8_t> records = calibration.ToRecords();
  WriteProfileBinary(u"Calibration", u"Table", records.data(), records.size());
  WriteProfileInt(u"Calibration", u"Current", calibration.current);
}

void CScopeApp::SetTargetName(WStringView name) {
  const WString t = Trim(name);
  targetName = t.empty() ? WString(u"NA") : t;
  WriteProfileString(u"Settings", u"Target", targetName);
}

// The astronomy types come first, then those of the hook. A repeated extension is skipped without
// regard to case, so "FIT" from the hook adds nothing after "fit". A type with no stored switch
// counts as enabled.
void CScopeApp::buildFileTypes() {
  fileTypes.clear();
  std::vector<WString> exts;
  if (astronomy) exts = {u"ser", u"fits", u"fit"};
  if (hooks.imageFileTypes)
    for (const WString& e : hooks.imageFileTypes()) exts.push_back(e);
  for (const WString& e : exts) {
    if (std::any_of(fileTypes.begin(), fileTypes.end(), [&](const FileType& f) { return EqualsNoCase(f.extension, e); }))
      continue;
    fileTypes.push_back({e, GetProfileInt(u"filefmt", e, 1)});
  }
}

// An extension that is not in the list counts as disabled.
int CScopeApp::FileTypeEnabled(WStringView extension) const {
  for (const FileType& f : fileTypes)
    if (EqualsNoCase(f.extension, extension)) return f.enabled;
  return 0;
}

void CScopeApp::installCallbacks() {
  AppCallbackTable& cb = AppCallbacks();
  cb.measureEvent = MeasureEventCallback;
  cb.openDib = [this](const void* dib, int) {
    if (!dib || !DibContentSize(dib)) return;
    // The sender keeps its own DIB; the new frame gets a private copy, which can then be moved
    // into it.
    PackedDib copy = PackedDib::CopyOf(dib);
    if (!copy) return;
    NewImageFrame(std::move(copy), NewImageArgs{});
  };
  cb.undoPush = [](CWnd* view, WStringView text, const void* dib) {
    // The undo history is keyed by window handle, so restoring and dropping must use the same view
    // as the push.
    if (view) UndoHistory::Instance().Push(view->m_hWnd, text, dib, 0);
  };
  cb.undoRestore = [](CWnd* view) { return view ? UndoHistory::Instance().Restore(view->m_hWnd) : 0; };
  cb.undoDrop = [](CWnd* view) {
    if (view) UndoHistory::Instance().Drop(view->m_hWnd);
  };
}

// Takes over the DIB. The result is null when the DIB is empty or no opener has been set.
CWnd* CScopeApp::NewImageFrame(PackedDib dib, NewImageArgs args) {
  if (!dib) return nullptr;
  BITMAPINFOHEADER* h = dib.header();
  // In a DIB header, zero colours means the full palette for the bit depth. The real count is
  // filled in, for example 16 for 4 bits, so later code can rely on the field.
  if (h->biClrUsed == 0 && h->biBitCount <= 8)
    h->biClrUsed = h->biBitCount == 1 ? 2u : h->biBitCount == 4 ? 16u : 256u;
  // A scale of zero or less, up to the rounding limit of a double, counts as not given. It is then
  // worked out from the ratio, provided both of its parts are positive.
  if (args.scale <= 2.220446049250313e-16 && args.ratioNumerator > 0 && args.ratioDenominator > 0)
    args.scale = GetCalibrationScale(args.ratioNumerator, args.ratioDenominator);
  // "FousNew" 0 keeps the active window in front.
  if (focusNew == 0) args.show = false;
  if (!imageFrameOpener) return nullptr;  // the DIB is freed here
  return imageFrameOpener(std::move(dib), std::move(args));
}

// Collects the current settings into a CaptureNaming and leaves the naming to the free function of
// the same name; the leading "::" keeps the call from finding this member again. An empty path
// means that no folder could be had.
WString CScopeApp::MakeCaptureFilePath(const WString* folder, const LocalTime* time, bool raw, bool wide,
                                       uint32_t sequence, CaptureFileOptions* options, bool serialise) {
  CaptureNaming n;
  if (folder) {
    n.folder = *folder;
  } else if (!GetProfileSavePath(nullptr, n.folder, astronomy ? u"Autoastro" : u"Auto", true)) {
    return {};
  }
  n.astronomy = astronomy;
  n.subfolderScheme = astronomy ? autoastroSubdir : captureSubdir;
  n.target = targetName;
  n.nameFormat = captureNameFormat;
  n.prefix = capturePrefix;
  n.fileType = captureFileType;
  n.fitsType = EqualsNoCase(CutAtFirstBlank(captureFileType), u"fit") || EqualsNoCase(CutAtFirstBlank(captureFileType), u"fits");
  // With serialise the function is given the lock and the set of reserved paths, the same pair
  // that ReleaseCapturePath uses; without it both are null.
  return ::MakeCaptureFilePath(n, time, raw, wide, sequence, runningNumber, options, serialise ? &namingLock : nullptr,
                               serialise ? &reservedCapturePaths : nullptr);
}

// Takes namingLock itself, so the caller must not hold it: a std::mutex cannot be locked twice by
// one thread. A path that is not in the set is ignored.
void CScopeApp::ReleaseCapturePath(const WString& path) {
  std::lock_guard<std::mutex> lock(namingLock);
  reservedCapturePaths.erase(path);
}

// TRUE swallows the message. While an object is under construction in its own window, mouse and
// keyboard input elsewhere is held back, much as with a modal dialog.
BOOL CScopeApp::PreTranslateMessage(MSG* msg) {
  const UINT m = msg->message;
  const bool mouse = (m >= WM_MOUSEMOVE && m <= WM_MOUSEWHEEL) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONUP);
  const bool key = m >= WM_KEYDOWN && m <= WM_SYSCHAR;
  // VK_F1 + 7 is F8. It is tested before the construction check, and the key is used up just when
  // the hook returns true; otherwise it goes on like other keys.
  if (m == WM_KEYDOWN && msg->wParam == VK_F1 + 7 && hooks.liveCompositeAdd && hooks.liveCompositeAdd()) return TRUE;
  // The handle may outlive its window, so IsWindow is asked before anything is blocked.
  if (!constructionWindow || !IsWindow(constructionWindow) || (!mouse && !key)) return FALSE;
  CWnd* construction = WindowFromHandle(constructionWindow);
  CWnd* target = WindowFromHandle(msg->hwnd);
  const bool inside = construction && construction->IsSelfOrDescendant(target);
  if (inside) {
    // Keys for the object under construction go to it, not to the accelerators.
    if (key) InputRouter::SkipAccelerators();
    return FALSE;
  }
  // The zoom box of the main tool bar stays usable.
  for (QWidget* w = InputRouter::Target(); w; w = w->parentWidget())
    if (ControlId(w) == static_cast<int>(kComboZoom)) return FALSE;
  // A button press gets a warning sound; moves, releases and keys are swallowed silently.
  if (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_NCLBUTTONDOWN ||
      m == WM_NCRBUTTONDOWN || m == WM_NCMBUTTONDOWN)
    MessageBeep(MB_ICONWARNING);
  return TRUE;
}

// Refreshes the state of the commands when the queue is empty. FALSE says that no further idle
// work is waiting.
BOOL CScopeApp::OnIdle(LONG) {
  if (mainFrame_) mainFrame_->UpdateCommandUI();
  return FALSE;
}

// ---- measurement events ----

void RegisterMeasureView(CWnd* view, std::function<void(int, const void*)> handler, bool imageView) {
  // Keeps one entry per view: registering again replaces the handler and moves the view to the end
  // of the list.
  UnregisterMeasureView(view);
  measureViews().list.push_back({view, std::move(handler), imageView});
}

void UnregisterMeasureView(CWnd* view) {
  auto& l = measureViews().list;
  l.erase(std::remove_if(l.begin(), l.end(), [view](const MeasureView& e) { return e.view == view; }), l.end());
}

// The views come in the order of their registration, without those registered with imageView
// false.
std::vector<CWnd*> OpenImageViews() {
  std::vector<CWnd*> out;
  for (const MeasureView& e : measureViews().list)
    if (e.image) out.push_back(e.view);
  return out;
}

// Events 17 and 18 concern all windows and need no view. The others go to the handlers of the
// given view, and 10 and 15 can also bring up the property pane.
void MeasureEventCallback(int event, CWnd* view, const void* info) {
  CScopeApp* app = theApp();
  CWnd* main = AfxGetMainWnd();
  if (event == 17 || event == 18) {
    // The main window is sent the message separately, since the call for its descendants does not
    // include the window itself.
    if (main && IsWindow(main->m_hWnd)) {
      ::SendMessage(main->m_hWnd, kMsgMeasureBroadcast, static_cast<WPARAM>(event), 0);
      main->SendMessageToDescendants(kMsgMeasureBroadcast, static_cast<WPARAM>(event), 0, true);
    }
    return;
  }
  // Stands before the view check, so the pane is requested even for an event without a view. It is
  // posted and therefore opens after this callback has returned.
  if ((event == 10 || event == 15) && app && main && app->GetProfileInt(u"Settings", u"AutoMeasurePane", 0) != 0)
    main->PostMessage(kMsgShowPane, static_cast<WPARAM>(kPaneProperty), 0);
  if (!view) return;
  // Copy: a handler may open or close views.
  const auto list = measureViews().list;
  // The copy also keeps the running handler alive when it unregisters its own view.
  for (const MeasureView& e : list)
    if (e.view == view && e.handler) e.handler(event, info);
}
