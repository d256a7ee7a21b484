/*
 * Exercises ConfigStore in its ini, JSON, EEPROM and switched-off forms, from single typed reads
 * up to whole tables written out and loaded back. The fixture moves each of its tests into a
 * temporary folder with a log of its own, so relative paths land there and failures can be checked
 * by their log text. MemoryEeprom stands in for the camera and keeps a list of requests, which
 * lets a test prove both what was transferred and that nothing was. FillLikeCamera and
 * ExpectCameraValues share one key table, whose order also fixes the bytes of the golden files.
 * The last test leaves the fixture aside and runs two writers against a reader that dumps.
 */
#include "formats/config_store.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"

namespace brivo {
namespace {

namespace fs = std::filesystem;

// Test data is reached through this path because the fixture changes the working directory to a
// temporary folder.
const fs::path kSourceDir = BRIVO_FORMATS_SOURCE_DIR;

// Binary mode keeps line endings as they are on disk, which the byte-for-byte comparisons depend
// on. A missing file reads as an empty string, not as an error.
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so the next reader sees the whole text. Earlier content is replaced.
void WriteAll(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The user EEPROM of a camera as a byte array; records every request.
struct MemoryEeprom : EepromPort {
  // Tests look for the 0xFF fill next to a written block to show that its neighbours were left
  // alone.
  explicit MemoryEeprom(size_t size, uint8_t fill = 0xFF) : bytes(size, fill) {}
  int ReadEeprom(uint32_t addr, uint8_t* buf, uint32_t len) override {
    // Recorded before any early return, so refused and failing calls appear in the list too.
    requests.push_back({'r', addr, len});
    if (readResult) return readResult;
    // Keeps the subtraction below from wrapping: with 8 bytes and address 12, 8 - 12 would become
    // a huge unsigned count.
    if (addr >= bytes.size()) return 0;
    // A request that runs past the end is cut short, not refused. With 1024 bytes, reading 3000 at
    // address 12 gives 1012.
    uint32_t n = std::min<uint32_t>(len, static_cast<uint32_t>(bytes.size() - addr));
    std::memcpy(buf, bytes.data() + addr, n);
    return static_cast<int>(n);
  }
  int WriteEeprom(uint32_t addr, const uint8_t* buf, uint32_t len) override {
    requests.push_back({'w', addr, len});
    // Returns before anything is stored, so a positive value such as 5 plays a short write and a
    // negative one a failed write.
    if (writeResult) return writeResult;
    if (addr >= bytes.size()) return 0;
    uint32_t n = std::min<uint32_t>(len, static_cast<uint32_t>(bytes.size() - addr));
    std::memcpy(bytes.data() + addr, buf, n);
    return static_cast<int>(n);
  }
  struct Request {
    char dir;
    uint32_t addr, len;
    // Memberwise equality lets a test compare the whole request list with an expected one, order
    // included.
    bool operator==(const Request&) const = default;
  };
  std::vector<uint8_t> bytes;
  std::vector<Request> requests;
  int readResult = 0, writeResult = 0;  // non-zero: every call answers this
};

// The flags keep their defaults; a test changes those it is about on the returned copy.
ConfigStoreParams Params(char kind, std::string location = {}) {
  ConfigStoreParams p;
  p.kind = kind;
  p.location = std::move(location);
  p.modelName = "Mdl26";
  return p;
}

// A CFBZ block holding text, with sizes as given (0 = the real ones).
std::vector<uint8_t> Block(const std::string& text, uint32_t packedField = 0, uint32_t textField = 0) {
  // Room beyond bzip2's worst case of about 1% plus 600 bytes, so even text that does not compress
  // fits. For 17 bytes of text this is 1058.
  std::vector<char> packed(text.size() * 2 + 1024);
  // Passed as the capacity and overwritten with the compressed length, which the header and the
  // final insert then use.
  unsigned int n = static_cast<unsigned int>(packed.size());
  // The bzip2 call takes a non-const source pointer, hence the copy.
  std::string src = text;
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &n, src.data(), static_cast<unsigned int>(src.size()), 9, 0, 0),
            BZ_OK);
  std::vector<uint8_t> b = {'C', 'F', 'B', 'Z'};
  auto le = [&](uint32_t v) {
    // Lowest byte first: 70000 is 0x11170 and goes out as 70 11 01 00.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Since 0 selects the real size, a header field of zero cannot be asked for here; the bad-block
  // test clears those bytes itself.
  le(packedField ? packedField : n);
  le(textField ? textField : static_cast<uint32_t>(text.size()));
  // The full stream is appended whatever the size field claims, so a false field changes only what
  // the loader believes.
  b.insert(b.end(), packed.begin(), packed.begin() + n);
  return b;
}

// Each test runs in a fresh folder with the log file open and tracing on.
class ConfigStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id separates test processes running at once, and the counter separates tests
    // within one process.
    static int counter = 0;
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("brivo-cfg-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    saved_flags_ = PrivateFlags.load();
    // The home folder's log would take precedence; then log lines go unchecked.
    const char* home = getpwuid(getuid())->pw_dir;
    logging_ = !fs::exists(fs::path(home) / "pylvex.log");
    if (logging_) {
      WriteAll("pylvex.log", "");
      OpenLogFile();
    }
    // Expectations read the log file while the logger still has it open, which is why flushing is
    // asked for along with tracing.
    PrivateFlags.store(LOG_TRACE | LOG_FLUSH);
  }
  void TearDown() override {
    // The folder is the current directory and holds the open log, so the log is closed and the old
    // directory restored before the folder is removed.
    CloseLogFile();
    PrivateFlags.store(saved_flags_);
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  std::string Log() { return ReadAll(dir_ / "pylvex.log"); }
  // Searches the whole log for a fragment, so an older line can satisfy it too. Where the home
  // folder's log takes over, it passes without checking.
  void ExpectLogged(const std::string& part) {
    if (!logging_) return;
    EXPECT_NE(Log().find(part), std::string::npos) << "log:\n" << Log();
  }

  fs::path old_, dir_;
  uint32_t saved_flags_ = 0;
  bool logging_ = false;
};

// ---- store off -------------------------------------------------------------

TEST_F(ConfigStoreTest, WithoutTreeReadsGiveTheDefaultUnclampedAndWritesAreDropped) {
  // The reasons for being off differ: no kind, a file kind without a path twice, and two stores
  // that would be on but for firmwareUpdate, set just below. Kind 'e' with an empty location
  // counts as address zero, so only the flag turns it off.
  std::vector<ConfigStoreParams> offs = {Params(0), Params('i'), Params('j'), Params('e'), Params('i', "x.ini")};
  offs[3].firmwareUpdate = true;
  offs[4].firmwareUpdate = true;
  for (auto& p : offs) {
    SCOPED_TRACE(std::string("kind ") + (p.kind ? p.kind : '0') + " fw " + std::to_string(p.firmwareUpdate));
    ConfigStore s(p);
    s.Load();
    EXPECT_FALSE(s.HasTree());
    s.PutInt("Gamma", 50);
    s.PutBinary("pgt", reinterpret_cast<const uint8_t*>("ab"), 2);
    // The default lies outside the range on purpose: 500 comes back as 500 here, while an empty
    // but existing tree clamps the same call to 100.
    EXPECT_EQ(s.GetIntRange("Gamma", 500, 0, 100), 500);
    EXPECT_EQ(s.GetUInt("Gamma", 7, 0, 3), 7u);
    EXPECT_EQ(s.GetShort("Gamma", 9, 0, 3), 9);
    EXPECT_FALSE(s.GetText("Gamma"));
    EXPECT_TRUE(s.GetBinary("pgt").empty());
    MemoryEeprom eeprom(1024);
    EXPECT_EQ(s.Dump(&eeprom), E_NOTIMPL);
    // The refusal has to come before the camera is touched, not after a failed transfer.
    EXPECT_TRUE(eeprom.requests.empty());
  }
  // The last store had a usable path, so this shows that neither Load nor Dump created a file for
  // it.
  EXPECT_FALSE(fs::exists("x.ini"));
}

TEST_F(ConfigStoreTest, OpenFlagsAreKept) {
  ConfigStoreParams p = Params('e', "512");
  p.wbTempTint = false;
  p.aeDefault = false;
  p.god = true;
  ConfigStore s(p);
  EXPECT_TRUE(s.HasTree());
  EXPECT_EQ(s.Kind(), 'e');
  EXPECT_EQ(s.Location(), "512");
  EXPECT_STREQ(s.ModelName(), "Mdl26");
  EXPECT_EQ(s.WhiteBalanceMode(), 0);
  EXPECT_EQ(s.AutoExposureDefault(), 0);
  EXPECT_TRUE(s.God());
  EXPECT_FALSE(s.FirmwareUpdate());
  ConfigStore d(Params('i', "a.ini"));
  EXPECT_EQ(d.WhiteBalanceMode(), 1);
  EXPECT_EQ(d.AutoExposureDefault(), 1);
  EXPECT_FALSE(d.God());
}

// ---- typed reads and writes ------------------------------------------------

TEST_F(ConfigStoreTest, DefaultsAreClampedOnAnEmptyTree) {
  // Kind 'e' has a tree without needing a path or a camera, which makes it the handy kind for
  // tests of the table alone.
  ConfigStore s(Params('e'));
  EXPECT_EQ(s.GetIntRange("Gamma", 500, 0, 100), 100);
  EXPECT_EQ(s.GetIntRange("Gamma", -5, 0, 100), 0);
  EXPECT_EQ(s.GetUInt("MirrorDirection", 9, 0, 3), 3u);
  EXPECT_EQ(s.GetShort("UsmStrength", 600, 0, 500), 500);
  EXPECT_EQ(s.GetByte("UsmRadius", 42), 42);
}

// A value counts only if its whole text is a number of the asked type.
TEST_F(ConfigStoreTest, StoredTextReadsAsNumberOnlyWhenWhollyOfTheType) {
  struct Case {
    const char* text;
    int32_t asInt;     // GetIntRange(def 100, 20..180)
    uint32_t asUInt;   // GetUInt(def 1, 0..3)
    uint16_t asShort;  // GetShort(def 7, 0..65535)
    uint8_t asByte;    // GetByte(def 9)
  };
  // The type check comes first and the clamp second. "999" fits 32 and 16 bits, so it gives 180
  // (clamped), 3 (clamped) and 999, but it overflows a byte and gives the default 9. "2147483648"
  // is too large for int32 and gives the default 100, yet as uint32 it is valid and clamps to 3.
  // "-5" is a number only for the signed read, which raises it to 20. A leading plus, hex or a
  // fraction counts as no number.
  const Case cases[] = {
      {"150", 150, 3, 150, 150},    {"abc", 100, 1, 7, 9},        {"", 100, 1, 7, 9},
      {"15x", 100, 1, 7, 9},        {"+150", 100, 1, 7, 9},       {"10", 20, 3, 10, 10},
      {"999", 180, 3, 999, 9},      {"-5", 20, 1, 7, 9},          {"-1", 20, 1, 7, 9},
      {"2", 20, 2, 2, 2},           {"65534", 180, 3, 65534, 9},  {"65536", 180, 3, 7, 9},
      {"2147483647", 180, 3, 7, 9}, {"2147483648", 100, 3, 7, 9}, {"-2147483648", 20, 1, 7, 9},
      {"4294967295", 100, 3, 7, 9}, {"4294967296", 100, 1, 7, 9}, {"1.5", 100, 1, 7, 9},
      {"0x10", 100, 1, 7, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ConfigStore s(Params('i', "x.ini"));
    ASSERT_TRUE(s.LoadText(std::string("V=") + c.text + "\n", "test"));
    EXPECT_EQ(s.GetIntRange("V", 100, 20, 180), c.asInt);
    EXPECT_EQ(s.GetUInt("V", 1, 0, 3), c.asUInt);
    EXPECT_EQ(s.GetShort("V", 7, 0, 65535), c.asShort);
    EXPECT_EQ(s.GetByte("V", 9), c.asByte);
  }
}

TEST_F(ConfigStoreTest, PutsStoreTheDecimalTextOfTheKeptBits) {
  ConfigStore s(Params('e'));
  // The kept bits are unsigned: 70000 - 65536 = 4464 for the short, 300 - 256 = 44 for the byte
  // below, and -2 becomes 65534 in 16 bits. PutInt alone keeps a sign.
  s.PutShort("FrameRate", 70000);
  s.PutByte("Binning", 300);
  s.PutInt("LevelRangeHigh", -1);
  s.PutShort("LevelRange", static_cast<uint32_t>(-2));
  // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
  // would not give an int value.
  s.PutInt("TECTarget", -2147483647 - 1);
  s.PutPrecise(150, 2, false);
  s.PutPrecise(77, 0, true);
  EXPECT_EQ(s.GetText("FrameRate"), "4464");
  EXPECT_EQ(s.GetText("Binning"), "44");
  EXPECT_EQ(s.GetText("LevelRangeHigh"), "-1");
  EXPECT_EQ(s.GetText("LevelRange"), "65534");
  EXPECT_EQ(s.GetText("TECTarget"), "-2147483648");
  EXPECT_EQ(s.GetText("PreciseB2"), "150");
  EXPECT_EQ(s.GetText("PreciseA0"), "77");
  // Packed level values written signed come back as their bytes.
  EXPECT_EQ(s.GetIntRange("LevelRangeHigh", 0, INT32_MIN, INT32_MAX), -1);
  EXPECT_EQ(s.GetShort("LevelRange", 0, 0, 65535), 65534);
}

TEST_F(ConfigStoreTest, BinaryIsLowercaseHexAndReadsEitherCase) {
  ConfigStore s(Params('e'));
  const uint8_t bytes[] = {0x00, 0xAB, 0x7F, 0x10, 0xFF};
  s.PutBinary("pgt", bytes, sizeof bytes);
  EXPECT_EQ(s.GetText("pgt"), "00ab7f10ff");
  EXPECT_EQ(s.GetBinary("pgt"), std::vector<uint8_t>(bytes, bytes + sizeof bytes));
  // Zero bytes with a null pointer still create the key, with empty text. GetBinary gives the same
  // empty result for it as for a missing key; only GetText tells them apart.
  s.PutBinary("pgt@WBRGB", nullptr, 0);
  EXPECT_EQ(s.GetText("pgt@WBRGB"), "");
  EXPECT_TRUE(s.GetBinary("pgt@WBRGB").empty());

  // LoadText replaces the table, so the keys put above are gone from here on. An EEPROM store
  // takes ini text.
  ASSERT_TRUE(s.LoadText("U=00AB7f\nOdd=abc\nBad=zz\nSpace=ab cd\n", "test"));
  EXPECT_EQ(s.GetBinary("U"), (std::vector<uint8_t>{0x00, 0xAB, 0x7F}));
  EXPECT_TRUE(s.GetBinary("Odd").empty());
  EXPECT_TRUE(s.GetBinary("Bad").empty());
  EXPECT_TRUE(s.GetBinary("Space").empty());
  EXPECT_TRUE(s.GetBinary("Missing").empty());
}

// ---- files -----------------------------------------------------------------

// One value per key as a camera writes it at stop: type 32, 16 or 8, and the
// range its reader applies.
struct KeyValue {
  const char* key;
  int bits;
  int64_t value;
  int64_t min, max;
};
// The order here is the order in the written file, since new keys go to the end; moving or adding
// a row changes the golden files. Each value lies within its own range, so a read that clamps must
// still return it unchanged. The ranges of the 8-bit rows are not applied, as GetByte takes none.
const KeyValue kCameraKeys[] = {
    {"AutoExposureEnable", 32, 1, 0, 1},
    {"AutoExposureTarget", 8, 150, 16, 220},
    {"ExposureTime", 32, 33000, 100, 2000000},
    {"ExposureAGain", 16, 250, 100, 1000},
    {"WhiteBalanceTemp", 32, 5200, 2000, 15000},
    {"WhiteBalanceTint", 32, 900, 200, 2500},
    {"Hue", 32, -20, -180, 180},
    {"Saturation", 32, 140, 0, 255},
    {"Brightness", 32, -3, -64, 64},
    {"Contrast", 32, 12, -100, 100},
    {"Gamma", 32, 150, 20, 180},
    {"MonochromeEnable", 32, 0, 0, 1},
    {"MirrorDirection", 32, 2, 0, 3},
    {"AePolicy", 8, 1, 0, 3},
    {"AeThreshold", 32, 5, 2, 15},
    {"AERectLeft", 32, 4000000, 0, 10000000},
    {"AERectTop", 32, 4000000, 0, 10000000},
    {"AERectRight", 32, 6000000, 0, 10000000},
    {"AERectBottom", 32, 6000000, 0, 10000000},
    {"AWBRectLeft", 32, 4000000, 0, 10000000},
    {"AWBRectTop", 32, 4000000, 0, 10000000},
    {"AWBRectRight", 32, 6000000, 0, 10000000},
    {"AWBRectBottom", 32, 6000000, 0, 10000000},
    {"ABBRectLeft", 32, 1000000, 0, 10000000},
    {"ABBRectTop", 32, 2000000, 0, 10000000},
    {"ABBRectRight", 32, 9000000, 0, 10000000},
    {"ABBRectBottom", 32, 8000000, 0, 10000000},
    {"HZ50", 32, 1, 0, 2},
    {"Negative", 32, 0, 0, 1},
    {"Rotate", 32, 180, INT32_MIN, INT32_MAX},
    {"ToneMapping", 32, 2, INT32_MIN, INT32_MAX},
    {"USM", 32, 0, 0, 500},
    {"BBR0", 16, 3, 0, 255},
    {"BBG0", 16, 4, 0, 255},
    {"BBB0", 16, 5, 0, 255},
    {"Binning", 8, 1, 0, 255},
    {"FrameRate", 16, 10, 0, 65535},
    {"TEC", 32, 1, 0, 1},
    {"TECTarget", 32, -100, INT32_MIN, INT32_MAX},
    {"PixelFormat", 8, 0, 0, 255},
    {"Bandwidth", 8, 90, 0, 100},
    {"LevelRange", 16, 65534, 0, 65535},
    {"LevelRangeLow", 32, 0x01020304, INT32_MIN, INT32_MAX},
    {"LevelRangeHigh", 32, -1, INT32_MIN, INT32_MAX},
};

// Starts from an empty table when used for golden output, because keys already present would keep
// their earlier places.
void FillLikeCamera(ConfigStore& s) {
  for (const KeyValue& kv : kCameraKeys) {
    if (kv.bits == 32) s.PutInt(kv.key, static_cast<int32_t>(kv.value));
    if (kv.bits == 16) s.PutShort(kv.key, static_cast<uint32_t>(kv.value));
    if (kv.bits == 8) s.PutByte(kv.key, static_cast<uint32_t>(kv.value));
  }
  s.PutPrecise(150, 0, false);
  const uint8_t preset[] = {0x01, 0x00, 0xC8, 0xFE, 0x5A};
  s.PutBinary("pgt", preset, sizeof preset);
  // Rewriting a key keeps its place in the table.
  s.PutInt("Gamma", 151);
  // The value ends as the table row had it, so the golden comparison fails only if the rewrite
  // moved Gamma or added it a second time.
  s.PutInt("Gamma", 150);
}

void ExpectCameraValues(const ConfigStore& s) {
  for (const KeyValue& kv : kCameraKeys) {
    SCOPED_TRACE(kv.key);
    // A value no row expects, so a row whose width is none of 32, 16 and 8 fails instead of
    // passing by chance.
    int64_t got = -12345;
    if (kv.bits == 32) got = s.GetIntRange(kv.key, 0, static_cast<int32_t>(kv.min), static_cast<int32_t>(kv.max));
    if (kv.bits == 16) got = s.GetShort(kv.key, 0, static_cast<uint16_t>(kv.min), static_cast<uint16_t>(kv.max));
    if (kv.bits == 8) got = s.GetByte(kv.key, 0);
    EXPECT_EQ(got, kv.value);
  }
  EXPECT_EQ(s.GetIntRange("PreciseB0", 0, 0, 1000), 150);
  EXPECT_EQ(s.GetBinary("pgt"), (std::vector<uint8_t>{0x01, 0x00, 0xC8, 0xFE, 0x5A}));
}

// Golden files are checked in; BRIVO_UPDATE_GOLDEN=1 rewrites them.
void CompareGolden(const std::string& written, const char* name) {
  fs::path golden = kSourceDir / "testdata" / name;
  if (std::getenv("BRIVO_UPDATE_GOLDEN")) WriteAll(golden, written);
  EXPECT_EQ(written, ReadAll(golden)) << golden;
}

// Joins the fixture's folder and log with a parameter: the store kind and the golden file that
// belongs to it.
class FileKinds : public ConfigStoreTest, public ::testing::WithParamInterface<std::pair<char, const char*>> {};

TEST_P(FileKinds, SettingsRoundTripThroughTheFileByteForByte) {
  const auto [kind, golden] = GetParam();
  {
    // The name has no extension: the form of the file follows from the kind alone.
    ConfigStore s(Params(kind, "written"));
    s.Load();  // a missing file gives an empty tree
    FillLikeCamera(s);
    ASSERT_EQ(s.Dump(), S_OK);
  }
  CompareGolden(ReadAll("written"), golden);

  // Reads the checked-in file and not the one just written, so a matching mistake in writer and
  // reader cannot cancel out.
  ConfigStore back(Params(kind, (kSourceDir / "testdata" / golden).string()));
  back.Load();
  ExpectCameraValues(back);
  // Written back unchanged; the golden file's path is read-only to us, so dump
  // a copy.
  fs::copy_file(kSourceDir / "testdata" / golden, "copy");
  // Load followed by Dump must reproduce the file exactly, which covers key order and formatting
  // as well as values.
  ConfigStore again(Params(kind, "copy"));
  again.Load();
  ASSERT_EQ(again.Dump(), S_OK);
  EXPECT_EQ(ReadAll("copy"), ReadAll(kSourceDir / "testdata" / golden));
}

INSTANTIATE_TEST_SUITE_P(, FileKinds,
                         ::testing::Values(std::make_pair('i', "settings.ini"), std::make_pair('j', "settings.json")),
                         [](const auto& param) { return param.param.first == 'i' ? "Ini" : "Json"; });

TEST_F(ConfigStoreTest, HandWrittenFilesAreReadAtTheRootOnly) {
  // Gamma is an unquoted JSON number and still reads as 120, because the table holds text either
  // way. Saturation sits inside an object, so the root lookup misses it and the default 128 is
  // returned.
  WriteAll("h.json", "{ \"Hue\": \"10\", \"Gamma\": 120, \"cam\": { \"Saturation\": \"5\" } }");
  ConfigStore j(Params('j', "h.json"));
  j.Load();
  EXPECT_EQ(j.GetIntRange("Hue", 0, -180, 180), 10);
  EXPECT_EQ(j.GetIntRange("Gamma", 100, 20, 180), 120);
  EXPECT_EQ(j.GetIntRange("Saturation", 128, 0, 255), 128);

  WriteAll("h.ini", "; comment\nGamma = 150\n[cam]\nHue=5\n");
  ConfigStore i(Params('i', "h.ini"));
  i.Load();
  EXPECT_EQ(i.GetIntRange("Gamma", 100, 20, 180), 150);
  EXPECT_EQ(i.GetIntRange("Hue", 0, -180, 180), 0);
  // In a property tree path the dot is a separator, and such a lookup would find 5. The store has
  // to take the key as one name at the root, so it gets the default.
  EXPECT_EQ(i.GetIntRange("cam.Hue", 0, -180, 180), 0);
}

// A file that cannot be read or parsed gives defaults and a log line; the
// store stays on and the next dump writes a fresh file.
TEST_F(ConfigStoreTest, UnreadableFilesGiveDefaultsAndALogLine) {
  struct Case {
    char kind;
    const char* content;  // nullptr: no file
  };
  // Deep nesting must end as a logged parse error and not exhaust the stack. The string outlives
  // the cases, which hold only a pointer into it.
  const std::string deep(100000, '[');
  // Several inputs carry a good Gamma=150 before or beside the fault, so the checks below also
  // show that nothing from a partly parsed file reaches the table. A repeated ini key counts as
  // malformed.
  const Case cases[] = {
      {'i', nullptr},
      {'i', "Gamma=150\nno equals sign\n"},
      {'i', "Gamma=150\nGamma=160\n"},
      {'i', "[unclosed\nGamma=150\n"},
      {'j', nullptr},
      {'j', "{ \"Gamma\": \"150\", "},
      {'j', "\"just a string\""},
      {'j', "{ \"Gamma\": \"150\" } trailing"},
      {'j', deep.c_str()},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + (c.content ? std::string(c.content).substr(0, 40) : "(none)"));
    // A fresh name per case, since each case ends by dumping a valid file that the next one must
    // not find.
    std::string path = "f" + std::to_string(n++);
    if (c.content) WriteAll(path, c.content);
    ConfigStore s(Params(c.kind, path));
    s.Load();
    EXPECT_TRUE(s.HasTree());
    EXPECT_FALSE(s.GetText("Gamma"));
    EXPECT_EQ(s.GetIntRange("Gamma", 100, 20, 180), 100);
    ExpectLogged("Implcfg: ex = ");
    ExpectLogged(std::string(", ") + c.kind + ", " + path);
    s.PutInt("Gamma", 160);
    // Dumping replaces the malformed file, and the reload proves that the new one parses.
    ASSERT_EQ(s.Dump(), S_OK);
    ConfigStore back(Params(c.kind, path));
    back.Load();
    EXPECT_EQ(back.GetIntRange("Gamma", 100, 20, 180), 160);
  }
}

TEST_F(ConfigStoreTest, DumpToAnUnwritablePlaceFailsAndLogs) {
  ConfigStore s(Params('i', "no/such/dir/x.ini"));
  s.Load();
  s.PutInt("Gamma", 1);
  EXPECT_EQ(s.Dump(), E_INVALIDARG);
  // The failed Load has logged as well, so the prefix is needed to tell the dump's line from it.
  ExpectLogged("dump: ex = cannot open file, i, no/such/dir/x.ini");
  EXPECT_EQ(s.GetText("Gamma"), "1");  // the table is unchanged
}

// ---- EEPROM block ----------------------------------------------------------

TEST_F(ConfigStoreTest, SettingsRoundTripThroughTheEepromBlock) {
  MemoryEeprom eeprom(8192);
  {
    ConfigStore s(Params('e', "256"));
    s.Load();
    FillLikeCamera(s);
    ASSERT_EQ(s.Dump(&eeprom), S_OK);
  }
  // Header and stream go out in a single write, so there is no moment when the camera holds a new
  // header with an old stream between two calls.
  ASSERT_EQ(eeprom.requests.size(), 1u);
  const MemoryEeprom::Request write = eeprom.requests[0];
  EXPECT_EQ(write.dir, 'w');
  EXPECT_EQ(write.addr, 256u);
  // The block: header, then a bzip2 stream of the ini text.
  const uint8_t* b = eeprom.bytes.data() + 256;
  ASSERT_EQ(std::memcmp(b, "CFBZ", 4), 0);
  // The shifts bind tighter than the ors. The top byte is widened to unsigned first, because a
  // byte of 0x80 or more shifted by 24 would reach the sign bit of an int.
  uint32_t packed = b[4] | b[5] << 8 | b[6] << 16 | uint32_t{b[7]} << 24;
  uint32_t plain = b[8] | b[9] << 8 | b[10] << 16 | uint32_t{b[11]} << 24;
  EXPECT_EQ(write.len, 12 + packed);
  const std::string ini = ReadAll(kSourceDir / "testdata" / "settings.ini");
  ASSERT_EQ(plain, ini.size());
  std::string text(plain, '\0');
  unsigned int got = plain;
  ASSERT_EQ(
      BZ2_bzBuffToBuffDecompress(text.data(), &got, reinterpret_cast<char*>(eeprom.bytes.data() + 268), packed, 0, 0),
      BZ_OK);
  EXPECT_EQ(text, ini);
  // The bytes just before and just after the block keep their fill, so the write stayed within 256
  // to 268 + packed - 1.
  EXPECT_EQ(eeprom.bytes[255], 0xFF);
  EXPECT_EQ(eeprom.bytes[268 + packed], 0xFF);

  eeprom.requests.clear();
  ConfigStore back(Params('e', "256"));
  // Load serves the file kinds and has no camera to read from; the settings arrive with
  // LoadEeprom.
  back.Load();
  back.LoadEeprom(&eeprom);
  // The header is read first because it alone tells how long the stream is; the second read asks
  // for exactly that many bytes at 256 + 12.
  EXPECT_EQ(eeprom.requests, (std::vector<MemoryEeprom::Request>{{'r', 256, 12}, {'r', 268, packed}}));
  ExpectCameraValues(back);
  // Stored again, the block is the same bytes.
  MemoryEeprom second(8192);
  ASSERT_EQ(back.Dump(&second), S_OK);
  // Compares the entire memories, so the same settings must compress to the same block and land at
  // the same address.
  EXPECT_EQ(second.bytes, eeprom.bytes);
}

TEST_F(ConfigStoreTest, AnEmptyLocationIsAddressZero) {
  MemoryEeprom eeprom(4096);
  ConfigStore s(Params('e'));
  s.PutInt("Gamma", 150);
  ASSERT_EQ(s.Dump(&eeprom), S_OK);
  EXPECT_EQ(eeprom.requests.at(0).addr, 0u);
  ConfigStore back(Params('e'));
  back.LoadEeprom(&eeprom);
  EXPECT_EQ(back.GetIntRange("Gamma", 100, 20, 180), 150);
}

// The camera's EEPROM may hold anything: a bad block leaves an empty store that
// still works, and says why in the log.
TEST_F(ConfigStoreTest, ABadBlockGivesAnEmptyStoreAndALogLine) {
  const std::string ini = "Gamma=150\nHue=10\n";
  const std::vector<uint8_t> good = Block(ini);
  // The stream length without the 12 header bytes. The ini text is 17 bytes, the number seen in
  // the expected messages.
  const uint32_t packed = static_cast<uint32_t>(good.size() - 12);
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    std::string why;  // in the log line
    int readResult = 0;
    size_t eepromSize = 4096;
  };
  // Changes a copy, so the damage of one case does not carry over into the next.
  auto with = [&](auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    return b;
  };
  // The cases follow the order of the loader's checks: the magic, both sizes within 1 to 65535, a
  // complete read, a stream that yields exactly the promised text size, and text that parses. A
  // size field off by one in either direction is refused, since the stream gives 17 bytes and not
  // 16 or 18. The corrupt case flips bits at size / 2 + 6, which is the middle of the stream, past
  // the header.
  const std::vector<Case> cases = {
      {"blank", {}, "no CFBZ block"},
      {"wrong magic", with([](auto& b) { b[3] = 'Y'; }), "no CFBZ block"},
      {"packed size 0", with([](auto& b) { b[4] = b[5] = b[6] = b[7] = 0; }), "out of range"},
      {"text size 0", with([](auto& b) { b[8] = b[9] = b[10] = b[11] = 0; }), "out of range"},
      {"text size 70000", Block(ini, 0, 70000), "block sizes " + std::to_string(packed) + ", 70000 out of range"},
      {"packed size 70000", Block(ini, 70000, 0), "block sizes 70000, 17 out of range"},
      {"packed size past the end", Block(ini, 3000, 0), "block read returned 1012 of 3000", 0, 1024},
      {"corrupt stream", with([](auto& b) { b[b.size() / 2 + 6] ^= 0x55; }), "stream does not give 17 bytes"},
      {"text size one more", Block(ini, 0, 18), "stream does not give 18 bytes"},
      {"text size one less", Block(ini, 0, 16), "stream does not give 16 bytes"},
      {"truncated stream", Block(ini, packed / 2, 0), "stream does not give 17 bytes"},
      {"malformed ini inside", Block("Gamma=150\nbroken line\n"), "'=' character not found in line"},
      {"read error", good, "header read returned -7", -7},
      {"header past the end", good, "header read returned 8", 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is searched as a whole, so without this the reason logged by an earlier case could
    // satisfy a later one.
    if (logging_) OpenLogFile();  // empties it
    MemoryEeprom eeprom(c.eepromSize);
    // The copy stops at the end of a small EEPROM, as in the 8-byte case. The blank case copies
    // nothing and leaves the 0xFF fill.
    std::copy_n(c.image.begin(), std::min(c.image.size(), eeprom.bytes.size()), eeprom.bytes.begin());
    eeprom.readResult = c.readResult;
    ConfigStore s(Params('e'));
    s.Load();
    s.LoadEeprom(&eeprom);
    EXPECT_TRUE(s.HasTree());
    EXPECT_FALSE(s.GetText("Gamma"));
    EXPECT_EQ(s.GetIntRange("Gamma", 100, 20, 180), 100);
    ExpectLogged("init: ex = ");
    ExpectLogged(c.why);
    // Never more than the block's own bytes are asked for.
    for (const auto& r : eeprom.requests) EXPECT_LE(uint64_t{r.addr} + r.len, 12u + 65535u);
    // The store still works and the next dump writes a good block.
    eeprom.readResult = 0;
    s.PutInt("Gamma", 160);
    // An 8-byte memory cannot hold even the header, so a dump there could not succeed.
    if (c.eepromSize >= 1024) {
      ASSERT_EQ(s.Dump(&eeprom), S_OK);
      ConfigStore back(Params('e'));
      back.LoadEeprom(&eeprom);
      EXPECT_EQ(back.GetIntRange("Gamma", 100, 20, 180), 160);
    }
  }
}

TEST_F(ConfigStoreTest, EepromDumpFailures) {
  {
    ConfigStore s(Params('e'));  // nothing to write
    MemoryEeprom eeprom(4096);
    // An empty table is refused before any request, so it cannot replace a stored block.
    EXPECT_EQ(s.Dump(&eeprom), E_INVALIDARG);
    EXPECT_TRUE(eeprom.requests.empty());
  }
  {
    // A table too large for the block would be refused when read back, so it
    // must not replace the block that is there.
    ConfigStore s(Params('e'));
    // Hex doubles 40000 bytes to 80000 characters, above the 65535 that the loader accepts as text
    // size.
    std::vector<uint8_t> big(40000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    s.PutBinary("pgt", big.data(), big.size());
    MemoryEeprom eeprom(4096);
    EXPECT_EQ(s.Dump(&eeprom), E_INVALIDARG);
    EXPECT_TRUE(eeprom.requests.empty());
    ExpectLogged("too large for the block");
  }
  {
    ConfigStore s(Params('e', "12x"));
    s.PutInt("Gamma", 1);
    MemoryEeprom eeprom(4096);
    EXPECT_EQ(s.Dump(&eeprom), E_INVALIDARG);
    s.LoadEeprom(&eeprom);
    // Covers the dump and the load together: a location with trailing characters is refused as a
    // whole, not read as 12, and the camera is not asked for anything.
    EXPECT_TRUE(eeprom.requests.empty());
    ExpectLogged("address is not a decimal number");
  }
  {
    ConfigStore s(Params('e'));
    s.PutInt("Gamma", 1);
    MemoryEeprom eeprom(4096);
    // A negative result from the camera is handed on unchanged, whereas the positive but too small
    // count below becomes E_FAIL.
    eeprom.writeResult = E_UNEXPECTED;
    EXPECT_EQ(s.Dump(&eeprom), E_UNEXPECTED);
    eeprom.writeResult = 5;  // a short write is no success
    EXPECT_EQ(s.Dump(&eeprom), E_FAIL);
    EXPECT_EQ(s.Dump(nullptr), E_UNEXPECTED);
    EXPECT_EQ(s.GetText("Gamma"), "1");
  }
}

// Inputs kept from fuzzing (found faults and corner cases); each must load
// without a fault (the sanitizer builds check every memory access) and leave a
// working store.
TEST_F(ConfigStoreTest, KeptFuzzInputsLoadSafely) {
  int count = 0;
  for (const auto& entry :
       fs::directory_iterator(kSourceDir.parent_path() / "fuzz" / "regressions" / "config_block_fuzz")) {
    SCOPED_TRACE(entry.path().string());
    const std::string data = ReadAll(entry.path());
    MemoryEeprom eeprom(0);
    // The input is the whole EEPROM image from address zero, so its first bytes are taken as the
    // block header.
    eeprom.bytes.assign(data.begin(), data.end());
    ConfigStore s(Params('e'));
    s.LoadEeprom(&eeprom);
    s.PutInt("Gamma", 150);
    // Larger than the biggest block, 12 + 65535 bytes, so a short write cannot be the cause of a
    // failure here.
    MemoryEeprom out(80000);
    EXPECT_EQ(s.Dump(&out), S_OK);
    ++count;
  }
  for (const auto& entry :
       fs::directory_iterator(kSourceDir.parent_path() / "fuzz" / "regressions" / "config_text_fuzz")) {
    SCOPED_TRACE(entry.path().string());
    const std::string data = ReadAll(entry.path());
    for (char kind : {'i', 'j'}) {
      ConfigStore s(Params(kind, "out"));
      // The result is ignored, as an input may or may not parse; what counts is that the store can
      // still be written afterwards.
      s.LoadText(data, "test");
      s.PutInt("Gamma", 150);
      EXPECT_EQ(s.Dump(), S_OK);
    }
    ++count;
  }
  // Keeps the test from passing on emptied input folders, where the loops would check nothing.
  EXPECT_GT(count, 10);
}

// ---- concurrency -----------------------------------------------------------

// Two threads write (as the application and the frame-processing thread do)
// while a third reads and dumps; afterwards every last write is in the table.
TEST(ConfigStoreStress, TwoWritersAndAReaderKeepTheTableWhole) {
  ConfigStore s(Params('e'));
  constexpr int kKeys = 40;
  // Written before the threads start, so a dump that lacks it is torn.
  s.PutInt("Shared", -1);
  std::atomic<bool> stop{false};
  std::atomic<int> rounds[2] = {0, 0};
  std::atomic<int> dumps{0};
  // Needs no lock: each writer touches only its own map, and the main thread reads both after the
  // joins.
  std::map<std::string, int32_t> last[2];
  auto writer = [&](int id) {
    int32_t v = 0;
    // Relaxed order is enough because the flag only ends the loop; the joins make the threads'
    // data visible to the main thread.
    while (!stop.load(std::memory_order_relaxed)) {
      for (int k = 0; k < kKeys; ++k) {
        // The id in the name keeps the two writers' keys apart, so each key has a known last
        // value. Shared, LevelRange and pgt are contested on purpose and checked only for being
        // whole.
        std::string key = "W" + std::to_string(id) + "_" + std::to_string(k);
        s.PutInt(key.c_str(), v);
        last[id][key] = v;
        s.PutInt("Shared", v);
        s.PutShort("LevelRange", static_cast<uint32_t>(v));
        ++v;
      }
      uint8_t bytes[8] = {static_cast<uint8_t>(v), 1, 2, 3, 4, 5, 6, static_cast<uint8_t>(id)};
      s.PutBinary("pgt", bytes, sizeof bytes);
      rounds[id].fetch_add(1);
    }
  };
  // A plain int will do, as only the reader changes it and it is checked after the join.
  int badReads = 0;
  auto reader = [&] {
    MemoryEeprom eeprom(65536 + 64);
    while (!stop.load(std::memory_order_relaxed)) {
      for (int k = 0; k < kKeys; ++k) {
        std::string key = "W0_" + std::to_string(k);
        // Writers count up from 0 and a key not yet written gives the default 0, so a negative
        // result can only come from a damaged read.
        if (s.GetIntRange(key.c_str(), 0, INT32_MIN, INT32_MAX) < 0) ++badReads;
      }
      // Empty is allowed because the first round may not have stored the key yet. Both writers
      // store 8 bytes, so another length would be a mixed value.
      if (auto b = s.GetBinary("pgt"); !b.empty() && b.size() != 8) ++badReads;
      if (s.Dump(&eeprom) == S_OK) {
        // Loading the dump into a store of its own checks the block as written, while the writers
        // go on changing the first store.
        ConfigStore check(Params('e'));
        check.LoadEeprom(&eeprom);
        if (!check.GetText("Shared")) ++badReads;
        ++dumps;
      }
    }
  };
  std::thread w0(writer, 0), w1(writer, 1), r(reader);
  // Until every thread has done its share while the others ran (not for a
  // time: a loaded machine may hold any of them back for long).
  constexpr int kShare = 20;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool done = false;
  // The assignment comes before the time check, so done holds the latest state when the 120
  // seconds run out.
  while (!(done = rounds[0].load() >= kShare && rounds[1].load() >= kShare && dumps.load() >= kShare) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop = true;
  w0.join();
  w1.join();
  r.join();
  // Checked after the joins, so the counters in the message are final.
  EXPECT_TRUE(done) << rounds[0].load() << " and " << rounds[1].load() << " rounds, " << dumps.load() << " dumps";
  EXPECT_EQ(badReads, 0);
  // The default -1 differs from each value the writers store, so a lost key shows up as a
  // mismatch.
  for (const auto& m : last)
    for (const auto& [key, v] : m) EXPECT_EQ(s.GetIntRange(key.c_str(), -1, INT32_MIN, INT32_MAX), v) << key;
  // The table survived whole: a dump loads back with every key.
  MemoryEeprom eeprom(65536 + 64);
  ASSERT_EQ(s.Dump(&eeprom), S_OK);
  ConfigStore back(Params('e'));
  back.LoadEeprom(&eeprom);
  for (const auto& m : last)
    for (const auto& [key, v] : m) EXPECT_EQ(back.GetText(key.c_str()), std::to_string(v)) << key;
}

}  // namespace
}  // namespace brivo
