// Saving rules: the names of the files the application writes by itself (quick saves, recordings, triggered
// and time-lapse images): base folder, dated sub-folder, prefix, naming rule and type, for images and videos.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

struct SSParam {
  QString imagePath;
  int imageSubPath = 0;  // 0 none, 1 "/yyMMdd", 2 "/yy/MM/dd"
  QString imagePrefix;
  int imageRule = 4;  // 0..3 date-time formats, 4 running number "%04d"
  int imageType = 0;  // 1 .png, 2 .tif, 3 .fits, other .jpg
  QString videoPath;
  int videoSubPath = 0;
  QString videoPrefix;
  int videoRule = 4;
  int videoType = 0;  // 0 .mp4, other .ser

  bool operator==(const SSParam&) const = default;
};

class SaveRules {
 public:
  SSParam params;
  int counter = 0;  // last running number handed out; shared by both kinds
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

  static QString getSubPathString(int rule, const QDate& day);
  // Rules 0..3 format `at`; rule 4 formats `number` with four digits at least.
  static QString getRuleString(int rule, const QDateTime& at, int number);
  static QString getTypeString(int type, bool video);

  // Base folder plus dated sub-folder.
  QString getPath(bool video) const;
  // The next free full name, creating its folder; empty when the folder cannot be made.
  QString getFileName(bool video);
  // What the next name looks like, without moving the counter.
  QString exampleName(bool video) const;

 private:
  QString fixDuplicate(const QString& base, const QString& extension) const;
};
