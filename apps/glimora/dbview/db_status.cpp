/*
 * Turns a DbStatus into a message box and repeats a step for as long as ShowDbStatus returns true,
 * which only Retry on an unreachable server gives.
 */
#include "dbview/db_status.h"

#include <QApplication>
#include <QCursor>

#include "widgets/msgbox.h"

bool ShowDbStatus(const DbStatus& status) {
  if (!status.HasText()) return false;
  if (status.code() == DbErrc::Unreachable) return AfxMessageBox(status.Text(), MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
  AfxMessageBox(status.Text(), MB_OK | MB_ICONWARNING);
  return false;
}

DbStatus RunDbCommand(const std::function<DbStatus()>& step) {
  for (;;) {
    DbStatus status;
    {
      DbWaitCursor wait;
      status = step();
    }
    if (!ShowDbStatus(status)) return status;
  }
}

DbWaitCursor::DbWaitCursor() {
  // Qt stacks override cursors, so shown_ keeps the destructor from removing one that this object
  // did not set.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    shown_ = true;
  }
}

DbWaitCursor::~DbWaitCursor() {
  if (shown_) QApplication::restoreOverrideCursor();
}
