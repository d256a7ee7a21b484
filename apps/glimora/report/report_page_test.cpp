// The report templates' page of the preferences sheet, worked as a user does: the default chosen for F10, a
// template opened to edit, cloned, deleted, and the shipped ones reset.
#include "report/report_page.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include "platform/profile.h"
#include "report/generate.h"
#include "report/templates.h"
#include "report/test_support.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/mainframe.h"
#include "shell/resources.h"
#include "widgets/msgbox.h"

namespace report {
namespace {

QByteArray Bytes(const WString& path) {
  QFile f(WToQt(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ReportPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    ProfileStore::Instance().Clear();
    ASSERT_TRUE(app.Start(HeadlessStart(app)));
    ASSERT_TRUE(ReportTemplateFolder(folder));
    savedOpener = ReportOpener();
    ReportOpener() = [this](const WString& p) {
      opened.push_back(p);
      return true;
    };
  }
  void TearDown() override {
    ReportOpener() = savedOpener;
    SetModalAnswerer(nullptr);
    app.ExitInstance();
    qputenv("XDG_DATA_HOME", saved);
  }
  WString path(const char16_t* name) const { return folder + u"/" + name; }
  // Selects the template of that name and presses the button.
  void press(CReportPage& page, int button, const WString& name = {}) {
    if (!name.empty()) {
      const auto& list = page.Templates();
      const auto at = std::find(list.begin(), list.end(), name);
      ASSERT_NE(at, list.end()) << WToUtf8(name);
      page.List()->setCurrentRow(static_cast<int>(at - list.begin()));
    }
    page.ControlAs<QPushButton>(button)->click();
  }

  QTemporaryDir data;
  QByteArray saved;
  CScopeApp app;
  WString folder;
  ReportOpenerFn savedOpener;
  std::vector<WString> opened;
};

TEST_F(ReportPageTest, ChoosesTheDefaultAndEditsClonesDeletesAndResetsTemplates) {
  CReportPage page(app);
  CPropertySheet sheet(u"Preferences", app.MainFrame());
  sheet.AddPage(&page);
  ASSERT_TRUE(sheet.Prepare());
  // The empty folder got the shipped templates; the application's own is the default, shown as such.
  EXPECT_EQ(page.Templates(), (std::vector<WString>{u"Bild & Messung.docx", u"Glimora.docx", u"Glimora.xlsx"}));
  EXPECT_EQ(page.Default(), u"Glimora.docx");
  EXPECT_TRUE(page.List()->item(1)->font().bold());
  EXPECT_EQ(page.List()->item(1)->text(), QString("Glimora.docx  ") + WToQt(Tr("ids_reportdefault")));
  EXPECT_EQ(page.List()->item(0)->text(), "Bild & Messung.docx");  // its ampersand shown as it is

  // Edit opens the template itself with the desktop's program.
  press(page, kEdit, u"Glimora.xlsx");
  EXPECT_EQ(opened, (std::vector<WString>{path(u"Glimora.xlsx")}));

  // Clone asks for the name; the extension follows the source's. A name taken or one that leaves the
  // folder is refused, with nothing copied.
  std::deque<WString> names = {u"Mine", u"Mine.xlsx", u"../up"};
  SetModalAnswerer([&](CDialog& d) -> INT_PTR {
    auto* n = dynamic_cast<CNameDlg*>(&d);
    if (!n || names.empty()) return IDCANCEL;
    n->name = names.front();
    names.pop_front();
    return IDOK;
  });
  ScopedMessageBoxes boxes;
  press(page, kClone, u"Glimora.xlsx");
  EXPECT_EQ(Bytes(path(u"Mine.xlsx")), Bytes(path(u"Glimora.xlsx")));
  EXPECT_EQ(page.List()->currentItem()->text(), "Mine.xlsx");
  press(page, kClone);
  press(page, kClone);
  ASSERT_EQ(boxes.boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.boxes.shown[0].text, Tr("ids_errsamename"));
  EXPECT_EQ(boxes.boxes.shown[1].text, Tr("ids_templatename"));
  EXPECT_FALSE(QFile::exists(WToQt(folder + u"/../up.xlsx")));

  // Reset puts the shipped templates back as they came and keeps the user's own.
  const QByteArray shipped = Bytes(path(u"Glimora.docx"));
  {
    QFile f(WToQt(path(u"Glimora.docx")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("edited");
  }
  boxes.boxes.answers = {IDNO};
  press(page, kReset);
  EXPECT_EQ(Bytes(path(u"Glimora.docx")), "edited");
  boxes.boxes.answers = {IDYES};
  press(page, kReset);
  EXPECT_EQ(Bytes(path(u"Glimora.docx")), shipped);
  EXPECT_TRUE(QFile::exists(WToQt(path(u"Mine.xlsx"))));

  // The clone becomes the default, then is deleted: the application's own is the default again.
  press(page, kSetDefault, u"Mine.xlsx");
  EXPECT_EQ(page.Default(), u"Mine.xlsx");
  boxes.boxes.answers = {IDYES};
  press(page, kDelete, u"Mine.xlsx");
  EXPECT_FALSE(QFile::exists(WToQt(path(u"Mine.xlsx"))));
  EXPECT_EQ(page.Default(), u"Glimora.docx");

  // OK writes the default that F10 then uses.
  press(page, kSetDefault, u"Bild & Messung.docx");
  EXPECT_TRUE(sheet.PressOk());
  EXPECT_EQ(app.GetProfileString(u"Settings", u"Report", u""), u"Bild & Messung.docx");
  SetModalAnswerer(nullptr);
  RegisterShellResources(false);
  ReportInput in;
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::gray);
  in.images = {image};
  opened.clear();
  const ReportOutcome out = GenerateReport(in, std::nullopt, folder, QtToW(REPORT_SHIPPED));
  ASSERT_TRUE(out.written) << WToUtf8(out.message);
  std::string all;
  for (const std::string& l : report_testing::ReadDocx(out.path)) all += l + "\n";
  EXPECT_NE(all.find("P|Bild & Messung\n"), std::string::npos) << all;
  QFile::remove(WToQt(out.path));
}

}  // namespace
}  // namespace report
