/*
 * Checks which languages the language page offers, how it matches codes, and that the dialog's
 * page numbers select its pages. The tests write language files into a temporary folder and hand
 * that folder to the page, so the result does not depend on what is installed, apart from one
 * check against the shipped files.
 */
#include "hv_set_dlg.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>

#include "identity.h"

#include "map_loader.h"

namespace {

// A folder with the language files of these codes.
void languageFiles(const QTemporaryDir& dir, const QStringList& codes) {
  QDir(dir.path()).mkdir("i18n");
  for (const QString& code : codes) {
    QFile f(dir.filePath("i18n/" + code + ".xml"));
    // Opening for writing creates an empty file, which is enough: the page asks whether it exists
    // and does not read it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
}

TEST(LangPanel, EighteenLanguagesAndExactCodes) {
  MapLoader ml;
  ml.insert("ids_miscte", "%s restarts; %s keeps the choice.", false);
  QTemporaryDir dir;
  QStringList all;
  for (int i = 0; i < g_langcnt; ++i) all << g_langarr[i].code;
  languageFiles(dir, all);
  HvLangPanel page(nullptr, dir.path());
  EXPECT_EQ(page.buttons().size(), 18);
  EXPECT_EQ(page.headline(), "BrivoLite restarts; BrivoLite keeps the choice.");
  EXPECT_EQ(page.getLanguage(), "");
  page.setLanguage("ptbr");
  EXPECT_TRUE(page.buttons()[10]->isChecked());
  EXPECT_EQ(page.buttons()[10]->text(), QString::fromUtf8("Portuguese Brazil (Português (Brasil))"));
  // Neither a different case nor an unknown code matches, so the earlier choice stays.
  page.setLanguage("PTBR");
  page.setLanguage("zz");
  EXPECT_EQ(page.getLanguage(), "ptbr");
  page.buttons()[3]->click();
  EXPECT_EQ(page.getLanguage(), "de");
}

// Only the languages that have a file are offered, in the table's order, each with its own code.
TEST(LangPanel, ListsOnlyTheLanguagesThatHaveAFile) {
  QTemporaryDir dir;
  // Listed in another order than the table's: uk comes first here and third on the page.
  languageFiles(dir, {"uk", "en", "de"});
  HvLangPanel page(nullptr, dir.path());
  ASSERT_EQ(page.buttons().size(), 3);
  EXPECT_EQ(page.buttons()[0]->text(), "English");
  EXPECT_EQ(page.buttons()[2]->text(), QString::fromUtf8("Ukrainian (Українська)"));
  page.setLanguage("uk");
  EXPECT_TRUE(page.buttons()[2]->isChecked());
  EXPECT_EQ(page.getLanguage(), "uk");
  // Beside the program: as many as the language files it ships.
  HvLangPanel shipped(nullptr, BRIVOLITE_BIN_DIR);
  EXPECT_EQ(shipped.buttons().size(), QDir(BRIVOLITE_I18N_SOURCE).entryList({"*.xml"}, QDir::Files).size());
}

TEST(SetDlg, PageButtonsShowTheirPages) {
  HvSetDlg dlg;
  EXPECT_EQ(dlg.size(), QSize(640, 480));
  EXPECT_EQ(dlg.currentPage(), 0);
  dlg.onButtonClicked(4);
  EXPECT_EQ(dlg.currentPage(), 4);
}

}  // namespace
