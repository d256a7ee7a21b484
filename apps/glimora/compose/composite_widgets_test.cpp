/*
 * Drives the composite dialog through its own buttons, list and menu, with a callback standing in
 * for the user in each modal dialog. The publisher passed in records the codes and one byte of the
 * composite, so a click can be checked by the picture it yields. A second test renders the dialogs
 * in two languages and saves the pictures.
 */
#include "compose/composite_widgets.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "compose/compose_ids.h"
#include "i18n/i18n.h"
#include "platform/winapp.h"
#include "shell/resources.h"

namespace compose {
namespace {

PackedDib Grey(uint8_t v) {
  // The fill goes by stride, so any padding at the row ends gets the value too.
  PackedDib d = PackedDib::Create(8, 4, 8);
  std::fill_n(d.bits(), static_cast<size_t>(d.stride()) * 4, v);
  return d;
}

// The dialog is declared after the application object and both images, so it is destroyed before
// them; it holds a reference to the first and was given what get() returns for the others.
struct CompositeWindow : ::testing::Test {
  void SetUp() override {
    RegisterShellResources(false);
    RegisterCompositeResources();
    dlg = std::make_unique<CDialogColorComposite>(app, [this](PackedDib composite, double, int code) {
      codes.push_back(code);
      // A DIB pixel is stored blue, green, red, so byte 2 is the red of the first pixel. Other
      // codes leave the last value standing.
      if (code == 0) red = composite.bits()[2];
    });
    ASSERT_TRUE(dlg->LoadImages({{u"C:\\x\\dapi.tif", a.get(), 1}, {u"gfp.tif", b.get(), 1}}));
    ASSERT_TRUE(dlg->Create());
  }
  void TearDown() override {
    // The answerer is set outside the fixture and would otherwise last into the next test.
    SetModalAnswerer(nullptr);
    dlg->DestroyWindow();
    i18n_load_memory("", "");
  }
  void Click(int id) { dlg->ControlAs<QPushButton>(id)->click(); }
  CWinApp app;
  PackedDib a = Grey(200), b = Grey(100);
  std::unique_ptr<CDialogColorComposite> dlg;
  std::vector<int> codes;
  int red = -1;
};

TEST_F(CompositeWindow, AddTintsTheImageAndTheButtonsFollowTheList) {
  EXPECT_FALSE(dlg->GetDlgItem(ids::kCoUp).IsWindowEnabled());
  // The colour dialog answered with its red quick colour.
  SetModalAnswerer([](CDialog& d) -> INT_PTR {
    EXPECT_EQ(d.TemplateId(), ids::kDlgAddImage);
    d.ControlAs<QPushButton>(ids::kColQuick[0])->click();
    d.OnOK();
    return d.ResultCode();
  });
  // The key must be the exact value of the red quick button, 0x0300FF; pure red, 0x0000FF, would
  // not match the row's colour.
  dlg->dyeMap = {{0x0300FF, u"Red dye"}};
  Click(ids::kCoAdd);
  EXPECT_EQ(codes, std::vector<int>{0});
  // The tint's red byte is 0xFF, so the image's grey of 200 comes through undiminished.
  EXPECT_EQ(red, 200);
  ASSERT_EQ(dlg->list()->topLevelItemCount(), 1);
  EXPECT_EQ(dlg->list()->topLevelItem(0)->text(2), "dapi.tif");
  EXPECT_TRUE(dlg->list()->topLevelItem(0)->toolTip(1).endsWith("Red dye"));  // the dye list's name of the colour
  dlg->list()->topLevelItem(0)->setSelected(true);
  EXPECT_TRUE(dlg->GetDlgItem(ids::kCoUp).IsWindowEnabled());
  Click(ids::kCoRight);
  EXPECT_EQ(dlg->GetDlgItemText(ids::kCoX), u"X:  1");
  EXPECT_EQ(dlg->model.channels[0].offsetX, 1);

  // Unticking the row leaves the composite black.
  dlg->list()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  // The value changes only on a publish with code 0, so this also shows that unticking published a
  // new composite.
  EXPECT_EQ(red, 0);

  // The preset menu: saving needs a visible member.
  Q_EMIT dlg->presetMenu()->aboutToShow();
  ASSERT_GE(dlg->presetMenu()->actions().size(), 2);
  EXPECT_FALSE(dlg->presetMenu()->actions()[0]->isEnabled());
  dlg->list()->topLevelItem(0)->setCheckState(0, Qt::Checked);
  Q_EMIT dlg->presetMenu()->aboutToShow();
  EXPECT_TRUE(dlg->presetMenu()->actions()[0]->isEnabled());
  SetModalAnswerer([](CDialog& d) -> INT_PTR {
    d.SetDlgItemText(1039, u"R&D");
    d.OnOK();
    return d.ResultCode();
  });
  dlg->presetMenu()->actions()[0]->trigger();
  Q_EMIT dlg->presetMenu()->aboutToShow();
  // Qt takes a single ampersand in an action's text as a shortcut mark, so the name is shown with
  // it doubled.
  EXPECT_EQ(dlg->presetMenu()->actions().back()->text(), "R&&D");
  EXPECT_FALSE(dlg->presetMenu()->actions().back()->isEnabled());  // one channel, two images

  dlg->OnCancel();
  EXPECT_EQ(codes.back(), 2);
}

TEST_F(CompositeWindow, ScreenshotsInEnglishAndGerman) {
  for (const char* language : {"en", "de"}) {
    i18n_load(GLIMORA_LANG_SOURCE, language);
    CDialogColorComposite shown(app, {});
    ASSERT_TRUE(shown.LoadImages({{u"dapi.tif", a.get(), 1}, {u"gfp.tif", b.get(), 1}}));
    ASSERT_TRUE(shown.Create());
    // The channel goes in through the presenter, past the dialog's own button, so the list has to
    // be refreshed by hand.
    shown.presenter.AddStill({0x0000FF, u"Texas Red", false});
    shown.Refresh();
    shown.show();
    QApplication::processEvents();
    EXPECT_TRUE(shown.grab().save(QDir(COMPOSE_SHOTS).filePath(QString("composite_dialog_%1.png").arg(language))));
    // The offer has no dye name, but its green equals the dye's colour, so the selection finds the
    // dye by colour.
    CDialogSelectColor colour({{0x00FF00, {}, false}, true, true}, {{495, 519, 0x00FF00, u"FITC"}});
    ASSERT_TRUE(colour.Create());
    colour.show();
    QApplication::processEvents();
    EXPECT_TRUE(colour.grab().save(QDir(COMPOSE_SHOTS).filePath(QString("select_color_%1.png").arg(language))));
    colour.DestroyWindow();
    shown.DestroyWindow();
  }
}

}  // namespace
}  // namespace compose
