// The application's start-up and exit in their order, with recording stand-ins of the maker's libraries
// and of the areas above the shell.
#include "shell/app.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <thread>

#include "shell/callbacks.h"
#include "shell/mainframe.h"

namespace {

struct Log {
  std::vector<std::string> calls;
  void add(const std::string& s) { calls.push_back(s); }
  // Every name appears, in this order.
  bool inOrder(const std::vector<std::string>& names) const {
    auto at = calls.begin();
    for (const std::string& n : names) {
      // Other entries may lie between the names: calls a, x, b satisfy {a, b}, while for {b, a}
      // the search for a starts at b, reaches the end and fails.
      at = std::find(at, calls.end(), n);
      if (at == calls.end()) return false;
    }
    return true;
  }
};

// Each override leaves an entry in the log. Only I18nLoad goes on to the base class, so the
// language is loaded for real while the updater, image-processing and capture calls do nothing
// more. The log is held by reference and must outlive this object.
class RecordingMakers final : public MakerLibraries {
 public:
  explicit RecordingMakers(Log& log) : log_(log) {}
  int I18nLoad(const std::string& folder, const std::string& language) override {
    log_.add("i18n " + language);
    // Kept so that a test can check which folder Start passed on.
    folder_ = folder;
    return MakerLibraries::I18nLoad(folder, language);
  }
  void UpdaterInit() override { log_.add("updater"); }
  int IpexInit() override {
    log_.add("ipex_init");
    return 0;
  }
  int CapdeckInit(CaptureFrameFn, void*) override {
    log_.add("capdeck_init");
    return 0;
  }
  void CapdeckRegisterMessages(HWND, const std::vector<UINT>& m) override {
    // The number of messages is part of the entry, so the expected "capdeck_messages 9" checks the
    // count as well as the call.
    log_.add("capdeck_messages " + std::to_string(m.size()));
  }
  void CapdeckFini() override { log_.add("capdeck_fini"); }
  std::string folder_;

