/*
 * Tests the loader on small language files written to a temporary folder, then compares the
 * shipped language files with the English one. The fixture writes the files before each test that
 * uses it, and each test builds its own loader. The comparison parses the XML itself through
 * textsOf, because the loader's map keeps one text per key and would hide duplicates.
 */
#include "map_loader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QMultiMap>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>

namespace {

class MapLoaderTest : public ::testing::Test {
 protected:
  // A failed assertion ends just this helper, but since SetUp calls it, GoogleTest then skips the
  // test body.
  void write(const char* name, const QByteArray& xml) {
    QDir().mkpath(dir.filePath("i18n"));
    QFile f(dir.filePath(QString("i18n/") + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml);
  }
  void SetUp() override {
    // The entries cover a repeated key, a "str" nested too deep, a dialog prefix and a second
    // "string" section.
    write("en.xml",
          "<?xml version='1.0'?><root><string><str id='ids_ok' val='OK'/><str id='ids_yes' val='Yes'/>"
          "<str id='ids_yes' val='Second'/><str id='ids_only_en' val='English only'/><str id='ids_empty' val='Not "
          "empty'/></string>"
          "<dialog><str id='bare' val='Bare'/><dlg id='IDD_PROMTSAVE'><str id='yes' val='Yes to all'/>"
          "<group><str id='deep' val='ignored'/></group></dlg></dialog>"
          "<menu><str id='m1' val='Menu'/></menu><string><str id='later' val='ignored'/></string></root>");
    // "ids_ok" stands in two sections, and "ids_empty" has no "val", which reads as an empty text.
    write("de.xml",
          "<?xml version='1.0' encoding='UTF-8'?><root><all><str id='ids_ok' val='Gut'/>"
          "<str id='ids_empty'/></all><string><str id='ids_ok' val='Jawohl'/></string></root>");
    // Cut off inside a tag, so parsing fails and the loader takes nothing from it.
    write("xx.xml", "<root><string><str id='ids_ok' val='broken'");
  }
  // Deletes the folder and its files when the fixture is destroyed after each test.
  QTemporaryDir dir;
};

TEST_F(MapLoaderTest, ChosenLanguageThenEnglishForMissingKeys) {
  MapLoader ml;
  EXPECT_EQ(g_ml, &ml);
  ml.init("de", dir.path());
  EXPECT_EQ(ml.value("ids_ok"), "Jawohl");  // last occurrence in section order
  EXPECT_EQ(ml.value("ids_only_en"), "English only");
  EXPECT_EQ(ml.value("ids_empty"), "");   // an empty text stays, English does not replace it
  EXPECT_EQ(ml.value("ids_yes"), "Yes");  // among English duplicates the first wins
  EXPECT_EQ(ml.value("IDD_PROMTSAVE.yes"), "Yes to all");
  EXPECT_EQ(ml.value("bare"), "Bare");
  EXPECT_EQ(ml.value("m1"), "Menu");
  // "deep" sits inside a "group", so it is not a direct child of the dialog and is not loaded.
  EXPECT_EQ(ml.value("IDD_PROMTSAVE.deep"), "");
  // Only the first "string" element of a document is read; this key is in the second.
  EXPECT_EQ(ml.value("later"), "");
  // An unchanged size shows that a failed lookup adds no key.
  const int before = ml.size();
  EXPECT_EQ(ml.value("no_such_key"), "");
  EXPECT_EQ(ml.size(), before);
}

TEST_F(MapLoaderTest, LanguageWithoutFileOrBrokenFileFallsBackToEnglish) {
  // "fr" fails at opening and "xx" at parsing; both return before any insert, so English supplies
  // every key.
  for (const char* code : {"fr", "xx"}) {
    MapLoader ml;
    ml.init(code, dir.path());
    EXPECT_EQ(ml.value("ids_ok"), "OK") << code;
  }
  MapLoader en;
  en.init("en", dir.path());
  EXPECT_EQ(en.value("ids_yes"), "Second");  // read once, with replacement
}

TEST_F(MapLoaderTest, ShippedEnglishFileHoldsTheKeysTheApplicationUses) {
  MapLoader ml;
  ml.init("de", BRIVOLITE_I18N_SOURCE);
  // German is loaded with English behind it. A key absent from German may come from English, but
  // an empty German text stays and fails here.
  for (const char* key :
       {"ids_ok", "ids_cancel", "ids_yes", "ids_no", "IDD_PROMTSAVE.com", "IDD_PROMTSAVE.yes", "IDD_SFT.con",
        "ids_camera", "ids_measurement", "ids_miscte", "ids_nameformatnnnn", "ids_savepathfail", "nccls", "nccla"})
    EXPECT_FALSE(ml.value(key).isEmpty()) << key;
}

TEST(MapLoaderFill, PlaceholdersAreFilledNotFormatted) {
  EXPECT_EQ(MapLoader::fill("%s and %s", {"A", "B"}), "A and B");
  EXPECT_EQ(MapLoader::fill("%2 before %1, %1 again", {"x", "y"}), "y before x, x again");
  // With no arguments "%s" vanishes, while the unknown "%n" and "%d" stay.
  EXPECT_EQ(MapLoader::fill("100%% %n %d %s", {}), "100% %n %d ");
  EXPECT_EQ(MapLoader::fill("%1", {"%2"}), "%2");
  EXPECT_EQ(MapLoader::fill("end %", {"a"}), "end %");
}

}  // namespace

namespace {

// Every text of a language file by its key as the loader files it ("ids_ok", "IDD_AUTO.tl"), in file order.
QMultiMap<QString, QString> textsOf(const QString& path) {
  // A multimap keeps repeated keys, so their number can be compared between languages.
  QMultiMap<QString, QString> out;
  QFile f(path);
  QDomDocument doc;
  // A file that cannot be read or parsed gives an empty map, which the key comparison below then
  // reports.
  if (!f.open(QIODevice::ReadOnly) || !doc.setContent(&f)) return out;
  const QDomNodeList all = doc.elementsByTagName("str");
  for (int i = 0; i < all.size(); ++i) {
    const QDomElement e = all.item(i).toElement();
    const QDomElement parent = e.parentNode().toElement();
    // Only entries directly under a "dlg" get the dialog's id in front.
    const QString prefix = parent.tagName() == "dlg" ? parent.attribute("id") + "." : QString();
    out.insert(prefix + e.attribute("id"), e.attribute("val"));
  }
  return out;
}

// The placeholders a text fills, in order: %1..%9, %s, %d, and %% for a percent sign.
QStringList placeholdersOf(const QString& text) {
  QStringList out;
  // Matches do not overlap: "%%s" yields "%%" alone, as the loader's fill reads it.
  QRegularExpressionMatchIterator it = QRegularExpression("%[1-9sd%]").globalMatch(text);
  while (it.hasNext()) out << it.next().captured();
  return out;
}

}  // namespace

// Each language shipped beside English holds every English key, as often, with the same placeholders, and no
// key English lacks; German is one of them.
TEST(LanguageFiles, EveryShippedLanguageHasEveryEnglishTextWithItsPlaceholders) {
  const QDir folder(BRIVOLITE_I18N_SOURCE);
  const QMultiMap<QString, QString> english = textsOf(folder.filePath("en.xml"));
  // Stops the test here if English is nearly empty, since the loops below would then have little
  // or nothing to compare.
  ASSERT_GT(english.size(), 300);
  const QStringList files = folder.entryList({"*.xml"}, QDir::Files);
  EXPECT_TRUE(files.contains("de.xml"));
  for (const QString& file : files) {
    if (file == "en.xml") continue;
    const QMultiMap<QString, QString> other = textsOf(folder.filePath(file));
    // Both key lists are sorted, so the order of the entries in the files does not matter.
    EXPECT_EQ(other.uniqueKeys(), english.uniqueKeys()) << file.toStdString();
    for (const QString& key : english.uniqueKeys()) {
      // values() lists the latest entry first in both maps, so repeated keys are paired by their
      // order in the files.
      const QList<QString> a = english.values(key), b = other.values(key);
      // Must be fatal: the loop below indexes b with the size of a.
      ASSERT_EQ(a.size(), b.size()) << file.toStdString() << " " << key.toStdString();
      for (int i = 0; i < a.size(); ++i) {
        // The order counts too, so a translation that swaps "%1" and "%2" fails.
        EXPECT_EQ(placeholdersOf(b[i]), placeholdersOf(a[i])) << file.toStdString() << " " << key.toStdString();
        EXPECT_FALSE(b[i].isEmpty() && !a[i].isEmpty()) << file.toStdString() << " " << key.toStdString();
      }
    }
  }
}
