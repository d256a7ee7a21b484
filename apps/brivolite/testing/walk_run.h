// Runs the walk program (brivolite-walk) on an X server of its own with an emulated camera, for the tests
// under Xvfb: settings and saved files go below a throwaway home that the caller keeps for looking at them.
#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

struct WalkRun {
  QString skipped;  // why the run could not be made; empty when it ran
  bool finished = false;
  int exitCode = -1;
  QString out, err;
};

// `emucam` holds the emulator's options before "--" (empty: no emulated camera), `walk` the walk program's.
inline WalkRun runWalk(const QStringList& emucam, const QStringList& walk, const QTemporaryDir& home,
                       int timeoutMs = 120000) {
  WalkRun r;
  const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
  const QString emulator = QFileInfo(BRIVOLITE_EXE).absolutePath() + "/brivo-emucam";
  if (xvfb.isEmpty()) r.skipped = "xvfb-run is not installed";
  if (!emucam.isEmpty() && !QFileInfo::exists(emulator)) r.skipped = "brivo-emucam is not built";
  if (!r.skipped.isEmpty()) return r;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_QPA_PLATFORM");
  env.insert("XDG_CONFIG_HOME", home.path());
  env.insert("HOME", home.path());
  QStringList args = {"-a", "-s", "-screen 0 1280x860x24"};
  if (!emucam.isEmpty()) args << emulator << emucam << "--";
  args << BRIVOLITE_WALK << walk;
  QProcess run;
  run.setProcessEnvironment(env);
  run.start(xvfb, args);
  r.finished = run.waitForFinished(timeoutMs);
  if (!r.finished) run.kill();
  run.waitForFinished(5000);
  r.exitCode = run.exitCode();
  r.out = QString::fromUtf8(run.readAllStandardOutput());
  r.err = QString::fromUtf8(run.readAllStandardError());
  return r;
}
