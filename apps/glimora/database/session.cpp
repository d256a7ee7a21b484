#include "database/session.h"

#include <i18n/i18n.h>

#include "database/create.h"
#include "widgets/msgbox.h"

DbSession& DbSession::Instance() {
  static DbSession session;
  return session;
}

void DbSession::Adopt(std::unique_ptr<CDb> db) { current_ = std::move(db); }

bool DbSession::Connect(const DbConnectParams& form) {
  if (IsOpen()) {
    ShowFrame();
    return true;
  }
  auto db = std::make_unique<CDb>();
  if (!ConnectDatabase(*db, &form, true) || !db->LoadConfig()) return false;
  current_ = std::move(db);
  ShowFrame();
  return true;
}

void DbSession::Disconnect() {
  CloseFrame();
  current_.reset();
}

std::unique_ptr<CDb> DbSession::ConnectFromProfile() {
  auto db = std::make_unique<CDb>();
  if (!ConnectDatabase(*db, nullptr, true) || !db->LoadConfig()) return nullptr;
  return db;
}

bool DbSession::AutoConnect() {
  std::unique_ptr<CDb> db = ConnectFromProfile();
  if (!db) return false;
  current_ = std::move(db);
  return true;
}

bool DbSession::Reopen() {
  CloseFrame();
  current_.reset();
  current_ = ConnectFromProfile();
  if (!current_) return false;
  ShowFrame();
  return true;
}

bool DbSession::CreateNew(const DbConnectParams& form, const std::vector<DbColumnDef>& defs) {
  std::unique_ptr<CDb> db = CreateImageDatabase(form, defs);
  if (!db) return false;
  CloseFrame();
  current_ = std::move(db);
  ShowFrame();
  return true;
}

bool DbSession::Drop() {
  if (!IsOpen()) return false;
  if (AfxMessageBox(i18n_string("ids_dbdrop"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return false;
  CloseFrame();
  std::unique_ptr<CDb> db = std::move(current_);
  DropImageDatabase(*db);
  return true;
}
