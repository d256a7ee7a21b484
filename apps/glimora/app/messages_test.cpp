// The message layer of the whole application: every message and command number is named in its area's one ids
// header; every number the code posts or sends (and every number the capture library is given to post) has a
// handler in some window's map once the application has started; and no map holds two handlers of one
// number, which would let the later one win unseen.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/areas.h"
#include "capdeck/capdeck.h"
#include "capture/capture_module.h"
#include "platform/cmdtarget.h"
#include "platform/profile.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/ids.h"
#include "view/view_ids.h"
#include "widgets/resource.h"

namespace {

struct Source {
  QString path, text;
};

// The application's own sources (not its tests, walks, fuzz targets or screenshot programs).
std::vector<Source> Sources() {
  std::vector<Source> out;
  QDirIterator it(GLIMORA_SOURCE_DIR, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    const QString rel = QDir(GLIMORA_SOURCE_DIR).relativeFilePath(p);
    if (rel.endsWith("_test.cpp") || rel.startsWith("testing/") || rel.contains("/fuzz/") || rel.startsWith("fuzz/") ||
        rel.contains("/shot/"))
      continue;
    QFile f(p);
    if (!f.open(QIODevice::ReadOnly)) continue;
    out.push_back({rel, QString::fromUtf8(f.readAll())});
  }
  return out;
}

int LineOf(const QString& text, int at) { return static_cast<int>(text.left(at).count('\n')) + 1; }

// The named message and command numbers (kMsg..., kCmd...) as the sources define them: a number, another name,
// or a name plus or minus a number.
struct Constants {
  std::map<QString, std::set<QString>> definitions;  // name -> the expressions it is given
  QStringList outsideHeaders;                        // numbers defined outside an area's ids header

  explicit Constants(const std::vector<Source>& sources) {
    static const QRegularExpression decl(R"(constexpr\s+(?:UINT|unsigned|int|WORD|UINT_PTR)\s+([^;]+);)");
    static const QRegularExpression item(R"(^\s*(k(?:Msg|Cmd)\w*)\s*=\s*(.+?)\s*$)");
    static const QRegularExpression number(R"(^(0x[0-9A-Fa-f]+|\d+)$)");
    for (const Source& s : sources) {
      auto m = decl.globalMatch(s.text);
      while (m.hasNext()) {
        const auto d = m.next();
        QString body = d.captured(1);
        body.remove(QRegularExpression(R"(//[^\n]*)"));
        for (const QString& part : body.split(',')) {
          const auto i = item.match(part.simplified());
          if (!i.hasMatch()) continue;
          const QString value = i.captured(2);
          definitions[i.captured(1)].insert(value);
          if (number.match(value).hasMatch() && !QFileInfo(s.path).fileName().endsWith("ids.h"))
            outsideHeaders.push_back(s.path + ":" + QString::number(LineOf(s.text, static_cast<int>(d.capturedStart()))) +
                                     " " + i.captured(1));
        }
      }
    }
  }

  // The number of a name (qualified or not); none when it is unknown or its definitions disagree.
  std::optional<long> Value(QString name, int depth = 0) const {
    name = name.section("::", -1);
    auto it = definitions.find(name);
    if (it == definitions.end() || depth > 8) return std::nullopt;
    std::optional<long> value;
    for (const QString& e : it->second) {
      std::optional<long> v = Evaluate(e, depth);
      if (!v || (value && *value != *v)) return std::nullopt;
      value = v;
    }
    return value;
  }

