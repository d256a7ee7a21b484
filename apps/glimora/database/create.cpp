#include "database/create.h"

#include <i18n/i18n.h>

#include "database/schema.h"
#include "widgets/msgbox.h"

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

bool CreateDatabaseOnServer(const DbConnectParams& form) {
  const DbKind kind = DbKindFromDriver(form.driver);
  const WString sql = CreateDatabaseSql(form.database, kind);
  if (sql.empty()) return true;
  if (!IsUsableIdentifier(form.database, kind)) {
    AfxMessageBox(i18n_string("ids_dbname"), MB_OK | MB_ICONWARNING);
    return false;
  }
  CDb db;
  if (!ConnectDatabase(db, &form, false)) return false;
  try {
    DbWaitCursor wait;
    RunDbLong(db, [&] { db.Execute({sql, {}}); });
  } catch (const DbException& e) {
    if (!IsDatabaseExistsError(e, kind)) {
      ReportDbException(e);
      return false;
    }
  }
  return true;
}

std::unique_ptr<CDb> CreateImageDatabase(const DbConnectParams& form, const std::vector<DbColumnDef>& defs) {
  SaveConnectParamsToProfile(form);
  const DbKind kind = DbKindFromDriver(form.driver);
  if (const std::optional<WString> bad = FirstUnusableColumnId(defs, kind)) {
    AfxMessageBox(i18n_format(i18n_string("ids_dbcolumnid"), {*bad}), MB_OK | MB_ICONWARNING);
    return nullptr;
  }
  if (!CreateDatabaseOnServer(form)) return nullptr;
  auto db = std::make_unique<CDb>();
  if (!ConnectDatabase(*db, &form, true)) return nullptr;
  const std::vector<DbStatement> schema = SchemaStatements(defs, db->kind);
  if (!RunInTransaction(*db, [&] {
        RunDbLong(*db, [&] {
          for (const DbStatement& s : schema) db->Execute(s);
        });
      }))
    return nullptr;
  if (!db->LoadConfig()) return nullptr;
  return db;
}

void DropImageDatabase(CDb& db) {
  DbWaitCursor wait;
  for (const char16_t* table : {u"TBIMGTX", u"TBMAINZY", u"TBCFGPZ"}) {
    try {
      db.Execute({WString(u"DROP TABLE ") + table, {}});
    } catch (const DbException& e) {
      ReportDbException(e);
    }
  }
  if (db.kind == DbKindPostgreSql || db.kind == DbKindOracle) {
    try {
      db.Execute({u"DROP SEQUENCE SMAINXL", {}});
    } catch (const DbException& e) {
      ReportDbException(e);
    }
  }
}
