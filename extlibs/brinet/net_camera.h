// A network camera: a stream received on its own thread (libavformat,
// libavcodec, libswscale to BGR24), reconnected with back-off after a drop,
// recorded into a file without re-encoding; parameters through the control
// channel of a brinet-camd when it has one.
#pragma once

#include <condition_variable>
#include <memory>
#include <thread>

#include "av_input.h"
#include "config.h"
#include "control.h"
#include "ser_file.h"
#include "source.h"

struct AVFormatContext;

namespace brinet {

class NetCamera final : public Source {
 public:
  // Connects (within the camera's time limit) and reads the first frame;
  // null when the stream cannot be reached.
  static std::unique_ptr<NetCamera> Open(const CameraConfig& config, const StrelnetDevice& device,
                                         std::unique_ptr<ControlClient> control, const std::string& streamUrl);
  ~NetCamera() override;

  int Record(const char* pathUtf8) override;
  int GetCodecs(uint32_t* fourcc, int capacity) override;

 protected:
  int Begin() override;
  void End() override;
  int GetSourcePara(int code, int* value) override;
  int PutSourcePara(int code, int value) override;

 private:
  NetCamera(const CameraConfig& c, const StrelnetDevice& d) : Source(d), config_(c) {}
  int Connect();
  void Run();
  // Sleeps up to ms unless stopped; false when stopped.
  bool Pause(int ms);
  void OnPacket(const AVPacket* pkt, const AVStream* st);
  bool OpenRecording();
  void CloseRecording();

  CameraConfig config_;
  std::string streamUrl_;
  std::unique_ptr<ControlClient> control_;
  bool watching_ = false;
  AvInput input_;
  std::atomic<int64_t> deadline_{0};  // steady ms after which a blocking read gives up
  Frame first_;
  bool haveFirst_ = false;

  std::mutex stopLock_;  // guards stop_ for the condition
  std::condition_variable stopWake_;
  std::atomic<bool> stop_{false};
  std::thread receiver_;  // started by Begin, joined by End

  void RecordFrame(const Frame& f);

  std::mutex recLock_;  // guards the recording below
  std::string recPath_;
  // SER holds raw frames: the decoded ones go there (there is nothing to re-encode).
  std::unique_ptr<SerWriter> serRec_;
  std::vector<uint8_t> serRow_;
  AVFormatContext* rec_ = nullptr;
  bool recKeySeen_ = false;
  int64_t recOffset_ = 0;  // output = input - offset, in the output's time base
  int64_t recLastDts_ = -1;
  bool recFirst_ = true;
};

}  // namespace brinet