  std::optional<long> Evaluate(const QString& e, int depth) const {
    static const QRegularExpression sum(R"(^([\w:]+)\s*([+-])\s*(\d+)$)");
    bool ok = false;
    const long n = e.startsWith("0x") ? e.mid(2).toLong(&ok, 16) : e.toLong(&ok);
    if (ok) return n;
    if (const auto s = sum.match(e); s.hasMatch()) {
      const auto base = Value(s.captured(1), depth + 1);
      if (!base) return std::nullopt;
      const long k = s.captured(3).toLong();
      return s.captured(2) == "+" ? *base + k : *base - k;
    }
    if (QRegularExpression(R"(^[\w:]+$)").match(e).hasMatch()) return Value(e, depth + 1);
    return std::nullopt;
  }
};

// A message or command a call posts or sends, where it stands.
struct Use {
  QString where, name;
  bool command = false;
};

// Every PostMessage, SendMessage and SendMessageToDescendants call: the message constant it names and, for
// WM_COMMAND, the command. A call that passes on a number it was given says so with "// forwards" on its line;
// any other call without a named number is listed in `unnamed`.
void ScanCalls(const std::vector<Source>& sources, std::vector<Use>& uses, std::vector<QString>& unnamed) {
  static const QRegularExpression call(R"((?<![\w])(?:::)?(?:PostMessage|SendMessage|SendMessageToDescendants)\s*\()");
  static const QRegularExpression declaration(R"(\b(?:BOOL|LRESULT|void)\s+(?:\w+::)?(?:PostMessage|SendMessage|SendMessageToDescendants)\s*\()");
  static const QRegularExpression message(R"(((?:\w+::)*)(kMsg\w+|WM_\w+))");
  static const QRegularExpression command(R"(((?:\w+::)*)(kCmd\w+))");
  for (const Source& s : sources) {
    auto m = call.globalMatch(s.text);
    while (m.hasNext()) {
      const auto c = m.next();
      const int start = static_cast<int>(c.capturedStart());
      const int lineStart = static_cast<int>(s.text.lastIndexOf('\n', start)) + 1;
      const int lineEnd = static_cast<int>(s.text.indexOf('\n', start));
      const QString line = s.text.mid(lineStart, lineEnd - lineStart);
      if (declaration.match(line).hasMatch() || line.contains("// forwards")) continue;
      int i = static_cast<int>(c.capturedEnd()), depth = 1;
      while (depth && i < s.text.size()) {
        if (s.text[i] == '(') ++depth;
        else if (s.text[i] == ')') --depth;
        ++i;
      }
      const QString args = s.text.mid(static_cast<int>(c.capturedEnd()), i - 1 - static_cast<int>(c.capturedEnd()));
      const QString where = s.path + ":" + QString::number(LineOf(s.text, start));
      const auto msg = message.match(args);
      if (!msg.hasMatch()) {
        unnamed.push_back(where + " " + args.simplified());
        continue;
      }
      if (msg.captured(2) == "WM_COMMAND") {
        const auto cmd = command.match(args);
        if (!cmd.hasMatch()) unnamed.push_back(where + " " + args.simplified());
        else uses.push_back({where, cmd.captured(2), true});
      } else if (msg.captured(2).startsWith("kMsg")) {
        uses.push_back({where, msg.captured(2), false});
      }
    }
  }
}

bool Overlap(const MessageMap::Range& a, const MessageMap::Range& b) {
  return a.code == b.code && a.first <= b.last && b.first <= a.last;
}

// The application started once for the suite, its areas registered as the program registers them (twice
// would put every handler in twice).
class MessageLayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ProfileStore::Instance().Clear();
    libraries = new CapdeckLibraries(ShippedMakerLibraries());
    app = new CScopeApp;
    RegisterAreas(*app);
    StartupOptions o = HeadlessStart(*app);
    o.makers = libraries;
    started = app->Start(o);
  }
  static void TearDownTestSuite() {
    app->ExitInstance();
    delete app;
    delete libraries;
  }
  void SetUp() override { ASSERT_TRUE(started); }
  static inline CapdeckLibraries* libraries = nullptr;
  static inline CScopeApp* app = nullptr;
  static inline bool started = false;
};

}  // namespace

