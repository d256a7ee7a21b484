/*
 * Builds the path and limits of the next recording from the naming settings. A running number or a
 * time stamp gives the base name, the user may then replace it, and the result is suffixed until
 * the existence check finds it free. Cancelling returns nothing, though a number already taken
 * from counter stays spent.
 */
#include "capture/record_naming.h"

const char16_t* RecordExtension(int fileType) { return fileType == 1 ? u"avi" : fileType == 2 ? u"mp4" : u"ser"; }

namespace {

WString Join(const WString& folder, const WString& name) {
  if (folder.empty()) return name;
  const char16_t last = folder.back();
  return last == u'/' || last == u'\\' ? folder + name : folder + u"/" + name;
}

}  // namespace

std::optional<RecordTarget> MakeRecordFilePath(const RecordNaming& n, const WString& folder, bool renameAllowed,
                                               uint32_t& counter, const RecordNamingEnv& env, const LocalTime* time) {
  const WString ext = RecordExtension(n.fileType);
  // Without an exists callback each name counts as free, so the loops below end at once.
  auto exists = [&](const WString& name) { return env.exists && env.exists(Join(folder, name)); };
  const bool ask = n.renameDialog && renameAllowed && env.rename;
  WString name;
  if (n.nameFormat == 6) {
    do {
      ++counter;
      name = n.prefix.empty() ? Format(u"%04u.%s", counter, ext) : Format(u"%s-%04u.%s", n.prefix, counter, ext);
    } while (exists(name));
    if (ask) {
      // The dialog gets the name without dot and extension: "m31-0003.avi" is offered as
      // "m31-0003".
      const auto typed = env.rename(name.substr(0, name.size() - ext.size() - 1));
      if (!typed) return std::nullopt;
      name = *typed + u"." + ext;
      for (unsigned i = 1; exists(name); ++i) name = Format(u"%s(%u).%s", *typed, i, ext);
    }
  } else {
    const WString stamp = FormatTimeFileName(n.nameFormat, time);
    const WString base = n.prefix + stamp;
    std::optional<WString> typed;
    if (ask) {
      typed = env.rename(base);
      if (!typed) return std::nullopt;
    }
    name = (typed ? *typed : base) + u"." + ext;
    // The suffix goes on the base, not the last try, giving "(2)" and not "(1)(2)".
    for (unsigned i = 1; exists(name); ++i) name = Format(u"%s(%u).%s", typed ? *typed : base, i, ext);
  }
  RecordTarget t;
  t.path = Join(folder, name);
  t.timeLimit = n.timeLimitOn ? n.timeLimit : 0;
  t.frameLimit = n.frameLimitOn ? n.frameLimit : 0;
  return t;
}
