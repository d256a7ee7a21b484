/*
 * Holds the program's texts from an English XML document overlaid with one other language, and
 * hands them out by key or writes them onto Qt windows and menus. Loading parses both documents
 * into a fresh table and swaps it in under one lock, which the lookups and translators also take.
 * Widgets and actions remember their English text in a property, so they can be translated again
 * after another load. Text pointers handed out point into the shared tables and last only until
 * the next load.
 */
#include "i18n/i18n.h"

#include <QAbstractButton>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVariant>
#include <QWidget>
#include <QXmlStreamReader>

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "i18n_tables.h"

namespace i18n_internal {

namespace {

std::u16string toU16(const QString& s) { return s.toStdU16String(); }

// Reads one language document into the tables; false when it is not a language file.
bool parseInto(QXmlStreamReader& xml, Tables& t) {
  // The caller's code stays when the root element has no code attribute.
  if (!xml.readNextStartElement() || xml.name() != QLatin1String("language")) return false;
  const QString code = xml.attributes().value("code").toString();
  if (!code.isEmpty()) t.code = code.toStdString();
  // Every branch must consume its element to the end tag, by reading its text or skipping it, or
  // the next call would step into its children instead of its next sibling.
  while (xml.readNextStartElement()) {
    const auto name = xml.name();
    if (name == QLatin1String("string")) {
      const std::string key = xml.attributes().value("key").toString().toStdString();
      const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      if (!key.empty()) t.strings[key] = toU16(text);
    } else if (name == QLatin1String("dialog")) {
      const std::string key = xml.attributes().value("key").toString().toStdString();
      // An existing dialog entry is extended, not replaced, so texts that the second document
      // leaves out keep their English.
      DialogTexts& d = t.dialogs[key];
      if (xml.attributes().hasAttribute("caption")) d.caption = toU16(xml.attributes().value("caption").toString());
      while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("control")) {
          bool ok = false;
          const int id = xml.attributes().value("id").toInt(&ok);
          const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
          // A control whose id is not a number is read past but not stored.
          if (ok) d.byId[id] = toU16(text);
        } else if (xml.name() == QLatin1String("text")) {
          const QString en = xml.attributes().value("en").toString();
          const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
          d.byText[toU16(en)] = toU16(text);
        } else {
          xml.skipCurrentElement();
        }
      }
    } else if (name == QLatin1String("command")) {
      bool ok = false;
      const int id = xml.attributes().value("id").toInt(&ok);
      const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      if (ok) t.commands[id] = toU16(text);
    } else if (name == QLatin1String("popup")) {
      const QString en = xml.attributes().value("en").toString();
      const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      t.popups[toU16(en)] = toU16(text);
    } else {
      xml.skipCurrentElement();
    }
  }
  // The loop ends the same way at the closing tag and at malformed XML; only the error flag tells
  // them apart.
  return !xml.hasError();
}

}  // namespace

bool Parse(std::string_view bytes, Tables& into) {
  // The byte array borrows the caller's bytes without copying, so they must outlive the reader,
  // which ends with this call.
  QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size())));
  // Parsing works on a copy, so a document that breaks off halfway leaves the caller's tables as
  // they were.
  Tables t = into;
  if (!parseInto(xml, t)) return false;
  into = std::move(t);
  return true;
}

}  // namespace i18n_internal

using i18n_internal::Tables;

namespace {

std::mutex g_lock;  // guards g_tables and g_fallback
Tables g_tables;
// Missing keys widened to UTF-16, kept so that the pointers i18n_string returns for them have
// storage.
std::unordered_map<std::string, std::u16string> g_fallback;

std::string readFile(const QString& path, bool* ok) {
  QFile f(path);
  *ok = f.open(QIODevice::ReadOnly);
  if (!*ok) return {};
  const QByteArray b = f.readAll();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// Returns 0 if the English document parsed and -1 if not, but installs the tables either way; a
// failed language does not change the result. Parsing happens before the lock is taken, so lookups
// wait only for the swap.
int install(std::string_view english, std::string_view language) {
  Tables t;
  t.code = "en";
  const bool haveEnglish = i18n_internal::Parse(english, t);
  if (!haveEnglish) t = Tables{"en", {}, {}, {}, {}};
  if (!language.empty()) i18n_internal::Parse(language, t);  // a bad document leaves English
  std::lock_guard<std::mutex> lock(g_lock);
  g_tables = std::move(t);
  g_fallback.clear();
  return haveEnglish ? 0 : -1;
}

// The English text a control was made with, remembered on first use.
QString englishOf(QObject* o, const QString& current) {
  // Once set, the property wins over the current text, which may by then be a translation and
  // would match no English key.
  const QVariant v = o->property("i18nText");
  if (v.isValid()) return v.toString();
  o->setProperty("i18nText", current);
  return current;
}

// A menu or control text may carry an accelerator after a tab; the translation replaces what precedes it.
QString withSuffix(const std::u16string& text, const QString& current) {
  const int tab = current.indexOf('\t');
  QString out = QString::fromStdU16String(text);
  // With "Open\tCtrl+O" as the current text, "Ouvrir" becomes "Ouvrir\tCtrl+O"; a translation with
  // its own tab keeps its own accelerator.
  if (tab >= 0 && !out.contains('\t')) out += current.mid(tab);
  return out;
}

QString textOf(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  return {};
}

// Handles the same widget kinds as textOf; false means nothing was set, so the caller does not
// count it.
bool setTextOf(QWidget* w, const QString& text) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(text);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(text);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(text);
  } else {
    return false;
  }
  return true;
}

