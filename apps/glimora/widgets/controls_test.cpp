#include "widgets/controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

#include <memory>

#include "i18n/i18n.h"

#include "platform/clipboard.h"
#include "widgets/cmdui.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"
#include "widgets/tooltips.h"

namespace {

TEST(FileDialogFilters, TheProgramsFormAsQtReadsIt) {
  // A description that shows its patterns shows them once, as Qt reads them.
  EXPECT_EQ(QtFilterOf(u"Measurement File (*.msm)|*.msm|All Files (*.*)|*.*||"), u"Measurement File (*.msm);;All Files (*)");
  // The brackets in "Raw (v2)" hold no pattern, so the real pattern is added after them.
  EXPECT_EQ(QtFilterOf(u"TIFF (*.tif;*.tiff)|*.tif;*.tiff|Raw (v2)|*.raw|"), u"TIFF (*.tif *.tiff);;Raw (v2) (*.raw)");
  // The blank after a semicolon is dropped, and one closing bar is enough.
  EXPECT_EQ(QtFilterOf(u"Images|*.png;*.tif; *.bmp|"), u"Images (*.png *.tif *.bmp)");
  // The save dialog starts on the proposed name's type and appends the chosen filter's type.
  const WStringView images = u"TIFF (*.tif;*.tiff)|*.tif;*.tiff|PNG (*.png)|*.png|All Files (*.*)|*.*||";
  // The extension is matched without regard to case.
  EXPECT_EQ(QtFilterFor(images, u"PNG"), u"PNG (*.png)");
  EXPECT_EQ(QtFilterFor(images, u"tiff"), u"TIFF (*.tif *.tiff)");
  // An unknown extension falls back to the first filter, not to "All Files".
  EXPECT_EQ(QtFilterFor(images, u"xyz"), u"TIFF (*.tif *.tiff)");
  // Of several patterns the first gives the extension; a bare * gives none.
  EXPECT_EQ(ExtensionOfQtFilter(u"TIFF (*.tif *.tiff)"), u"tif");
  EXPECT_EQ(ExtensionOfQtFilter(u"All Files (*)"), u"");
  EXPECT_EQ(QtFilterOf(u""), u"");
  EXPECT_EQ(FilterPatterns(u"PNG Files (*.png)|*.png|Bitmap Files(*.bmp)|*.bmp|All Files (*.*)|*.*||"),
            (std::vector<std::vector<WString>>{{u"*.png"}, {u"*.bmp"}, {u"*"}}));
  EXPECT_EQ(WithDefaultExtension(u"/tmp/run1", u"avi"), u"/tmp/run1.avi");
  // A name that has the extension in another case stays as it is, and the default may be written
  // with its dot.
  EXPECT_EQ(WithDefaultExtension(u"/tmp/run1.AVI", u".avi"), u"/tmp/run1.AVI");
  // The dot in the folder name does not count as an extension of the file.
  EXPECT_EQ(WithDefaultExtension(u"/tmp/a.b/run", u"msm"), u"/tmp/a.b/run.msm");
}

TEST(ListCopy, SelectedRowsOrAllWithoutTheHeader) {
  MemoryClipboard clip;
  SetClipboard(&clip);
  CListCtrlCy list;
  EXPECT_FALSE(list.CopyToClipboard());  // no columns
  list.InsertColumn(0, u"Name", 80);
  list.InsertColumn(1, u"Length", 60);
  EXPECT_FALSE(list.CopyToClipboard());  // nothing to copy
  for (int r = 0; r < 3; ++r) {
    list.InsertItem(r, Format(u"L%d", r + 1));
    list.SetItemText(r, 1, Format(u"%d.0", r * 10));
  }
  EXPECT_TRUE(list.CopyToClipboard());
  EXPECT_EQ(clip.GetText(), u"L1\t0.0\r\nL2\t10.0\r\nL3\t20.0\r\n");
  // Selected from the bottom up, to show that the copy follows the list and not the selection.
  list.topLevelItem(2)->setSelected(true);
  list.topLevelItem(0)->setSelected(true);
  // Goes through keyPressEvent, so the shortcut is tested along with the copy.
  QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clip.GetText(), u"L1\t0.0\r\nL3\t20.0\r\n");
  // Rows are still selected, so the false below can only come from the clipboard's refusal.
  clip.refuse = true;
  EXPECT_FALSE(list.CopyToClipboard());
  // The clipboard is a local object and must be unhooked before it goes out of scope.
  SetClipboard(nullptr);
}

