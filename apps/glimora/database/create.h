// Creating an image database on a server (or an embedded file) with the schema, and dropping its tables.
#pragma once

#include <memory>
#include <vector>

#include "database/db.h"

// CREATE DATABASE on the server of the form's driver; a database that exists already (recognised by the
// server's own state or error number) counts as made. Oracle and SQLite make none (the user's schema, the
// file).
DbStatus CreateDatabaseOnServer(const DbConnectParams& form);
// Whether an error of CREATE DATABASE says the database exists already on this kind of server.
bool IsDatabaseExistsError(const DbException& e, DbKind kind);
// The statement that makes the database on a server kind (empty where none is made).
WString CreateDatabaseSql(WStringView name, DbKind kind);
// The whole of New after the wizard: saves the connection to the profile, makes the database, connects to it,
// runs the schema in one transaction and opens it. The new, opened database, or none with the failure in status
// (which may hold notes either way).
std::unique_ptr<CDb> CreateImageDatabase(const DbConnectParams& form, const std::vector<DbColumnDef>& defs, DbStatus& status);
// Drops TBIMGTX, TBMAINZY and TBCFGPZ (and the sequence where there is one); each failure is kept and the
// next goes on. The database itself stays.
DbStatus DropImageDatabase(CDb& db);
