// The application object: start-up and exit in their fixed order, the settings every area reads, the
// libraries it binds, the callbacks it installs, and the shell functions of the rest of the application.
//
// Areas above the shell plug in through StartupHooks (what start-up and exit call of them, by the names the
// areas give those calls) and through the image-frame opener the image view installs.
#pragma once

#include <QCursor>
#include <QLockFile>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "image/capture_info.h"
#include "image/dib.h"
#include "platform/profile.h"
#include "platform/winapp.h"
#include "platform/workers.h"
#include "shell/calibration.h"
#include "shell/config.h"
#include "shell/helpers.h"
#include "shell/libraries.h"

class CMainFrame;
class CDockablePane;
class QWidget;

// The user's metadata fields (profile section "Metadata"): key, enabled flag, value; looked up by exact key.
struct MetadataEntry {
  WString key;
  bool enabled = false;
  WString value;
};
class CMetadataSet {
 public:
  static const std::vector<WString>& Keys();  // "imageid" ... "ypixsz"
  std::vector<MetadataEntry> entries;
  const MetadataEntry* Find(WStringView key) const;
  bool Enabled(WStringView key) const;
};

// What opening an image in a new window carries besides the DIB.
struct NewImageArgs {
  std::optional<CaptureInfo> info;     // copied into the view
  std::vector<uint8_t> measureData;    // the measurement image; ownership passes with it
  WString pathOrTitle;                 // empty: a running "%04u" title; "*text": the title text; else a path
  uint8_t focusFlag = 0;
  double scale = 0;                    // pixels per metre; below 2^-52 the view's own
  int ratioNumerator = 0, ratioDenominator = 0;  // resolution ratio: scale from the calibration when no scale
  bool show = true;
  int zoomNumerator = 0, zoomDenominator = 0;    // 0: fit
};

// The calls of start-up and exit into the areas above the shell; each may be empty.
struct StartupHooks {
  std::function<bool()> initMeasureDefaults;       // InitMeasureDefaults (outside the astronomy edition)
  std::function<bool(CMainFrame&, CDockablePane* tabHost, int width)> createMeasurePanes;
  std::function<void(COLORREF text, COLORREF back, COLORREF line)> setMeasurePaneColors;
  std::function<void()> saveUnits;                 // SaveUnits
  std::function<void()> saveShapeDefaults;         // SaveShapeDefaults
  std::function<void()> finishCaptureSaves;        // the queued captures written before the workers stop
  std::function<void()> edfStartWorker;            // EdfStartWorker
  std::function<void()> edfStopWorker;             // EdfStopWorker
  std::function<bool()> initBrowse;                // InitBrowse
  std::function<void()> stopBrowse;                // the thumbnail thread, the browser's list and settings
  std::function<std::vector<WString>()> imageFileTypes;  // the image-file library's types (extensions)
  // The contents of the docking panes the shell makes (an empty pane without one).
  std::function<QWidget*(CMainFrame&)> cameraPane, foldersPane, astronomyPane, histogramPane;
  std::function<void(CMainFrame&)> mainFrameCreated;
  // The last child window went: no view is active any more.
  std::function<void()> noActiveView;
  // Cancels every measurement tool's unfinished object (CTool::CancelAll over the manager list).
  std::function<void()> cancelAllTools;
  // The live composite window's "Add" while it exists (F8); false when there is none.
  std::function<bool()> liveCompositeAdd;
};

struct StartupOptions {
  QString programFolder;       // libraries, configuration, language files
  QString configPath;          // default: <programFolder>/<program>.exml
  QString languageFolder;      // default: <programFolder>/glimora-i18n
  std::string profilePath;     // empty: <config folder>/<company>/<program>.profile; "memory": none
  MakerLibraries* makers = nullptr;  // default: the shipped libraries
  ConfigDecipher decipher;
  bool createMainFrame = true;
  bool showMainFrame = true;
  bool bindLibraries = true;
};

class CScopeApp : public CWinApp {
  GL_DECLARE_MESSAGE_MAP(CScopeApp)
 public:
  CScopeApp();
  ~CScopeApp() override;

  // Start-up in its order; false ends the program (another instance runs, the main frame failed).
  BOOL Start(const StartupOptions& options);
  BOOL InitInstance() override;
  int ExitInstance() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnIdle(LONG count) override;

  // The steps start-up and exit took, in order (tests read it).
  const std::vector<std::string>& Trace() const { return trace_; }
  StartupHooks hooks;
  // Set by the image view: opens a DIB in a new image window and returns its view.
  std::function<CWnd*(PackedDib dib, NewImageArgs args)> imageFrameOpener;

  // ---- identity ----
  AppConfiguration config;
  WString AppCompanyName, AppProgramName;
  bool astronomy = false;
  bool engineering = false;
  WString displayName = u"Glimora";
  QString programFolder;
  HKEY PropkitSettingsKey = nullptr;

  // ---- capture settings ----
  WString capturePrefix;              // "titleext"/"title"
  WString captureFileType;            // "titleext"/"ext"
  int captureNameFormat = 4;          // "Auto"/"filenameFormat", 0..6
  int captureSubdir = 0;              // "Auto"/"Subdir", 0..2
  WString astroCaptureFolder;
  int autoastroAll = 0;               // "Autoastro"/"AutoastroAll"
  int autoastroLimitOn = 1;           // "Autoastro"/"bAutoastroTimes"
  int autoastroTimes = 100;           // 1..99999
  int autoastroInterval = 6;          // "AutoastroInteval", 1..3600 s
  int autoastroSubdir = 6;            // "Autoastro"/"Subdir", 0..7
  WString recordFolder;
  WString recordPrefix;               // "Record"/"Title"
  int recordFormat = 4;               // "Record"/"Format", 0..6
  int recordExt = 0;                  // "Record"/"Ext", 0..2
  int recordLimitTimeOn = 0, recordLimitFrameOn = 0;  // "bLimitTime", "bLimitFrame"
  int recordLimitTime = 60;           // 1..36000 s
  int recordLimitFrame = 1000;        // 1..1000000
  int recordSubdir = 6;               // "Record"/"Subdir", 0..7
  WString targetName = u"NA";         // "Settings"/"Target"
  uint32_t runningNumber = 1;         // the numbered capture names
  std::mutex namingLock;              // guards the unique-name search of captures
  std::set<WString> reservedCapturePaths;  // names given to queued captures not written yet (namingLock)

