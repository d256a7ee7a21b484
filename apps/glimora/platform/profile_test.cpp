/*
 * Checks the profile at three levels: the store itself, the registry calls, and the profile calls
 * of CWinApp. The store tests make their own ProfileStore objects, and the file tests read back
 * through a second one, so a value found there can only have come from the file. The registry
 * calls take no store and work on the process's, which outlives a single test. Two tests deal with
 * timing: one flushes on another thread while values change, the other lets a timer write, which
 * needs the event loop to turn.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "platform/winapp.h"

namespace {

const WString kKey = u"HKEY_CURRENT_USER\\Software\\Glimora\\Glimora\\Settings";

TEST(Profile, AValueCountsOnlyWithItsTypeAndSize) {
  ProfileStore s;
  s.Set(kKey, u"AeMaxGain", RegValue::Dword(500));
  // The type says DWORD but there are only two bytes, so the size check alone has to reject it.
  s.Set(kKey, u"Short", RegValue{REG_DWORD, {1, 2}});
  s.Set(kKey, u"Text", RegValue::String(u"350"));
  s.Set(kKey, u"Big", RegValue::Qword(0x1122334455667788ull));
  s.Set(kKey, u"Roi", RegValue::Binary("\x01\x02", 2));
  struct Case {
    const char16_t* name;
    bool dword, qword, text, binary;
  } cases[] = {
      {u"AeMaxGain", true, false, false, false}, {u"Short", false, false, false, false},
      {u"Text", false, false, true, false},      {u"Big", false, true, false, false},
      {u"Roi", false, false, false, true},       {u"Missing", false, false, false, false},
  };
  // Each value goes through all four readers, so a reader that accepts a foreign type shows up as
  // well as one that refuses its own.
  for (const Case& c : cases) {
    EXPECT_EQ(ProfileDword(s, kKey, c.name).has_value(), c.dword) << WToUtf8(c.name);
    EXPECT_EQ(ProfileQword(s, kKey, c.name).has_value(), c.qword) << WToUtf8(c.name);
    EXPECT_EQ(ProfileString(s, kKey, c.name).has_value(), c.text) << WToUtf8(c.name);
    EXPECT_EQ(ProfileBinary(s, kKey, c.name).has_value(), c.binary) << WToUtf8(c.name);
  }
  EXPECT_EQ(*ProfileDword(s, kKey, u"aemaxgain"), 500u);  // names and keys ignore case
  // A backslash at the end of the key path is ignored, as the case is.
  EXPECT_EQ(*ProfileString(s, u"hkey_current_user\\software\\glimora\\glimora\\settings\\", u"TEXT"), u"350");
  EXPECT_EQ(*ProfileQword(s, kKey, u"Big"), 0x1122334455667788ull);
}

TEST(Profile, TheFileKeepsEveryTypeAndSizeAndSkipsWhatItDoesNotUnderstand) {
  ProfileStore s;
  // Above the signed 32-bit maximum, so the text form has to carry the full unsigned range.
  s.Set(kKey, u"Decimal", RegValue::Dword(0xFFFFFFFE));
  // Written raw, the quotes and the newline would end the string early or split its line, so this
  // value needs escaping both ways.
  s.Set(kKey, u"Title", RegValue::String(u"a \"quoted\" \\ text\nwith \u00B5 and \u65E5"));
  s.Set(kKey, u"Odd", RegValue{REG_SZ, {0x41}});  // a string of odd size survives as it is
  s.Set(kKey, u"Empty", RegValue::Binary(nullptr, 0));
  // The first byte is NUL, so the data survives only if its length is kept apart from its bytes.
  s.Set(u"HKEY_CURRENT_USER\\Software\\Glimora\\Glimora\\Roi", u"Jv29", RegValue::Binary("\0\xff", 2));
  s.Set(kKey, u"Limit", RegValue::Qword(1000000));
  const std::string text = s.Serialize();
  ProfileStore t;
  EXPECT_EQ(t.Deserialize(text), 0u);
  for (const WString& name : s.ValueNames(kKey)) EXPECT_EQ(t.Get(kKey, name), s.Get(kKey, name)) << WToUtf8(name);
  // Equal text also needs a fixed order: the store keeps keys and values in maps sorted by
  // lower-case name, so the order of insertion does not matter.
  EXPECT_EQ(t.Serialize(), text);
  EXPECT_EQ(t.SubKeys(u"HKEY_CURRENT_USER\\Software\\Glimora\\Glimora").size(), 2u);
  // Damaged lines are skipped, the rest is read.
  ProfileStore u;
  // The six are the value before any key, the bad number, the unclosed string, the bad hex digit,
  // the bare word and the unclosed bracket. The heading line is not counted.
  EXPECT_EQ(u.Deserialize("Glimora profile 1\n\"Orphan\"=dword:00000001\n[HKEY_CURRENT_USER\\A]\n"
                          "\"Good\"=dword:00000002\n\"Bad\"=dword:zz\n\"Cut\"=\"open\n\"Hex\"=hex:0g\n"
                          "garbage\n[\n"),
            6u);
  EXPECT_EQ(*ProfileDword(u, u"HKEY_CURRENT_USER\\A", u"Good"), 2u);
}

TEST(Profile, FlushWritesTheWholeFileAndReloads) {
  QTemporaryDir dir;
  // The folder "sub" does not exist yet, so Flush has to make it.
  const std::string path = (dir.path() + "/sub/Glimora.profile").toStdString();
  {
    ProfileStore s;
    ASSERT_TRUE(s.UseFile(path));  // missing: empty
    s.Set(kKey, u"Ruler", RegValue::Dword(3));
    ASSERT_TRUE(s.Flush());
  }
  ProfileStore t;
  ASSERT_TRUE(t.UseFile(path));
  EXPECT_EQ(*ProfileDword(t, kKey, u"Ruler"), 3u);
  // A folder where the file should be: the write fails and says so.
  ASSERT_TRUE(QDir().mkpath(dir.path() + "/blocked/Glimora.profile"));
  // UseFile is what refuses here: the path exists but cannot be read as a file, which differs from
  // a missing file.
  ProfileStore b;
  ASSERT_FALSE(b.UseFile((dir.path() + "/blocked/Glimora.profile").toStdString()));
}

TEST(Profile, AChangeMadeWhileTheFileIsWrittenIsWrittenByTheNextFlush) {
  QTemporaryDir dir;
  const std::string path = (dir.path() + "/Glimora.profile").toStdString();
  // A writer sets value after value while another thread flushes: whatever was set when the last flush began
  // is in the file afterwards. Clearing the dirty mark after a write lost the changes made during it.
  for (int round = 0; round < 20; ++round) {
    ProfileStore s;
    ASSERT_TRUE(s.UseFile(path));
    std::atomic<bool> done{false};
    std::thread flusher([&] {
      while (!done.load()) s.Flush();
    });
    for (DWORD i = 1; i <= 300; ++i) s.Set(kKey, u"Counter", RegValue::Dword(i));
    done.store(true);
    flusher.join();
    // The last Set came before done was raised and the flusher has been joined, so either its last
    // write or this one holds 300. Flush also returns true when nothing is left to write.
    ASSERT_TRUE(s.Flush());
    ProfileStore t;
    ASSERT_TRUE(t.UseFile(path));
    ASSERT_EQ(*ProfileDword(t, kKey, u"Counter"), 300u) << "round " << round;
    // The next round must start without a file: a 300 left over from this one could hide a lost
    // change.
    QFile::remove(QString::fromStdString(path));
  }
}

TEST(Profile, ChangesReachTheFileAMomentAfterTheLastOneWithoutAnExit) {
  QTemporaryDir dir;
  const std::string path = (dir.path() + "/Glimora.profile").toStdString();
  ProfileStore s;
  ASSERT_TRUE(s.UseFile(path));
  // Declared after the store, so it is destroyed first; it keeps a reference to the store.
  ProfileAutoFlush flush(s, 50);
  // No events are processed during this loop, so the timer cannot fire between two changes,
  // however slow the machine is.
  for (DWORD i = 0; i < 10; ++i) s.Set(kKey, u"Grid", RegValue::Dword(i));
  QElapsedTimer t;
  t.start();
  while (flush.Writes() == 0 && t.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  // One write for the run of changes, holding the last of them.
  EXPECT_EQ(flush.Writes(), 1);
  EXPECT_TRUE(flush.LastOk());
  ProfileStore back;
  ASSERT_TRUE(back.UseFile(path));
  EXPECT_EQ(*ProfileDword(back, kKey, u"Grid"), 9u);
}

TEST(Registry, KeysHandlesAndSizeChecks) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"SOFTWARE\\Glimora\\Glimora\\propkit\\Adjust", &key), 0);
  // The path comes back in the case it was created with, although lookups ignore case.
  EXPECT_EQ(RegKeyPath(key), u"HKEY_CURRENT_USER\\SOFTWARE\\Glimora\\Glimora\\propkit\\Adjust");
  EXPECT_EQ(RegReadDword(key, u"Low", 7), 7u);
  EXPECT_EQ(RegWriteDword(key, u"Low", 12), 0);
  EXPECT_EQ(RegReadDword(key, u"Low", 7), 12u);
  const BYTE two[2] = {1, 2};
  // Storing a DWORD of two bytes is allowed; the typed read then gives its default.
  RegSetValueEx(key, u"Half", REG_DWORD, two, 2);
  EXPECT_EQ(RegReadDword(key, u"Half", 9), 9u);
  DWORD type = 0, size = 1;
  BYTE small[1];
  // On entry size is the room in the buffer (1), on return the size of the value (4). The type is
  // reported even though the data does not fit.
  EXPECT_EQ(RegQueryValueEx(key, u"Low", &type, small, &size), static_cast<LONG>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, REG_DWORD);
  HKEY again = nullptr;
  // Only the deeper key "Adjust" was created by name; its parent can be opened too, here in
  // another case.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\glimora\\glimora\\PROPKIT", &again), 0);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Nobody", &again), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegCloseKey(key), 0);
  EXPECT_NE(RegCloseKey(key), 0);
  EXPECT_EQ(RegReadDword(key, u"Low", 5), 5u);  // a closed handle reads nothing
}

TEST(ApplicationProfile, SectionsLieUnderCompanyAndProgram) {
  CWinApp app;
  app.SetRegistryKey(u"Corvell");
  app.SetProfileName(u"Glimora");
  EXPECT_EQ(app.ProfileKeyPath(u"Ruler"), u"HKEY_CURRENT_USER\\Software\\Corvell\\Glimora\\Ruler");
  EXPECT_EQ(app.GetProfileInt(u"Ruler", u"clrGrid", 255), 255);
  // A negative number has to come back as itself and not be taken for a missing value.
  app.WriteProfileInt(u"Ruler", u"clrGrid", -1);
  EXPECT_EQ(app.GetProfileInt(u"Ruler", u"clrGrid", 255), -1);
  app.WriteProfileString(u"Ruler", u"clrGrid", u"red");  // now a string: the integer read falls back
  EXPECT_EQ(app.GetProfileInt(u"Ruler", u"clrGrid", 255), 255);
  EXPECT_EQ(app.GetProfileString(u"titleext", u"ext", u"tif"), u"tif");
  EXPECT_FALSE(app.GetProfileBinary(u"Roi", u"Jv29"));
  app.WriteProfileBinary(u"Roi", u"Jv29", "\x05\x06", 2);
  EXPECT_EQ(app.GetProfileBinary(u"Roi", u"Jv29"), (std::vector<uint8_t>{5, 6}));
  EXPECT_EQ(AfxGetApp(), &app);
}

}  // namespace
