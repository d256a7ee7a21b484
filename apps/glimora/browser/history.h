// The folders pane's back and forward history of visited folders. No widget.
//
// Every folder the tree selects joins the end of the back list; its last entry is the current folder. Back
// moves the current folder to the forward list and gives the one before it to select (whose selection joins
// the back list again); Forward gives the last forward entry to select. Selecting by hand never clears the
// forward list.
#pragma once

#include <deque>
#include <optional>
#include <string>

namespace browse {

class FolderHistory {
 public:
  void Visited(const std::string& folder) { back_.push_back(folder); }
  bool CanBack() const { return back_.size() >= 2; }
  bool CanForward() const { return !forward_.empty(); }
  // The folder to select, or nothing.
  std::optional<std::string> Back();
  std::optional<std::string> Forward();
  const std::deque<std::string>& BackList() const { return back_; }
  const std::deque<std::string>& ForwardList() const { return forward_; }

 private:
  std::deque<std::string> back_, forward_;
};

}  // namespace browse
