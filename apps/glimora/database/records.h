// Changes to the records and columns of an image database: a new record with its images and files in one
// transaction, deleting records with their stored images, the stored file of a cell, a cell's new value, and
// the columns' configuration and DDL. Every value is a parameter; a failure rolls back and is returned.
#pragma once

#include <map>
#include <vector>

#include "database/blob.h"
#include "database/db.h"

// The start of the INSERT of a new record by server: the columns and the key and time expressions.
WString RecordInsertHead(const CDb& db);
// The new record's statement: key and time by the server, CIMAGE the image keys joined with ";", one
// parameter per user column (values[i - 3] for column i). Refused (Input) for a value that does not fit its
// column (a number that does not parse or is out of range).
DbStatus BuildRecordInsert(const CDb& db, const std::vector<WString>& imageKeys, const std::vector<DbFieldValue>& values,
                           DbStatement& out);
// Stores the files of file columns and the images (each gets its key) and inserts the record, all in one
// transaction. On failure everything is rolled back and the values and images can be inserted again.
DbStatus InsertRecord(CDb& db, std::vector<DbFieldValue>& values, std::vector<DbImageBlob>& images);

// The keys of the stored images and files of records, from the page's stored values, in record order; the
// CIMAGE entries are erased from the map.
std::vector<WString> CollectImageKeys(const CDb& db, std::map<WString, WString>& stored, const std::vector<int64_t>& cids);
// Deletes the records and their stored images in one transaction that stops at the first error.
DbStatus DeleteRecords(CDb& db, const std::vector<int64_t>& cids, const std::vector<WString>& imageKeys);
// The stored file of a cell: deleting it empties the cell; replacing stores the new file under a new key,
// deletes the old row and sets the cell to "<key>*<name>". Each in one transaction.
DbStatus DeleteStoredFile(CDb& db, WStringView columnId, int64_t cid, WStringView key);
DbStatus ReplaceStoredFile(CDb& db, WStringView columnId, int64_t cid, WStringView oldKey, DbFieldValue& file);

// A cell's new value. Results: saved (out holds the list text), a text that is no number, a number out of
// range, a column that cannot be edited, or a database error (in status).
enum class CellSave { Saved, NotANumber, OutOfRange, NotEditable, Failed };
CellSave SaveCellValue(CDb& db, int columnIndex, int64_t cid, const DbFieldValue& value, WString& out, DbStatus& status);
// The stored text of a field (as the list's text reader gives it); nothing without a row or on error.
std::optional<WString> ReadStoredText(CDb& db, WStringView columnId, int64_t cid);

// Column configuration rows.
DbStatus SaveColumnVisibility(CDb& db, const DbColumnDef& def);
DbStatus SaveColumnWidth(CDb& db, const DbColumnDef& def, int32_t width);
// Every definition's order, hidden ones too; stops at the first error.
DbStatus SaveColumnOrder(CDb& db);
// CNAME of a fixed column; CVLIST, CBENUM, CNAME and CDEF of a user column.
DbStatus SaveColumnTexts(CDb& db, const DbColumnDef& def);
// Adds a user column: ALTER TABLE first, then its configuration row, so that a failure leaves no row without a
// column (where DDL cannot be rolled back the column is dropped again). The definition is appended.
DbStatus AddColumn(CDb& db, DbColumnDef def);
// Deletes a user column: its configuration row, its index and the column, in one transaction where the
// server allows.
DbStatus DeleteColumn(CDb& db, int columnIndex);
// Switches the index of a user column on or off.
DbStatus SetColumnIndex(CDb& db, int columnIndex, bool on);
// Changes the decimals of a decimal column.
DbStatus AlterColumnDecimals(CDb& db, int columnIndex, int decimals);
