// The thumbnail thread over real files: a whole pass with every kind of file, the walk from the first visible
// item, changes of the list while it decodes, and a folder of 5,000 files listed, thumbnailed and taken from
// the cache again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "browser/cache.h"
#include "browser/files.h"
#include "browser/fixtures.h"
#include "browser/worker.h"

using namespace browse;

namespace {

// A list with its thread, changed as the user interface changes it, and a wait for the end of a pass.
struct Harness {
  ItemList list;
  ThumbnailThread thread{list, ThumbnailOptions{}};
  std::mutex m;  // guards passes and done
  std::condition_variable cv;
  int passes = 0;
  std::vector<uint64_t> done;  // serials in the order the thread finished them
  Harness() {
    thread.onItemDone = [this](const ItemPtr& i) {
      std::lock_guard<std::mutex> l(m);
      done.push_back(i->serial);
    };
    thread.onPassComplete = [this] {
      std::lock_guard<std::mutex> l(m);
      ++passes;
      cv.notify_all();
    };
    thread.control = ThumbnailThread::kAbort;  // until the first release
    thread.Start();
  }
  ~Harness() { thread.Stop(); }
  // The user interface's change of the list: abort, lock, change, release.
  void Change(const std::function<void(std::vector<ItemPtr>&)>& fn, int firstVisible = 0) {
    thread.control = ThumbnailThread::kAbort;
    std::unique_lock<std::mutex> lock(list.lock);
    fn(list.items);
    list.Changed();
    thread.passComplete = 0;
    thread.firstVisible = firstVisible;
    lock.unlock();
    thread.control = ThumbnailThread::kRun;
    thread.Wake();
  }
  // Waits until a pass completed with every item done.
  // The thread calls back holding the list's lock, so the list is read only after m is let go.
  bool WaitAllDone() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int seen = -1;
    for (;;) {
      {
        std::unique_lock<std::mutex> l(m);
        if (!cv.wait_until(l, deadline, [&] { return thread.passComplete && passes != seen; })) return false;
        seen = passes;
      }
      std::lock_guard<std::mutex> g(list.lock);
      if (std::all_of(list.items.begin(), list.items.end(), [](const ItemPtr& i) { return i->Done(); })) return true;
    }
  }
};

struct ThreadFixture : ::testing::Test {
  QTemporaryDir dir;
  std::string folder;
  void SetUp() override {
    folder = dir.path().toStdString() + "/f/";
    ::mkdir(folder.c_str(), 0755);
    SetCacheFolder(dir.path().toStdString() + "/cache/");
    SetDriveClassifier([](const std::string&) { return true; });
    SetFileTypeFilter(nullptr);
  }
  void TearDown() override {
    SetDriveClassifier(nullptr);
    SetCacheFolder({});
  }
  std::vector<ItemPtr> listed() {
    std::vector<Listed> l;
    EXPECT_TRUE(ScanFolder(folder, l));
    std::vector<ItemPtr> items;
    for (Listed& x : l) items.push_back(NewBrowseItem(std::move(x.path), std::move(x.target)));
    SortBrowseItems(items, kSortName, 0, nullptr);
    return items;
  }
};

}  // namespace

TEST_F(ThreadFixture, ThumbnailThreadFillsEveryItemAndTheCacheServesTheNextListing) {
  const QImage pic = browse_fixtures::Picture(160, 120, QColor(90, 40, 160));
  ASSERT_TRUE(browse_fixtures::Save(folder + "a.png", pic));
  ASSERT_TRUE(browse_fixtures::Save(folder + "b.jpg", pic));
  ASSERT_TRUE(browse_fixtures::Save(folder + "c.tif", pic.convertToFormat(QImage::Format_RGBX64)));
  std::ofstream(folder + "d.png") << "not a picture";
  ASSERT_EQ(::symlink((folder + "a.png").c_str(), (folder + "e.png.lnk").c_str()), 0);
  Harness h;
  h.Change([&](std::vector<ItemPtr>& items) { items = listed(); });
  ASSERT_TRUE(h.WaitAllDone());
  std::vector<int> widths;
  for (const ItemPtr& i : h.list.items) widths.push_back(i->thumbs.largeWidth);
  EXPECT_EQ(widths, (std::vector<int>{96, 96, 96, 0, 96}));  // d.png is done without thumbnails
  EXPECT_EQ(h.list.items[2]->thumbs.imageBitCount, 48);
  EXPECT_EQ(h.list.items[4]->thumbs.largeRows, h.list.items[0]->thumbs.largeRows);  // the link shows its target
  EXPECT_FALSE(h.list.items[0]->lastWrite.IsZero());

  // The next listing of the folder takes every one from the cache (their times put before the cache's), the
  // file that gives no thumbnail too: it is not read again.
  for (const char* n : {"a.png", "b.jpg", "c.tif", "d.png"}) {
    const struct timespec t[2] = {{1577836800, 0}, {1577836800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder + n).c_str(), t, 0), 0);
  }
  std::vector<ItemPtr> again = listed();
  for (const ItemPtr& i : again) {
    const Produced p = ProduceThumbnails(i->path, i->linkTarget, ThumbnailOptions{});
    EXPECT_TRUE(p.fromCache) << i->Name();
    EXPECT_EQ(p.thumbs.HasAny(), i->Name() != "d.png") << i->Name();
  }
  // A file that cannot be read at all (gone, or not readable) gets no entry: it may be readable later.
  ::unlink((folder + "d.png").c_str());
  EXPECT_FALSE(ProduceThumbnails(folder + "d.png", std::nullopt, ThumbnailOptions{}).fromCache);
}

