/*
 * Carries the outcome of a database step as data and turns it into display text on demand. A
 * message keeps its key and arguments untranslated until DbMessageText runs, and Text joins the
 * failure and the notes in their order. DbFailureMessage builds the failure from a caught
 * exception, and Add merges the statuses of several steps into one.
 */
#include "database/status.h"

#include <i18n/i18n.h>

#include "database/db.h"

WString DbMessageText(const DbMessage& m) {
  if (m.code == DbErrc::Ok || m.code == DbErrc::Silent) return {};
  WString text;
  if (!m.key.empty()) {
    // The views point into m.args, which outlives the formatting call. Absent arguments become
    // empty views, so the call passes three values for any sentence.
    const WStringView a0 = m.args.size() > 0 ? WStringView(m.args[0]) : WStringView();
    const WStringView a1 = m.args.size() > 1 ? WStringView(m.args[1]) : WStringView();
    const WStringView a2 = m.args.size() > 2 ? WStringView(m.args[2]) : WStringView();
    text = i18n_format(i18n_string(m.key.c_str()), {a0, a1, a2});
  }
  if (!m.detail.empty()) {
    WString detail = m.detail;
    while (!detail.empty() && (detail.back() == u'\n' || detail.back() == u'\r')) detail.pop_back();
    text += text.empty() ? detail : u"\r\n\r\n" + detail;
  }
  return text;
}

DbStatus::DbStatus(DbMessage failure) : failure_(std::move(failure)) {}

DbStatus DbStatus::Fail(DbErrc code, std::string key, std::vector<WString> args, WString detail) {
  DbMessage m;
  m.code = code;
  m.key = std::move(key);
  m.args = std::move(args);
  m.detail = std::move(detail);
  return DbStatus(std::move(m));
}

WString DbStatus::Text() const {
  WString text = ok() ? WString() : DbMessageText(failure_);
  for (const DbMessage& n : notes) {
    const WString t = DbMessageText(n);
    if (t.empty()) continue;
    text += text.empty() ? t : u"\r\n\r\n" + t;
  }
  return text;
}

void DbStatus::Note(DbMessage m) { notes.push_back(std::move(m)); }

// Adding a status with failure B and note n to one that already failed with A keeps A as the
// failure and appends B, then n. Notes move over even when the other status succeeded.
void DbStatus::Add(DbStatus other) {
  if (!other.ok()) {
    if (ok())
      failure_ = std::move(other.failure_);
    else
      notes.push_back(std::move(other.failure_));
  }
  for (DbMessage& n : other.notes) notes.push_back(std::move(n));
}

DbMessage DbFailureMessage(const DbException& e, const char* key) {
  DbMessage m;
  m.code = e.lost ? DbErrc::ConnectionLost : DbErrc::Server;
  // A lost connection replaces the caller's sentence, so key has no effect then.
  m.key = e.lost ? "ids_dblost" : key;
  // The program's own errors carry a translated text already; a driver's come with their states.
  m.detail = e.records.empty() && !e.errorText.empty() ? e.errorText : DbExceptionText(e);
  // A connection gone without a word from the driver has nothing to add to the sentence but its return code.
  if (e.lost && e.records.empty() && e.errorText.empty()) m.detail.clear();
  if (!e.records.empty()) m.state = e.records.front().state;
  return m;
}
