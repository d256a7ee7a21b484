// The application's database state: the current database (one open CDb or none) and the hooks through which
// the database frame is closed and shown. The commands Connect, Disconnect, New and Drop, the automatic
// connection at start-up and the reopen after a schema change work on it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "database/db.h"

class DbSession {
 public:
  static DbSession& Instance();

  CDb* Current() const { return current_.get(); }
  bool IsOpen() const { return current_ && current_->IsOpen(); }

  // The database frame, given by the frame's area: close it (WM_CLOSE), bring it to the front or make it.
  std::function<void()> closeFrame;
  std::function<void()> showFrame;

  // After the connect dialog's OK: a new database from the form; when it opens and loads it becomes current
  // and the frame is shown. While a database is open, only the frame is shown.
  DbStatus Connect(const DbConnectParams& form);
  // Closes the frame and releases the current database.
  void Disconnect();
  // The automatic connection at start-up: from the profile, no frame.
  DbStatus AutoConnect();
  // After a schema change: closes the frame, releases the database, connects from the profile again and shows
  // a new frame.
  DbStatus Reopen();
  // New after the wizard: the created database becomes current with its frame.
  DbStatus CreateNew(const DbConnectParams& form, const std::vector<DbColumnDef>& defs);
  // Drop (the caller has asked the user): drops the current database's tables; none is current after.
  DbStatus Drop();
  // Makes the database current (replacing and releasing the previous one), without touching the frame.
  void Adopt(std::unique_ptr<CDb> db);

 private:
  std::unique_ptr<CDb> ConnectFromProfile(DbStatus& status);
  void CloseFrame() {
    if (closeFrame) closeFrame();
  }
  void ShowFrame() {
    if (showFrame) showFrame();
  }
  std::unique_ptr<CDb> current_;
};
