// The thumbnail cache on temporary folders: names, which files have one, the round trip, stale and damaged
// cache files, the clean-up and the clear command.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <cstring>
#include <fstream>

#include "browser/cache.h"
#include "browser/fixtures.h"
#include "browser/worker.h"

using namespace browse;

namespace {

// Gives each test its own image and cache folders. The cache folder and the drive classifier are
// process-wide, so TearDown must reset both or they would leak into later tests.
struct CacheFixture : ::testing::Test {
  QTemporaryDir dir;
  std::string images, cache;
  void SetUp() override {
    images = dir.path().toStdString() + "/images/";
    // Only the path is set: the folder is left unmade, so the first write has to create it.
    cache = dir.path().toStdString() + "/cache/";
    ::mkdir(images.c_str(), 0755);
    SetCacheFolder(cache);
    // Treats every path as fixed and local, so the results don't depend on where the temporary
    // folder lies.
    SetDriveClassifier([](const std::string&) { return true; });
  }
  void TearDown() override {
    SetDriveClassifier(nullptr);
    SetCacheFolder({});
  }
  std::string image(const char* name, QColor c = QColor(30, 160, 90)) {
    const std::string p = images + name;
    EXPECT_TRUE(browse_fixtures::Save(p, browse_fixtures::Picture(120, 80, c)));
    return p;
  }
  // Sets a file's modification time to t seconds after 2020.
  static void touch(const std::string& p, int t) {
    // Whole seconds with zero nanoseconds make "equal time" exact, which the staleness cases need.
    const struct timespec times[2] = {{1577836800 + t, 0}, {1577836800 + t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }
  static bool exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
  }
  static std::vector<uint8_t> bytes(const std::string& p) {
    std::vector<uint8_t> b;
    ReadWholeFile(p, b);
    return b;
  }
  static void write(const std::string& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // Makes the image's thumbnails and writes its cache file (dated after the image).
  std::string cached(const std::string& img) {
    // The image gets second 0 and the cache second 10, which leaves room for a case to move either
    // one past the other.
    WriteThumbnailCache(img, LoadFileThumbnails(img, ThumbnailOptions{}));
    const std::string c = *GetThumbnailCachePath(img);
    touch(img, 0);
    touch(c, 10);
    return c;
  }
};

}  // namespace

// The expected names are literal because a change in the hashing would leave cache files already
// on disk under names that no lookup finds.
TEST(CacheName, IsTheDigestOfTheUtf16Path) {
  // MD5 of the UTF-16LE bytes of "/a.jpg" and of "/A.jpg": letter case gives another name.
  EXPECT_EQ(MakeCacheName(u"/a.jpg"), "20/e508a123651035e3847161ecd921a4");
  EXPECT_EQ(MakeCacheName(u"/A.jpg"), "2c/2772e2a29e78b93340bf922e0b20d5");
}

TEST_F(CacheFixture, OnlyLocalFixedPathsThatFitTheFieldHaveOne) {
  EXPECT_EQ(GetThumbnailCachePath("/x/a.jpg"), cache + MakeCacheName(u"/x/a.jpg"));
  EXPECT_FALSE(GetThumbnailCachePath("/x/bad\xFF.jpg"));                 // no UTF-8: no text for the field
  EXPECT_TRUE(GetThumbnailCachePath("/" + std::string(258, 'n')));       // 259 units and the terminator
  // The slash and 259 letters make 260 units, which fill the field and leave no room for the
  // terminating zero.
  EXPECT_FALSE(GetThumbnailCachePath("/" + std::string(259, 'n')));
  // Refuses only paths that begin with /net/, so the next refusal comes from the classifier and
  // not from the length or encoding checks.
  SetDriveClassifier([](const std::string& p) { return p.rfind("/net/", 0) != 0; });
  EXPECT_FALSE(GetThumbnailCachePath("/net/share/a.jpg"));
  EXPECT_TRUE(GetThumbnailCachePath("/home/a.jpg"));
  // The system's own answer: the test's folder is local; a relative path names no drive.
  SetDriveClassifier(nullptr);
  // The folder has to exist: a path whose file system can't be queried counts as a network one.
  EXPECT_TRUE(IsFixedLocalPath(images));
  EXPECT_FALSE(IsFixedLocalPath("relative/a.jpg"));
}

TEST_F(CacheFixture, WrittenThumbnailsComeBackWithTheImageFacts) {
  const std::string img = images + "grey.bmp";
  ASSERT_TRUE(browse_fixtures::Save(img, browse_fixtures::Picture(120, 80, Qt::gray).convertToFormat(QImage::Format_Grayscale8)));
  const Thumbnails made = LoadFileThumbnails(img, ThumbnailOptions{});
  WriteThumbnailCache(img, made);
  const std::string c = *GetThumbnailCachePath(img);
  // The cache file keeps its real time of writing, far later than this date, and so counts as
  // fresh.
  touch(img, 0);
  // The layout: the path, the large header and rows, the small header and rows.
  const std::vector<uint8_t> b = bytes(c);
  // 120 by 80 scales to 96 by 64 in the large box and to 32 by 21 in the small one (80 * 32 / 120
  // = 21.3, cut).
  ASSERT_EQ(b.size(), 520u + 40 + Stride24(96) * 64 + 40 + Stride24(32) * 21);
  EXPECT_EQ(b[0], '/');
  EXPECT_EQ(b[1], 0);
  BITMAPINFOHEADER h;
  std::memcpy(&h, b.data() + 520, 40);
  EXPECT_EQ(h.biWidth, 96);
  EXPECT_EQ(h.biHeight, 64);
  // The headers carry facts about the original image in fields meant for other things: image flags
  // beside the plane bit, its size in the two resolution fields and its bit count in biClrUsed.
  EXPECT_EQ(h.biPlanes, 1 | kImageGrey8);
  EXPECT_EQ(h.biXPelsPerMeter, 120);
  EXPECT_EQ(h.biYPelsPerMeter, 80);
  EXPECT_EQ(h.biClrUsed, 8u);

  const CacheRead r = ReadThumbnailCache(img, std::nullopt, ThumbnailOptions{});
  ASSERT_TRUE(r.hit);
  EXPECT_EQ(r.thumbs.largeRows, made.largeRows);
  EXPECT_EQ(r.thumbs.smallRows, made.smallRows);
  EXPECT_EQ(r.thumbs.imageWidth, 120);
  EXPECT_EQ(r.thumbs.imageBitCount, 8);
  // Flags are set only when the planes field differs from 1, and come back with the plane bit
  // removed.
  EXPECT_EQ(r.flags, std::optional<uint16_t>(kImageGrey8));
  // This is the image's own time, not the cache file's.
  EXPECT_EQ(r.lastWrite, (FileTime{1577836800, 0}));
}

TEST_F(CacheFixture, StaleOrDamagedFilesAreDeleted) {
  const std::string img = image("a.png");
  struct Case {
    const char* what;
    std::function<void(const std::string& cacheFile)> spoil;
  } cases[] = {
      {"the same time as the image", [&](const std::string& c) { touch(c, 0); }},
      {"older than the image", [&](const std::string&) { touch(img, 20); }},
      {"another path", [&](const std::string& c) {
         auto b = bytes(c);
         // Byte 2 is the low byte of the path's second character. The touch afterwards keeps the
         // file younger than the image, so the content alone decides.
         b[2] = 'X';
         write(c, b);
         touch(c, 10);
       }},
      {"cut short", [&](const std::string& c) {
         auto b = bytes(c);
         // The loss falls in the small thumbnail's rows, at the end of the file.
         b.resize(b.size() - 7);
         write(c, b);
         touch(c, 10);
       }},
      {"a header larger than the box", [&](const std::string& c) {
         auto b = bytes(c);
         const int32_t huge = 60000;
         // Offset 520 skips the path and 4 more bytes skip biSize, which lands on the large
         // header's biWidth. 60000 exceeds the box and is refused before any row size is computed
         // from it.
         std::memcpy(b.data() + 520 + 4, &huge, 4);
         write(c, b);
         touch(c, 10);
       }},
      {"bytes after the rows", [&](const std::string& c) {
         auto b = bytes(c);
         // One more byte stays under the overall size limit, since 96 by 64 doesn't fill the
         // square box; the check that nothing follows the rows catches it.
         b.push_back(0);
         write(c, b);
         touch(c, 10);
       }},
  };
  for (const Case& k : cases) {
    // Made anew each round, because the previous read deleted the cache file and one case moved
    // the image's time.
    const std::string c = cached(img);
    // A hit beforehand proves that the miss below comes from the damage.
    ASSERT_TRUE(ReadThumbnailCache(img, std::nullopt, ThumbnailOptions{}).hit) << k.what;
    k.spoil(c);
    EXPECT_FALSE(ReadThumbnailCache(img, std::nullopt, ThumbnailOptions{}).hit) << k.what;
    EXPECT_FALSE(exists(c)) << k.what;
  }
}

TEST_F(CacheFixture, TheThreadsWorkTakesTheCacheAndRebuildsAStaleOne) {
  const std::string img = image("b.png");
  Produced first = ProduceThumbnails(img, std::nullopt, ThumbnailOptions{});
  EXPECT_FALSE(first.fromCache);
  const std::string c = *GetThumbnailCachePath(img);
  ASSERT_TRUE(exists(c));
  touch(img, 0);
  touch(c, 5);
  EXPECT_TRUE(ProduceThumbnails(img, std::nullopt, ThumbnailOptions{}).fromCache);
  // The image changes after caching: another picture, a later time. The stale cache is made again.
  image("b.png", Qt::red);
  // Second 9 is later than the cache's 5, so the entry is stale.
  touch(img, 9);
  Produced again = ProduceThumbnails(img, std::nullopt, ThumbnailOptions{});
  EXPECT_FALSE(again.fromCache);
  EXPECT_NE(again.thumbs.largeRows, first.thumbs.largeRows);
  touch(c, 30);
  EXPECT_EQ(ProduceThumbnails(img, std::nullopt, ThumbnailOptions{}).thumbs.largeRows, again.thumbs.largeRows);
}

TEST_F(CacheFixture, CleanupKeepsFilesOfExistingImagesAndClearRemovesAll) {
  const std::string kept = image("kept.png"), gone = image("gone.png");
  const std::string keptCache = cached(kept), goneCache = cached(gone);
  ::unlink(gone.c_str());
  // ReadThumbnailCache would call this entry stale, but the clean-up only asks whether the named
  // path still exists.
  image("kept.png", Qt::yellow);  // changed since: still kept by the clean-up
  const std::string stray = cache + "00/stray";
  ::mkdir((cache + "00").c_str(), 0755);
  write(stray, {1, 2, 3});  // too short to name a file
  // Each call handles one sub-folder, so all 256 are needed to cover the cache.
  for (int k = 0; k < 256; ++k) CleanupCacheFolder(k);
  EXPECT_TRUE(exists(keptCache));
  EXPECT_FALSE(exists(goneCache));
  EXPECT_FALSE(exists(stray));
  ClearThumbnailCache();
  EXPECT_FALSE(exists(keptCache));
}