 private:
  Log& log_;
};

// Installs logging hooks for the areas above the shell. The lambdas capture the log by reference
// and some run as late as ExitInstance, so the log has to be declared before the app.
void hookAll(CScopeApp& app, Log& log) {
  app.hooks.initMeasureDefaults = [&] {
    log.add("InitMeasureDefaults");
    return false;  // its result is not used
  };
  app.hooks.createMeasurePanes = [&](CMainFrame&, CDockablePane* host, int width) {
    // Host pane and width go into the entry, so "CreateMeasurePanes 23 300" also pins the
    // arguments. A null host would show as -1.
    log.add("CreateMeasurePanes " + std::to_string(host ? host->PaneId() : -1) + " " + std::to_string(width));
    return true;
  };
  app.hooks.setMeasurePaneColors = [&](COLORREF, COLORREF, COLORREF) { log.add("SetMeasurePaneColors"); };
  app.hooks.edfStartWorker = [&] { log.add("EdfStartWorker"); };
  app.hooks.edfStopWorker = [&] { log.add("EdfStopWorker"); };
  app.hooks.initBrowse = [&] {
    log.add("InitBrowse");
    return true;
  };
  app.hooks.stopBrowse = [&] { log.add("StopBrowse"); };
  app.hooks.saveUnits = [&] { log.add("SaveUnits"); };
  app.hooks.saveShapeDefaults = [&] { log.add("SaveShapeDefaults"); };
  app.hooks.imageFileTypes = [] { return std::vector<WString>{u"tif", u"png", u"FIT"}; };
  app.hooks.cameraPane = [&](CMainFrame&) -> QWidget* {
    log.add("camera pane");
    // A null widget is accepted: Start still succeeds with this hook in place.
    return nullptr;
  };
}

class Startup : public ::testing::Test {
 protected:
  // The store is one instance for the whole process, so without this a test would read the
  // settings the previous one left behind.
  void SetUp() override { ProfileStore::Instance().Clear(); }
  StartupOptions options(Log& log, RecordingMakers& makers) {
    (void)log;
    StartupOptions o;
    o.programFolder = GLIMORA_TESTLIBS;
    o.languageFolder = GLIMORA_LANG_SOURCE;
    // With this path, values a test wrote before Start are still there to be read: the first test
    // sets Language to de and then finds "i18n de" in the log.
    o.profilePath = "memory";
    o.makers = &makers;
    o.showMainFrame = false;
    // The file exists only if the test called writeConfig; otherwise Start goes on with the
    // default configuration.
    o.configPath = dir.path() + "/Glimora.exml";
    return o;
  }
  void writeConfig(const char* xml) {
    QFile f(dir.path() + "/Glimora.exml");
    // A failed ASSERT leaves only this helper; the calling test records the failure but runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml);
  }
  // Created anew for each test and deleted with its files when the fixture goes.
  QTemporaryDir dir;
};

TEST_F(Startup, TheOrderOfStartAndExit) {
  writeConfig(R"(<configuration><oem company="Corvell" app="Glimora"/></configuration>)");
  Log log;
  RecordingMakers makers(log);
  CScopeApp app;
  hookAll(app, log);
  // A worker of the save queue that is waiting when the program ends.
  WorkQueue<int> saveQueue;
  app.captureWorkers.AddQueue(&saveQueue);
  std::atomic<bool> workerEnded{false};
  app.captureWorkers.Start([&] {
    // Nothing is ever put in the queue, so the worker leaves this loop only when ExitInstance
    // stops the workers.
    while (saveQueue.Wait(app.captureWorkers.Stopping())) {
    }
    log.add("worker ended");
    workerEnded = true;
  });
  // The same company name as in the configuration above, so the language is written under the key
  // that Start will read.
  app.SetRegistryKey(u"Corvell");
  app.WriteProfileString(u"Settings", u"Language", u"de");
  ASSERT_TRUE(app.Start(options(log, makers)));
  // The trace is compared whole, so a step added, removed or moved in Start must be changed here
  // too. The log check below looks at order only and allows further entries.
  EXPECT_EQ(app.Trace(), (std::vector<std::string>{"configuration", "profile", "switches", "settings", "cursors",
                                                   "measure-defaults", "measure-callback", "camera-library",
                                                   "network-library", "translation", "updater", "edf-worker",
                                                   "image-processing", "capture-library", "callbacks",
                                                   "file-types", "browser", "main-frame", "started"}));
  EXPECT_TRUE(log.inOrder({"InitMeasureDefaults", "i18n de", "updater", "EdfStartWorker", "ipex_init",
                           "capdeck_init", "InitBrowse", "camera pane", "CreateMeasurePanes 23 300",
                           "SetMeasurePaneColors", "capdeck_messages 9"}));
  EXPECT_EQ(makers.folder_, GLIMORA_LANG_SOURCE);
  EXPECT_EQ(app.AppCompanyName, u"Corvell");
  EXPECT_EQ(app.ProfileKeyPath(), u"HKEY_CURRENT_USER\\Software\\Corvell\\Glimora");
  EXPECT_EQ(RegKeyPath(app.PropkitSettingsKey), u"HKEY_CURRENT_USER\\SOFTWARE\\Corvell\\Glimora\\propkit");
  EXPECT_TRUE(AppCallbacks().measureEvent && AppCallbacks().undoPush && AppCallbacks().undoRestore &&
              AppCallbacks().undoDrop && AppCallbacks().openDib);
  // The file-type table: each extension once, with its profile switch.
  ASSERT_EQ(app.fileTypes.size(), 3u);
  // The lookup ignores case: the hook supplied "png". An extension that is not in the table, such
  // as jpg here, gives 0.
  EXPECT_EQ(app.FileTypeEnabled(u"PNG"), 1);
  EXPECT_EQ(app.FileTypeEnabled(u"jpg"), 0);
  // The camera library by its prefix, the network-camera library by name, from the program's folder.
  ASSERT_TRUE(app.camera.loaded) << app.camera.failure.toStdString();
  EXPECT_STREQ(app.camera.prefix, "Fakecam");
  ASSERT_TRUE(app.camera.writeUart && app.camera.readUart && app.camera.deBayerV2);
  // Calls through the bound pointer to show that it leads to a working function: three bytes go in
  // and 3 comes back.
  EXPECT_EQ(app.camera.writeUart(nullptr, reinterpret_cast<const uint8_t*>("abc"), 3), 3);
  EXPECT_EQ(app.camera.deBayer, nullptr);  // not in this library: left unbound
  // The library counts as loaded although Strelnet_Open was not found in it; a missing function
  // just leaves its pointer null.
  EXPECT_TRUE(app.net.loaded && app.net.Strelnet_Init && !app.net.Strelnet_Open);

  // Drops the entries of the start, so the check below sees the exit alone.
  log.calls.clear();
  app.ExitInstance();
  EXPECT_TRUE(workerEnded);
  // The queue's worker has to end before the other areas are stopped, and the capture library is
  // closed after the settings are saved.
  EXPECT_TRUE(log.inOrder({"worker ended", "EdfStopWorker", "StopBrowse", "SaveUnits", "SaveShapeDefaults",
                           "capdeck_fini"}));
  // The test never wrote a file type, so this value was put there by the program itself.
  EXPECT_EQ(app.GetProfileString(u"titleext", u"ext"), u"tif");
}

TEST_F(Startup, TheAstronomyEditionStartsNoMeasurementAndSavesNone) {
  writeConfig(R"(<configuration><oem company="Corvell" app="Starview"/><edition astronomy="1"/></configuration>)");
  Log log;
  RecordingMakers makers(log);
  CScopeApp app;
  hookAll(app, log);
  ASSERT_TRUE(app.Start(options(log, makers)));
  EXPECT_TRUE(app.astronomy);
  EXPECT_EQ(app.displayName, u"Starview");
  // hookAll did install this hook, so a count of zero means that the edition skipped the call.
  EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "InitMeasureDefaults"), 0);
  EXPECT_EQ(app.MainFrame()->Pane(25) != nullptr, true);
  EXPECT_EQ(app.MainFrame()->Pane(26) != nullptr, true);
  EXPECT_NE(app.MainFrame()->ImageTypeBox(), nullptr);
  EXPECT_EQ(app.MainFrame()->ImageTypeBox()->count(), 5);
  // The astronomy edition's file types come first.
  ASSERT_GE(app.fileTypes.size(), 4u);
  EXPECT_EQ(app.fileTypes[0].extension, u"ser");
  EXPECT_EQ(app.FileTypeEnabled(u"fit"), 1);
  EXPECT_EQ(app.fileTypes.size(), 5u);  // "FIT" from the image-file library is the same type as "fit"
  app.ExitInstance();
  EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "SaveUnits"), 0);
}

