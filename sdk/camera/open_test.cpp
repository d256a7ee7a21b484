/*
 * Feeds open strings to ParseOpenString and checks the id numbers, the parameter text and the
 * store settings that come out, without opening a camera. Accepted strings must return S_OK and
 * malformed ones E_INVALIDARG.
 */
#include "camera/open.h"

#include <gtest/gtest.h>

namespace brivo {
namespace {

TEST(OpenString, ParametersChooseTheStore) {
  // Kind 0 means that no store parameter was given. The two columns wbTempTint and ae start from
  // the marker: both true without one, only ae with "@", neither with "$".
  struct Case {
    const char* text;
    char kind;
    const char* location;
    bool wbTempTint, ae, updateFw, god;
  } cases[] = {
      {"hv-3-7-1351-25360", 0, "", true, true, false, false},
      {"@hv-3-7-1351-25360", 0, "", false, true, false, false},
      {"$hv-3-7-1351-25360", 0, "", false, false, false, false},
      {"@hv-3-7-1351-25360;json=/tmp/cam.json", 'j', "/tmp/cam.json", false, true, false, false},
      {"hv-3-7-1351-25360;ae=false;ae=true", 0, "", true, false, false, false},  // nothing turns ae back on
      {"hv-3-7-1351-25360;wb=rgb;wb=temptint", 0, "", false, true, false, false},
      {"hv-3-7-1351-25360;ini", 'i', "", true, true, false, false},  // kind without a location
      {"hv-3-7-1351-25360;ini=a.ini;json", 'j', "a.ini", true, true, false, false},
      {"hv-3-7-1351-25360;eeprom", 'e', "", true, true, false, false},
      {"hv-3-7-1351-25360;eeprom=4096", 'e', "4096", true, true, false, false},
      {"hv-3-7-1351-25360;updatefw=", 0, "", true, true, true, false},
      {"hv-3-7-1351-25360;updatefw", 0, "", true, true, false, false},  // "=" required
      {"hv-3-7-1351-25360;god=1", 0, "", true, true, false, true},
      {"hv-3-7-1351-25360;god", 0, "", true, true, false, false},
      {"hv-3-7-1351-25360;ini=a=b", 0, "", true, true, false, false},           // two "=": ignored
      {"hv-3-7-1351-25360;;Ae=false;WB=rgb", 0, "", true, true, false, false},  // case-sensitive
  };
  for (const Case& c : cases) {
    OpenRequest r;
    ASSERT_EQ(ParseOpenString(c.text, &r), S_OK) << c.text;
    EXPECT_EQ(r.id, "hv-3-7-1351-25360") << c.text;
    EXPECT_EQ(r.params.kind, c.kind) << c.text;
    EXPECT_EQ(r.params.location, c.location) << c.text;
    EXPECT_EQ(r.params.wbTempTint, c.wbTempTint) << c.text;
    EXPECT_EQ(r.params.aeDefault, c.ae) << c.text;
    EXPECT_EQ(r.params.firmwareUpdate, c.updateFw) << c.text;
    EXPECT_EQ(r.params.god, c.god) << c.text;
  }
}

TEST(OpenString, IdNumbers) {
  OpenRequest r;
  ASSERT_EQ(ParseOpenString("hv-3-7-1351-25360;ae=false", &r), S_OK);
  EXPECT_EQ(r.bus, 3);
  EXPECT_EQ(r.address, 7);
  // The id carries decimal numbers: 1351 is 0x0547 and 25360 is 0x6310.
  EXPECT_EQ(r.vendor, 0x0547);
  EXPECT_EQ(r.product, 0x6310);
  // The caller's text follows the defaults, so both ae entries stay in it and the later one
  // decides.
  EXPECT_EQ(r.paramText, "wb=temptint;ae=true;ae=false");
}

TEST(OpenString, MalformedIdsAreRefused) {
  // "@;json=x" has no id left once its parameters are cut off. "hv--1-2-3" supplies only three
  // numbers, because %hu takes the second dash as a sign.
  const char* bad[] = {"", "@", "@;json=x", "hv-3-7-1351", "usb-3-7-1351-25360", "hv-a-b-c-d", "hv--1-2-3"};
  for (const char* s : bad) {
    OpenRequest r;
    EXPECT_EQ(ParseOpenString(s, &r), E_INVALIDARG) << s;
  }
  EXPECT_EQ(ParseOpenString(nullptr, nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace brivo
