// Manual counting as a person does it on an image view: classes added, clicks that mark and erase, the
// exports, and presets saved and loaded.
#include "count/manual_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "count/count_ids.h"
#include "count/count_module.h"
#include "count/test_support.h"
#include "image/dib_convert.h"
#include "i18n/i18n.h"
#include "platform/clipboard.h"
#include "platform/d2d.h"
#include "platform/profile.h"
#include "platform/shellops.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/controls.h"
#include "widgets/msgbox.h"

namespace count {
namespace {

using namespace mids;

class ManualDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ProfileStore::Instance().Clear();
    ForgetLastCountClasses();
    RegisterImageViews(app);
    RegisterCountArea();
    ASSERT_TRUE(app.Start(HeadlessStart(app)));
    SetShellOps(&shell);
    SetClipboard(&clipboard);
    count_testing::Scene s;
    view = static_cast<CScopeView*>(app.NewImageFrame(std::move(s.dib), NewImageArgs{}));
    view->resize(400, 400);
    QCoreApplication::processEvents();
    ::SendMessage(view->m_hWnd, WM_COMMAND, cids::kCmdManual, 0);
    dlg = ManualCountDialog();
    ASSERT_TRUE(dlg);
  }
  void TearDown() override {
    SetModalAnswerer(nullptr);
    SetShellOps(nullptr);
    SetClipboard(nullptr);
    for (CMDIChildWnd* c : app.MainFrame()->Children()) c->DestroyWindow();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.ExitInstance();
    ForgetLastCountClasses();
  }
  void add(const char16_t* name, int shape = 0) {
    SetModalAnswerer([&](CDialog& d) {
      d.SetDlgItemText(kAddName, name);
      d.ControlAs<QComboBox>(kAddShape)->setCurrentIndex(shape);
      d.OnOK();
      return d.ResultCode();
    });
    dlg->OnAdd();
    SetModalAnswerer(nullptr);
  }
  POINT client(int x, int y) const {
    const QPointF c = view->Geometry().ImageToClient(QPointF(x, y));
    return POINT{static_cast<LONG>(c.x()), static_cast<LONG>(c.y())};
  }

  CScopeApp app;
  RecordingShellOps shell;
  MemoryClipboard clipboard;
  CScopeView* view = nullptr;
  CCountManualDlg* dlg = nullptr;
};

TEST_F(ManualDialog, ClicksMarkAndEraseAndTheListFollows) {
  add(u"cells");
  dlg->ClickAt(client(10, 10));  // no marks before a class is current? the new class is current
  add(u" nuclei ", 6);
  dlg->ClickAt(client(100, 100));
  dlg->ClickAt(client(120, 100));
  dlg->ClickAt(client(-5000, -5000));  // outside the image: nothing
  ASSERT_EQ(dlg->model.classes.size(), 2u);
  EXPECT_EQ(dlg->model.classes[1].name, u"nuclei");
  EXPECT_EQ(dlg->model.classes[1].color, 0x00FF00u);  // the default colour of the second class
  EXPECT_EQ(dlg->model.classes[0].marks.size(), 1u);
  EXPECT_EQ(dlg->model.classes[1].marks, (std::vector<POINT>{{100, 100}, {120, 100}}));
  QTreeWidget* list = dlg->list();
  ASSERT_EQ(list->topLevelItemCount(), 3);  // two classes and the total row
  // The columns fit the list: nothing of the counts and shares is cut.
  int columns = 0;
  for (int c = 0; c < list->columnCount(); ++c) columns += list->columnWidth(c);
  EXPECT_LE(columns, list->viewport()->width());
  EXPECT_EQ(list->topLevelItem(1)->text(4), "66.67%");
  EXPECT_EQ(list->topLevelItem(2)->text(3), "3");

  // Erase mode: the click takes the nearest mark in reach of each class; no class is current.
  dlg->CheckDlgButton(kErase, 1);
  dlg->OnErase();
  EXPECT_EQ(dlg->model.current, -1);
  dlg->ClickAt(client(100, 100));
  EXPECT_EQ(dlg->model.classes[1].marks, (std::vector<POINT>{{120, 100}}));
  EXPECT_EQ(list->topLevelItem(2)->text(3), "2");

  // Closing the dialog gives the view its marks back; opening it again shows them.
  dlg->DestroyWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(ManualCountDialog());
  ::SendMessage(view->m_hWnd, WM_COMMAND, cids::kCmdManual, 0);
  dlg = ManualCountDialog();
  ASSERT_TRUE(dlg);
  EXPECT_EQ(dlg->model.classes[1].marks.size(), 1u);
}