TEST_F(ThreadFixture, ThumbnailThreadStartsAtTheFirstVisibleItem) {
  ASSERT_TRUE(browse_fixtures::Save(folder + "p.png", browse_fixtures::Picture(64, 48, Qt::darkCyan)));
  std::vector<ItemPtr> items;
  for (int k = 0; k < 20; ++k) items.push_back(NewBrowseItem(folder + "p.png"));
  Harness h;
  h.Change([&](std::vector<ItemPtr>& v) { v = items; }, 10);
  ASSERT_TRUE(h.WaitAllDone());
  std::vector<uint64_t> expected;
  for (int k = 10; k < 20; ++k) expected.push_back(items[static_cast<size_t>(k)]->serial);
  for (int k = 0; k < 10; ++k) expected.push_back(items[static_cast<size_t>(k)]->serial);
  EXPECT_EQ(h.done, expected);
}

TEST_F(ThreadFixture, ThumbnailThreadGivesWayToChangesOfTheList) {
  for (int k = 0; k < 30; ++k)
    ASSERT_TRUE(browse_fixtures::Save(folder + std::to_string(k) + ".jpg", browse_fixtures::Picture(800, 600, QColor(k * 8, 90, 120))));
  Harness h;
  h.Change([&](std::vector<ItemPtr>& v) { v = listed(); });
  // While it decodes: a scroll moves the start, the list is sorted the other way, then replaced by half of it.
  for (int round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    h.thread.firstVisible = 20;
    h.thread.control = ThumbnailThread::kRestart;
    h.thread.Wake();
    h.Change([](std::vector<ItemPtr>& v) { SortBrowseItems(v, kSortName, 1, nullptr); });
  }
  std::vector<ItemPtr> dropped;
  h.Change([&](std::vector<ItemPtr>& v) {
    dropped.assign(v.begin() + 15, v.end());
    v.resize(15);
  });
  ASSERT_TRUE(h.WaitAllDone());
  EXPECT_EQ(h.list.items.size(), 15u);
  // Whatever the thread made for a dropped item before it went is all it got: nothing after the removal.
  {
    std::lock_guard<std::mutex> l(h.m);
    for (const ItemPtr& d : dropped) EXPECT_LE(std::count(h.done.begin(), h.done.end(), d->serial), 1);
  }
  // Dropped thumbnails are made again; the selected bit survives the thread's done bit.
  h.Change([](std::vector<ItemPtr>& v) {
    v[3]->SetSelected(true);
    DropThumbnails(*v[3]);
  });
  ASSERT_TRUE(h.WaitAllDone());
  EXPECT_TRUE(h.list.items[3]->Selected());
  EXPECT_EQ(h.list.items[3]->thumbs.largeWidth, 96);
}

TEST_F(ThreadFixture, FiveThousandFilesAreListedThumbnailedAndCached) {
  const QImage pic = browse_fixtures::Picture(24, 16, Qt::darkGreen);
  ASSERT_TRUE(browse_fixtures::Save(folder + "0000.png", pic));
  std::vector<uint8_t> png;
  ASSERT_TRUE(ReadWholeFile(folder + "0000.png", png));
  const std::string bytes(png.begin(), png.end());
  for (int k = 1; k < 5000; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", k);
    std::ofstream(folder + name, std::ios::binary) << bytes;
  }
  std::vector<ItemPtr> items = listed();
  ASSERT_EQ(items.size(), 5000u);
  Harness h;
  h.Change([&](std::vector<ItemPtr>& v) { v = items; });
  ASSERT_TRUE(h.WaitAllDone());
  for (const ItemPtr& i : h.list.items) ASSERT_EQ(i->thumbs.largeWidth, 24) << i->path;
  // A second listing finds all 5,000 in the cache, and the change check finds none changed.
  const struct timespec t[2] = {{1577836800, 0}, {1577836800, 0}};
  size_t hits = 0, unchanged = 0;
  for (const ItemPtr& i : listed()) {
    utimensat(AT_FDCWD, i->path.c_str(), t, 0);
    const Produced p = ProduceThumbnails(i->path, std::nullopt, ThumbnailOptions{});
    hits += p.fromCache;
    unchanged += CheckFileChanged(i->path, std::nullopt, p.lastWrite).verdict == kUnchanged;
  }
  EXPECT_EQ(hits, 5000u);
  EXPECT_EQ(unchanged, 5000u);
}
