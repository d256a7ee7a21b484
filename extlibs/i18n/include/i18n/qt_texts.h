// Qt's own texts (the buttons of message boxes, the file and folder dialogs and their questions) and the
// system's reasons for failures in the program's language, for both programs. The catalogue is Qt's translation of that language ("qt_<locale>.qm",
// which brings qtbase and the other modules' catalogues with it), looked for in the folder "translations"
// beside the program and then in the system's Qt translations (Debian: qttranslations5-l10n).
#pragma once

#include <QLocale>
#include <QString>

// The locale of a program's language code: the codes of the language files ("de", "hans", "hant", "ptbr",
// "pt") or any locale name Qt knows ("zh_CN").
QLocale QtTextsLocale(const QString& language);

// Installs Qt's catalogue for the language on the application, in place of one installed before; English
// and a language without a catalogue leave Qt's texts English. Returns the file loaded, or empty.
QString InstallQtTexts(const QString& language, const QString& programFolder);

// The system's reason for an errno value in the language InstallQtTexts was given: the C library's own
// translation of its text (Debian: libc-l10n), else its English text.
QString SystemErrorText(int error);
