// The end of a modeless tool window: it closes, tells its owner once, and is deleted later.
#pragma once

#include <functional>

#include "widgets/dialog.h"

inline void CloseModeless(CDialog& d, std::function<void()>& onClosed) {
  d.CDialog::OnCancel();
  if (onClosed) {
    auto done = std::move(onClosed);
    onClosed = nullptr;
    done();
  }
  d.deleteLater();
}