TEST_F(Startup, AFailedMeasurementPaneEndsTheStartAndASecondInstanceDoesNotStart) {
  Log log;
  RecordingMakers makers(log);
  {
    // Lives in its own block, so the failed app is destroyed before the next one starts and cannot
    // count as a running instance.
    CScopeApp app;
    hookAll(app, log);
    // Overrides the hook from hookAll. Unlike initMeasureDefaults, a false result here makes Start
    // fail.
    app.hooks.createMeasurePanes = [](CMainFrame&, CDockablePane*, int) { return false; };
    EXPECT_FALSE(app.Start(options(log, makers)));
    EXPECT_EQ(app.Trace().back(), "main-frame-failed");
  }
  CScopeApp first;
  ASSERT_TRUE(first.Start(options(log, makers)));
  {
    CScopeApp second;
    auto o = options(log, makers);
    // The instance check comes before any window is needed, so the refusal shows without a main
    // frame.
    o.createMainFrame = false;
    EXPECT_FALSE(second.Start(o));
    EXPECT_EQ(second.Trace().back(), "another-instance");
  }
  first.ExitInstance();
  // Written once first has exited. The path taken from first also serves a and b, since they start
  // from the same default configuration.
  ProfileStore::Instance().Set(first.ProfileKeyPath(u"Settings"), u"Engineering", RegValue::Dword(1));
  CScopeApp a, b;  // with the engineering switch two may run
  auto o = options(log, makers);
  o.createMainFrame = false;
  EXPECT_TRUE(a.Start(o));
  EXPECT_TRUE(b.Start(o));
  b.ExitInstance();
  a.ExitInstance();
}

