/*
 * Opens, swaps and releases the one current database and keeps the frame in step with it. Connect,
 * AutoConnect and CreateNew prepare a database in a local pointer and make it current only on
 * success, so a failure leaves current_ as it was.
 */
#include "database/session.h"

#include "database/create.h"

DbSession& DbSession::Instance() {
  static DbSession session;
  return session;
}

void DbSession::Adopt(std::unique_ptr<CDb> db) { current_ = std::move(db); }

DbStatus DbSession::Connect(const DbConnectParams& form) {
  if (IsOpen()) {
    ShowFrame();
    return {};
  }
  auto db = std::make_unique<CDb>();
  DbStatus status = ConnectDatabase(*db, &form, true);
  if (status) status = db->LoadConfig();
  if (!status) return status;
  current_ = std::move(db);
  ShowFrame();
  return status;
}

void DbSession::Disconnect() {
  // The frame closes first, while the database it shows still exists.
  CloseFrame();
  current_.reset();
}

std::unique_ptr<CDb> DbSession::ConnectFromProfile(DbStatus& status) {
  auto db = std::make_unique<CDb>();
  status = ConnectDatabase(*db, nullptr, true);
  if (status) status = db->LoadConfig();
  if (!status) return nullptr;
  return db;
}

DbStatus DbSession::AutoConnect() {
  DbStatus status;
  std::unique_ptr<CDb> db = ConnectFromProfile(status);
  if (db) current_ = std::move(db);
  return status;
}

DbStatus DbSession::Reopen() {
  CloseFrame();
  // The old database is released before connecting, so after a failure none is current.
  current_.reset();
  DbStatus status;
  current_ = ConnectFromProfile(status);
  if (current_) ShowFrame();
  return status;
}

DbStatus DbSession::CreateNew(const DbConnectParams& form, const std::vector<DbColumnDef>& defs) {
  DbStatus status;
  // Created before the old frame closes, so a failure leaves the old session in place.
  std::unique_ptr<CDb> db = CreateImageDatabase(form, defs, status);
  if (!db) return status;
  CloseFrame();
  current_ = std::move(db);
  ShowFrame();
  return status;
}

DbStatus DbSession::Drop() {
  if (!IsOpen()) return DbStatus::Fail(DbErrc::Silent, "");
  CloseFrame();
  // Moved out first: current_ is already empty while the tables are dropped, whatever the result.
  std::unique_ptr<CDb> db = std::move(current_);
  return DropImageDatabase(*db);
}
