/*
 * Checks the translation library and the installer of Qt's catalogues with small in-memory
 * language documents and real widgets. The fixture's tests start with an English and a German
 * document loaded into tables the whole process shares, then look up keys or translate a dialog or
 * menu in place. The Qt test moves one installed catalogue from German to English and on, so its
 * steps depend on their order. It needs the German catalogues of Qt and of the C library on the
 * machine. A custom main creates the QApplication that the widgets require.
 */
#include "i18n/i18n.h"
#include "i18n/qt_texts.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cerrno>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

const char* kEnglish = R"(<?xml version="1.0" encoding="UTF-8"?>
<language code="en">
  <string key="ids_memory">Not enough memory</string>
  <string key="ids_maxedf">At most %1 images</string>
  <string key="ids_only_en">English only</string>
  <dialog key="IDD_NAME" caption="Name">
    <control id="1059">Require a name</control>
  </dialog>
  <command id="57601">&amp;Open...</command>
  <popup en="&amp;File">&amp;File</popup>
</language>)";

// Has no "ids_only_en", so that key must fall back to English. The "&Name:" entry is for a control
// without an id, found by its English text.
const char* kGerman = R"(<?xml version="1.0" encoding="UTF-8"?>
<language code="de">
  <string key="ids_memory">Nicht genug Speicher</string>
  <string key="ids_maxedf">Höchstens %1 Bilder</string>
  <dialog key="IDD_NAME" caption="Name eingeben">
    <control id="1059">Name verlangen</control>
    <text en="&amp;Name:">&amp;Name:</text>
  </dialog>
  <command id="57601">Ö&amp;ffnen...</command>
  <popup en="&amp;File">&amp;Datei</popup>
</language>)";

// The loaded texts outlive a test, so each one loads both documents afresh and leaves English
// alone behind. A failed assertion in SetUp keeps the test's body from running on the wrong texts.
class Translation : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(i18n_load_memory(kEnglish, kGerman), 0); }
  void TearDown() override { i18n_load_memory(kEnglish, {}); }
};

TEST_F(Translation, StringsComeFromTheLanguageThenEnglishThenTheKey) {
  EXPECT_STREQ(i18n_language(), "de");
  // Wrapped in a string to compare the characters; two bare char16_t pointers would be compared by
  // address.
  EXPECT_EQ(std::u16string(i18n_string("ids_memory")), u"Nicht genug Speicher");
  EXPECT_EQ(std::u16string(i18n_string("ids_only_en")), u"English only");
  EXPECT_EQ(std::u16string(i18n_string("ids_unknown")), u"ids_unknown");
  EXPECT_FALSE(i18n_has("ids_unknown"));
  // The fallback text stays where it was.
  EXPECT_EQ(i18n_string("ids_unknown"), i18n_string("ids_unknown"));
}

TEST_F(Translation, ABadLanguageDocumentLeavesEnglish) {
  // The result reports on the English document only, so an unusable language document still gives
  // 0.
  EXPECT_EQ(i18n_load_memory(kEnglish, "<notalanguage/>"), 0);
  EXPECT_STREQ(i18n_language(), "en");
  EXPECT_EQ(std::u16string(i18n_string("ids_memory")), u"Not enough memory");
  // Without a usable English document nothing of the earlier load remains, and the key comes back
  // as its own text.
  EXPECT_EQ(i18n_load_memory("garbage", {}), -1);
  EXPECT_EQ(std::u16string(i18n_string("ids_memory")), u"ids_memory");
}

TEST_F(Translation, DialogControlsByIdAndByEnglishText) {
  QDialog d;
  d.setWindowTitle("Name");
  auto* check = new QCheckBox("Require a name", &d);
  check->setProperty("ctrlId", 1059);
  auto* label = new QLabel("&Name:", &d);
  label->setProperty("ctrlId", -1);
  auto* other = new QLabel("Untouched", &d);
  other->setProperty("ctrlId", 1200);
  // The three are the caption, the check box by its id 1059 and the label by its text; id 1200
  // stands in neither document.
  EXPECT_EQ(i18n_dialog(&d, "IDD_NAME"), 3);
  EXPECT_EQ(d.windowTitle(), "Name eingeben");
  EXPECT_EQ(check->text(), "Name verlangen");
  EXPECT_EQ(other->text(), "Untouched");
  // Translating again from English after a switch of language uses the remembered English texts.
  i18n_load_memory(kEnglish, {});
  i18n_dialog(&d, "IDD_NAME");
  EXPECT_EQ(check->text(), "Require a name");
  EXPECT_EQ(i18n_dialog(&d, "IDD_UNKNOWN"), 0);
}

