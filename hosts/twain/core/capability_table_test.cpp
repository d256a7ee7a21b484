// Capability negotiation through the entry point: the containers of every
// capability, MSG_SET per container type and the condition codes by
// protocol version.
#include "core/capability_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/source_fixture.h"

namespace brivo::twain::testing {
namespace {

// A container read back: its type, item type and items as numbers (strings
// and frames as their first bytes or fields).
struct Decoded {
  // conType stays 0 when the call fails. No container type has that number, so the tests read it
  // as a refusal.
  TW_UINT16 conType = 0, itemType = 0;
  std::vector<double> items;
  TW_UINT32 currentIndex = 0, defaultIndex = 0;
  // Kept apart from items, which for a range holds the minimum, maximum and step only.
  double current = 0, defaults = 0;  // of a range
  std::vector<std::string> strings;
};

double Item(TW_UINT16 type, const uint8_t* p) {
  switch (type) {
    case TWTY_FIX32: {
      TW_FIX32 f;
      std::memcpy(&f, p, 4);
      return FromFix32(f);
    }
    case TWTY_INT16: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case TWTY_UINT32: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    // Covers TWTY_UINT16 and TWTY_BOOL. For a frame it reads only the first two bytes, so the
    // frame's content is checked on the raw block instead.
    default: { uint16_t v; std::memcpy(&v, p, 2); return v; }
  }
}

// Sends requests through the entry point as a host would. Ask decodes an answer into plain
// numbers, while SetOne and SetFix build the container for MSG_SET.
class CapabilityTest : public SourceTest {
 protected:
  TW_UINT16 Cap(TW_UINT16 msg, TW_CAPABILITY* c) { return Call(DG_CONTROL, DAT_CAPABILITY, msg, c); }

  // A failed call gives an empty Decoded, so a caller that indexes items has to be sure of success
  // or check the size first.
  Decoded Ask(TW_UINT16 cap, TW_UINT16 msg) {
    TW_CAPABILITY c{cap, 0, nullptr};
    Decoded d;
    if (Cap(msg, &c) != TWRC_SUCCESS) return d;
    // The packed record's handle is read by value (it is not aligned).
    void* const container = c.hContainer;
    // Copied, so the bytes remain usable after the next line drops the block, which belongs to the
    // caller once the call has succeeded.
    const std::vector<uint8_t> b = win.Block(container);
    win.blocks.erase(container);
    d.conType = c.ConType;
    std::memcpy(&d.itemType, b.data(), 2);
    const uint32_t size = ItemSize(d.itemType);
    auto list = [&](size_t header, uint32_t n) {
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = b.data() + header + size_t{i} * size;
        if (d.itemType == TWTY_STR32) {
          // Reads up to the first zero byte, which each 34-byte item must therefore contain.
          d.strings.emplace_back(reinterpret_cast<const char*>(p));
        } else {
          d.items.push_back(Item(d.itemType, p));
        }
      }
    };
    uint32_t n = 0;
    switch (c.ConType) {
      case TWON_ONEVALUE: list(2, 1); break;
      case TWON_ARRAY:
        std::memcpy(&n, b.data() + 2, 4);
        // The block must end right after its last item: the 35 ids of CAP_SUPPORTEDCAPS make 6 +
        // 70 = 76 bytes.
        EXPECT_EQ(b.size(), 6 + size_t{n} * size);
        list(6, n);
        break;
      case TWON_ENUMERATION:
        std::memcpy(&n, b.data() + 2, 4);
        std::memcpy(&d.currentIndex, b.data() + 6, 4);
        std::memcpy(&d.defaultIndex, b.data() + 10, 4);
        // For the two halftone names this is 14 + 2 * 34 = 82 bytes.
        EXPECT_EQ(b.size(), 14 + size_t{n} * size);
        list(14, n);
        break;
      case TWON_RANGE:
        // The fields follow the two-byte item type at steps of four bytes: minimum, maximum, step,
        // then default at 14 and current at 18.
        for (size_t off : {2, 6, 10}) d.items.push_back(Item(d.itemType, b.data() + off));
        d.defaults = Item(d.itemType, b.data() + 14);
        d.current = Item(d.itemType, b.data() + 18);
        break;
    }
    return d;
  }

