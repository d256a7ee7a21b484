// Stored images and files: one TBIMGTX row each (a UUID key, the file name, the bytes). Bytes go to the server
// as a long binary parameter sent at execution time and come back in chunks into one block sized once.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "database/db.h"

struct DbImageBlob {
  std::vector<uint8_t> data;
  WString key;       // TBIMGTX.CID: a UUID, 36 lower-case characters
  WString fileName;  // TBIMGTX.CFNAME: without its folder, or empty
};

// The value of one user column of a new record (the insert dialog's result): the validated text of a number or
// a text, the time of a date or date-time, the flag of a boolean, and for a file column the chosen file with its
// bytes (after StoreFileValue the text is "<key>*<file name>").
struct DbFieldValue {
  WString text;
  std::optional<SqlTimestamp> time;
  bool flag = false;
  WString path;
  DbImageBlob blob;
};

// Reads the whole file; refused (File, with the system's reason) for a file that cannot be opened or read
// whole, silently for an empty file. The blob is unchanged on failure.
DbStatus LoadFileBlob(DbImageBlob& blob, WStringView path);
// Runs a statement whose blob parameters are sent at execution time; throws DbException. A blob larger than the
// server's packet limit is refused before anything is sent.
void PutBlob(CDb& db, const DbStatement& statement);
// Gives the blob a new key and stores it; throws.
void InsertImageBlob(CDb& db, DbImageBlob& blob);
// Replaces the bytes stored under the blob's key (a key without a row changes nothing).
DbStatus UpdateImageBlob(CDb& db, const DbImageBlob& blob);
// Reads file name and bytes of the row with the blob's key; a missing row or a NULL leaves the data empty.
DbStatus ReadImageBlob(CDb& db, DbImageBlob& blob);
// Stores the file of a file-column value as a new row and turns the value's text into "<key>*<file name>";
// nothing for a value without bytes. Throws.
void StoreFileValue(CDb& db, DbFieldValue& value);
// The file name part of a path (after the last "/" or "\").
WString FileNameOfPath(WStringView path);
