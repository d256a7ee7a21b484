/*
 * Formats the status texts for recordings, batch waits and time lapses, and runs the batch record
 * as a small state machine over callbacks. Toggle starts the first recording, RecordingStopped
 * counts each one that ends and arms the timer, and OnTimer starts the next until done_ reaches
 * number_. Each callback in env_ is tested before use, so an unset one skips its step.
 */
#include "capture/record_status.h"

#include <algorithm>

namespace {

// The time field of a progress row: "=e/L" in seconds, minutes and seconds or hours, minutes and seconds.
WString TimeField(uint32_t e, uint32_t limit, bool hasLimit) {
  // The larger value picks the layout for both sides: 5 of 3600 seconds reads
  // "=00:00:05/01:00:00".
  if (hasLimit) {
    if (e >= 3600 || limit >= 3600)
      return Format(u"=%02u:%02u:%02u/%02u:%02u:%02u", e / 3600, e / 60 % 60, e % 60, limit / 3600, limit / 60 % 60,
                    limit % 60);
    if (e >= 60 || limit >= 60) return Format(u"=%02u:%02u/%02u:%02u", e / 60, e % 60, limit / 60, limit % 60);
    return Format(u"=%02u/%02u", e, limit);
  }
  if (e >= 3600) return Format(u"=%02u:%02u:%02u", e / 3600, e / 60 % 60, e % 60);
  return Format(u"=%02u:%02u", e / 60, e % 60);
}

}  // namespace

WString FormatRecordProgress(const RecordProgress& p, const KeyText& key, std::optional<std::pair<uint32_t, uint32_t>> batch) {
  WString text = batch ? Format(u"%s: %u/%u; ", key("ids_batchrecord"), batch->first, batch->second)
                       : Format(u"%s: ", key("ids_record"));
  text += key("ids_time") + TimeField(p.elapsed, p.timeLimit, p.timeLimit != 0);
  const WString frame = key("ids_frame");
  // A plain recording with a time limit under a minute has no blank before the file field.
  const bool tight = !batch && p.timeLimit && !p.frameLimit && p.elapsed < 60 && p.timeLimit < 60;
  // Without limits, a plain recording shows no frame field until the first frame arrives; a batch
  // row shows "frame=0".
  if (p.frameLimit) text += Format(u"; %s=%u/%u", frame, p.frames, p.frameLimit);
  else if (batch || p.timeLimit || p.frames > 0) text += Format(u"; %s=%u", frame, p.frames);
  text += Format(tight ? u";%s=%.1fM; %s=%.1fG" : u"; %s=%.1fM; %s=%.1fG", key("ids_file"), p.fileMiB, key("ids_free"),
                 p.freeGiB);
  return text;
}

WString FormatBatchWait(uint32_t done, uint32_t number, uint32_t waited, uint32_t interval, double freeGiB, const KeyText& key) {
  // A late timer must not show more than the full wait: 50 of 30 reads 30/30.
  waited = std::min(waited, interval);
  if (interval < 60)
    return Format(u"%s: %u/%u; %s=%02u/%02u; %s=%.1fG", key("ids_batchrecord"), done, number, key("ids_time"), waited,
                  interval, key("ids_free"), freeGiB);
  return Format(u"%s: %u/%u; %s=%02u:%02u/%02u:%02u; %s=%.1fG", key("ids_batchrecord"), done, number, key("ids_time"),
                waited / 60, waited % 60, interval / 60, interval % 60, key("ids_free"), freeGiB);
}

WString FormatAutoCaptureStatus(int remaining, int total, bool limited, std::optional<std::pair<double, double>> avi,
                                const KeyText& key) {
  WString text = limited ? Format(u"%s: %u/%u", key("ids_autocapture"), static_cast<unsigned>(total - remaining),
                                  static_cast<unsigned>(total))
                         : Format(u"%s: %u", key("ids_autocapture"), static_cast<unsigned>(total - remaining));
  if (avi) text += Format(u"; %s: %.1fM; %s: %.1fG", key("ids_file"), avi->first, key("ids_free"), avi->second);
  return text;
}

int ClampBatchNumber(int v) { return std::clamp(v, 2, 10000); }
// The unsigned comparison also catches negatives: -1 becomes a huge number and gives 36000.
int ClampBatchInterval(int v) { return static_cast<unsigned>(v) > 36000u ? 36000 : v; }

void BatchRecord::Toggle(int number, int interval) {
  if (active_) {
    // Cleared before stop(), so a RecordingStopped call made from within it returns early and arms
    // no new timer.
    active_ = false;
    if (env_.killTimer) env_.killTimer();
    if (env_.recording && env_.recording() && env_.stop) env_.stop();
    lockByRecording();
    return;
  }
  // Checked only for starting; a running batch can be stopped in any state.
  if (env_.qualifies && !env_.qualifies()) return;
  active_ = true;
  done_ = 0;
  stopTick_ = 0;
  number_ = ClampBatchNumber(number);
  interval_ = ClampBatchInterval(interval);
  startOne();
}

void BatchRecord::startOne() {
  fresh_ = true;
  // A path that cannot be made leaves the batch armed without a recording until the user stops it.
  if (env_.makePath)
    if (auto target = env_.makePath(); target && env_.start) env_.start(*target);
  // Asked after the start attempt, so lock gets true only if a recording is running.
  lockByRecording();
}

void BatchRecord::RecordingStopped() {
  // A call while a recording still runs is not counted.
  if (!active_ || (env_.recording && env_.recording())) return;
  ++done_;
  if (done_ < number_) {
    stopTick_ = env_.now ? env_.now() : 0;
    // Seconds to milliseconds; the 36000 clamp keeps the product at 36000000, within int.
    if (env_.startTimer) env_.startTimer(interval_ * 1000);
  } else {
    active_ = false;
    done_ = number_ = interval_ = 0;
    stopTick_ = 0;
  }
}

void BatchRecord::OnTimer() {
  // Comes before the checks, so a tick that starts nothing also ends the timer.
  if (env_.killTimer) env_.killTimer();
  if (!active_ || done_ >= number_) return;
  if ((env_.qualifies && !env_.qualifies()) || (env_.recording && env_.recording())) return;
  startOne();
}