  // Builds the six-byte one-value block. A 16-bit type is read from the first two bytes of the
  // item, which hold its low half in little-endian order.
  TW_UINT16 SetOne(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 item) {
    std::vector<uint8_t> bytes(6);
    std::memcpy(bytes.data(), &type, 2);
    std::memcpy(bytes.data() + 2, &item, 4);
    TW_CAPABILITY c{cap, TWON_ONEVALUE, win.NewBlock(bytes)};
    return Cap(MSG_SET, &c);
  }
  TW_UINT16 SetFix(TW_UINT16 cap, double v) {
    const TW_FIX32 f = ToFix32(v);
    TW_UINT32 item;
    // Set expects the four bytes of the fixed-point record, so they are copied as they are and not
    // converted to a number.
    std::memcpy(&item, &f, 4);
    return SetOne(cap, TWTY_FIX32, item);
  }
};

struct Expect {
  TW_UINT16 cap, type, get;
  TW_UINT32 mask;
  std::vector<double> allowed;  // of GET's container (a range's minimum, maximum, step)
  double value;                 // the default, which every entry starts with
};

// The rows cover 32 of the 35 entries. CAP_SUPPORTEDCAPS and ICAP_HALFTONES are checked after the
// loop, and ICAP_FRAMES byte by byte in the next test.
TEST_F(CapabilityTest, EveryCapabilityAnswersItsContainersAndMask) {
  constexpr TW_UINT16 U = TWTY_UINT16, B = TWTY_BOOL, F = TWTY_FIX32;
  constexpr TW_UINT16 E = TWON_ENUMERATION, O = TWON_ONEVALUE, R = TWON_RANGE;
  // For a one-value container, allowed lists what MSG_GET shows and not what MSG_SET takes, so
  // CAP_XFERCOUNT has just -1 here.
  const std::vector<Expect> rows = {
      {ICAP_PIXELFLAVOR, U, E, 0x1F, {0, 1}, 0},
      {ICAP_XFERMECH, U, E, 0x1F, {0, 1, 2}, 0},
      {ICAP_PLANARCHUNKY, U, E, 0x0D, {0}, 0},
      {ICAP_COMPRESSION, U, E, 0x1F, {0}, 0},
      {ICAP_MINIMUMWIDTH, F, O, 0x0D, {1.0}, 1.0},
      {ICAP_MINIMUMHEIGHT, F, O, 0x0D, {1.0}, 1.0},
      {ICAP_PHYSICALWIDTH, F, O, 0x0D, {8.5}, 8.5},
      {ICAP_PHYSICALHEIGHT, F, O, 0x0D, {11.0}, 11.0},
      {ICAP_UNITS, U, E, 0x1F, {0, 1, 5}, 0},
      {CAP_DEVICEONLINE, B, O, 0x0D, {1}, 1},
      {CAP_AUTOFEED, B, O, 0x0D, {0}, 0},
      {CAP_FEEDERLOADED, B, O, 0x0D, {0}, 0},
      {ICAP_AUTOBRIGHT, B, O, 0x1F, {0}, 0},
      {ICAP_BRIGHTNESS, F, R, 0x1F, {-1000.0 + 1 / 65536.0, 1000.0, 1000.0}, 0.0},
      {ICAP_CONTRAST, F, R, 0x1F, {-1000.0 + 1 / 65536.0, 1000.0, 1000.0}, 0.0},
      {ICAP_HIGHLIGHT, F, R, 0x1F, {0.0, 255.0, 1.0}, 128.0},
      {ICAP_ORIENTATION, U, E, 0x1F, {0}, 0},
      {ICAP_SHADOW, F, R, 0x1F, {0.0, 255.0, 1.0}, 128.0},
      {ICAP_BITDEPTH, U, E, 0x1F, {24}, 24},
      {ICAP_PIXELTYPE, U, E, 0x1F, {2, 2}, 2},
      {ICAP_BITDEPTHREDUCTION, U, E, 0x1F, {0, 1, 3}, 0},
      {ICAP_BITORDER, U, E, 0x0D, {1, 0}, 1},
      {ICAP_THRESHOLD, F, R, 0x1F, {0.0, 255.0, 1.0}, 128.0},
      {ICAP_MAXFRAMES, U, O, 0x0D, {1}, 1},
      {ICAP_XNATIVERESOLUTION, F, O, 0x0D, {100.0}, 100.0},
      {ICAP_YNATIVERESOLUTION, F, O, 0x0D, {100.0}, 100.0},
      {CAP_XFERCOUNT, TWTY_INT16, O, 0x1F, {-1}, -1},
      {ICAP_IMAGEFILEFORMAT, U, E, 0x1F, {2}, 2},
      {ICAP_UNDEFINEDIMAGESIZE, B, O, 0x1F, {0}, 0},
      {CAP_INDICATORS, B, O, 0x1F, {1}, 1},
      {CAP_UICONTROLLABLE, B, O, 0x0D, {1}, 1},
      {ICAP_SUPPORTEDSIZES, U, E, 0x1F, {0, 3}, 3},
  };
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  for (const Expect& r : rows) {
    SCOPED_TRACE(::testing::Message() << "capability 0x" << std::hex << r.cap);
    const Decoded get = Ask(r.cap, MSG_GET);
    EXPECT_EQ(get.conType, r.get);
    EXPECT_EQ(get.itemType, r.type);
    // Stops the test on a mismatch, because the lines below index items by the expected count.
    ASSERT_EQ(get.items.size(), r.allowed.size());
    for (size_t i = 0; i < r.allowed.size(); ++i) EXPECT_NEAR(get.items[i], r.allowed[i], 1e-9);
    if (r.get == TWON_ENUMERATION) {
      EXPECT_LT(get.currentIndex, r.allowed.size());
      // Checked through the index, so a current value missing from the list would show up;
      // FindItem would then return the count.
      EXPECT_EQ(get.items[get.currentIndex], r.value);
      EXPECT_EQ(get.items[get.defaultIndex], r.value);
    }
    if (r.get == TWON_RANGE) {
      EXPECT_NEAR(get.current, r.value, 1e-9);
      EXPECT_NEAR(get.defaults, r.value, 1e-9);
    }
    for (TW_UINT16 msg : {MSG_GETCURRENT, MSG_GETDEFAULT}) {
      const Decoded d = Ask(r.cap, msg);
      EXPECT_EQ(d.conType, TWON_ONEVALUE);
      ASSERT_EQ(d.items.size(), 1u);
      EXPECT_NEAR(d.items[0], r.value, 1e-9);
    }
    const Decoded reset = Ask(r.cap, MSG_RESET);
    // A refused reset comes back as the empty Decoded, whose container type is 0.
    EXPECT_EQ(reset.conType, (r.mask & TWQC_RESET) ? TWON_ONEVALUE : 0);
    if (!(r.mask & TWQC_RESET)) {
      EXPECT_EQ(Status(), TWCC_CAPBADOPERATION);
    }
    // Asked of read-only entries too, since MSG_QUERYSUPPORT does not depend on the mask it
    // reports.
    const Decoded q = Ask(r.cap, MSG_QUERYSUPPORT);
    EXPECT_EQ(q.itemType, TWTY_UINT32);
    ASSERT_EQ(q.items.size(), 1u);
    EXPECT_EQ(q.items[0], r.mask);
  }
  // The list of capabilities, bit depth by its protocol id.
  const Decoded caps = Ask(CAP_SUPPORTEDCAPS, MSG_GET);
  EXPECT_EQ(caps.conType, TWON_ARRAY);
  ASSERT_EQ(caps.items.size(), 35u);
  EXPECT_EQ(caps.items[0], CAP_SUPPORTEDCAPS);
  // Slot 19 stores another id for bit depth; the list must still show the one a host asks with.
  EXPECT_EQ(caps.items[19], ICAP_BITDEPTH);
  EXPECT_EQ(caps.items[34], ICAP_SUPPORTEDSIZES);
  EXPECT_EQ(Ask(CAP_SUPPORTEDCAPS, MSG_GETCURRENT).conType, TWON_ARRAY);
  EXPECT_EQ(Ask(CAP_SUPPORTEDCAPS, MSG_QUERYSUPPORT).items[0], 0x0D);
  const Decoded halftones = Ask(ICAP_HALFTONES, MSG_GET);
  ASSERT_EQ(halftones.strings.size(), 2u);
  EXPECT_EQ(halftones.strings[0], "FLOYD/STEINBURG");
  EXPECT_EQ(halftones.strings[1], "ORDERED");
  EXPECT_EQ(halftones.currentIndex, 0u);
}

TEST_F(CapabilityTest, ContainerBytesAreThoseOfTheProtocol) {
  TW_CAPABILITY c{ICAP_BITDEPTH, 0, nullptr};
  ASSERT_EQ(Cap(MSG_GET, &c), TWRC_SUCCESS);
  EXPECT_EQ(c.Cap, ICAP_BITDEPTH) << "the host's id stays";
  EXPECT_EQ(c.ConType, TWON_ENUMERATION);
  // Read in order: type 4 (TWTY_UINT16), one item, current index 0, default index 0, then the item
  // 24.
  EXPECT_EQ(win.Block(c.hContainer), (std::vector<uint8_t>{4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0}));

  c = {ICAP_BRIGHTNESS, 0, nullptr};
  ASSERT_EQ(Cap(MSG_GET, &c), TWRC_SUCCESS);
  // -1000.0 becomes -65536000 + 0.5 truncated: whole -1000, fraction 1.
  EXPECT_EQ(win.Block(c.hContainer), (std::vector<uint8_t>{7, 0, 0x18, 0xFC, 1, 0, 0xE8, 3, 0, 0, 0xE8, 3, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 0, 0}));

  c = {CAP_XFERCOUNT, 0, nullptr};
  ASSERT_EQ(Cap(MSG_GETCURRENT, &c), TWRC_SUCCESS);
  // Type 1 is TWTY_INT16, and the last two bytes are zero because Build clears the block before
  // filling it.
  EXPECT_EQ(win.Block(c.hContainer), (std::vector<uint8_t>{1, 0, 0xFF, 0xFF, 0, 0})) << "16 bits zero-extended";

  c = {ICAP_FRAMES, 0, nullptr};
  ASSERT_EQ(Cap(MSG_GET, &c), TWRC_SUCCESS);
  EXPECT_EQ(c.ConType, TWON_ONEVALUE);
  // Left 0, Top 0, Right 8.5, Bottom 11: the whole frame, not its first field.
  EXPECT_EQ(win.Block(c.hContainer),
            (std::vector<uint8_t>{8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0x80, 11, 0, 0, 0}));

  // Build gives up before it touches the record, and the condition code has to reach the host
  // through Status.
  win.failAlloc = true;
  c = {ICAP_XFERMECH, 0, nullptr};
  EXPECT_EQ(Cap(MSG_GET, &c), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_LOWMEMORY);
}

TEST_F(CapabilityTest, SetDecodesEachContainerTypeAndKeepsValuesInTheirLists) {
  EXPECT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
  EXPECT_EQ(Ask(ICAP_XFERMECH, MSG_GETCURRENT).items[0], TWSX_MEMORY);
  // The list runs native, file, memory, so the value just set is found at index 2.
  EXPECT_EQ(Ask(ICAP_XFERMECH, MSG_GET).currentIndex, 2u);
  EXPECT_EQ(Ask(ICAP_XFERMECH, MSG_RESET).items[0], TWSX_NATIVE);
  // MSG_RESET must change the stored value and not merely report the default.
  EXPECT_EQ(Ask(ICAP_XFERMECH, MSG_GETCURRENT).items[0], TWSX_NATIVE);

  // An enumeration sets the item at its current index, inside its list only.
  std::vector<uint8_t> e = {4, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0};
  // The block holds the items 2, 1, 0 with current index 1, so the value taken is 1. Its default
  // index plays no part.
  TW_CAPABILITY c{ICAP_XFERMECH, TWON_ENUMERATION, win.NewBlock(e)};
  EXPECT_EQ(Cap(MSG_SET, &c), TWRC_SUCCESS);
  EXPECT_EQ(Ask(ICAP_XFERMECH, MSG_GETCURRENT).items[0], TWSX_NATIVE + 1);
  // Indexes start at 0, so with three items 3 is the first one out of bounds.
  e[6] = 3;
  c.hContainer = win.NewBlock(e);
  EXPECT_EQ(Cap(MSG_SET, &c), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADVALUE);
  e[2] = 200;  // more items than the block holds
  // Index 150 is within the claimed count of 200, so that check passes. The item would start at 14
  // + 150 * 2 = 314, past the 20-byte block, and is refused there.
  e[6] = 150;
  c.hContainer = win.NewBlock(e);
  EXPECT_EQ(Cap(MSG_SET, &c), TWRC_FAILURE);

  // A one-item array; a range by its current value.
  c = {ICAP_UNITS, TWON_ARRAY, win.NewBlock({4, 0, 1, 0, 0, 0, 5, 0})};
  EXPECT_EQ(Cap(MSG_SET, &c), TWRC_SUCCESS);
  EXPECT_EQ(Ask(ICAP_UNITS, MSG_GETCURRENT).items[0], TWUN_PIXELS);
  // Both items are allowed units, but two of them do not say which one is meant.
  c = {ICAP_UNITS, TWON_ARRAY, win.NewBlock({4, 0, 2, 0, 0, 0, 5, 0, 1, 0})};
  EXPECT_EQ(Cap(MSG_SET, &c), TWRC_FAILURE);
  // The 22 bytes of a range. Minimum, maximum and step stay zero, which does no harm because only
  // CurrentValue is read.
  std::vector<uint8_t> r(22, 0);
  r[0] = 7;
  r[18] = 37;  // CurrentValue 37.0: its whole part
  c = {ICAP_THRESHOLD, TWON_RANGE, win.NewBlock(r)};
  EXPECT_EQ(Cap(MSG_SET, &c), TWRC_SUCCESS);
  EXPECT_EQ(Ask(ICAP_THRESHOLD, MSG_GETCURRENT).items[0], 37.0);

  // The item type must be the capability's, and the block must hold the item.
  EXPECT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT32, TWSX_FILE), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADVALUE);
  // Only one byte of the two-byte item is present: offset 2 plus size 2 exceeds the 3 bytes.
  c = {ICAP_XFERMECH, TWON_ONEVALUE, win.NewBlock({4, 0, 1})};
  EXPECT_EQ(Cap(MSG_SET, &c), TWRC_FAILURE);
  EXPECT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, 7), TWRC_FAILURE);
  EXPECT_EQ(Ask(ICAP_XFERMECH, MSG_GETCURRENT).items[0], TWSX_NATIVE + 1) << "refused sets change nothing";

  // The zeros after the name matter, since strings are compared over all 34 bytes.
  std::vector<uint8_t> s(2 + 34, 0);
  s[0] = TWTY_STR32;
  std::strcpy(reinterpret_cast<char*>(&s[2]), "ORDERED");
  c = {ICAP_HALFTONES, TWON_ONEVALUE, win.NewBlock(s)};
  EXPECT_EQ(Cap(MSG_SET, &c), TWRC_SUCCESS);
  EXPECT_EQ(Ask(ICAP_HALFTONES, MSG_GET).currentIndex, 1u);
}

