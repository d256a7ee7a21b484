// What a database step gives back instead of showing anything: success, or a failure as a code, the key of its
// translated sentence with the values the sentence takes, and the server's (or the system's) own words. The
// view that called the step shows it.
#pragma once

#include <string>
#include <vector>

#include "platform/wstr.h"

class DbException;

enum class DbErrc {
  Ok = 0,
  Silent,          // nothing was attempted and nothing is to be said (an incomplete profile, an empty file)
  Server,          // the server or its driver refused the step
  ConnectionLost,  // the connection went away during the step; the next step connects again
  Unreachable,     // connecting again failed: the server cannot be reached now
  Input,           // a value or a name the user gave does not fit
  Version,         // the data source holds no image database of this format
  File,            // a file could not be read or written
  Memory,
};

struct DbMessage {
  DbErrc code = DbErrc::Ok;
  std::string key;            // "ids_..." of the leading sentence
  std::vector<WString> args;  // its places %1, %2, %3
  WString detail;             // the server's or the system's words, empty for the program's own refusals
  std::string state;          // the server's first SQLSTATE, when it gave one
};

// The text a user reads: the translated sentence, then the server's words on the lines after it.
WString DbMessageText(const DbMessage& m);

class DbStatus {
 public:
  DbStatus() = default;
  DbStatus(DbMessage failure);  // NOLINT: a failure is a status
  static DbStatus Fail(DbErrc code, std::string key, std::vector<WString> args = {}, WString detail = {});

  bool ok() const { return failure_.code == DbErrc::Ok; }
  explicit operator bool() const { return ok(); }
  DbErrc code() const { return failure_.code; }
  const DbMessage& failure() const { return failure_; }
  // Whether there is anything to tell: a failure that is not silent, or a note.
  bool HasText() const { return (!ok() && code() != DbErrc::Silent) || !notes.empty(); }
  // Every message to show, the failure first, each as DbMessageText, separated by a blank line.
  WString Text() const;

  // A failure that did not stop the step (a column read back under a refused name), or a further failure of a
  // step that goes on after one (each table of a drop): kept in order.
  void Note(DbMessage m);
  // The first failure becomes the status's own; later ones become notes.
  void Add(DbStatus other);
  std::vector<DbMessage> notes;

 private:
  DbMessage failure_;
};

// The message of a database error: the sentence of `key` (or, when the connection went away, that it was lost),
// with the error's text as the detail.
DbMessage DbFailureMessage(const DbException& e, const char* key);