// Returns how many texts were set, submenus included. The caller holds g_lock, which is not
// recursive, so nothing here may take it again.
int translateMenu(QMenu* menu, const Tables& t) {
  int changed = 0;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    const QString english = englishOf(a, a->text());
    // Popups are keyed by the part before the tab.
    const QString englishHead = english.section('\t', 0, 0);
    if (QMenu* sub = a->menu()) {
      auto it = t.popups.find(englishHead.toStdU16String());
      if (it != t.popups.end()) {
        a->setText(withSuffix(it->second, english));
        ++changed;
      }
      // The submenu's entries are translated even when its own title has no translation.
      changed += translateMenu(sub, t);
      continue;
    }
    const QVariant id = a->property("cmdId");
    if (!id.isValid()) continue;
    auto it = t.commands.find(id.toInt());
    if (it != t.commands.end()) {
      a->setText(withSuffix(it->second, english));
      ++changed;
    }
  }
  return changed;
}

}  // namespace

int i18n_load(const char* folder, const char* language) {
  const QString dir = QString::fromUtf8(folder ? folder : ".");
  bool ok = false;
  const std::string english = readFile(dir + "/en.xml", &ok);
  std::string other;
  const std::string code = language ? language : "";
  // English is already loaded as the base, so only another code needs a second file. A refused
  // code or unreadable file leaves the text empty, and install then keeps English.
  if (!code.empty() && code != "en") {
    bool found = false;
    // Only a plain language code names a file: no folder parts.
    if (code.find_first_of("/\\.") == std::string::npos) other = readFile(dir + "/" + QString::fromStdString(code) + ".xml", &found);
  }
  return install(english, other);
}

int i18n_load_memory(std::string_view english, std::string_view language) { return install(english, language); }

const char* i18n_language() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_tables.code.c_str();
}

const char16_t* i18n_string(const char* key) {
  if (!key) key = "";
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_tables.strings.find(key);
  if (it != g_tables.strings.end()) return it->second.c_str();
  auto f = g_fallback.find(key);
  // A missing key is returned as its own text. Map nodes do not move when the map grows, so
  // earlier pointers survive later insertions.
  if (f == g_fallback.end()) f = g_fallback.emplace(key, QString::fromUtf8(key).toStdU16String()).first;
  return f->second.c_str();
}

// Ignores the fallback texts: a key that i18n_string merely echoes is still reported as absent.
bool i18n_has(const char* key) {
  std::lock_guard<std::mutex> lock(g_lock);
  return key && g_tables.strings.count(key) != 0;
}

int i18n_dialog(QWidget* window, const char* key) {
  if (!window || !key) return 0;
  std::lock_guard<std::mutex> lock(g_lock);
  auto d = g_tables.dialogs.find(key);
  if (d == g_tables.dialogs.end()) return 0;
  int changed = 0;
  if (d->second.caption) {
    // Called only to remember the English title before it is overwritten.
    englishOf(window, window->windowTitle());
    window->setWindowTitle(QString::fromStdU16String(*d->second.caption));
    ++changed;
  }
  for (QWidget* w : window->findChildren<QWidget*>()) {
    const QVariant id = w->property("ctrlId");
    const QVariant en = w->property("i18nText");
    // A widget takes part only if it carries a control id or an already remembered English text.
    if (!id.isValid() && !en.isValid()) continue;
    const QString english = englishOf(w, textOf(w));
    const std::u16string* text = nullptr;
    if (id.isValid() && id.toInt() > 0) {
      auto it = d->second.byId.find(id.toInt());
      if (it != d->second.byId.end()) text = &it->second;
    }
    // The id match comes first; controls without a positive id, or whose id has no entry, are
    // matched by their English text.
    if (!text) {
      auto it = d->second.byText.find(english.toStdU16String());
      if (it != d->second.byText.end()) text = &it->second;
    }
    if (text && setTextOf(w, QString::fromStdU16String(*text))) ++changed;
  }
  return changed;
}

int i18n_menu(QMenu* menu) {
  if (!menu) return 0;
  std::lock_guard<std::mutex> lock(g_lock);
  return translateMenu(menu, g_tables);
}

int i18n_menu(QMenuBar* bar) {
  if (!bar) return 0;
  std::lock_guard<std::mutex> lock(g_lock);
  int changed = 0;
  for (QAction* a : bar->actions()) {
    if (!a->menu()) continue;
    const QString english = englishOf(a, a->text());
    auto it = g_tables.popups.find(english.toStdU16String());
    if (it != g_tables.popups.end()) {
      a->setText(QString::fromStdU16String(it->second));
      ++changed;
    }
    changed += translateMenu(a->menu(), g_tables);
  }
  return changed;
}

// Replaces %1 to %9 in a single pass, so a percent sign inside an argument is not expanded again.
// "%1/%2 100%%" with "3" and "7" gives "3/7 100%". A number beyond the arguments and a lone % stay
// as written, and "%10" is %1 followed by a 0.
std::u16string i18n_format(std::u16string_view text, std::initializer_list<std::u16string_view> args) {
  std::u16string out;
  out.reserve(text.size() + 16);
  const std::u16string_view* list = args.begin();
  const size_t count = args.size();
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'%' && i + 1 < text.size()) {
      const char16_t n = text[i + 1];
      if (n == u'%') {
        out += u'%';
        ++i;
        continue;
      }
      if (n >= u'1' && n <= u'9') {
        const size_t index = static_cast<size_t>(n - u'1');
        if (index < count) {
          out += list[index];
          ++i;
          continue;
        }
      }
    }
    out += c;
  }
  return out;
}
