// The start and the pictures of the screenshot programs under Xvfb, whichever area they show:
//
//   <program> OUTPUT_FOLDER [LANGUAGE_FOLDER [LANGUAGE]]
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>

#include "i18n/i18n.h"
#include "platform/message.h"

namespace glimora_shot {

// The Qt application with the message queue on its thread, and the folder and language of the command line.
class ShotApp {
 public:
  ShotApp(int& argc, char** argv) : qt_(argc, argv), argc_(argc), argv_(argv) {
    MessageQueue::Instance().AttachToThisThread();
    if (argc > 1) out = argv[1];
    if (argc > 3) language = argv[3];
  }
  // Loads LANGUAGE from LANGUAGE_FOLDER and takes that language's regional formats (dates, as a user of that
  // language has them); false when the command line names no folder. Missing files only leave the keys' own
  // texts.
  bool LoadLanguage() {
    if (argc_ < 3) return false;
    if (i18n_load(argv_[2], language.c_str()) < 0) std::printf("no language files in %s\n", argv_[2]);
    QLocale::setDefault(QLocale(QString::fromStdString(language)));
    return true;
  }

  std::string out;
  std::string language = "en";

 private:
  QApplication qt_;
  int argc_;
  char** argv_;
};

// The widget as it is painted once pending events have run, as a PNG.
inline bool Save(QWidget& w, const std::string& path) {
  QApplication::processEvents();
  QTest::qWait(50);
  const bool ok = w.grab().save(QString::fromStdString(path));
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
  return ok;
}

// The whole screen (menus and dialogs above the windows too), as a PNG.
inline bool SaveScreen(const QString& path) {
  QScreen* screen = QGuiApplication::primaryScreen();
  return !path.isEmpty() && screen && screen->grabWindow(0).save(path, "PNG");
}

// Closes the main window as a user who keeps nothing of the walk: each question to save an image is answered
// No.
inline void CloseDiscarding(QWidget* main) {
  auto* answer = new QTimer(qApp);
  QObject::connect(answer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      std::printf("walk: box at the close \"%s\" answered No\n", box->text().toUtf8().constData());
      if (QAbstractButton* no = box->button(QMessageBox::No)) no->click();
    }
  });
  answer->start(100);
  main->close();
}

}  // namespace glimora_shot
