// Counting's place in the application: the image view's count commands, the count each count window keeps
// (its segmentation handle, mode, block, settings and unlabelled image), its result list, and the pop-up
// "C&ount" of the image window's menu.
#pragma once

#include <vector>

#include "count/count_result.h"
#include "count/count_settings.h"
#include "count/segm_library.h"

class CScopeView;

namespace count {

// The count a window keeps.
struct ViewCount {
  SegmHandle handle;
  int mode = 0;
  alignas(8) IpexSegmParams params{};  // its doubles read in place
  OutlineSettings outline;
  CountSettings settings;
  COLORREF preview = 0;
  PackedDib unlabelled;
  std::vector<SegmResult> records;
};

// The count of a view, or null.
ViewCount* CountOf(const CScopeView& view);

// Once, before the application starts and after the image views are registered.
void RegisterCountArea();

// Counts on the handle with the block and opens the count in a new numbered window beside the view; the
// handle goes with the count (released when nothing was counted). False when no window was made. Every count
// runs on the progress dialog's worker, the window answering meanwhile; a cancelled one changes nothing.
bool OpenCountWindow(CScopeView& view, int mode, SegmHandle handle, const IpexSegmParams& params,
                     const OutlineSettings& outline, const CountSettings& settings, COLORREF preview);

// The window's own count takes new settings and its block: counted again on its handle, labelled, its
// result list refilled, the window marked modified.
void ApplyCount(CScopeView& view, const IpexSegmParams& params, const OutlineSettings& outline,
                const CountSettings& settings, COLORREF preview);
// The window's count drawn again from its stored block (after a reopened dialog closed without OK).
void ReapplyCount(CScopeView& view);

// The threshold commands (modes 0-2): a new count in a new window, or the options of the window's own count.
void OnCountThreshold(CScopeView& view, int mode);
// Command 30259: the result list of the view's count opens, or closes when it is open.
void OnCountResult(CScopeView& view);
// Command 30237: the manual count dialog on the view (one in the application; it leaves another view).
void OnCountManual(CScopeView& view);
class CCountManualDlg;
CCountManualDlg* ManualCountDialog();
// An activated view takes the manual count dialog from the view it counts on.
void FollowActiveView(CScopeView& view);

// The labels again from the unlabelled image: every object, or only the numbers given.
void ShowSelectedObjects(CScopeView& view, const std::vector<int>& numbers);

}  // namespace count