TEST_F(Startup, ASettingReachesTheProfileFileWhileTheProgramRuns) {
  writeConfig(R"(<configuration><oem company="Corvell" app="Glimora"/></configuration>)");
  Log log;
  RecordingMakers makers(log);
  CScopeApp app;
  auto o = options(log, makers);
  o.profilePath = (dir.path() + "/Glimora.profile").toStdString();
  ASSERT_TRUE(app.Start(o));
  app.WriteProfileInt(u"Ruler", u"Grid", 2);
  // Without an exit (a crash would give none), the file holds it a moment later.
  auto written = [&] {
    // A second store reads the file itself, so the value cannot come from the running program's
    // memory.
    ProfileStore disk;
    return disk.UseFile(o.profilePath) && ProfileDword(disk, app.ProfileKeyPath(u"Ruler"), u"Grid") == 2u;
  };
  // The wait below keeps processing events and stops as soon as the value is in the file; 120000
  // ms is only the ceiling.
  QElapsedTimer t;
  t.start();
  while (!written() && t.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_TRUE(written());
  app.ExitInstance();
  // Detaches the process-wide store from this test's file, which is deleted with the temporary
  // folder.
  ProfileStore::Instance().UseMemory();
}

TEST_F(Startup, SettingsAreReadWithTheirDefaultsRangesAndTrims) {
  Log log;
  RecordingMakers makers(log);
  {
    // Never started: it only supplies the key path for the writes, and it is gone before the app
    // under test is created.
    CScopeApp writer;  // the profile paths of the default configuration
    writer.SetRegistryKey(u"Glimora");
    writer.WriteProfileString(u"titleext", u"title", u"  my<shot>:  ");
    writer.WriteProfileString(u"titleext", u"ext", u"jpg (JPEG)");
    // Numbers outside their range are stored on purpose and must not stop the start: format 9 is
    // read as 4, Subdir 5 as 2, AeMaxExpTime 9 as 10.
    writer.WriteProfileInt(u"Auto", u"filenameFormat", 9);
    writer.WriteProfileInt(u"Auto", u"Subdir", 5);
    writer.WriteProfileInt(u"Auto", u"seqmode", 7);
    writer.WriteProfileInt(u"Settings", u"AeMaxExpTime", 9);
    writer.WriteProfileInt(u"Settings", u"AutoExpoPolicy", 4);
    writer.WriteProfileInt(u"Ruler", u"GridStyle", 8);
    writer.WriteProfileString(u"Settings", u"AeMaxGain", u"800");  // a string where a number belongs
    writer.WriteProfileInt(u"Db", u"Decimal", -3);
    writer.WriteProfileInt(u"Db", u"DateFormat", 12);
    // No calibrations are stored here, so index 4000 refers to nothing and is read as -1.
    writer.WriteProfileInt(u"Calibration", u"Current", 4000);
    writer.WriteProfileInt(u"Metadata", u"copyrightEnable", 1);
    writer.WriteProfileString(u"Metadata", u"copyright", u"(c) Lab");
  }
  CScopeApp app;
  auto o = options(log, makers);
  o.createMainFrame = false;
  ASSERT_TRUE(app.Start(o));
  EXPECT_EQ(app.capturePrefix, u"myshot");
  EXPECT_EQ(app.captureFileType, u"jpg");
  EXPECT_EQ(app.captureNameFormat, 4);
  EXPECT_EQ(app.captureSubdir, 2);
  EXPECT_EQ(app.seqMode, 2);
  EXPECT_EQ(app.aeMaxExpTime, 10);
  EXPECT_EQ(app.autoExpoPolicy, 1);
  // The text "800" is not converted to a number; the setting reads as 500.
  EXPECT_EQ(app.aeMaxGain, 500);
  EXPECT_EQ(app.gridStyle, 3);
  EXPECT_EQ(app.gridColor, 255u);
  EXPECT_EQ(app.dbDecimals, 0);
  // Follows from the decimals: the stored -3 became 0, which gives "%.0f".
  EXPECT_EQ(app.dbNumberFormat, u"%.0f");
  EXPECT_EQ(app.dbDateFormat, 8);
  EXPECT_EQ(app.calibration.current, -1);
  // Neither this nor the cell sizes below were written by the test, so these are the defaults.
  EXPECT_EQ(app.targetName, u"NA");
  EXPECT_EQ(app.browser.largeCellWidth, 112);
  EXPECT_EQ(app.browser.largeCellHeight, 136);
  EXPECT_EQ(app.browser.smallCellWidth, 164);
  EXPECT_EQ(app.browser.smallCellHeight, 44);
  EXPECT_TRUE(app.metadata.Enabled(u"copyright"));
  EXPECT_FALSE(app.metadata.Enabled(u"observer"));
  EXPECT_EQ(app.metadata.Find(u"copyright")->value, u"(c) Lab");
  EXPECT_EQ(app.metadata.entries.size(), 21u);
  app.ExitInstance();
  // Written back at exit: the trimmed prefix, the cut type, the format.
  EXPECT_EQ(app.GetProfileString(u"titleext", u"title"), u"myshot");
  EXPECT_EQ(app.GetProfileInt(u"Auto", u"filenameFormat", 0), 4);
}

}  // namespace