// The marks are the last thing the view's own drawing paints, and only while the dialog is on the view.
TEST_F(ManualDialog, TheViewPaintsTheMarksOverItsPicture) {
  add(u"cells");
  dlg->ClickAt(client(100, 100));
  ASSERT_EQ(dlg->model.classes[0].marks.size(), 1u);
  view->viewport()->grab();  // the window's layout settles first
  const POINT mark = dlg->model.classes[0].marks[0];
  auto markPixel = [&] {
    const POINT at = client(mark.x, mark.y);
    return QColor(view->viewport()->grab().toImage().pixel(at.x, at.y));
  };
  EXPECT_EQ(markPixel(), QColor(255, 0, 0));
  DisplayList list;
  RenderTarget rt(&list);
  view->DrawDirect2D(rt, view->viewport()->rect());
  ASSERT_FALSE(list.ops.empty());
  EXPECT_EQ(list.ops.back().kind, DrawKind::FillRect);
  EXPECT_EQ(list.ops.back().brush, 0x0000FFu);

  dlg->DestroyWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_NE(markPixel(), QColor(255, 0, 0));
}

// Activating another image window takes the dialog there with that view's own marks, and back again.
TEST_F(ManualDialog, TheDialogFollowsTheActiveViewWithEachViewsMarks) {
  add(u"cells");
  dlg->ClickAt(client(100, 100));
  CMDIChildWnd* first = app.MainFrame()->MDIGetActive();
  ASSERT_TRUE(first);
  count_testing::Scene s;
  auto* other = static_cast<CScopeView*>(app.NewImageFrame(std::move(s.dib), NewImageArgs{}));
  QCoreApplication::processEvents();
  ASSERT_EQ(ActiveScopeView(), other);
  CMDIChildWnd* second = app.MainFrame()->MDIGetActive();
  ASSERT_EQ(ManualCountDialog(), dlg);
  EXPECT_EQ(dlg->View(), other);
  // The new view starts with the last classes, without their marks.
  ASSERT_EQ(dlg->model.classes.size(), 1u);
  EXPECT_EQ(dlg->model.classes[0].name, u"cells");
  EXPECT_TRUE(dlg->model.classes[0].marks.empty());
  dlg->model.current = 0;
  dlg->ClickAt(client(20, 30));
  dlg->ClickAt(client(40, 30));
  EXPECT_EQ(dlg->list()->topLevelItem(0)->text(3), "2");

  first->MDIActivate();
  QCoreApplication::processEvents();
  EXPECT_EQ(dlg->View(), view);
  ASSERT_EQ(dlg->model.classes.size(), 1u);
  EXPECT_EQ(dlg->model.classes[0].marks, (std::vector<POINT>{{100, 100}}));
  EXPECT_EQ(dlg->list()->topLevelItem(0)->text(3), "1");
  // The window it left can go without taking the dialog with it.
  second->DestroyWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ManualCountDialog(), dlg);
}

