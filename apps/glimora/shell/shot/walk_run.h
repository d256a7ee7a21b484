// The frame every walk program of the real Glimora shares: its checks and their outcome, the picture it opens
// as a file, and the run of the walk once the program has started.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>

#include "image/dib_convert.h"
#include "image/imagefile.h"
#include "platform/wstr.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "widgets/shot/shot_app.h"

namespace glimora_shot {

// The walk's name (the prefix of every line it prints) and whether every check so far passed.
struct WalkOutcome {
  const char* name = "walk";
  bool ok = true;
};
inline WalkOutcome& Outcome() {
  static WalkOutcome outcome;
  return outcome;
}

inline void Check(bool c, const QString& what) {
  std::printf("%s: %s %s\n", Outcome().name, what.toLocal8Bit().constData(), c ? "ok" : "FAILED");
  std::fflush(stdout);
  Outcome().ok = Outcome().ok && c;
}

// The name of a walk's step picture: PICTURE's name with "-<step>" before its ".png".
inline QString ShotName(const QString& picture, const char* step) {
  QString s = picture;
  const int at = s.lastIndexOf(QStringLiteral(".png"));
  return at < 0 ? s + "-" + step : s.insert(at, QString("-") + step);
}

// Runs the event loop until `done` holds; false when `ms` pass first.
inline bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

// Writes the walk's picture as FOLDER/FILE for the program to open; empty (the reason printed) when it cannot.
inline QString WriteFixture(const QString& folder, const QString& file, const QImage& picture) {
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(file);
  PackedDib d = QImageToDib(picture);
  std::string why;
  if (!d || !SaveImageFile(QtToW(path), d.get(), nullptr, nullptr, 0, &why)) {
    std::fprintf(stderr, "%s: fixture not written: %s\n", Outcome().name, why.c_str());
    return {};
  }
  return path;
}

// Runs `walk` once the event loop turns, then closes the program as a user who keeps nothing; quits with 4 when
// the walk takes longer than `deadline_ms`. Gives the loop's code, else 0 when every check passed, else 2.
inline int RunWalk(CScopeApp& app, int deadline_ms, const std::function<void()>& walk) {
  QTimer::singleShot(deadline_ms, [] {
    std::fprintf(stderr, "%s: deadline passed\n", Outcome().name);
    QCoreApplication::exit(4);
  });
  QTimer::singleShot(0, [&] {
    walk();
    CloseDiscarding(app.MainFrame());
  });
  const int r = QApplication::exec();
  app.ExitInstance();
  std::fflush(stdout);
  return r != 0 ? r : (Outcome().ok ? 0 : 2);
}

}  // namespace glimora_shot
