// The schema of an image database (three tables, and a sequence where the server needs one) and the statement
// builders the database parts share. Names of user columns are always quoted with the server's quote; values
// are parameters.
#pragma once

#include <string>
#include <optional>
#include <vector>

#include "database/columns.h"
#include "database/kinds.h"
#include "database/odbc.h"

// The format tag of this schema, kept in the '@VER' row of TBCFGPZ.
constexpr const char16_t* kDbFormatTag = u"{c4f30363-df7b-4727-add9-238454d9bb41}";
constexpr const char16_t* kDbVersionId = u"@VER";

// The id between the server's quotes, each quote inside doubled: `id` (MySQL), [id] (SQL Server), "id"
// (PostgreSQL, Oracle, DB2, SQLite); other servers take the id as it is (ids are checked before use). Empty
// stays empty.
WString QuoteIdentifier(WStringView id, DbKind kind);
// "INDEX" followed by the id; lower case for PostgreSQL, upper case for Oracle.
WString IndexName(WStringView id, DbKind kind);
// The column id as the configuration rows keep it: lower case for PostgreSQL, upper case for Oracle.
WString ConfigRowId(WStringView id, DbKind kind);
WString SqlTypeName(int type, DbKind kind);
WString ShortTextTypeName(DbKind kind);
// The SQL type of a user column in TBMAINZY (a file column is a short text, a decimal has precision 38).
WString ColumnSqlType(const DbColumnDef& def, DbKind kind);

// The INSERT of one configuration row with the given order.
DbStatement ConfigRowInsert(const DbColumnDef& def, int order, DbKind kind);
// Appends CID, CTIME and CIMAGE.
void DefaultColumns(std::vector<DbColumnDef>& defs);
// CREATE TABLE TBMAINZY with the fixed columns and every definition from index 3 on.
WString BuildMainTableSql(const std::vector<DbColumnDef>& defs, DbKind kind);
// Every statement that makes the schema, in order, each to run on its own.
std::vector<DbStatement> SchemaStatements(const std::vector<DbColumnDef>& defs, DbKind kind);
// CREATE INDEX for a column.
WString CreateIndexSql(WStringView id, DbKind kind);
WString DropIndexSql(WStringView id, DbKind kind);
// The first user column id (index 3 on) that may not go into a statement, or nothing.
std::optional<WString> FirstUnusableColumnId(const std::vector<DbColumnDef>& defs, DbKind kind);
