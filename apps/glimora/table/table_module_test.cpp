// The measurement table in the running application: the real start-up with the table registered, its
// stored defaults reaching the objects, the pane in the main frame, the unit box, the callback and the
// saves at exit.
#include "table/table_module.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>

#include <i18n/i18n.h>

#include "measure/services.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "table/defaults.h"
#include "table/files.h"
#include "table/pane.h"
#include "table/units.h"
#include "view/measure_hook.h"

namespace table {
namespace {

// A window below the main frame that counts the broadcasts of event 18.
class UnitProbe : public CWnd {
  GL_DECLARE_MESSAGE_MAP(UnitProbe)
 public:
  LRESULT OnBroadcast(WPARAM w, LPARAM) {
    if (w == 18) ++seen;
    return 0;
  }
  int seen = 0;
};
GL_MESSAGE_MAP(UnitProbe, CWnd, [](MessageMapOf<UnitProbe>& m) { m.On(ids::kMsgMeasureBroadcast, &UnitProbe::OnBroadcast); })

TEST(MeasureTableInTheApplication, StartsWithTheStoredDefaultsAndSavesAtExit) {
  ProfileStore::Instance().Clear();
  ResetMeasureSettings();
  SetTableFileNames(u"Glimora", u"Glimora");
  const std::string unitFile = TableFilePath(".unit").value_or("");
  ASSERT_FALSE(unitFile.empty());
  QFile::remove(QString::fromStdString(unitFile));
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"SOFTWARE\\Glimora\\Glimora\\overlaylib", &key), ERROR_SUCCESS);
    RegWriteDword(key, u"Decimal", 4);
    RegWriteDword(key, u"POINT_len", 9);
    const char16_t prefix[] = u"Ln";
    RegSetValueEx(key, u"NamePrefix3", REG_SZ, reinterpret_cast<const BYTE*>(prefix), sizeof prefix);
    RegCloseKey(key);
  }
  CScopeApp app;
  RegisterMeasureTable(app);
  ASSERT_TRUE(app.Start(HeadlessStart(app, GLIMORA_LANG_SOURCE, u"de")));
  CMainFrame* frame = app.MainFrame();
  ASSERT_NE(frame, nullptr);

  // The defaults the objects use are the stored ones; the rest are the built-in values.
  EXPECT_EQ(Settings().decimals, 4);
  EXPECT_EQ(DefaultValue("POINT_len"), 9);
  EXPECT_EQ(::GetNamePrefix(3), u"Ln");
  EXPECT_EQ(::GetNamePrefix(4), u"R");
  EXPECT_TRUE(Settings().drawSizeUnit);

  // The measurement pane is docked in the main frame under its translated caption.
  CMeasurementPane* pane = MeasurementPane();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->parentWidget(), frame);
  EXPECT_EQ(pane->windowTitle(), "Messung");
  EXPECT_TRUE(pane->IsAutoHidden());  // a first run: it waits at the edge where it is docked
  EXPECT_EQ(MeasurePanes(), &pane->Hub());
  // Texts looked up before the translations were loaded are in the language of the program.
  EXPECT_EQ(pane->Model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Name");
  EXPECT_EQ(pane->Model().headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Mittelpunkt");

  // The unit box lists the defined units; choosing one makes it current for the objects and the rulers,
  // and every window hears event 18.
  QComboBox* box = frame->MainToolBar()->Combo(ids::kComboUnit);
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->count(), DefinedUnitCount(Units()));
  ASSERT_GE(box->count(), 4);
  EXPECT_EQ(box->itemText(0), "Pixel");
  EXPECT_EQ(box->itemText(3), "Millimeter");
  UnitProbe probe;
  probe.SetParentWnd(frame);
  box->setCurrentIndex(3);
  emit box->activated(3);
  EXPECT_EQ(Units().current, 3);
  EXPECT_EQ(CurrentUnit().ratio, Units().entries[3].ratio);
  EXPECT_EQ(CurrentLengthUnit().abbreviation, Units().entries[3].Abbreviation());
  EXPECT_EQ(probe.seen, 1);
  // The current unit again: nothing.
  emit box->activated(3);
  EXPECT_EQ(probe.seen, 1);

  app.ExitInstance();
  EXPECT_EQ(MeasurementPane(), nullptr);
  // The units went to their file at exit, with the chosen unit.
  const auto bytes = ReadWholeFile(unitFile);
  ASSERT_TRUE(bytes);
  UnitTable read;
  ResetUnits(read);
  ASSERT_TRUE(ParseUnitFile(*bytes, read));
  EXPECT_EQ(read.current, 3);
  // The other tests run untranslated, with the built-in settings.
  i18n_load_memory("", "");
  ResetMeasureSettings();
}

}  // namespace
}  // namespace table
