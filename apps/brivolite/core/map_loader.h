// The translation map: every visible text of the application, looked up by key. Filled once at start-up
// from i18n/<code>.xml beside the program, then from en.xml for the keys the chosen language lacks.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class MapLoader {
 public:
  MapLoader();
  ~MapLoader();
  MapLoader(const MapLoader&) = delete;
  MapLoader& operator=(const MapLoader&) = delete;

  // Loads a language from a folder holding the language files (or a folder "i18n" below it), English for
  // the keys the language lacks.
  void init(const QString& language, const QString& folder);
  void loadXML(const QString& path, bool keepExisting);
  void insert(const QString& key, const QString& text, bool keepExisting);

  // The text of a key, or a shared empty text; never adds the key.
  const QString& value(const char* key) const;
  // The text with its placeholders filled: "%1".."%9" by number, each "%s" by the next argument in turn,
  // "%%" a percent sign. The text is never handed to a formatting function.
  QString format(const char* key, const QStringList& args) const;
  static QString fill(const QString& text, const QStringList& args);

  int size() const { return map.size(); }

 private:
  QMap<QString, QString> map;
};

extern MapLoader* g_ml;

// Shorthand for g_ml->value(key) that also works before the map exists (empty text).
const QString& tr_key(const char* key);
