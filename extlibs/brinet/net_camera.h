// A network camera: a stream received on its own thread from the open to the
// close (RTSP through FFmpeg behind the relay of rtsp_guard.h, HTTP MJPEG
// through http_mjpeg.h), reconnected with back-off after a drop, recorded into
// a file without re-encoding; parameters through the control channel of a
// brinet-camd when it has one. Frames are delivered from a start to a stop;
// in between they are read and dropped, so a start never delivers old ones.
#pragma once

#include <condition_variable>
#include <memory>
#include <thread>

#include "config.h"
#include "control.h"
#include "rtsp_guard.h"
#include "ser_file.h"
#include "source.h"
#include "stream_input.h"

struct AVCodecParameters;
struct AVFormatContext;

namespace brinet {

class NetCamera final : public Source {
 public:
  // Connects and reads the first frame before the deadline; null when the
  // stream cannot be reached.
  static std::unique_ptr<NetCamera> Open(const CameraConfig& config, const StrelnetDevice& device,
                                         std::unique_ptr<ControlClient> control, const std::string& streamUrl,
                                         Deadline until);
  ~NetCamera() override;

  int Record(const char* pathUtf8) override;
  int GetCodecs(uint32_t* fourcc, int capacity) override;

 protected:
  void Opened() override;
  void Closing() override;
  int Begin() override;
  void End() override;
  int GetSourcePara(int code, int* value) override;
  int PutSourcePara(int code, int value) override;

 private:
  // Damaged frames in a row that raise the error event.
  static constexpr int kDamagedRun = 10;
  // How far a recorded packet's time may run ahead of its arrival before the
  // recording goes by the arrival instead.
  static constexpr int64_t kRecordingLeadMs = 2000;

  NetCamera(const CameraConfig& c, const StrelnetDevice& d) : Source(d), config_(c) {}
  // Opens the stream and decodes its first frame into first_.
  int Connect(Deadline until);
  void CloseInput();
  // A camera server's stream URL again (its ticket lasts as long as the
  // control connection that got it).
  bool RefreshStreamUrl();
  void Run();
  // Sleeps up to ms unless stopped; false when stopped.
  bool Pause(int ms);
  bool OnReceiver() const { return receiver_.get_id() == std::this_thread::get_id(); }
  void DeliverNow(Frame& f);
  void KeepCodec();
  void OnPacket(const AVPacket* pkt, AVRational timeBase);
  bool WritePacket(const AVPacket* pkt, AVRational timeBase);
  void RecordingFailed();
  bool OpenRecording();
  // False when a write of the recording, or its end, failed.
  bool CloseRecording();
  void RecordFrame(const Frame& f);

  CameraConfig config_;
  std::unique_ptr<ControlClient> control_;
  bool watching_ = false;  // changed under Source's mode lock
  // The receive thread's own (and the opening thread's before it starts):
  std::string streamUrl_;
  std::unique_ptr<StreamInput> input_;
  RtspGuard guard_;
  Frame first_;
  std::atomic<int64_t> deadline_{0};  // steady ms after which a blocking read gives up

  std::mutex stopLock_;  // guards stop_ for the condition
  std::condition_variable stopWake_;
  std::atomic<bool> stop_{false};
  std::thread receiver_;  // started by Opened, ended by Closing

  // A frame is handed to the program without a lock held (its callbacks may
  // call back in); End waits until none is being handed over.
  std::mutex deliverLock_;  // guards delivering_ and handing_
  std::condition_variable handed_;
  bool delivering_ = false;
  int handing_ = 0;
  std::atomic<bool> wanted_{false};  // frames are converted: delivering or recording

  std::mutex recLock_;  // guards the recording and the codec copy below
  AVCodecParameters* codec_ = nullptr;  // the stream's, for the recording and the codec list
  AVRational codecTimeBase_{1, 1000};
  uint32_t fourcc_ = 0;
  std::string recPath_;
  // SER holds raw frames: the decoded ones go there (there is nothing to re-encode).
  std::unique_ptr<SerWriter> serRec_;
  std::vector<uint8_t> serRow_;
  std::atomic<bool> recording_{false};
  bool recFailed_ = false;  // a write failed: the stop reports it
  AVFormatContext* rec_ = nullptr;
  bool recKeySeen_ = false;
  int64_t recOffset_ = 0;  // output = input - offset, in the output's time base
  int64_t recLastDts_ = -1;
  int64_t recLastArrivalMs_ = 0;  // steady ms of the last packet written
  bool recFirst_ = true;
};

}  // namespace brinet