TEST_F(Translation, MenuItemsByCommandAndPopupsByEnglishKeepTheirAccelerator) {
  QMenu bar;
  QMenu* file = bar.addMenu("&File");
  // The shortcut after the tab is not part of the language file's text, yet it must survive the
  // translation.
  QAction* open = file->addAction("&Open...\tCtrl+O");
  open->setProperty("cmdId", 57601);
  QAction* plain = file->addAction("No id");
  // Counts the pop-up's title and the item with command 57601; the item without an id has no entry
  // to match.
  EXPECT_EQ(i18n_menu(&bar), 2);
  EXPECT_EQ(file->title(), "&Datei");
  EXPECT_EQ(open->text(), "Ö&ffnen...\tCtrl+O");
  EXPECT_EQ(plain->text(), "No id");
}

TEST(TranslationFormat, NumberedPlacesAreFilledInOnePass) {
  struct Case {
    std::u16string text;
    std::u16string expected;
  } cases[] = {
      {u"At most %1 images", u"At most 512 images"},
      {u"%2 before %1", u"%1 before 512"},  // the second argument holds "%1": it stays as given
      {u"100%% of %1", u"100% of 512"},
      {u"%3 has no argument", u"%3 has no argument"},
      {u"trailing %", u"trailing %"},
  };
  // Filling "%2" first and then reading the result again would turn "%2 before %1" into "512
  // before 512".
  for (const Case& c : cases) EXPECT_EQ(i18n_format(c.text, {u"512", u"%1"}), c.expected);
}

// Qt's own texts follow the program's language: its message boxes' buttons and its file dialog's labels, from
// the catalogue beside the program before the system's, and the system's reasons for failures; English brings
// Qt's English back.
TEST(QtTexts, QtsButtonsAndFileDialogSpeakTheProgramsLanguage) {
  // Builds a new box at each call, so the button texts come from the catalogue installed at that
  // moment.
  const auto yesNoCancel = [] {
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    return QStringList{box.button(QMessageBox::Yes)->text(), box.button(QMessageBox::No)->text(),
                       box.button(QMessageBox::Cancel)->text()};
  };
  // A program folder that does not exist forces the search on to the system's translations.
  const QString system = InstallQtTexts("de", "/nonexistent");
  ASSERT_FALSE(system.isEmpty()) << "no catalogue of Qt's German texts (Debian's qttranslations5-l10n)";
  EXPECT_TRUE(system.startsWith(QLibraryInfo::location(QLibraryInfo::TranslationsPath))) << system.toStdString();
  EXPECT_EQ(yesNoCancel(), (QStringList{"&Ja", "&Nein", "Abbrechen"}));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Suchen in:");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?"),
            "Die Datei %1 existiert bereits.\nSoll sie überschrieben werden?");

  // With a copy beside the program, both folders can supply German, and the returned path shows
  // which was taken.
  QTemporaryDir program;
  ASSERT_TRUE(QDir(program.path()).mkdir("translations"));
  const QDir qt = QFileInfo(system).dir();
  for (const QString& name : qt.entryList({"qt*_de.qm"}, QDir::Files))  // the catalogue and those it brings
    ASSERT_TRUE(QFile::copy(qt.filePath(name), program.filePath("translations/" + name)));
  EXPECT_EQ(InstallQtTexts("de", program.path()).toStdString(), program.filePath("translations/qt_de.qm").toStdString());

  // The system's reasons, from the C library's own catalogue.
  EXPECT_EQ(SystemErrorText(ENOSPC), "Auf dem Gerät ist kein Speicherplatz mehr verfügbar");
  // The second lookup is answered from the catalogue that the first one read and kept.
  EXPECT_EQ(SystemErrorText(EROFS), "Das Dateisystem ist nur lesbar");

  // Installing English removes the German translator and clears the kept C library texts, so both
  // kinds of text change back.
  EXPECT_TRUE(InstallQtTexts("en", program.path()).isEmpty());
  EXPECT_EQ(yesNoCancel(), (QStringList{"&Yes", "&No", "Cancel"}));
  EXPECT_EQ(SystemErrorText(ENOSPC), "No space left on device");
  InstallQtTexts("zz", program.path());  // a language without catalogues
  EXPECT_EQ(SystemErrorText(ENOSPC), "No space left on device");

  // The language files' own codes.
  EXPECT_EQ(QtTextsLocale("hans").name(), "zh_CN");
  EXPECT_EQ(QtTextsLocale("hant").name(), "zh_TW");
  EXPECT_EQ(QtTextsLocale("ptbr").name(), "pt_BR");
  // QtTextsLocale names Portugal itself instead of leaving the country of a bare "pt" to Qt.
  EXPECT_EQ(QtTextsLocale("pt").name(), "pt_PT");
  EXPECT_EQ(QtTextsLocale("de").name(), "de_DE");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests ends before QApplication is made, so it needs no display; InitGoogleTest
  // must already have parsed the flag.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // Must be set before QApplication, which picks its platform plugin when constructed; a platform
  // chosen by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
