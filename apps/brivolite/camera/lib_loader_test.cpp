/*
 * The loader is tested at two levels. First initLoader runs in-process on folders of test
 * libraries, each complete or lacking something particular, and the bound pointers, failure text
 * and missing names are checked. Then the StartUp fixture copies the real program and chosen
 * libraries into an empty folder and judges it by exit code and error output.
 */
#include "lib_loader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString libs(const char* folder) { return QString(BRIVOLITE_TESTLIBS) + "/" + folder; }

// Walks the whole PYLVEX_FUNCTIONS list, not just the required part. EXPECT rather than ASSERT
// lets one run report every unbound name.
void expectEveryNameBound(const HVLibLoader& loader) {
#define EXPECT_CAM_BOUND(name) EXPECT_NE(loader.cam.name, nullptr) << loader.prefix() << "_" #name;
#define EXPECT_NET_BOUND(name) EXPECT_NE(loader.net.name, nullptr) << #name;
  PYLVEX_FUNCTIONS(EXPECT_CAM_BOUND)
  BRIVOLITE_NET_FUNCTIONS(EXPECT_NET_BOUND, EXPECT_NET_BOUND)
#undef EXPECT_CAM_BOUND
#undef EXPECT_NET_BOUND
  EXPECT_NE(loader.putPrivateFlag, nullptr);
}

TEST(LibLoader, FakeLibraryWithAnotherPrefixBindsEveryName) {
  HVLibLoader loader;
  ASSERT_TRUE(loader.initLoader(libs("prefixed"))) << qPrintable(loader.failure());
  EXPECT_EQ(g_lib, &loader);
  EXPECT_STREQ(loader.prefix(), "Fakecam");
  expectEveryNameBound(loader);
}

TEST(LibLoader, OptionalFunctionsMayBeMissing) {
  HVLibLoader loader;
  ASSERT_TRUE(loader.initLoader(libs("required"))) << qPrintable(loader.failure());
  EXPECT_NE(loader.cam.Open, nullptr);
  EXPECT_NE(loader.cam.PullImage, nullptr);
  // Neither name is in the required list, so a null here must not make initLoader fail.
  EXPECT_EQ(loader.cam.put_Hue, nullptr);
  EXPECT_EQ(loader.cam.HotPlug, nullptr);
}

TEST(LibLoader, FailsWithoutPrefixFunctionOrRequiredFunction) {
  {
    HVLibLoader loader;
    EXPECT_FALSE(loader.initLoader(libs("noprefix")));
    EXPECT_TRUE(loader.failure().contains("DllPrefix"));
    // The prefix is fetched before any camera function is bound, so this failure leaves the
    // pointers null.
    EXPECT_EQ(loader.cam.Open, nullptr);
  }
  {
    HVLibLoader loader;
    EXPECT_FALSE(loader.initLoader(libs("nopull")));
    // Comparing the whole list also shows that no other required name was reported.
    EXPECT_EQ(loader.missingRequired(), QStringList{"Strelnet_PullImage"});
  }
}

// The failure names the one file that was tried, with the system's reason.
TEST(LibLoader, FailsWhenEitherLibraryIsAbsentAndNamesTheFileItTried) {
  QTemporaryDir dir;
  HVLibLoader none;
  EXPECT_FALSE(none.initLoader(dir.path()));
  EXPECT_EQ(none.failure(), "cannot load " + dir.filePath("libbrivo.so") + ": no such file");
  // Only the camera library: the network-camera library is just as indispensable.
  ASSERT_TRUE(QFile::copy(libs("prefixed") + "/libbrivo.so", dir.filePath("libbrivo.so")));
  HVLibLoader camOnly;
  EXPECT_FALSE(camOnly.initLoader(dir.path()));
  // Camera functions are bound before the network library is tried, so they remain set although
  // initLoader failed.
  EXPECT_NE(camOnly.cam.Open, nullptr);
  EXPECT_EQ(camOnly.failure(), "cannot load " + dir.filePath("libbrinet.so") + ": no such file");
  // A file that is no library: the loader's own reason, about that file.
  QFile broken(dir.filePath("libbrinet.so"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a library");
  // Closing writes the buffered text out, so the loader meets a file with contents that are not a
  // library.
  broken.close();
  HVLibLoader notALibrary;
  EXPECT_FALSE(notALibrary.initLoader(dir.path()));
  EXPECT_TRUE(notALibrary.failure().startsWith("cannot load " + dir.filePath("libbrinet.so") + ": "))
      << qPrintable(notALibrary.failure());
  EXPECT_EQ(notALibrary.failure().count(dir.path()), 1) << qPrintable(notALibrary.failure());  // no other file
}

#ifdef BRIVOLITE_CAMERA_LIB
// The libraries the build puts beside the program export every name the program binds.
TEST(LibLoader, BuiltLibrariesBindEveryName) {
  HVLibLoader loader;
  ASSERT_TRUE(loader.initLoader(QFileInfo(BRIVOLITE_EXE).absolutePath())) << qPrintable(loader.failure());
  EXPECT_STREQ(loader.prefix(), "Pylvex");
  expectEveryNameBound(loader);
}
#endif

// The real program in a folder of its own: exit -1 (255) and no window whenever binding fails.
class StartUp : public ::testing::Test {
 protected:
  // Returns the program's exit code, or 1000 for a timeout and 2000 for a crash; both lie above
  // 255, so neither can pass for the expected code. stderrText is replaced only when the program
  // finishes in time.
  int run(const QStringList& libraries) {
    QTemporaryDir dir;
    const QString exe = dir.filePath("BrivoLite");
    EXPECT_TRUE(QFile::copy(BRIVOLITE_EXE, exe));
    for (const QString& lib : libraries) EXPECT_TRUE(QFile::copy(lib, dir.filePath(QFileInfo(lib).fileName())));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the program start on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(exe, QStringList());
    if (!p.waitForFinished(20000)) {
      p.kill();
      // Waits for the killed process to end before the temporary folder is removed.
      p.waitForFinished();
      return 1000;
    }
    stderrText = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 2000;
  }
  QString stderrText;
};

TEST_F(StartUp, ExitsWithMinusOneWhenALibraryCannotBeBound) {
  const QString net = libs("prefixed") + "/libbrinet.so";
  EXPECT_EQ(run({}), 255);
  // The network library alone does not help, since the camera library is loaded first.
  EXPECT_EQ(run({net}), 255);
  EXPECT_EQ(run({libs("noprefix") + "/libbrivo.so", net}), 255);
  // stderrText holds the output of the latest run, so this check must directly follow the run
  // without DllPrefix.
  EXPECT_TRUE(stderrText.contains("DllPrefix")) << qPrintable(stderrText);
  EXPECT_EQ(run({libs("nopull") + "/libbrivo.so", libs("nopull") + "/libbrinet.so"}), 255);
#ifdef BRIVOLITE_CAMERA_LIB
  // The built camera library on its own must fail as well, because the network library is not
  // beside it.
  EXPECT_EQ(run({BRIVOLITE_CAMERA_LIB}), 255);
#endif
}

}  // namespace
