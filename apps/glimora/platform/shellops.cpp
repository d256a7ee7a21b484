/*
 * Carries out shell requests through Qt, and holds the switch that lets tests put a recorder in
 * place of the desktop. Callers go through ShellOps(), which follows one process-wide pointer;
 * SetShellOps redirects it without a lock.
 */
#include "platform/shellops.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace {

class DesktopShellOps final : public IShellOps {
 public:
  // Building the URL from a local path keeps characters such as # and % part of the file name.
  bool Open(WStringView path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(WToQt(path))); }
  bool Run(WStringView program, const std::vector<WString>& args) override {
    QStringList list;
    for (const WString& a : args) list << WToQt(a);
    // No shell: the arguments reach the program as they are.
    return QProcess::startDetached(WToQt(program), list);
  }
  bool Explore(WStringView folder) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(WToQt(folder))); }
  bool Properties(WStringView path) override {
    // The desktop's file manager interface. Its answer tells whether there is one (the bus starts it when it
    // can): without one the caller shows what it can itself.
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                                                    QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItemProperties"));
    m << QStringList{QUrl::fromLocalFile(WToQt(path)).toString()} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // Blocks the calling thread for up to 3 seconds; an error reply or a timeout counts as false.
    return bus.call(m, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
  }
};

DesktopShellOps g_desktop;
IShellOps* g_ops = &g_desktop;

}  // namespace

IShellOps& ShellOps() { return *g_ops; }
// The pointer is not owned: the object must outlive its use here, so pass null before destroying
// it.
void SetShellOps(IShellOps* ops) { g_ops = ops ? ops : &g_desktop; }

bool RecordingShellOps::Open(WStringView path) {
  calls.push_back("open " + WToUtf8(path));
  return answer;
}
bool RecordingShellOps::Run(WStringView program, const std::vector<WString>& args) {
  std::string c = "run " + WToUtf8(program);
  // Arguments are joined without quoting, so {"a b"} and {"a", "b"} record the same text.
  for (const WString& a : args) c += " " + WToUtf8(a);
  calls.push_back(c);
  return answer;
}
bool RecordingShellOps::Explore(WStringView folder) {
  calls.push_back("explore " + WToUtf8(folder));
  return answer;
}
bool RecordingShellOps::Properties(WStringView path) {
  calls.push_back("properties " + WToUtf8(path));
  return answer;
}
