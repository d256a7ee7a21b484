/*
 * Drives the management dialog without a user: modal dialogs, message boxes and file dialogs are
 * answered by the test. The first run tries a refused rename, exports, removes and cancels; the
 * second imports a damaged copy and then the exported file, and ends with OK. The two runs share
 * the profile and the exported file, so their order matters.
 */
#include "compose/composite_preset_dialogs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <functional>

#include "compose/compose_ids.h"
#include "i18n/i18n.h"
#include "platform/winapp.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"

namespace compose {
namespace {

// Runs the management dialog with `act` as the user, the name dialog of a rename answered with `rename`.
INT_PTR Manage(CWinApp& app, const char16_t* rename, const std::function<INT_PTR(CCompositeManDlg&)>& act) {
  // A rename opens the name dialog inside the management dialog, and both come to this one
  // answerer; the cast tells them apart.
  SetModalAnswerer([&](CDialog& d) -> INT_PTR {
    if (auto* m = dynamic_cast<CCompositeManDlg*>(&d)) return act(*m);
    d.SetDlgItemText(1039, rename);
    d.OnOK();
    // A refused name leaves the dialog open, which is answered here as if the user had then
    // cancelled.
    return d.Ended() ? d.ResultCode() : IDCANCEL;
  });
  CCompositeManDlg dlg(app);
  const INT_PTR result = dlg.DoModal();
  // The answerer refers to this call's parameters and must not stay installed after the return.
  SetModalAnswerer(nullptr);
  return result;
}

TEST(CompositePresetDialogs, ManagementRenamesImportsExportsAndRefusesDamagedFiles) {
  RegisterShellResources(false);
  RegisterComposeResources();
  CWinApp app;
  StoreCompositePresets(app, {{u"a", 50, 50, 50, 0, 0, {}}, {u"b", 50, 50, 50, 0, 0, {}}});
  ScopedMessageBoxes boxes;
  ScopedFileDialogs files;
  QTemporaryDir dir;
  const WString file = QtToW(dir.filePath("p.ccp"));

  // A rename to another's name is refused with a message; Cancel writes nothing.
  Manage(app, u"b", [&](CCompositeManDlg& m) {
    EXPECT_FALSE(m.GetDlgItem(ids::kManRename).IsWindowEnabled());
    m.list()->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(m.GetDlgItem(ids::kManRename).IsWindowEnabled());
    m.Rename();
    EXPECT_EQ(m.manager.presets[0].name, u"a");
    // Exported before the removal, so the file holds both presets, as the row count of 2 in the
    // second run shows.
    files.dialogs.saveAnswers = {file};
    m.Export();
    m.Remove();
    return IDCANCEL;
  });
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.boxes.shown[0].text, i18n_string("ids_errsamename"));
  std::vector<CompositePreset> stored;
  LoadCompositePresets(app, stored);
  EXPECT_EQ(stored.size(), 2u);
  EXPECT_EQ(files.dialogs.requests.back().defaultExt, u"ccp");

  // A damaged copy of the exported file is refused with a message; the file itself is taken on OK.
  QFile::copy(WToQt(file), dir.filePath("bad.ccp"));
  QFile bad(dir.filePath("bad.ccp"));
  ASSERT_TRUE(bad.open(QIODevice::ReadWrite));
  // One byte is overwritten in place: the copy can still be opened and read, but its contents no
  // longer pass.
  bad.seek(40);
  bad.write("x", 1);
  bad.close();
  // With the profile emptied, the two presets found at the end can only have come from the import.
  StoreCompositePresets(app, {});
  Manage(app, u"", [&](CCompositeManDlg& m) {
    EXPECT_FALSE(m.GetDlgItem(ids::kManExport).IsWindowEnabled());
    files.dialogs.openAnswers = {{QtToW(dir.filePath("bad.ccp"))}, {file}};
    m.Import();
    EXPECT_EQ(m.list()->topLevelItemCount(), 0);
    m.Import();
    EXPECT_EQ(m.list()->topLevelItemCount(), 2);
    EXPECT_EQ(m.list()->topLevelItem(1)->text(0), "2");
    EXPECT_TRUE(m.GetDlgItem(ids::kManExport).IsWindowEnabled());
    m.OnOK();
    return m.ResultCode();
  });
  ASSERT_EQ(boxes.boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.boxes.shown[1].text, i18n_format(i18n_string("ids_ccprefused"), {QtToW(dir.filePath("bad.ccp"))}));
  LoadCompositePresets(app, stored);
  EXPECT_EQ(stored.size(), 2u);
}

}  // namespace
}  // namespace compose