// Counts the commands the colour button sends to the window above it.
class Owner : public QtWnd<QWidget> {
  GL_DECLARE_MESSAGE_MAP(Owner)
 public:
  void OnColor() { ++clicks; }
  int clicks = 0;
};
GL_MESSAGE_MAP(Owner, CWnd, [](MessageMapOf<Owner>& m) { m.Command(1300, &Owner::OnColor); })

TEST(ColorButton, AutomaticReadsMinusOneAndEveryChoiceTellsTheOwner) {
  Owner owner;
  CColorButton b(RGB(255, 0, 0), 8, &owner);
  // The button sends its control id with the command, and the message map above listens for 1300
  // only.
  SetControlId(&b, 1300);
  EXPECT_EQ(b.GetColor(), CColorButton::kAutomatic);
  EXPECT_EQ(b.EffectiveColor(), RGB(255, 0, 0));
  b.ChooseColor(RGB(0, 0, 255));
  EXPECT_EQ(b.GetColor(), RGB(0, 0, 255));
  CColorButton::SetOtherColorDialog([](COLORREF current) -> std::optional<COLORREF> {
    // The dialog has to start on the colour chosen just before, not on the automatic red.
    EXPECT_EQ(current, RGB(0, 0, 255));
    return RGB(1, 2, 3);
  });
  b.ChooseOther();
  EXPECT_EQ(b.GetColor(), RGB(1, 2, 3));
  CColorButton::SetOtherColorDialog([](COLORREF) { return std::nullopt; });  // cancelled
  b.ChooseOther();
  b.ChooseAutomatic();
  EXPECT_EQ(b.GetColor(), 0xFFFFFFFFu);
  // Blue, the colour from the dialog and the automatic entry make three; the cancelled dialog sent
  // nothing.
  EXPECT_EQ(owner.clicks, 3);
  CColorButton::SetOtherColorDialog(nullptr);
}

TEST(EditBrowse, FilesWithTheDefaultExtensionAndFolders) {
  ScopedFileDialogs d;
  CMFCEditBrowseCtrlEx e;
  e.EnableFileBrowseButton(u"lua", u"Lua Files (*.lua)|*.lua||");
  // One answer only, so the second Browse finds none and acts as cancelled.
  d.dialogs.openAnswers.push_back({u"/tmp/script"});
  e.Browse();
  EXPECT_EQ(e.text(), "/tmp/script.lua");
  EXPECT_EQ(d.dialogs.requests.back().filter, u"Lua Files (*.lua)|*.lua||");
  e.Browse();  // cancelled: the text stays
  EXPECT_EQ(e.text(), "/tmp/script.lua");
  // Switches the same edit to folders; the path below must come back without ".lua".
  e.EnableFolderBrowseButton();
  d.dialogs.folderAnswers.push_back(u"/tmp/shots");
  e.Browse();
  EXPECT_EQ(e.text(), "/tmp/shots");
}

TEST(ToolTips, TheTableOrThePlainButtonText) {
  ToolTipTextMap::Clear();
  // The mnemonic mark, the dots and the shortcut after the tab are dropped, while a doubled
  // ampersand stands for a single one.
  EXPECT_EQ(PlainButtonText(u"&Open...\tCtrl+O"), u"Open");
  EXPECT_EQ(PlainButtonText(u"Save && &Close"), u"Save & Close");
  CMFCToolBarEx bar(59392, "Main");
  bar.LoadButtons({{57601, u"&Open...", {}}, {0, {}, {}}, {30835, u"&Capture Image", {}}}, nullptr);
  // Nothing is in the table for this id yet, so the button's own text is used.
  EXPECT_EQ(bar.ToolTipOf(57601), "Open");
  EXPECT_TRUE(ToolTipTextMap::Add(57601, u"Open an image"));
  // The first text for an id stays; the later checks would show "Replaced?" otherwise.
  EXPECT_FALSE(ToolTipTextMap::Add(57601, u"Replaced?"));
  bar.RefreshToolTips();
  EXPECT_EQ(bar.ButtonAction(57601)->toolTip(), "Open an image");
  EXPECT_EQ(bar.ButtonAction(30835)->toolTip(), "Capture Image");
  ToolTipTextMap::Clear();
}

