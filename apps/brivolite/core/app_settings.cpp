/*
 * Moves the AppSettings fields to and from a QSettings store under fixed key names, which load and
 * save must spell alike. Small tables of keys and helper pairs serve both directions, so a read
 * and its matching write stay in step. In load the order matters: the quick save's image rules
 * come first because the two dialogs' rules take their defaults from them. Scalars sit at the top
 * level under their own keys, while shape properties and calibrations are QSettings arrays,
 * rebuilt whole at each save. The column titles and the locale mapping supply the remaining key
 * names and the fallback language.
 */
#include "app_settings.h"

#include "vocabulary.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

// The IO-control values kept in the settings, by key.
struct IoKey {
  const char* key;
  // A pointer to member, so that load and save can both walk the one table and reach the field as
  // ioParam.*k.field.
  int IOParam::*field;
};
// A row added here is at once read, with 0 as its default, and written. Changing a key string
// leaves the value stored under the old key unread.
const IoKey kIoKeys[] = {
    {"DebouncerTime_ISO", &IOParam::debouncerTimeIso},
    {"DebouncerTime_G0", &IOParam::debouncerTimeG0},
    {"TriggerDelay", &IOParam::triggerDelay},
    {"StrobeDelayTime", &IOParam::strobeDelayTime},
    {"StrobeDuration", &IOParam::strobeDuration},
    {"CounterValue", &IOParam::counterValue},
    {"UserValue", &IOParam::userValue},
};

// The five keys of one set of saving rules. The constants below fill it by position, so the order
// of the members must match theirs.
struct SaveKeys {
  const char* path;
  const char* subPath;
  const char* prefix;
  const char* rules;
  const char* type;
};
const SaveKeys kImageKeys = {"SavePath_Image", "SaveSubPath_Image", "SavePrefix_Image", "SaveRules_Image",
                             "SaveType_Image"};
const SaveKeys kVideoKeys = {"SavePath_Video", "SaveSubPath_Video", "SavePrefix_Video", "SaveRules_Video",
                             "SaveType_Video"};
const SaveKeys kTriggerKeys = {"SavePath_Trigger", "SaveSubPath_Trigger", "SavePrefix_Trigger", "SaveRules_Trigger",
                               "SaveType_Trigger"};
const SaveKeys kTimeLapseKeys = {"SavePath_TimeLapse", "SaveSubPath_TimeLapse", "SavePrefix_TimeLapse",
                                 "SaveRules_TimeLapse", "SaveType_TimeLapse"};

// Reads one set of rules into the caller's separate variables, so that it serves the image half
// and the video half of an SSParam alike. The trailing defaults apply to the quick save and
// recording, whose calls omit them; loadImageRules passes the quick save's values instead.
void loadSave(QSettings& s, const SaveKeys& k, const QString& defFolder, QString& path, int& sub, QString& prefix,
              int& rule, int& type, int defSub = 0, const QString& defPrefix = {}, int defRule = 4, int defType = 0) {
  path = s.value(k.path, defFolder).toString();
  sub = s.value(k.subPath, defSub).toInt();
  prefix = s.value(k.prefix, defPrefix).toString();
  rule = s.value(k.rules, defRule).toInt();
  type = s.value(k.type, defType).toInt();
}

// A dialog's own image rules, the quick save's until stored; the video rules are not the dialog's.
void loadImageRules(QSettings& s, const SaveKeys& k, const SSParam& from, SSParam& p) {
  // The whole copy comes first because loadSave fills just the image half; without it the video
  // half would not be the quick save's. Each image key falls back singly: with only the path
  // stored, prefix, rule and type still follow the quick save.
  p = from;
  loadSave(s, k, from.imagePath, p.imagePath, p.imageSubPath, p.imagePrefix, p.imageRule, p.imageType,
           from.imageSubPath, from.imagePrefix, from.imageRule, from.imageType);
}

