#include "i18n/qt_texts.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#ifndef _WIN32
#include <locale.h>
#endif

namespace {

std::mutex g_languageLock;  // guards g_language and g_catalogue, read from any thread that reports a failure
QLocale g_language = QLocale::c();
QHash<QByteArray, QByteArray> g_catalogue;  // the C library's English texts and their translations
bool g_catalogueRead = false;

uint32_t Word(const QByteArray& b, qsizetype at, bool swap) {
  uint32_t v;
  std::memcpy(&v, b.constData() + at, 4);
  return swap ? __builtin_bswap32(v) : v;
}

// A GNU message catalogue (.mo): a magic word, then the count of strings and the places of the tables of
// originals and translations, each entry a length and a place. A file that does not hold together gives none.
QHash<QByteArray, QByteArray> ReadCatalogue(const QString& path) {
  QHash<QByteArray, QByteArray> out;
  QFile file(path);
  constexpr qint64 kMaxBytes = 16 << 20;
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes) return out;
  const QByteArray b = file.readAll();
  if (b.size() < 20) return out;
  const uint32_t magic = Word(b, 0, false);
  if (magic != 0x950412deu && magic != 0xde120495u) return out;
  const bool swap = magic == 0xde120495u;
  const uint64_t n = Word(b, 8, swap), originals = Word(b, 12, swap), translations = Word(b, 16, swap);
  const auto size = static_cast<uint64_t>(b.size());
  if (originals + n * 8 > size || translations + n * 8 > size) return out;
  const auto text = [&](uint64_t entry) -> std::pair<bool, QByteArray> {
    const uint64_t length = Word(b, static_cast<qsizetype>(entry), swap);
    const uint64_t at = Word(b, static_cast<qsizetype>(entry + 4), swap);
    if (at + length > size) return {false, {}};
    return {true, b.mid(static_cast<int>(at), static_cast<int>(length))};  // within the bounded file
  };
  for (uint64_t i = 0; i < n; ++i) {
    const auto [okOriginal, original] = text(originals + i * 8);
    const auto [okTranslation, translation] = text(translations + i * 8);
    if (okOriginal && okTranslation && !original.isEmpty()) out.insert(original, translation);
  }
  return out;
}

}  // namespace

QLocale QtTextsLocale(const QString& language) {
  const QString code = language.toLower();
  if (code == "hans") return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
  if (code == "hant") return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
  if (code == "ptbr") return QLocale(QLocale::Portuguese, QLocale::Brazil);
  if (code == "pt") return QLocale(QLocale::Portuguese, QLocale::Portugal);
  return QLocale(language);
}

QString InstallQtTexts(const QString& language, const QString& programFolder) {
  // One catalogue at a time, owned here for the program's life.
  static std::unique_ptr<QTranslator> installed;
  if (installed) QCoreApplication::removeTranslator(installed.get());
  installed.reset();
  const QLocale locale = QtTextsLocale(language);
  {
    std::lock_guard<std::mutex> l(g_languageLock);
    g_language = language.isEmpty() ? QLocale::c() : locale;
    g_catalogue.clear();
    g_catalogueRead = false;
  }
  if (language.isEmpty() || locale.language() == QLocale::English || locale.language() == QLocale::C) return {};
  for (const QString& folder :
       {programFolder + "/translations", QLibraryInfo::location(QLibraryInfo::TranslationsPath)}) {
    auto catalogue = std::make_unique<QTranslator>();
    if (!catalogue->load(locale, "qt", "_", folder, ".qm")) continue;
    const QString file = catalogue->filePath();
    QCoreApplication::installTranslator(catalogue.get());
    installed = std::move(catalogue);
    return file;
  }
  return {};
}

QString SystemErrorText(int error) {
#ifdef _WIN32
  return QString::fromLocal8Bit(std::strerror(error));
#else
  // The English text, whatever the process's locale: the catalogues are keyed by it.
  static const locale_t english = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const QByteArray text = english ? QByteArray(strerror_l(error, english)) : QByteArray(std::strerror(error));
  std::lock_guard<std::mutex> l(g_languageLock);
  if (g_language.language() == QLocale::English || g_language.language() == QLocale::C) return QString::fromUtf8(text);
  if (!g_catalogueRead) {
    g_catalogueRead = true;
    // The catalogue of the language with its country ("pt_BR"), else of the language alone ("de").
    for (const QString& name : {g_language.name(), g_language.name().section('_', 0, 0)}) {
      g_catalogue = ReadCatalogue("/usr/share/locale/" + name + "/LC_MESSAGES/libc.mo");
      if (!g_catalogue.isEmpty()) break;
    }
  }
  const auto it = g_catalogue.constFind(text);
  return QString::fromUtf8(it != g_catalogue.constEnd() && !it->isEmpty() ? *it : text);
#endif
}
