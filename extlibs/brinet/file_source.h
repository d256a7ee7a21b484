// Video files for playback ("*" + path): SER read here, anything else
// through libavformat.
#pragma once

#include <condition_variable>
#include <memory>
#include <thread>

#include "av_input.h"
#include "ser_file.h"
#include "source.h"

namespace brinet {

class FileSource final : public Source {
 public:
  // Null when the file cannot be read as video.
  static std::unique_ptr<FileSource> Open(const std::string& path);
  ~FileSource() override;

  int Step() override;
  int GetPos(unsigned* ms) override;
  int PutPos(unsigned ms) override;
  int GetDuration(unsigned* ms) override;

 protected:
  int Begin() override;
  void End() override;

 private:
  explicit FileSource(const StrelnetDevice& d) : Source(d) {}
  // The next frame of the file; false at its end (or on a read error).
  bool ReadNext(Frame* f);
  void SeekTo(int64_t ms);
  void Run();

  std::string path_;
  std::unique_ptr<SerReader> ser_;
  std::unique_ptr<AvInput> av_;
  int serNext_ = 0;
  Frame pending_;  // the first frame, read at the open for its size
  bool havePending_ = false;
  int64_t durationMs_ = 0;

  std::mutex lock_;  // guards the requests below
  std::condition_variable wake_;
  bool quit_ = false;
  int steps_ = 0;
  int64_t seekMs_ = -1;
  std::atomic<int64_t> posMs_{0};
  std::thread worker_;  // started by Begin, joined by End
};

}  // namespace brinet