// The counterpart of loadSave: the same keys in the same order, with the values passed in place of
// the defaults.
void saveSave(QSettings& s, const SaveKeys& k, const QString& path, int sub, const QString& prefix, int rule,
              int type) {
  s.setValue(k.path, path);
  s.setValue(k.subPath, sub);
  s.setValue(k.prefix, prefix);
  s.setValue(k.rules, rule);
  s.setValue(k.type, type);
}

// Empties an array of the store, then writes one entry per element, so that its size is the list's.
template <typename T, typename Write>
void rewriteArray(QSettings& s, const char* name, const QList<T>& list, Write write) {
  s.beginGroup(name);
  // Inside a group an empty key stands for the whole group. Without this step, going from five
  // elements to two would leave the keys of entries 3 to 5 behind in the store.
  s.remove("");
  s.endGroup();
  // Passing the size writes it at once, so an empty list is stored as an array of size 0.
  s.beginWriteArray(name, static_cast<int>(list.size()));
  for (int i = 0; i < list.size(); ++i) {
    s.setArrayIndex(i);
    write(list[i]);
  }
  s.endArray();
}

}  // namespace

// The table's English column titles name the settings keys.
const QStringList& measureColumnNames() {
  // Built on the first call and shared from then on, so load and save see the same names in the
  // same order.
  static const QStringList names = getInfoList(false);
  return names;
}

// The language alone decides, except for Chinese and Portuguese, where the country picks the
// variant. A language without a case, such as Dutch, gets "en".
QString languageForLocale(const QLocale& locale) {
  switch (locale.language()) {
    case QLocale::Catalan:
      return "ca";
    case QLocale::Chinese: {
      // Chinese for Hong Kong, Macau or Taiwan gives "hant"; with another country, such as
      // Singapore, it gives "hans".
      const QLocale::Country c = locale.country();
      return (c == QLocale::HongKong || c == QLocale::Macau || c == QLocale::Taiwan) ? "hant" : "hans";
    }
    case QLocale::French:
      return "fr";
    case QLocale::German:
      return "de";
    case QLocale::Indonesian:
      return "id";
    case QLocale::Italian:
      return "it";
    case QLocale::Japanese:
      return "ja";
    case QLocale::Korean:
      return "ko";
    case QLocale::Polish:
      return "pl";
    case QLocale::Portuguese:
      return locale.country() == QLocale::Brazil ? "ptbr" : "pt";
    case QLocale::Russian:
      return "ru";
    case QLocale::Spanish:
      return "es";
    case QLocale::Thai:
      return "th";
    case QLocale::Turkish:
      return "tr";
    case QLocale::Ukrainian:
      return "uk";
    default:
      return "en";
  }
}

