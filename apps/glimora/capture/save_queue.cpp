/*
 * Hands capture jobs from producers to a few worker threads that write them as image files. Queue
 * counts a job and pushes it, work takes it out and writes it, and dropped handles jobs still
 * queued when the workers stop. All three paths lower the same pending count, which Finish waits
 * on at exit. The count is lowered after the job's callbacks have run, so a count of zero means
 * that names are released too.
 */
#include "capture/save_queue.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include "safefile/safefile.h"

SaveQueue::SaveQueue(WorkerGroup& workers, SaveQueueEnv env)
    : workers_(workers), env_(std::move(env)), queue_([this](SaveJob& job) { dropped(job); }) {
  // The thread library may report 0 processors when it cannot tell; WorkersFor turns that into one
  // worker.
  if (!env_.processorCount) env_.processorCount = [] { return std::thread::hardware_concurrency(); };
  if (!env_.availableMemory) env_.availableMemory = AvailablePhysicalMemory;
  if (!env_.write) env_.write = [](const SaveJob& j) { return WriteDibFile(j.image.get(), j.path); };
  // The workers run on this object, so the group must be stopped before the queue is destroyed.
  workers_.AddQueue(&queue_);
}

int SaveQueue::WorkersFor(unsigned processors) { return processors > 12 ? 3 : processors > 8 ? 2 : 1; }

bool SaveQueue::Queue(SaveJob job) {
  // Copied because the job is moved away below, while a refused push still has to release its
  // name.
  const WString path = job.path;
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(pendingLock_);
    // Counted before the push: a fast worker could otherwise finish the job first and take the
    // unsigned count below zero.
    ++pending_;
    // Tested and set under the lock, so of several producers arriving together only one starts the
    // workers.
    if (started_ == 0) {
      started_ = static_cast<size_t>(WorkersFor(env_.processorCount()));
      start = true;
    }
  }
  if (!queue_.Push(std::move(job), workers_.Stopping())) {
    {
      std::lock_guard<std::mutex> lock(pendingLock_);
      --pending_;
    }
    // Finish may be waiting on this count as well. The failed callback is not called here; the
    // caller learns of the refusal from the result.
    pendingCv_.notify_all();
    if (env_.done) env_.done(path);
    return false;
  }
  if (start)
    for (size_t i = 0; i < started_; ++i) workers_.Start([this] { work(); });
  return true;
}

bool SaveQueue::CanQueueMore() const {
  // True from exactly 1 GiB upwards. An unknown amount reads as 0, so the queue length decides.
  // Size leaves out jobs already being written.
  if (env_.availableMemory() > 0x3FFFFFFFull) return true;
  return queue_.Size() <= 3;
}

size_t SaveQueue::Pending() const {
  std::lock_guard<std::mutex> lock(pendingLock_);
  return pending_;
}

size_t SaveQueue::WorkersStarted() const {
  std::lock_guard<std::mutex> lock(pendingLock_);
  return started_;
}

void SaveQueue::Finish(const std::function<void(size_t, size_t)>& progress) {
  std::unique_lock<std::mutex> lock(pendingLock_);
  // The total is fixed here. Jobs queued later can lift the count above it, and the min in report
  // then gives 0 done instead of wrapping: total 6 with 7 pending gives 0, with 4 pending gives 2.
  const size_t total = pending_;
  if (total == 0) return;
  // No real count has this value, so the first report of 0 is not taken for a repeat.
  size_t reported = SIZE_MAX;
  auto report = [&] {  // unlocked while the caller shows it
    const size_t done = total - std::min(pending_, total);
    if (!progress || done == reported) return;
    reported = done;
    lock.unlock();
    progress(done, total);
    lock.lock();
  };
  report();  // at once, before the first job is done
  while (pending_ > 0 && !workers_.Stopping().Cancelled()) {
    // Read again on each round, because the count may have moved while progress ran unlocked;
    // progress can therefore skip numbers.
    const size_t last = pending_;
    pendingCv_.wait(lock, [&] { return pending_ != last || workers_.Stopping().Cancelled(); });
    report();
  }
  report();  // the last jobs may have ended while the progress was shown
}

void SaveQueue::work() {
  while (auto job = queue_.Wait(workers_.Stopping())) {
    write(*job);
    // Called after a failed write too, since the name is free either way.
    if (env_.done) env_.done(job->path);
    job.reset();  // the image freed before the count says it is done
    {
      std::lock_guard<std::mutex> lock(pendingLock_);
      --pending_;
    }
    pendingCv_.notify_all();
  }
}