  // ---- flags ----
  int quickSaveRenameDlg = 0;         // "QuickSave"/"ShowRenameDlg"
  int recordRenameDlg = 0;            // "Record"/"ShowRenameDlg"
  int quickRecord = 0;                // "Record"/"QuickRecord"
  int triggerMix = 0;                 // "Settings"/"TriggerMix"
  int seqMode = 0;                    // "Auto"/"seqmode", 0..2
  int seqEnable = 0;                  // "Sequence"/"SeqEnable"
  int seqStart = 1;                   // "Sequence"/"SeqStart"
  int rgbGain = 0;                    // "Settings"/"RGBGain"
  WString externalProgram;            // "Settings"/"ExternalProgram"

  // ---- auto exposure ("Settings") ----
  int aeMaxExpTime = 350;             // ms, 10..5000
  int aeMaxGain = 500;
  int autoExpoPolicy = 1;             // 0..3
  int aeThreshold = 5;

  // ---- view ----
  COLORREF gridColor = 255;           // "Ruler"/"clrGrid"
  int gridStyle = 0;                  // "Ruler"/"GridStyle", 0..3
  int gridPixel = 0;                  // "Ruler"/"GridPixel", 0..3
  int endPoint = 0;                   // "Settings"/"EndPoint"
  int centigrade = 0;                 // "Settings"/"Centigrade"
  int measureDecimals = 2;            // "Decimal" of the measurement key, 0..6
  CalibrationTable calibration;       // "Calibration"/"Table", "Calibration"/"Current"
  int focusNew = 1;                   // "Settings"/"FousNew"
  int scrollMode = 1;                 // "Stitch"/"ScrollMode"

  // ---- browser and database ----
  int dbDecimals = 2;                 // "Db"/"Decimal", 0..6
  WString dbNumberFormat = u"%.2f";
  int dbDateFormat = 0;               // "Db"/"DateFormat", 0..8
  int dblclickFolders = 1;            // "Settings"/"DblclickFolders"
  int autoFoldersPane = 0;            // "Settings"/"AutoFoldersPane"
  struct BrowserSizes {
    int largeBox = 96, smallBox = 32, largeMargin = 8, textBand = 24, smallMargin = 6, smallGap = 8, smallText = 144;
    int largeCellWidth = 112, largeCellHeight = 136, smallCellWidth = 164, smallCellHeight = 44;
  } browser;
  struct FileType {
    WString extension;
    int enabled = 1;                  // "filefmt"/<extension>
  };
  std::vector<FileType> fileTypes;

  CMetadataSet metadata;

  // ---- cursors ----
  struct Cursors {
    QCursor arrow, sizeAll, sizeWE, sizeNS, sizeNWSE, sizeNESW, cross, move;
  } cursors;

  // ---- libraries ----
  CameraLibrary camera;
  NetLibrary net;
  MakerLibraries* makers = nullptr;

  // ---- workers: the save queue and the time-lapse writer ----
  WorkerGroup captureWorkers;

  // ---- the object under construction: input to other windows is held back ----
  HWND constructionWindow = nullptr;

  CMainFrame* MainFrame() const;

  // ---- functions of the shell ----
  CWnd* NewImageFrame(PackedDib dib, NewImageArgs args);
  double GetCalibrationScale(int numerator, int denominator) const { return calibration.Scale(numerator, denominator); }
  WString MakeCaptureFilePath(const WString* folder, const LocalTime* time, bool raw, bool wide, uint32_t sequence,
                              CaptureFileOptions* options, bool serialise);
  // A queued capture's name is free again (written, or failed).
  void ReleaseCapturePath(const WString& path);
  void ReadSettings();
  void WriteSettings();
  void SaveCalibration();
  void SetTargetName(WStringView name);
  // The file-type table's enable value of an extension (case-insensitive), 0 when it is not in it.
  int FileTypeEnabled(WStringView extension) const;

 private:
  void step(const char* name) { trace_.push_back(name); }
  void loadCursors();
  void buildFileTypes();
  void installCallbacks();

  StartupOptions options_;
  std::vector<std::string> trace_;
  std::unique_ptr<QLockFile> instanceLock_;
  CMainFrame* mainFrame_ = nullptr;
  bool started_ = false;
  static constexpr int kProfileFlushDelayMs = 1000;
  std::unique_ptr<ProfileAutoFlush> profileFlush_;
};

CScopeApp* theApp();

// The application's measurement callback (installed into every measurement manager at start-up).
void MeasureEventCallback(int event, CWnd* view, const void* info);
// Views and the live view register to receive the measurement events of their managers; image views (kinds
// 0, 4 and 5) also join the list of open image views.
void RegisterMeasureView(CWnd* view, std::function<void(int event, const void* info)> handler, bool imageView = true);
void UnregisterMeasureView(CWnd* view);
// The application's open image views (kind 0, 4 and 5), in opening order.
std::vector<CWnd*> OpenImageViews();