void AppSettings::load(QSettings& s, const std::function<QColor(int)>& defaultColor, const QLocale& locale) {
  workDir = s.value("DefaultWorkDir", QDir::homePath()).toString();
  triggerShowMode = s.value("Trigger_ShowMode", 0).toInt();
  calibrationIndex = s.value("CalibrationIndex", 1).toInt();
  measureWithLayer = s.value("MeasureWithLayer", true).toBool();
  panelWidth = s.value("PanelWidth", 360).toInt();
  SSParam& p = saveParams;
  loadSave(s, kImageKeys, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), p.imagePath,
           p.imageSubPath, p.imagePrefix, p.imageRule, p.imageType);
  loadSave(s, kVideoKeys, QStandardPaths::writableLocation(QStandardPaths::MoviesLocation), p.videoPath, p.videoSubPath,
           p.videoPrefix, p.videoRule, p.videoType);
  // Must follow the two loadSave calls above: p supplies both the defaults and the video half.
  loadImageRules(s, kTriggerKeys, p, triggerParams);
  loadImageRules(s, kTimeLapseKeys, p, timeLapseParams);
  ioParam = IOParam{};
  for (const IoKey& k : kIoKeys) ioParam.*k.field = s.value(k.key, 0).toInt();
  language = s.value("SettingLang", QString()).toString();
  // The locale counts only while no language is stored; save writes the chosen code, so a later
  // change of system locale has no effect.
  if (language.isEmpty()) language = languageForLocale(locale);

  measureStates.clear();
  // Yields one state per column, in column order, with a column that has no key counted as on. The
  // clear above keeps a second load from appending to the first.
  for (const QString& name : measureColumnNames()) measureStates << s.value("MeasureState_" + name, true).toBool();

  shapeProperties.clear();
  s.beginReadArray("Default_Property");
  // Runs over the fixed number of shape types and not the stored size, so the list has 25 entries
  // even when the store holds two or none.
  for (int i = 0; i < kShapeTypes; ++i) {
    s.setArrayIndex(i);
    tagShapeProperty prop;
    const QVariant c = s.value("DefaultColor");
    // Asks for the default colour only when the key is absent, so a stored colour wins.
    prop.color = c.isValid() ? c.value<QColor>() : defaultColor(i);
    prop.width = s.value("DefaultWidth", 0).toInt();
    prop.style = s.value("DefaultStyle", 0).toInt();
    shapeProperties << prop;
  }
  s.endArray();

  // The stored count is not trusted: at most kMaxCalibrations entries are looked at, and an entry without a
  // name or a usable resolution (pixels per metre) is left out.
  calibrations.clear();
  const int n = std::min(s.beginReadArray("Calibration"), kMaxCalibrations);
  for (int i = 0; i < n; ++i) {
    s.setArrayIndex(i);
    Calibration c;
    c.magnification = s.value("Magnification").toString();
    bool number = false;
    c.resolution = s.value("Resolution").toDouble(&number);
    c.unit = s.value("Unit").toInt();
    // All three fields are read before the entry is judged. "abc" fails the conversion, and the
    // finite test also stops infinity and NaN, the latter of which would slip past the comparison
    // with zero.
    if (c.magnification.isEmpty() || !number || !std::isfinite(c.resolution) || c.resolution <= 0) continue;
    calibrations << c;
  }
  s.endArray();
}

// The index comes from the caller; the member calibrationIndex keeps the value that was loaded and
// is not written.
void AppSettings::save(QSettings& s, int calibrationIndexNow) const {
  s.setValue("DefaultWorkDir", workDir);
  s.setValue("Trigger_ShowMode", triggerShowMode);
  s.setValue("CalibrationIndex", calibrationIndexNow);
  s.setValue("MeasureWithLayer", measureWithLayer);
  s.setValue("PanelWidth", panelWidth);
  const SSParam& p = saveParams;
  saveSave(s, kImageKeys, p.imagePath, p.imageSubPath, p.imagePrefix, p.imageRule, p.imageType);
  saveSave(s, kVideoKeys, p.videoPath, p.videoSubPath, p.videoPrefix, p.videoRule, p.videoType);
  // Only the image rules of the two dialogs are written, since their video half is a copy of the
  // quick save's.
  for (const auto& [keys, own] : {std::pair{&kTriggerKeys, &triggerParams}, std::pair{&kTimeLapseKeys, &timeLapseParams}})
    saveSave(s, *keys, own->imagePath, own->imageSubPath, own->imagePrefix, own->imageRule, own->imageType);
  for (const IoKey& k : kIoKeys) s.setValue(k.key, ioParam.*k.field);
  s.setValue("SettingLang", language);
  const QStringList& names = measureColumnNames();
  // States are matched to names by position, so a list of another length is not written at all and
  // the stored states stay as they were.
  if (measureStates.size() == names.size())
    for (int i = 0; i < names.size(); ++i) s.setValue("MeasureState_" + names[i], measureStates[i]);

  rewriteArray(s, "Default_Property", shapeProperties, [&s](const tagShapeProperty& prop) {
    s.setValue("DefaultColor", prop.color);
    s.setValue("DefaultWidth", prop.width);
    s.setValue("DefaultStyle", prop.style);
  });
  rewriteArray(s, "Calibration", calibrations, [&s](const Calibration& c) {
    s.setValue("Magnification", c.magnification);
    s.setValue("Resolution", c.resolution);
    s.setValue("Unit", c.unit);
  });
}
