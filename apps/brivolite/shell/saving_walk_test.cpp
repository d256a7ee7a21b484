// Every way the real program writes a file (Save, the table's export, quick save, time-lapse, recording,
// a triggered series), under Xvfb on an emulated camera, into a folder with room, a full one and a read-only
// one. Pictures of the window stay in the build folder (brivolite-saving-*.png).
#include <gtest/gtest.h>

#include "window_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include "map_loader.h"
#include "mounted_folder.h"
#include "walk_run.h"

namespace {

class SavingWalk : public WindowTest {};

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The saving rules of every kind point at one folder, each with a prefix of its own.
void pointSavingAt(const QTemporaryDir& home, const QString& folder) {
  QSettings s(home.filePath("Corvell/BrivoLite.conf"), QSettings::IniFormat);
  const struct {
    const char* kind;
    const char* prefix;
    int type;
  } kinds[] = {{"Image", "quick", 0}, {"Video", "video", 0}, {"TimeLapse", "lapse", 3}, {"Trigger", "trig", 1}};
  for (const auto& k : kinds) {
    s.setValue(QString("SavePath_") + k.kind, folder);
    s.setValue(QString("SavePrefix_") + k.kind, k.prefix);
    s.setValue(QString("SaveType_") + k.kind, k.type);
  }
  s.setValue("Trigger_ShowMode", 2);  // triggered images go to files
}

int countStarting(const QStringList& names, const QString& prefix) {
  int n = 0;
  for (const QString& name : names) n += name.startsWith(prefix);
  return n;
}

// A failure is told with the file's name and the system's reason in the user's language (the recording's with
// its own text), and leaves nothing behind: no partial or empty file, and the file that Save would have
// replaced is as it was. With room, every file is there and nothing is said.
TEST_F(SavingWalk, FailedSavesAreToldAndLeaveTheFolderAsItWas) {
#ifndef BRIVOLITE_CAMERA_LIB
  GTEST_SKIP() << "the camera library is not part of this build";
#endif
  enum Kind { kRoom, kFull, kReadOnly };
  for (const Kind kind : {kRoom, kFull, kReadOnly}) {
    const char* name = kind == kRoom ? "room" : kind == kFull ? "full" : "read-only";
    SCOPED_TRACE(name);
    MountedFolder folder(kind == kRoom ? 256 << 20 : 512 << 10);
    if (!folder.ok()) GTEST_SKIP() << folder.why.toStdString();
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::darkGreen);
    ASSERT_TRUE(small.save(folder.file("kept.png")));
    const QByteArray kept = bytesOf(folder.file("kept.png"));
    if (kind == kFull) {
      ASSERT_TRUE(folder.fill());
    } else if (kind == kReadOnly) {
      ASSERT_TRUE(folder.makeReadOnly());
    }

    QTemporaryDir home;
    pointSavingAt(home, folder.path);
    // The full disk in German: the system's reason comes in the user's language too.
    if (kind == kFull)
      QSettings(home.filePath("Corvell/BrivoLite.conf"), QSettings::IniFormat).setValue("SettingLang", "de");
    const QString shot = QString(BRIVOLITE_BUILD_DIR) + "/brivolite-saving-" + name + ".png";
    const WalkRun run = runWalk({"--product", "0x8309"},
                                {"--walk", "8", "--save-into", folder.path, "--screenshot", shot, "--deadline", "150"},
                                home, 180000);
    if (!run.skipped.isEmpty()) GTEST_SKIP() << run.skipped.toStdString();
    ASSERT_TRUE(run.finished) << "BrivoLite did not finish";
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(run.out.contains("step: end, 2 triggered")) << run.out.toStdString();
    QStringList messages;
    for (const QString& line : run.out.split('\n'))
      if (line.startsWith("message: ")) messages << line.mid(9);
    const QStringList names = folder.names();

    if (kind == kRoom) {
      EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
      EXPECT_GT(QImage(folder.file("kept.png")).width(), 16);  // the snapshot replaced it
      EXPECT_TRUE(names.contains("table.csv"));
      EXPECT_EQ(countStarting(names, "quick"), 1);
      EXPECT_EQ(countStarting(names, "lapse"), 2);
      EXPECT_EQ(countStarting(names, "video"), 1);
      EXPECT_EQ(countStarting(names, "trig"), 2);
      for (const QString& n : names) EXPECT_GT(QFileInfo(folder.file(n)).size(), 0) << n.toStdString();
      EXPECT_EQ(names.size(), 8) << names.join(' ').toStdString();
      continue;
    }
    EXPECT_EQ(names, QStringList{"kept.png"});
    EXPECT_EQ(bytesOf(folder.file("kept.png")), kept);
    const auto told = [&messages](const QString& part) {
      for (const QString& m : messages)
        if (m.contains(part)) return true;
      return false;
    };
    for (const QString& part : {QString("kept.png"), QString("table.csv"), folder.path + "/quick",
                                folder.path + "/lapse", tr_key("ids_timelapsestopped"), tr_key("ids_recordfail1"),
                                folder.path + "/trig"})
      EXPECT_TRUE(told(part)) << "not told: " << part.toStdString() << "\n" << messages.join('\n').toStdString();
    // Every file that was not written is told with the system's reason.
    const QString reason =
        kind == kFull ? QString::fromUtf8("Auf dem Gerät ist kein Speicherplatz mehr verfügbar") : "Read-only file system";
    for (const QString& file : {QString("kept.png"), QString("table.csv"), folder.path + "/quick",
                                folder.path + "/lapse", folder.path + "/trig"}) {
      bool withReason = false;
      for (const QString& m : messages) withReason = withReason || (m.contains(file) && m.contains(reason));
      EXPECT_TRUE(withReason) << "no reason for " << file.toStdString() << "\n" << messages.join('\n').toStdString();
    }
  }
}

}  // namespace