// A click on a class's colour cell opens the colour pop-up: a colour of the grid, the automatic entry (the
// class's default colour) and any other colour from the colour dialog; the marks are painted in it.
TEST_F(ManualDialog, TheColourCellsPopUpChangesTheClassColour) {
  add(u"cells");
  add(u"nuclei");
  dlg->ClickAt(client(100, 100));
  QTreeWidget* list = dlg->list();
  auto clickColour = [&](int row) {
    emit list->itemClicked(list->topLevelItem(row), 2);
    return dlg->ColorPopup();
  };
  QMenu* popup = clickColour(1);
  ASSERT_TRUE(popup);
  EXPECT_TRUE(popup->isVisible());
  const QList<QPushButton*> swatches = popup->findChildren<QPushButton*>();
  ASSERT_EQ(swatches.size(), 20);
  swatches[3]->click();
  EXPECT_EQ(dlg->model.classes[1].color, DefaultClassColor(3));
  view->viewport()->grab();
  const POINT mark = dlg->model.classes[1].marks[0];
  const POINT at = client(mark.x, mark.y);
  const COLORREF c = DefaultClassColor(3);
  EXPECT_EQ(QColor(view->viewport()->grab().toImage().pixel(at.x, at.y)),
            QColor(static_cast<int>(GetRValue(c)), static_cast<int>(GetGValue(c)), static_cast<int>(GetBValue(c))));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // A second click on an open pop-up only closes it.
  popup = clickColour(1);
  ASSERT_TRUE(popup);
  EXPECT_EQ(clickColour(1), popup);
  EXPECT_FALSE(popup->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  CColorButton::SetOtherColorDialog([](COLORREF) { return std::optional<COLORREF>(0x123456); });
  popup = clickColour(0);
  ASSERT_TRUE(popup);
  popup->actions().back()->trigger();
  CColorButton::SetOtherColorDialog(nullptr);
  EXPECT_EQ(dlg->model.classes[0].color, 0x123456u);
  popup->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  popup = clickColour(1);
  ASSERT_TRUE(popup);
  popup->actions().front()->trigger();
  EXPECT_EQ(dlg->model.classes[1].color, DefaultClassColor(1));
  EXPECT_EQ(list->topLevelItem(1)->background(2).color(), QColor(0, 255, 0));
}

// Over the view the pointer shows the mark cursor while a class is current, the eraser in erase mode, the
// plain arrow with neither and after the dialog is gone.
TEST_F(ManualDialog, TheViewsCursorFollowsMarkingAndErasing) {
  QWidget* viewport = view->viewport();
  auto move = [&] {
    QMouseEvent e(QEvent::MouseMove, QPointF(50, 50), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &e);
  };
  auto shows = [&](const QCursor& c) {
    return viewport->cursor().shape() == Qt::BitmapCursor && viewport->cursor().pixmap().toImage() == c.pixmap().toImage() &&
           viewport->cursor().hotSpot() == c.hotSpot();
  };
  move();
  EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);
  add(u"cells");
  move();
  EXPECT_TRUE(shows(CCountManualDlg::MarkCursor()));
  dlg->CheckDlgButton(kErase, 1);
  dlg->OnErase();
  move();
  EXPECT_TRUE(shows(CCountManualDlg::EraseCursor()));
  EXPECT_NE(CCountManualDlg::MarkCursor().pixmap().toImage(), CCountManualDlg::EraseCursor().pixmap().toImage());
  dlg->DestroyWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ManualDialog, ExportsGiveTheTableToTheClipboardAWorkbookAndANewImage) {
  add(u"a");
  dlg->ClickAt(client(50, 50));
  add(u"b");
  dlg->ClickAt(client(150, 150));
  dlg->ClickAt(client(200, 150));
  dlg->ExportToClipboard();
  EXPECT_EQ(clipboard.GetText(), Format(u"%s\t%s\t%s\r\na\t1\t33.33%%\r\nb\t2\t66.67%%\r\n%s\t3\t100%%",
                                       i18n_string("ids_type"), i18n_string("ids_count"), i18n_string("ids_perct"),
                                       i18n_string("ids_total")));

  dlg->ExportToExcel();
  ASSERT_EQ(shell.calls.size(), 1u);
  const std::string book = count_testing::ReadWorkbook(shell.calls[0].substr(5));
  EXPECT_NE(book.find("A2 s 'a' General"), std::string::npos) << book;
  EXPECT_NE(book.find("B3 s '2' General"), std::string::npos) << book;
  EXPECT_NE(book.find("C3 s '66.67%' General"), std::string::npos) << book;
  EXPECT_NE(book.find("C4 s '100%' General"), std::string::npos) << book;

  const size_t windows = app.MainFrame()->Children().size();
  const std::vector<uint8_t> before(static_cast<const uint8_t*>(view->Image()), static_cast<const uint8_t*>(view->Image()) + 40);
  SetModalAnswerer([](CDialog& d) {
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_TRUE(dlg->ExportToImage());
  SetModalAnswerer(nullptr);
  ASSERT_EQ(app.MainFrame()->Children().size(), windows + 1);
  auto* made = dynamic_cast<CScopeView*>(app.MainFrame()->Children().back()->GetActiveView());
  ASSERT_TRUE(made && made->HasImage());
  // The mark of class b (green, a filled square) stands at its pixel; the view's own image is untouched.
  uint16_t rgb[3];
  ASSERT_TRUE(DibPixelRgb(made->Image(), 150, 150, rgb));
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[1], 255);
  EXPECT_TRUE(DibPixelRgb(view->Image(), 150, 150, rgb));
  EXPECT_EQ(rgb[1], 255);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(view->Image()), static_cast<const uint8_t*>(view->Image()) + 40), before);
}

