#include "i18n/qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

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