// Brightness has the grid -1000, 0, 1000, so 500 falls between two points. 2000 and 256 lie on
// their grids but above the maximum, 37.5 is half a step off, and -1 is below the minimum.
TEST_F(CapabilityTest, RangesTakeValuesOnTheirStepGrid) {
  struct Case {
    TW_UINT16 cap;
    double value;
    bool taken;
  };
  for (const Case& c : std::vector<Case>{{ICAP_BRIGHTNESS, 500.0, false},
                                         {ICAP_BRIGHTNESS, 1000.0, true},
                                         {ICAP_BRIGHTNESS, -1000.0, true},
                                         {ICAP_BRIGHTNESS, 0.0, true},
                                         {ICAP_BRIGHTNESS, 2000.0, false},
                                         {ICAP_HIGHLIGHT, 37.0, true},
                                         {ICAP_HIGHLIGHT, 37.5, false},
                                         {ICAP_HIGHLIGHT, 255.0, true},
                                         {ICAP_HIGHLIGHT, 256.0, false},
                                         {ICAP_SHADOW, -1.0, false}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.cap << " " << c.value);
    EXPECT_EQ(SetFix(c.cap, c.value), c.taken ? TWRC_SUCCESS : TWRC_FAILURE);
    if (c.taken) {
      // The margin covers the conversion: -1000 is reported as -1000 + 1/65536, about 0.000015
      // away.
      EXPECT_NEAR(Ask(c.cap, MSG_GETCURRENT).items[0], c.value, 1e-4);
    }
  }
}

