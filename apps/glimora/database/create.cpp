/*
 * Builds a new image database and removes its tables again. CreateImageDatabase saves the form,
 * checks the column names, makes the database over a first connection of its own, then connects
 * again to run the schema and load the configuration. Each step relies on the one before it, and a
 * failure after the save returns null with the reason in status.
 */
#include "database/create.h"

#include <i18n/i18n.h>

#include "database/schema.h"

WString CreateDatabaseSql(WStringView name, DbKind kind) {
  switch (kind) {
    case DbKindOracle:
    case DbKindSqlite: return {};
    case DbKindMySql: return u"CREATE DATABASE " + QuoteIdentifier(name, kind) + u" CHARACTER SET utf8mb4";
    case DbKindPostgreSql: return u"CREATE DATABASE " + QuoteIdentifier(name, kind) + u" ENCODING 'UTF8'";
    default: return u"CREATE DATABASE " + QuoteIdentifier(name, kind);
  }
}

bool IsDatabaseExistsError(const DbException& e, DbKind kind) {
  switch (kind) {
    case DbKindPostgreSql: return e.HasState("42P04");
    case DbKindMySql: return e.HasNative(1007);
    case DbKindSqlServer: return e.HasNative(1801);
    default: return false;
  }
}

DbStatus CreateDatabaseOnServer(const DbConnectParams& form) {
  const DbKind kind = DbKindFromDriver(form.driver);
  const WString sql = CreateDatabaseSql(form.database, kind);
  if (sql.empty()) return {};
  // The name becomes part of the statement, so it is checked before any connection is made. For
  // Oracle and SQLite, which have returned by now, OpenWithConnectionString makes this check.
  if (!IsUsableIdentifier(form.database, kind)) return DbStatus::Fail(DbErrc::Input, "ids_dbname");
  CDb db;
  if (DbStatus connected = ConnectDatabase(db, &form, false); !connected) return connected;
  try {
    RunDbLong(db, [&] { db.Execute({sql, {}}); });
  } catch (const DbException& e) {
    if (!IsDatabaseExistsError(e, kind)) return db.Failure(e, "ids_dbcreatefail");
  }
  return {};
}

std::unique_ptr<CDb> CreateImageDatabase(const DbConnectParams& form, const std::vector<DbColumnDef>& defs, DbStatus& status) {
  // A password that could not be kept is told with the outcome; the database is still made.
  const DbStatus saved = SaveConnectParamsToProfile(form);
  // Every return below passes through here first, so a failed profile save is told with success
  // and failure alike. The caller's status is replaced, not added to.
  auto outcome = [&](DbStatus s) {
    status = std::move(s);
    if (!saved) status.Note(saved.failure());
  };
  const DbKind kind = DbKindFromDriver(form.driver);
  if (const std::optional<WString> bad = FirstUnusableColumnId(defs, kind)) {
    outcome(DbStatus::Fail(DbErrc::Input, "ids_dbcolumnid", {*bad}));
    return nullptr;
  }
  if (DbStatus made = CreateDatabaseOnServer(form); !made) {
    outcome(std::move(made));
    return nullptr;
  }
  auto db = std::make_unique<CDb>();
  if (DbStatus connected = ConnectDatabase(*db, &form, true); !connected) {
    outcome(std::move(connected));
    return nullptr;
  }
  const std::vector<DbStatement> schema = SchemaStatements(defs, db->kind);
  DbStatus tables = RunInTransaction(*db, "ids_dbcreatefail", [&] {
    RunDbLong(*db, [&] {
      for (const DbStatement& s : schema) db->Execute(s);
    });
  });
  if (!tables) {
    outcome(std::move(tables));
    return nullptr;
  }
  DbStatus loaded = db->LoadConfig();
  // Read before loaded is moved from, because its content cannot be relied on afterwards.
  const bool opened = loaded.ok();
  outcome(std::move(loaded));
  if (!opened) return nullptr;
  return db;
}

DbStatus DropImageDatabase(CDb& db) {
  DbStatus status;
  auto drop = [&](const WString& sql) {
    // Each DROP is a step of its own: if one loses the connection, RunDbStep tries to reconnect
    // before the next.
    status.Add(RunDbStep(db, "ids_dbdropfail", [&] { db.Execute({sql, {}}); }));
  };
  for (const char16_t* table : {u"TBIMGTX", u"TBMAINZY", u"TBCFGPZ"}) drop(WString(u"DROP TABLE ") + table);
  if (db.kind == DbKindPostgreSql || db.kind == DbKindOracle) drop(u"DROP SEQUENCE SMAINXL");
  return status;
}
