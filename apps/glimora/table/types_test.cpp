/*
 * Checks the lookup tables by sweeping codes from below 0 to beyond the last one, so gaps and
 * out-of-range values are covered along with the named codes. No translation is loaded here, and
 * the expected display texts are therefore the message keys themselves.
 */
#include "table/types.h"

#include <gtest/gtest.h>

#include <set>

namespace table {
namespace {

TEST(MeaTypeNames, EveryJsonNameReadsBackToItsCodeAndOthersReadAsNone) {
  std::set<std::string> names;
  for (MeaType t = -2; t <= 45; ++t) {
    const nlohmann::json j = MeaTypeToJson(t);
    ASSERT_TRUE(j.is_string());
    names.insert(j.get<std::string>());
    const bool named = j != "NONE";
    EXPECT_EQ(MeaTypeFromJson(j), named ? t : 0) << t;
  }
  // The 35 measurable types, codes 39 and 40, and NONE itself make 38.
  EXPECT_EQ(names.size(), 38u);
  // Codes without a name are written as NONE: text, arrow, scale bar.
  for (MeaType t : {9, 26, 41}) EXPECT_EQ(MeaTypeToJson(t), "NONE");
  // Wrong case, a bare number, null and a trailing space: names must match exactly.
  for (const nlohmann::json& v : {nlohmann::json("ellipse2p"), nlohmann::json(7), nlohmann::json(nullptr),
                                  nlohmann::json("ELLIPSE2P ")})
    EXPECT_EQ(MeaTypeFromJson(v), 0) << v.dump();
  EXPECT_EQ(MeaTypeFromJson("ELLIPSE2P"), 7);
}

TEST(MeaTypeNames, DisplayTextsExistExactlyForTheMeasurableTypes) {
  for (MeaType t = -1; t <= 45; ++t)
    EXPECT_EQ(GetMeatypeName(t) != nullptr, IsMeasurableType(t)) << t;
  EXPECT_EQ(MeasurableTypes[3], kMeaLine);
  // A composed text is made once and handed out unchanged.
  const char16_t* poly = GetMeatypeName(8);
  // Compares pointers, not text: both calls must return the same buffer.
  EXPECT_EQ(poly, GetMeatypeName(8));
  EXPECT_EQ(std::u16string(poly), u"ids_polygon (ids_multicon)");
  EXPECT_EQ(std::u16string(GetMeatypeName(24)), u"ids_curve (ids_randomcon)");
}

TEST(LuaValueKinds, NamesRoundTripAndUnknownsAreReal) {
  for (int k = 0; k < kLuaValueKinds; ++k) EXPECT_EQ(LuaValueKindFromJson(LuaValueKindToJson(k)), k);
  EXPECT_EQ(LuaValueKindFromJson("Length"), LuaReal);
  EXPECT_EQ(LuaValueKindFromJson(3), LuaReal);
  EXPECT_EQ(LuaValueKindToJson(9), "real");
}

}  // namespace
}  // namespace table