TEST_F(MessageLayer, EveryNumberIsNamedInItsAreasHeaderAndEveryOnePostedHasAHandler) {
  const std::vector<Source> sources = Sources();
  ASSERT_GT(sources.size(), 100u);
  const Constants constants(sources);
  EXPECT_TRUE(constants.outsideHeaders.empty()) << "numbers defined outside an ids header:\n"
                                                << constants.outsideHeaders.join('\n').toStdString();
  std::vector<Use> uses;
  std::vector<QString> unnamed;
  ScanCalls(sources, uses, unnamed);
  EXPECT_TRUE(unnamed.empty()) << "calls without a named number:\n" << QStringList(unnamed.begin(), unnamed.end()).join('\n').toStdString();
  ASSERT_GT(uses.size(), 40u);

  std::set<UINT> messages;
  std::vector<MessageMap::Range> commands;
  for (const MessageMap::Registered& r : MessageMap::All()) {
    for (UINT m : r.map->Messages()) messages.insert(m);
    for (const MessageMap::Range& c : r.map->Commands())
      if (c.code == BN_CLICKED) commands.push_back(c);
  }
  QStringList unhandled;
  for (const Use& u : uses) {
    const auto v = constants.Value(u.name);
    if (!v) {
      unhandled << u.where + " " + u.name + " (no single number)";
      continue;
    }
    const UINT n = static_cast<UINT>(*v);
    const bool handled = u.command ? std::any_of(commands.begin(), commands.end(), [n](const auto& c) { return n >= c.first && n <= c.last; })
                                   : messages.count(n) != 0;
    if (!handled) unhandled << u.where + " " + u.name + " = " + QString::number(n);
  }
  // What the capture library posts to the views of its sources, by the numbers the main frame gave it (it
  // posts no device-list message, and the grey value goes to the number its caller names).
  for (int slot : {CAPDECK_MSG_EVENT, CAPDECK_MSG_SIZE, CAPDECK_MSG_STATE, CAPDECK_MSG_FRAME, CAPDECK_MSG_ERROR,
                   CAPDECK_MSG_PLAYED, CAPDECK_MSG_STILL})
    if (!messages.count(ids::kCaptureMessages[slot]))
      unhandled << "the capture library's message " + QString::number(ids::kCaptureMessages[slot]);
  EXPECT_TRUE(unhandled.isEmpty()) << "posted or sent without a handler:\n" << unhandled.join('\n').toStdString();
}

TEST_F(MessageLayer, NoMapHoldsTwoHandlersOfOneNumber) {
  QStringList twice;
  for (const MessageMap::Registered& r : MessageMap::All()) {
    const std::vector<UINT> m = r.map->Messages();
    for (size_t i = 0; i < m.size(); ++i)
      for (size_t j = i + 1; j < m.size(); ++j)
        if (m[i] == m[j]) twice << QString("%1: message %2").arg(r.className).arg(m[i]);
    for (const auto& [kind, ranges] : {std::pair{"command", r.map->Commands()}, std::pair{"update", r.map->Updates()}})
      for (size_t i = 0; i < ranges.size(); ++i)
        for (size_t j = i + 1; j < ranges.size(); ++j)
          if (Overlap(ranges[i], ranges[j]))
            twice << QString("%1: %2 %3..%4 and %5..%6").arg(r.className).arg(kind).arg(ranges[i].first).arg(ranges[i].last)
                         .arg(ranges[j].first).arg(ranges[j].last);
  }
  EXPECT_TRUE(twice.isEmpty()) << "numbers with two handlers in one map:\n" << twice.join('\n').toStdString();
}

// Every menu item and pop-up of every registered menu has its German text: a command by its id, a pop-up by
// its English text (a missing one shows English in a German menu). The measurement tools are named by the
// measurement library's texts, and the user's own measurement types by their names, when their items update.
TEST_F(MessageLayer, EveryMenuTextIsTranslated) {
  for (const char* language : {"de"}) {
    QFile f(QString(GLIMORA_SOURCE_DIR "/lang/%1.xml").arg(language));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(f.readAll());
    std::set<UINT> commands;
    std::set<QString> popups;
    for (auto m = QRegularExpression(R"re(<command id="(\d+)")re").globalMatch(xml); m.hasNext();)
      commands.insert(m.next().captured(1).toUInt());
    for (auto m = QRegularExpression(R"re(<popup en="([^"]*)")re").globalMatch(xml); m.hasNext();)
      popups.insert(m.next().captured(1).replace("&amp;", "&"));
    QStringList missing;
    std::function<void(int, const std::vector<MenuItem>&)> walk = [&](int menu, const std::vector<MenuItem>& items) {
      for (const MenuItem& i : items) {
        const QString text = QString::fromStdU16String(i.text);
        if (!i.children.empty()) {
          if (!popups.count(text)) missing << QString("menu %1 pop-up \"%2\"").arg(menu).arg(text);
          walk(menu, i.children);
        } else if (i.id != 0 && !text.isEmpty() && !commands.count(i.id) &&
                   (i.id < vids::kCmdMeaTypeBase || i.id > vids::kCmdMeaTypeLast) &&
                   (i.id < vids::kCmdMeaobjFirst || i.id > vids::kCmdMeaobjLast)) {
          missing << QString("menu %1 command %2 \"%3\"").arg(menu).arg(i.id).arg(text);
        }
      }
    };
    for (int id : MenuTemplateIds()) walk(id, FindMenuTemplate(id)->popups);
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << language << ".xml lacks:\n" << missing.join('\n').toStdString();
  }
}

