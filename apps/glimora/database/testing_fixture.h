// Test databases: a fresh image database on SQLite (a file in a throwaway folder) or on one of the servers that
// scripts/db-servers.sh started, with the application object the database code reads its profile from.
#pragma once

#include <memory>
#include <string>

#include "database/db.h"

enum class TestServer { Sqlite, Postgres, MariaDb };
const char* TestServerName(TestServer s);

// The connection parameters of a server; for the servers empty when its environment is missing.
DbConnectParams TestServerParams(TestServer s, WStringView database);
bool TestServerAvailable(TestServer s);
// A database name no other test uses in this run.
WString UniqueTestDatabaseName(const char* stem);

// A column of the test databases.
DbColumnDef TestColumn(const char16_t* id, int16_t type, bool index = false, int decimals = 0);
// The columns of the seeded database: one of every type (a mixed-case decimal "Weight" among them).
std::vector<DbColumnDef> EveryTypeColumns();
// A new image database made the way the New command makes it; null after a failure (told in status).
std::unique_ptr<CDb> CreateTestDatabase(TestServer s, const std::vector<DbColumnDef>& columns, const char* stem,
                                        DbStatus* status = nullptr);
// Rows of a table counted behind the model's back.
int64_t CountRows(CDb& db, WStringView table);
