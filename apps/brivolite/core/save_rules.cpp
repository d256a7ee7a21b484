/*
 * Puts together full file names from folder, dated sub-folder, prefix, rule text and extension.
 * getFileName creates the folder, moves the counter when the rule needs it and looks on disk for a
 * free name; exampleName uses the same pieces but touches neither disk nor counter. A name is not
 * reserved: a date-time name comes again until its file exists.
 */
#include "save_rules.h"

#include <QDir>
#include <QFileInfo>

namespace {
const char* const kRuleFormats[4] = {"yyMMddHHmmss", "yyyyMMddHHmmss", "yy-MM-dd-HH-mm-ss", "yyyy-MM-dd-HH-mm-ss"};
}

QString SaveRules::getSubPathString(int rule, const QDate& day) {
  // For 5 March 2021 rule 1 gives "/210305" and rule 2 "/21/03/05"; other rules add no sub-folder.
  if (rule == 1) return "/" + day.toString("yyMMdd");
  if (rule == 2) return "/" + day.toString("yy") + "/" + day.toString("MM") + "/" + day.toString("dd");
  return {};
}

QString SaveRules::getRuleString(int rule, const QDateTime& at, int number) {
  if (rule >= 0 && rule < 4) return at.toString(kRuleFormats[rule]);
  // Four digits are the least, not the limit: 7 gives "0007", 10000 stays whole.
  return QString("%1").arg(number, 4, 10, QChar('0'));
}

QString SaveRules::getTypeString(int type, bool video) {
  if (video) return type == 0 ? ".mp4" : ".ser";
  switch (type) {
    case 1:
      return ".png";
    case 2:
      return ".tif";
    case 3:
      return ".fits";
    default:
      return ".jpg";
  }
}

QString SaveRules::getPath(bool video) const {
  const QString& base = video ? params.videoPath : params.imagePath;
  return base + getSubPathString(video ? params.videoSubPath : params.imageSubPath, now().date());
}

QString SaveRules::fixDuplicate(const QString& base, const QString& extension) const {
  QString candidate = base + extension;
  // The number goes before the extension: with "a.png" and "a(1).png" on disk the result is
  // "a(2).png".
  for (int n = 1; QFileInfo::exists(candidate); ++n) candidate = base + "(" + QString::number(n) + ")" + extension;
  return candidate;
}

QString SaveRules::getFileName(bool video) {
  const QString folder = getPath(video);
  // Comes before the counter moves, so a folder that cannot be made uses up no number.
  if (folder.isEmpty() || !QDir().mkpath(folder)) return {};
  const int rule = video ? params.videoRule : params.imageRule;
  // Date-time rules leave the counter alone; otherwise it moves first, so a counter of 0 gives
  // number 1.
  const int number = (rule >= 0 && rule < 4) ? counter : ++counter;
  const QString name = getRuleString(rule, now(), number);
  const QString base = folder + "/" + (video ? params.videoPrefix : params.imagePrefix) + name;
  return fixDuplicate(base, getTypeString(video ? params.videoType : params.imageType, video));
}

QString SaveRules::exampleName(bool video) const {
  const int rule = video ? params.videoRule : params.imageRule;
  return getPath(video) + "/" + (video ? params.videoPrefix : params.imagePrefix) + getRuleString(rule, now(), 1) +
         getTypeString(video ? params.videoType : params.imageType, video);
}
