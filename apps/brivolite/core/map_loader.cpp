/*
 * Fills one key-to-text map from language XML and answers lookups from it. init loads the chosen
 * language first, with replacement, and then English for absent keys, so the order of the two
 * loads decides which text wins. loadXML passes each section through readStrings to insert, where
 * the keep flag takes effect. tr_key reaches the most recently constructed loader through g_ml.
 */
#include "map_loader.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>


MapLoader* g_ml = nullptr;

namespace {
// Static, so value() and tr_key() can return a reference even when there is no text.
const QString kEmpty;

// The direct children of `section` named "str".
void readStrings(MapLoader& ml, const QDomElement& section, const QString& keyPrefix, bool keep) {
  for (QDomElement e = section.firstChildElement("str"); !e.isNull(); e = e.nextSiblingElement("str"))
    ml.insert(keyPrefix + e.attribute("id"), e.attribute("val"), keep);
}

// Without such an element this is a null element, and reading it adds nothing. A second element of
// the same name is not read.
QDomElement firstNamed(const QDomDocument& doc, const char* name) {
  return doc.elementsByTagName(name).item(0).toElement();
}
}  // namespace

MapLoader::MapLoader() { g_ml = this; }

MapLoader::~MapLoader() {
  // A loader constructed later may have taken the pointer over; then it must stay.
  if (g_ml == this) g_ml = nullptr;
}

void MapLoader::init(const QString& language, const QString& folder) {
  QDir dir(folder);
  if (dir.exists("i18n")) dir.cd("i18n");
  loadXML(dir.filePath(language + ".xml"), false);
  if (language != "en") loadXML(dir.filePath("en.xml"), true);
}

void MapLoader::loadXML(const QString& path, bool keepExisting) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  QDomDocument doc;
  const bool ok = doc.setContent(&file);
  file.close();
  if (!ok) return;
  readStrings(*this, firstNamed(doc, "all"), QString(), keepExisting);
  readStrings(*this, firstNamed(doc, "string"), QString(), keepExisting);
  const QDomElement dialog = firstNamed(doc, "dialog");
  readStrings(*this, dialog, QString(), keepExisting);
  for (QDomElement d = dialog.firstChildElement("dlg"); !d.isNull(); d = d.nextSiblingElement("dlg"))
    readStrings(*this, d, d.attribute("id") + ".", keepExisting);
  readStrings(*this, firstNamed(doc, "menu"), QString(), keepExisting);
}

void MapLoader::insert(const QString& key, const QString& text, bool keepExisting) {
  // Presence decides, not content: a key stored with an empty text is kept.
  if (keepExisting && map.contains(key)) return;
  map.insert(key, text);
}

const QString& MapLoader::value(const char* key) const {
  auto it = map.constFind(QString::fromLatin1(key));
  return it == map.constEnd() ? kEmpty : *it;
}

QString MapLoader::format(const char* key, const QStringList& args) const { return fill(value(key), args); }

QString MapLoader::fill(const QString& text, const QStringList& args) {
  QString out;
  out.reserve(text.size());
  int next = 0;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A percent sign at the very end has no partner and is copied as it is.
    if (c != '%' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const QChar n = text[i + 1];
    if (n == 's') {
      // Arguments go straight to the output and are not scanned again, so a "%2" inside one stays
      // as text.
      if (next < args.size()) out += args[next];
      ++next;
      ++i;
    } else if (n >= '1' && n <= '9') {
      // "%2" takes args[1]; a number beyond the list leaves nothing in its place.
      const int index = n.digitValue() - 1;
      if (index < args.size()) out += args[index];
      ++i;
    } else if (n == '%') {
      out += '%';
      ++i;
    } else {
      // For "%d" just the percent sign goes out here; the next round copies the "d".
      out += c;
    }
  }
  return out;
}

const QString& tr_key(const char* key) { return g_ml ? g_ml->value(key) : kEmpty; }
