// Formats among the translated texts: a translation whose numbered places differ from English is not used.
#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "imagecmd/texts.h"

using namespace imagecmd;

TEST(FormatTexts, PlacesAreCountedAndABadTranslationFallsBackToEnglish) {
  // "%s" and "%d" are not numbered places, so they count as none.
  for (auto [text, places] : {std::pair{u"none", 0}, std::pair{u"%1 bits", 1}, std::pair{u"%2 of %1", 2},
                              std::pair{u"%2 only", -1}, std::pair{u"100%% %1", 1}, std::pair{u"%s %d", 0}})
    EXPECT_EQ(NumberedPlaces(text), places) << WToUtf8(text);
  const char* english = R"(<language code="en"><string key="ids_pdcolorquantize">Color Quantize: %1 bits</string></language>)";
  // "%2" alone yields -1 against the 1 of the English format, so the translation is dropped. The
  // English wording expected below comes from the table in texts.cpp.
  ASSERT_EQ(i18n_load_memory(english, R"(<language code="de"><string key="ids_pdcolorquantize">Farbtiefe: %2 Bit</string></language>)"), 0);
  EXPECT_EQ(FormatText("ids_pdcolorquantize", {u"8"}), u"Color Quantize: 8 bits");
  // Here the translation has no numbered place at all, 0 against 1, and the argument would be
  // lost.
  ASSERT_EQ(i18n_load_memory(english, R"(<language code="de"><string key="ids_pdcolorquantize">Farbtiefe: %s Bit</string></language>)"), 0);
  EXPECT_EQ(FormatText("ids_pdcolorquantize", {u"8"}), u"Color Quantize: 8 bits");
  // The shipped German file passes.
  ASSERT_EQ(i18n_load(GLIMORA_LANG_SOURCE, "de"), 0);
  EXPECT_EQ(FormatText("ids_pdcolorquantize", {u"8"}), u"Farbtiefe: 8 Bit");
  EXPECT_EQ(FormatText("ids_pdkernelfilefailed", {u"k.dat"}), u"Die Kerneldatei k.dat konnte nicht geschrieben werden.");
  // The loaded language outlives this test, so English is put back for those that run after it.
  i18n_load(GLIMORA_LANG_SOURCE, "en");
}