TEST(InputRouting, ThePreTranslateFilterSeesInputFirstAndAcceleratorsComeAfter) {
  QWidget main;
  main.resize(200, 100);
  auto* inner = new QWidget(&main);
  inner->setGeometry(10, 10, 50, 50);
  main.show();
  std::vector<UINT> seen;
  std::vector<WORD> accelerated;
  bool swallow = false;
  InputRouter::Install(
      [&](MSG& m) -> BOOL {
        seen.push_back(m.message);
        return swallow ? TRUE : FALSE;
      },
      [&](WORD vk, BYTE mods, QWidget*) {
        // F8, counted from F1. Only a press without modifiers is claimed.
        if (vk == VK_F1 + 7 && mods == 0) {
          accelerated.push_back(vk);
          return true;
        }
        return false;
      });
  QTest::mouseClick(inner, Qt::LeftButton);
  QTest::keyClick(inner, Qt::Key_F8);
  swallow = true;
  QTest::keyClick(inner, Qt::Key_F8);
  // The callbacks refer to local variables, so the filter must go before the test returns.
  InputRouter::Uninstall();
  EXPECT_EQ(accelerated.size(), 1u);  // the swallowed press reached no accelerator
  EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_LBUTTONDOWN), 1);
  // Both presses of F8 are seen, the swallowed one too; the releases arrive as WM_KEYUP and are
  // not counted.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_KEYDOWN), 2);
}

// A key that the focused child leaves travels up to the main window as the same event and is routed once;
// the next key may be made at the same address after the child went away (hidden, or a closed dialog deleted)
// and is routed too, without touching the gone child.
TEST(InputRouting, EveryKeyOnceWhateverBecameOfTheWidgetThatTookTheLastOne) {
  QWidget main;
  main.resize(200, 100);
  main.setFocusPolicy(Qt::StrongFocus);
  main.show();
  QApplication::setActiveWindow(&main);
  int keys = 0;
  InputRouter::Install(
      [&](MSG& m) -> BOOL {
        // Adds one for each key press. Returning FALSE lets the key go on to the widget, and so up
        // to its parent.
        keys += m.message == WM_KEYDOWN;
        return FALSE;
      },
      {});
  auto typeIntoChildThenMain = [&](bool deleteChild) {
    auto* child = new QWidget(&main);
    child->setFocusPolicy(Qt::StrongFocus);
    child->show();
    child->setFocus();
    // A plain widget does not accept the key, so the same event goes on to the main window, where
    // it must not be counted again.
    QTest::keyClick(child, Qt::Key_A);
    // Deleting the child clears the filter's watched receiver. A hidden child is still alive and
    // still inside the main window, so there the focus has to tell the new key from the old one.
    if (deleteChild) delete child;
    else child->hide();
    main.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &main);
    QTest::keyClick(&main, Qt::Key_B);
  };
  typeIntoChildThenMain(false);
  // One for A and one for B; a count of 3 would mean that A was routed again on its way up.
  EXPECT_EQ(keys, 2);
  typeIntoChildThenMain(true);
  EXPECT_EQ(keys, 4);
  InputRouter::Uninstall();
}

}  // namespace

TEST(PaneMenu, LocalizedWithoutTheTabbedEntryKeepingActionsAndStates) {
  QMainWindow frame;
  auto* pane = new CDockablePane(10, u"Pane", &frame);
  frame.addDockWidget(Qt::LeftDockWidgetArea, pane);
  const auto texts = [](const QMenu& m) {
    QStringList t;
    // Writes the state behind the text: "+" for checked, "-" for disabled.
    for (const QAction* a : m.actions()) t << a->text() + (a->isChecked() ? "+" : "") + (a->isEnabled() ? "" : "-");
    return t;
  };
  const char* english = R"(<language code="en"><string key="ids_panehide">Hide</string></language>)";
  struct Case {
    const char* language;
    QStringList expected;
  };
  const Case cases[] = {
      {"", {"Floating", "Docking+", "Auto Hide", "Hide"}},
      // An empty translation keeps the framework's text.
      {R"(<language code="de"><string key="ids_panefloating">Unverankert</string>
          <string key="ids_panedocking">Andocken</string><string key="ids_paneautohide"></string>
          <string key="ids_panehide">Ausblenden</string></language>)",
       {"Unverankert", "Andocken+", "Auto Hide", "Ausblenden"}},
  };
  for (const Case& c : cases) {
    i18n_load_memory(english, c.language);
    // Made without a parent, so the test owns the menu and deletes it after each case.
    std::unique_ptr<QMenu> menu(pane->MakePaneMenu(nullptr));
    // Five entries before the tabbed one is taken out, four after.
    ASSERT_EQ(menu->actions().size(), 5);
    LocalizePaneMenu(*menu);
    EXPECT_EQ(texts(*menu), c.expected) << c.language;
    menu->actions()[0]->trigger();  // Floating still floats the pane
    EXPECT_TRUE(pane->isFloating());
    // Docked again, so the next case also starts with "Docking" checked.
    pane->setFloating(false);
  }
  // Replaces the texts loaded above, which would otherwise stay in force for later tests.
  i18n_load_memory("<language code=\"en\"/>", {});
}