TEST_F(ManualDialog, PresetsAreSavedUnderUniqueNamesAndLoadedAgain) {
  add(u"x & y", 2);
  dlg->ClickAt(client(10, 10));
  auto name = [](const char16_t* text) {
    return [text](CDialog& d) {
      d.SetDlgItemText(1039, text);
      d.OnOK();
      return d.Ended() ? d.ResultCode() : IDCANCEL;
    };
  };
  SetModalAnswerer(name(u"Set & co"));
  dlg->SavePreset();
  ScopedMessageBoxes boxes;
  SetModalAnswerer(name(u"Set & co"));
  dlg->SavePreset();  // the same name again is refused
  SetModalAnswerer(nullptr);
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.boxes.shown[0].text, i18n_string("ids_errsamename"));
  ASSERT_EQ(dlg->presets.size(), 1u);
  std::vector<CountManualPreset> stored;
  LoadCountManualPresets(app, stored);
  EXPECT_EQ(stored, dlg->presets);

  // The menu shows the "&" as it stands; loading replaces the classes and their marks.
  Q_EMIT dlg->presetMenu()->aboutToShow();
  const auto actions = dlg->presetMenu()->actions();
  ASSERT_EQ(actions.size(), 4);  // save, management, the separator and the preset
  EXPECT_EQ(actions[3]->text(), "Set && co");
  dlg->model.classes[0].name = u"renamed";
  actions[3]->trigger();
  ASSERT_EQ(dlg->model.classes.size(), 1u);
  EXPECT_EQ(dlg->model.classes[0].name, u"x & y");
  EXPECT_TRUE(dlg->model.classes[0].marks.empty());

  // Management: a rename to its own name is accepted; Cancel writes nothing, OK writes the edited list.
  // The name dialog of a rename is answered with the preset's own name.
  auto manage = [&](std::function<INT_PTR(CCountManualManDlg&)> act) {
    SetModalAnswerer([&](CDialog& d) -> INT_PTR {
      if (auto* m = dynamic_cast<CCountManualManDlg*>(&d)) return act(*m);
      return name(u"Set & co")(d);
    });
    dlg->ManagePresets();
    SetModalAnswerer(nullptr);
  };
  manage([&](CCountManualManDlg& m) {
    m.list()->topLevelItem(0)->setSelected(true);
    m.Remove();
    EXPECT_TRUE(m.presets.empty());
    return IDCANCEL;
  });
  EXPECT_EQ(dlg->presets.size(), 1u);
  manage([&](CCountManualManDlg& m) {
    m.list()->topLevelItem(0)->setSelected(true);
    m.Rename();
    EXPECT_EQ(m.presets[0].name, u"Set & co");
    m.Remove();
    m.OnOK();
    return m.ResultCode();
  });
  EXPECT_TRUE(dlg->presets.empty());
  LoadCountManualPresets(app, stored);
  EXPECT_TRUE(stored.empty());
}

TEST_F(ManualDialog, AStoredEntryWithABadDigestIsRefusedWithAMessage) {
  dlg->DestroyWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  std::vector<uint8_t> bytes = SaveCountManualPresets({{u"p", {{u"c", 1, 3, 0}}}});
  bytes[bytes.size() - 1] ^= 1;
  app.WriteProfileBinary(u"CountManual", u"save", bytes.data(), bytes.size());
  ScopedMessageBoxes boxes;
  ::SendMessage(view->m_hWnd, WM_COMMAND, cids::kCmdManual, 0);
  dlg = ManualCountDialog();
  ASSERT_TRUE(dlg);
  EXPECT_TRUE(dlg->presets.empty());
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.boxes.shown[0].text, i18n_string("ids_presetdigest"));
}

}  // namespace
}  // namespace count