void SaveQueue::dropped(SaveJob& job) {
  // The workers stopped with the job unwritten (queued after the exit's last wait): it is reported as a
  // failed save, and its name released.
  std::fprintf(stderr, "Glimora: the capture %s was not saved: the program was ending\n", WToUtf8(job.path).c_str());
  if (env_.failed) env_.failed(job.path);
  if (env_.done) env_.done(job.path);
  {
    std::lock_guard<std::mutex> lock(pendingLock_);
    --pending_;
  }
  pendingCv_.notify_all();
}

void SaveQueue::write(const SaveJob& job) {
  if (!env_.write(job)) {
    if (env_.failed) env_.failed(job.path);
    return;
  }
  // The list setting is asked for each job after its write, so switching it off also affects jobs
  // already queued.
  if (job.info.timestamp == 0 || !env_.timestampList || !env_.timestampList()) return;
  const QFileInfo file(WToQt(job.path));
  const std::string line = std::to_string(job.info.timestamp) + "\t" + std::to_string(job.info.frameNumber) + "\t" +
                           file.fileName().toStdString() + "\n";
  std::lock_guard<std::mutex> lock(timestampLock_);
  // Declared after the lock and so closed before it is released: the line is flushed to the file
  // before another worker appends.
  std::ofstream out((file.absolutePath() + "/timestamp.txt").toStdString(), std::ios::app | std::ios::binary);
  if (out) out << line;  // a list that cannot be opened is skipped
}

uint64_t AvailablePhysicalMemory() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t value = 0;
  std::string unit;
  // Reads name, number and unit in threes; the number is in kB, so 2048 becomes 2097152 bytes.
  while (in >> key >> value >> unit)
    if (key == "MemAvailable:") return value * 1024;
  return 0;
}

bool WriteDibFile(const void* dib, const WString& path) {
  if (!dib) return false;
  void* narrowed = nullptr;
  if (DibIsHighBitRgb(dib)) {
    // The converted copy belongs to this function and is freed at the end; the caller's DIB is
    // only read.
    narrowed = DibConvert48To24(dib);
    if (!narrowed) return false;
    dib = narrowed;
  }
  const BITMAPINFOHEADER* h = DibHeader(dib);
  const int w = h->biWidth, ht = h->biHeight < 0 ? -h->biHeight : h->biHeight;
  const bool bottomUp = h->biHeight > 0;
  bool ok = false;
  if ((h->biBitCount == 24 || h->biBitCount == 8) && w > 0 && ht > 0) {
    QImage img(w, ht, h->biBitCount == 24 ? QImage::Format_RGB888 : QImage::Format_Indexed8);
    if (h->biBitCount == 8) {
      QVector<QRgb> table;
      const RGBQUAD* colours = DibColors(dib);
      for (int i = 0; i < DibColorCount(dib); ++i)
        table.push_back(qRgb(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue));
      img.setColorTable(table);
    }
    const uint8_t* bits = DibBits(dib);
    const uint32_t stride = DibStride(dib);
    for (int y = 0; y < ht; ++y) {
      // A positive height means the bottom row is stored first: with two rows, y = 0 reads row 1.
      // Rows are copied one by one because the two strides may differ.
      const uint8_t* row = bits + static_cast<size_t>(bottomUp ? ht - 1 - y : y) * stride;
      uint8_t* out = img.scanLine(y);
      if (h->biBitCount == 8) {
        std::copy(row, row + w, out);
      } else {
        for (int x = 0; x < w; ++x) {  // BGR in the DIB
          out[3 * x] = row[3 * x + 2];
          out[3 * x + 1] = row[3 * x + 1];
          out[3 * x + 2] = row[3 * x];
        }
      }
    }
    // Encoded whole in memory: a failed write leaves no partial file, and a file already there as it was.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The extension picks the encoder, in lower case, so "A.PNG" is written as png. If encoding
    // fails, the file is not touched.
    QImageWriter writer(&buffer, QFileInfo(WToQt(path)).suffix().toLower().toLatin1());
    ok = writer.write(img) && safefile::WriteFile(WToUtf8(path), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  }
  std::free(narrowed);
  return ok;
}