// The table itself answers a forbidden message with TWCC_CAPBADOPERATION. An application of
// protocol 1.5 must see TWCC_BADCAP instead, while an unknown capability gives the same code to
// both.
TEST_F(CapabilityTest, ConditionCodesFollowTheApplicationsProtocol) {
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  EXPECT_EQ(SetOne(CAP_DEVICEONLINE, TWTY_BOOL, 0), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_CAPBADOPERATION);
  // The table has no row for this id, so the lookup fails before the message is considered.
  TW_CAPABILITY c{ICAP_YRESOLUTION, 0, nullptr};
  EXPECT_EQ(Cap(MSG_GET, &c), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_CAPUNSUPPORTED);
  TW_IDENTITY me{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &me), TWRC_SUCCESS);

  // Changed between closing and reopening, so the second session starts with the older version.
  app.ProtocolMajor = 1;
  app.ProtocolMinor = 5;
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  EXPECT_EQ(SetOne(CAP_DEVICEONLINE, TWTY_BOOL, 0), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADCAP);
  EXPECT_EQ(Cap(MSG_GET, &c), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_CAPUNSUPPORTED) << "for every protocol";

  // Messages with no capability meaning: success, nothing written.
  TW_CAPABILITY first{ICAP_XFERMECH, 0, reinterpret_cast<TW_HANDLE>(0x1234)};
  EXPECT_EQ(Cap(MSG_GETFIRST, &first), TWRC_SUCCESS);
  void* const untouched = first.hContainer;
  EXPECT_EQ(untouched, reinterpret_cast<TW_HANDLE>(0x1234));
}

