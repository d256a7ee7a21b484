// How the database's views show what a step of the model gave back: its failure and notes in one warning box,
// a server that cannot be reached with the question whether to try again, and the wait cursor around a step.
#pragma once

#include <functional>

#include "database/status.h"

// Shows the status's texts (nothing for an ok status without notes, or a silent failure). True when the server
// could not be reached and the user asked to try again.
bool ShowDbStatus(const DbStatus& status);
// Runs the step under the wait cursor; while it fails because the server cannot be reached and the user asks to
// try again, it runs again. What it finally gives is shown and returned.
DbStatus RunDbCommand(const std::function<DbStatus()>& step);

// The wait cursor for the life of the object (where there is a screen).
class DbWaitCursor {
 public:
  DbWaitCursor();
  ~DbWaitCursor();
  DbWaitCursor(const DbWaitCursor&) = delete;
  DbWaitCursor& operator=(const DbWaitCursor&) = delete;

 private:
  bool shown_ = false;
};