// Closing and reopening must not rebuild or reset the table. Vanilla is not the default, so
// reading it back in the second session shows that the value survived.
TEST_F(CapabilityTest, ValuesLastForTheLoadedModuleAcrossSessions) {
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  ASSERT_EQ(SetOne(ICAP_PIXELFLAVOR, TWTY_UINT16, TWPF_VANILLA), TWRC_SUCCESS);
  TW_IDENTITY me{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &me), TWRC_SUCCESS);
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  EXPECT_EQ(Ask(ICAP_PIXELFLAVOR, MSG_GETCURRENT).items[0], TWPF_VANILLA);
}

TEST(Fix32, ConvertsAsTheProtocolDoes) {
  struct Case {
    double v;
    int16_t whole;
    uint16_t frac;
  };
  // 0.1 scales to 6553.6, and adding 0.5 and truncating gives 6554. -1.0 becomes -65535.5, then
  // -65535, one step above -1. The last value reaches 2147483647 after truncation, the largest
  // that fits 32 signed bits.
  for (const Case& c : std::vector<Case>{{1.0, 1, 0},
                                         {8.5, 8, 0x8000},
                                         {0.1, 0, 6554},
                                         {128.0, 128, 0},
                                         {-1.0, -1, 1},
                                         {-0.5, -1, 0x8001},
                                         {32767.99999, 32767, 0xFFFF}}) {
    SCOPED_TRACE(c.v);
    const TW_FIX32 f = ToFix32(c.v);
    EXPECT_EQ(f.Whole, c.whole);
    EXPECT_EQ(f.Frac, c.frac);
  }
  EXPECT_DOUBLE_EQ(FromFix32({8, 0x8000}), 8.5);
  // The negative whole part is rounded down and the fraction added to it: -2 + 0.25.
  EXPECT_DOUBLE_EQ(FromFix32({-2, 0x4000}), -1.75);
}

}  // namespace
}  // namespace brivo::twain::testing
