// The main frame as people and the other areas use it: its panes and menus, the status layouts the child
// frames switch, its messages, the command route and the filter that holds input back while an object is
// under construction.
#include "shell/mainframe.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QMenuBar>
#include <QTest>

#include "i18n/i18n.h"
#include "platform/dpi.h"
#include "shell/app.h"
#include "shell/callbacks.h"
#include "shell/headless_test_support.h"
#include "shell/ids.h"
#include "shell/resources.h"
#include "shell/undo.h"
#include "widgets/cmdui.h"
#include "widgets/msgbox.h"

using namespace ids;

namespace {

// It handles nothing but the copy command and writes each call to its log, so a test can tell from
// the text whether the view or the frame around it answered.
class TestView : public QtWnd<QWidget> {
  GL_DECLARE_MESSAGE_MAP(TestView)
 public:
  using QtWnd<QWidget>::QtWnd;
  void OnCopy() { log.push_back("view copy"); }
  std::vector<std::string> log;
};
GL_MESSAGE_MAP(TestView, CWnd, [](MessageMapOf<TestView>& m) { m.Command(kCmdEditCopy, &TestView::OnCopy); })

class TestFrame : public CMDIChildWnd {
  GL_DECLARE_MESSAGE_MAP(TestFrame)
 public:
  // The view is set as the active one so that a routed command meets it before the frame's own
  // handlers. The two numbers are handed back by the overrides below; kind 0 leads to the Image
  // layout and kind 1 to the Live one, although both may use the same activation message.
  TestFrame(int kind, UINT activation) : CMDIChildWnd(kResImageFrame), kind_(kind), activation_(activation) {
    view = new TestView(this);
    SetActiveView(view);
  }
  int FrameKind() const override { return kind_; }
  UINT ActivationMessage() const override { return activation_; }
  // CloseFrame() gives false and the frame stays while this answers false.
  bool QueryClose() override { return allowClose; }
  void OnCopy() { view->log.push_back("frame copy"); }
  void OnCapture() { view->log.push_back("frame capture"); }
  TestView* view;
  bool allowClose = true;

 private:
  int kind_;
  UINT activation_;
};
// Copy is handled by the view and by the frame, capture by the frame alone: the first shows which
// of them wins, the second that a command the view does not know moves on.
GL_MESSAGE_MAP(TestFrame, CMDIChildWnd, [](MessageMapOf<TestFrame>& m) {
  m.Command(kCmdEditCopy, &TestFrame::OnCopy).Command(kCmdCaptureImage, &TestFrame::OnCapture);
})

// A window below the main frame that counts the broadcast of event 18.
class BroadcastProbe : public CWnd {
  GL_DECLARE_MESSAGE_MAP(BroadcastProbe)
 public:
  LRESULT OnBroadcast(WPARAM w, LPARAM) {
    // wParam carries the number of the measurement event; other events pass uncounted.
    if (w == 18) ++seen;
    return 0;
  }
  int seen = 0;
};
GL_MESSAGE_MAP(BroadcastProbe, CWnd, [](MessageMapOf<BroadcastProbe>& m) { m.On(kMsgMeasureBroadcast, &BroadcastProbe::OnBroadcast); })

MSG message(HWND h, UINT m) {
  // The message is handed straight to PreTranslateMessage, which has to decide from the window and
  // the message number set here.
  MSG out;
  out.hwnd = h;
  out.message = m;
  return out;
}

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The profile store is one instance for the whole process. It is cleared before the start so
    // that values another test wrote do not steer this one.
    ProfileStore::Instance().Clear();
    // The expected texts in the tests of this fixture are German, so the language is fixed here. A
    // failed assertion in SetUp keeps the test body from running, so no test works with a null
    // frame.
    ASSERT_TRUE(app.Start(HeadlessStart(app, GLIMORA_LANG_SOURCE, u"de")));
    frame = app.MainFrame();
    frame->resize(900, 700);
    frame->show();
  }
  // Tests outside this fixture that start an application have to call ExitInstance themselves.
  void TearDown() override { app.ExitInstance(); }
  TestFrame* addFrame(int kind, UINT activation = kMsgImageFrame) {
    // The downcast holds because the maker passed here creates nothing but a TestFrame.
    auto* f = static_cast<TestFrame*>(
        frame->CreateChildFrame([&] { return new TestFrame(kind, activation); }, kResImageFrame, true));
    // The frame's message is posted, not sent. Pumping here lets callers see its effect, such as
    // the new status layout, as soon as they have the frame.
    MessageQueue::Instance().Pump();
    return f;
  }
  CScopeApp app;
  CMainFrame* frame = nullptr;
};

TEST_F(MainFrameTest, PanesToolBarsAndTranslatedMenus) {
  for (int id : {kPaneCamera, kPaneFolders, kPaneUndo}) EXPECT_NE(frame->Pane(id), nullptr) << id;
  EXPECT_EQ(frame->Pane(kPaneAstronomy), nullptr);
  EXPECT_EQ(frame->Pane(kPaneUndo)->windowTitle(), "Rückgängig-Verlauf");
  QMenuBar* bar = frame->menuBar();
  // An assertion that ends the test, because the entries are indexed below and a shorter menu bar
  // would be read past its end.
  ASSERT_EQ(bar->actions().size(), 4);
  EXPECT_EQ(bar->actions()[0]->text(), "&Datei");
  // What needs no open image is there without one.
  EXPECT_EQ(bar->actions()[1]->text(), "&Verarbeiten");
  ASSERT_EQ(bar->actions()[1]->menu()->actions().size(), 2);
  EXPECT_EQ(bar->actions()[1]->menu()->actions()[0]->text(), "Bild&stapelung...");
  QMenu* file = bar->actions()[0]->menu();
  // The shortcut is part of the item's text, set off by a tab.
  EXPECT_EQ(file->actions()[0]->text(), "Ö&ffnen...\tCtrl+O");
  // A command without a handler is disabled when its menu opens (the preferences belong to the capture area,
  // not here); Exit has one.
  emit file->aboutToShow();
  EXPECT_FALSE(file->actions()[0]->isEnabled());
  EXPECT_FALSE(file->actions()[2]->isEnabled());
  EXPECT_TRUE(file->actions().back()->isEnabled());
  QStringList texts;
  for (QAction* a : file->actions()) texts << a->text();
  EXPECT_TRUE(texts.contains("Video-Ein&blendung...")) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains("Video-&Wasserzeichen...")) << texts.join('|').toStdString();
  ASSERT_NE(frame->MainToolBar()->Combo(kComboZoom), nullptr);
  ASSERT_NE(frame->MainToolBar()->Combo(kComboUnit), nullptr);
  EXPECT_EQ(frame->MainToolBar()->Combo(kComboImageType), nullptr);  // the astronomy edition's
}

// View > Measurements, Layers and Properties show and hide the panes the areas make, checked while shown; a
// floating one comes back in front, still floating.
TEST(MainFramePanes, TheAreasPanesAreShownAndHiddenFromTheViewMenu) {
  ProfileStore::Instance().Clear();
  CScopeApp app;
  // This stands in for the area that makes the measurement panes. It has to be set before Start,
  // which builds the main frame; true reports that the panes could be made.
  app.hooks.createMeasurePanes = [](CMainFrame& f, CDockablePane*, int) {
    for (int id : {kPaneMeasurement, kPaneLayer, kPaneProperty})
      f.addDockWidget(Qt::RightDockWidgetArea, new CDockablePane(id, u"Pane", &f));
    return true;
  };
  ASSERT_TRUE(app.Start(HeadlessStart(app)));
  CMainFrame* frame = app.MainFrame();
  frame->show();
  // Asks for a pane's menu state the way a menu does, through the update route. The command is
  // kCmdPaneFirst plus the pane's id. A value that no handler set reads as enabled and unchecked.
  auto state = [&](int pane) {
    CCmdUI ui(kCmdPaneFirst + static_cast<UINT>(pane));
    frame->OnCmdMsg(ui.m_nID, CN_UPDATE_COMMAND_UI, &ui);
    return std::make_pair(ui.enabled.value_or(true), ui.checked.value_or(0));
  };
  // Each pane starts out shown, so a single toggle has to hide it and clear its check mark while
  // the command itself stays enabled.
  for (int id : {kPaneMeasurement, kPaneLayer, kPaneProperty}) {
    EXPECT_EQ(state(id), std::make_pair(true, 1)) << id;
    frame->RouteCommand(kCmdPaneFirst + static_cast<UINT>(id));
    EXPECT_EQ(state(id), std::make_pair(true, 0)) << id;
    EXPECT_FALSE(frame->Pane(id)->isVisible());
  }
  CDockablePane* measure = frame->Pane(kPaneMeasurement);
  measure->setFloating(true);
  // The loop above left this pane hidden, so the same toggle now has to show it, and without
  // docking it again.
  frame->RouteCommand(kCmdPaneFirst + kPaneMeasurement);
  EXPECT_TRUE(measure->isVisible() && measure->isFloating());
  app.ExitInstance();
}

TEST_F(MainFrameTest, StatusLayoutsFollowTheActiveChildFrame) {
  CMFCStatusBar* s = frame->StatusBar();
  EXPECT_EQ(s->PaneIds(), std::vector<UINT>{kStatusDefault});
  // Pane widths are in scaled pixels, so the expected width goes through ScaleX as well and the
  // check holds at any display scaling.
  EXPECT_EQ(s->PaneWidth(kStatusDefault), ScaleX(200));
  TestFrame* image = addFrame(0);
  EXPECT_EQ(s->Layout(), StatusLayout::Image);
  TestFrame* live = addFrame(1);
  EXPECT_EQ(s->Layout(), StatusLayout::Live);
  EXPECT_TRUE(s->HasPane(kStatusExposure));
  // A maximum of 10 with the value 3 gives a progress bar. The call with maximum 0 below has to
  // take the bar away again and leave just the text.
  frame->SetExposurePaneText(u"3 s", 10, 3);
  EXPECT_TRUE(s->PaneHasProgress(kStatusExposure));
  frame->SetExposurePaneText(u"done", 0, 0);
  EXPECT_FALSE(s->PaneHasProgress(kStatusExposure));
  EXPECT_EQ(s->PaneText(kStatusExposure), u"done");
  struct Case {
    UINT msg;
    StatusLayout layout;
  } cases[] = {{kMsgStitchFrame, StatusLayout::Stitch}, {kMsgEdfFrame, StatusLayout::Edf},
               {kMsgBrowseFrame, StatusLayout::Browse}, {kMsgThumbnailFrame, StatusLayout::Thumbnail},
               {kMsgDatabaseFrame, StatusLayout::Database}};
  // The live frame stays the active child during this loop: the message with wParam 1 is enough to
  // pick the layout. SendMessage runs the handler before it returns, so nothing has to be pumped.
  for (const Case& c : cases) {
    frame->SendMessage(c.msg, 1, 0);
    EXPECT_EQ(s->Layout(), c.layout) << c.msg;
  }
  // Database is the last case of the loop, so its two panes are the ones showing now.
  EXPECT_TRUE(s->HasPane(kStatusDbFirst) && s->HasPane(kStatusDbSecond));
  frame->SendMessage(kMsgThumbnailFrame, 0, 0);  // a deactivation changes nothing
  EXPECT_EQ(s->Layout(), StatusLayout::Database);
  frame->SendMessage(kMsgThumbnailFrame, 1, 0);
  EXPECT_TRUE(s->PaneHasIcon(kStatusThumbnail));
  EXPECT_EQ(s->PaneWidth(kStatusThumbnail), ScaleX(256));
  // The icon belongs to a pane of the stitching layout, so that layout has to show before the icon
  // is set. State 2 gives an icon, state 0 clears it.
  frame->SendMessage(kMsgStitchFrame, 1, 0);
  frame->SetStitchStatusIcon(2);
  EXPECT_TRUE(s->PaneHasIcon(kStatusStitch));
  frame->SetStitchStatusIcon(0);
  EXPECT_FALSE(s->PaneHasIcon(kStatusStitch));
  // A special frame went: the active frame sets its panes up again.
  live->MDIActivate();
  frame->SendMessage(kMsgSpecialFrameGone);
  EXPECT_EQ(s->Layout(), StatusLayout::Live);
  live->CloseFrame(true);
  image->CloseFrame(true);
  QCoreApplication::processEvents();
  // processEvents() does not carry out deleteLater() requests when no event loop is running, so
  // they are sent explicitly. After that neither closed frame is left to ask for a layout, and the
  // next message falls back to Default.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  frame->SendMessage(kMsgSpecialFrameGone);
  EXPECT_EQ(s->Layout(), StatusLayout::Default);
  // Position 4 of 120 arrives while the Default layout shows; it must not bring up another layout.
  frame->SendMessage(kMsgSerPosition, 4, 120);
  // With the lock set, the same message that gave the Database layout above leaves Default in
  // place.
  frame->statusLocked = true;
  frame->SendMessage(kMsgDatabaseFrame, 1, 0);
  EXPECT_EQ(s->Layout(), StatusLayout::Default);
}

TEST_F(MainFrameTest, CommandsGoToTheViewThenTheFrameThenTheMainFrameThenTheApplication) {
  TestFrame* f = addFrame(0);
  // Routing stops at the first handler: copy leaves one entry, the view's, although the frame
  // could handle it too. Capture is unknown to the view and so reaches the frame.
  frame->RouteCommand(kCmdEditCopy);
  frame->RouteCommand(kCmdCaptureImage);
  EXPECT_EQ(f->view->log, (std::vector<std::string>{"view copy", "frame capture"}));
  // Accelerators: F8 is the capture command.
  EXPECT_TRUE(frame->TranslateAccelerator(VK_F1 + 7, 0));
  EXPECT_EQ(f->view->log.back(), "frame capture");
  // The application's own commands come last.
  bool ran = false;
  CScopeApp::Map().Command(kCmdEdf, [&](CScopeApp&) { ran = true; });
  // Neither the test view nor the test frame handles this command, so it has to travel past both
  // to get to the application's map.
  frame->RouteCommand(kCmdEdf);
  EXPECT_TRUE(ran);
  CCmdUI ui(kCmdEdf);
  EXPECT_TRUE(frame->OnCmdMsg(kCmdEdf, CN_UPDATE_COMMAND_UI, &ui));
  // A frame that refuses to close stays.
  f->allowClose = false;
  EXPECT_FALSE(f->CloseFrame());
  EXPECT_EQ(frame->Children().size(), 1u);
  // Set back so that the frame does not refuse a later close, when the application ends.
  f->allowClose = true;
}

TEST_F(MainFrameTest, MessagesOfTheMainFrame) {
  ScopedMessageBoxes boxes;
  // 1927 shows a hidden pane; 2 names the folders pane as 22 does.
  frame->Pane(kPaneFolders)->hide();
  frame->SendMessage(kMsgShowPane, 2);
  EXPECT_TRUE(frame->Pane(kPaneFolders)->isVisible());
  frame->Pane(kPaneUndo)->hide();
  // The same request as above, but through the queue: it takes effect in Pump, not in this call.
  frame->PostMessage(kMsgShowPane, kPaneUndo);
  MessageQueue::Instance().Pump();
  EXPECT_TRUE(frame->Pane(kPaneUndo)->isVisible());
  // 1933: the focus-stacking failures; the file name travels with the message and is freed by it.
  struct Case {
    // Of these codes, -9 and -8 put the file name into their text. The name is sent with the
    // others as well and must not appear there.
    int code;
    const char16_t* expected;
  } cases[] = {{-11, u"Es können höchstens 512 Bilder gestapelt werden."},
               {-9, u"Das Bild /tmp/a.tif hat nicht die Größe der anderen."},
               {-8, u"Die Datei konnte nicht geöffnet werden: /tmp/a.tif"},
               {-4, u"Der Vorgang wurde abgebrochen."},
               {-3, u"Es ist nicht genug Speicher vorhanden."},
               {-1, u"Ein Fehler ist aufgetreten"}};
  // The code travels in the unsigned wParam: in a 64-bit build -11 becomes 2^64 - 11 and turns
  // back into -11 when read as signed. Every message gets a payload of its own, and since all are
  // queued before the pump, the boxes come in the order of the cases.
  for (const Case& c : cases)
    frame->PostMessage(kMsgEdfError, static_cast<WPARAM>(static_cast<intptr_t>(c.code)), 0, MakePayload(WString(u"/tmp/a.tif")));
  MessageQueue::Instance().Pump();
  // The count has to be right before the boxes are indexed, so this one ends the test on a
  // mismatch.
  ASSERT_EQ(boxes.boxes.shown.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(boxes.boxes.shown[i].text, cases[i].expected) << cases[i].code;
  // 1429: a live source that failed: the reason and the name.
  boxes.boxes.shown.clear();
  // The code passes through int32_t so that it is sign-extended: in a 64-bit lParam 0x8004022F
  // becomes 0xFFFFFFFF8004022F, a negative number like the 32-bit code itself, and not a large
  // positive one.
  frame->PostMessage(kMsgLiveFailed, 0, static_cast<LPARAM>(static_cast<int32_t>(0x8004022Fu)), MakePayload(WString(u"clip.avi")));
  frame->PostMessage(kMsgLiveFailed, 0, static_cast<LPARAM>(static_cast<int32_t>(0x80040216u)), MakePayload(WString(u"gone.avi")));
  MessageQueue::Instance().Pump();
  ASSERT_EQ(boxes.boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.boxes.shown[0].text, u"Das Format der Videodatei wird nicht unterstützt.\nclip.avi");
  EXPECT_EQ(boxes.boxes.shown[1].text, u"Die Datei wurde nicht gefunden.\ngone.avi");
  // 1151 and 1926 need a live frame: without one nothing happens.
  frame->SendMessage(kMsgRunCommand, kCmdCaptureImage);
  // 1230: measurement events 17 and 18 reach the main frame and every window below it.
  BroadcastProbe direct, deep;
  // One probe sits directly below the main frame and the other below a pane, so the broadcast has
  // to go down more than one level to reach both.
  direct.SetParentWnd(frame);
  deep.SetParentWnd(frame->Pane(kPaneUndo));
  MeasureEventCallback(18, nullptr, nullptr);
  // Both counts are checked without a pump, so the broadcast has to be delivered before the
  // callback returns, and just once to each window.
  EXPECT_EQ(direct.seen, 1);
  EXPECT_EQ(deep.seen, 1);
  // With "AutoMeasurePane", events 10 and 15 ask for the property pane (1927 with 12).
  app.WriteProfileInt(u"Settings", u"AutoMeasurePane", 1);
  MeasureEventCallback(10, nullptr, nullptr);
  MSG m;
  // The request for the pane is posted, so it is looked for in the queue. The range from
  // kMsgShowPane to itself lets no other message match.
  EXPECT_TRUE(MessageQueue::Instance().Peek(&m, frame->m_hWnd, kMsgShowPane, kMsgShowPane, true));
  EXPECT_EQ(m.wParam, static_cast<WPARAM>(kPaneProperty));
  // A view's events reach the view that registered.
  CWnd view;
  std::vector<int> events;
  RegisterMeasureView(&view, [&](int e, const void*) { events.push_back(e); });
  MeasureEventCallback(12, &view, nullptr);
  // This event names no view, so the registered one must not hear it and the list stays at the
  // single entry 12.
  MeasureEventCallback(16, nullptr, nullptr);
  EXPECT_EQ(events, std::vector<int>{12});
  EXPECT_EQ(OpenImageViews(), std::vector<CWnd*>{&view});
  // The registered function refers to the local list of events, so it is taken out before that
  // list and the view go out of scope.
  UnregisterMeasureView(&view);
}

TEST_F(MainFrameTest, InputOutsideTheObjectUnderConstructionIsHeldBack) {
  ScopedMessageBoxes boxes;
  TestFrame* f = addFrame(0);
  // From here on the view's window counts as the one with an unfinished object; input for other
  // windows is held back until this is null again.
  app.constructionWindow = f->view->m_hWnd;
  MSG inside = message(f->view->m_hWnd, WM_LBUTTONDOWN);
  MSG outside = message(frame->Pane(kPaneUndo)->m_hWnd, WM_LBUTTONDOWN);
  MSG outsideMove = message(frame->Pane(kPaneUndo)->m_hWnd, WM_MOUSEMOVE);
  // Despite the variable's name this is a timer message. It is not input, so it passes even for a
  // window outside the construction.
  MSG paint = message(frame->Pane(kPaneUndo)->m_hWnd, WM_TIMER);
  // False lets a message go on to its window, true swallows it.
  EXPECT_FALSE(app.PreTranslateMessage(&inside));
  EXPECT_TRUE(app.PreTranslateMessage(&outside));
  EXPECT_TRUE(app.PreTranslateMessage(&outsideMove));
  EXPECT_FALSE(app.PreTranslateMessage(&paint));
  EXPECT_EQ(boxes.boxes.beeps.size(), 1u);  // the press beeps, the move does not
  // The real input: a click on the undo list is swallowed; the zoom box still takes the mouse.
  QWidget* list = frame->Pane(kPaneUndo)->widget();
  QTest::mouseClick(list, Qt::LeftButton);
  // One beep came from the direct message above, the second comes from this click: a click is a
  // press and a release, but adds just one. The click on the zoom box below must leave the count
  // at 2.
  EXPECT_EQ(boxes.boxes.beeps.size(), 2u);
  QTest::mouseClick(frame->MainToolBar()->Combo(kComboZoom), Qt::LeftButton);
  EXPECT_EQ(boxes.boxes.beeps.size(), 2u);
  // Keys for the object under construction skip the accelerators: F8 in the view captures nothing.
  f->view->setFocus();
  QTest::keyClick(f->view, Qt::Key_F8);
  EXPECT_TRUE(f->view->log.empty());
  // With no window under construction the same key goes through the accelerators again, and the
  // log gets its first entry.
  app.constructionWindow = nullptr;
  QTest::keyClick(f->view, Qt::Key_F8);
  EXPECT_EQ(f->view->log, std::vector<std::string>{"frame capture"});
}

TEST_F(MainFrameTest, TheUndoPaneShowsTheActiveViewsHistory) {
  CWnd view;
  // The pictures hold the values 1 and 2, so -1 means that nothing has been restored yet.
  int restored = -1;
  // The history hands back a packed bitmap as plain bytes. The test pictures are one pixel of 8
  // bits, so the first byte of the bits tells which of them came back.
  UndoHistory::Instance().Register(view.m_hWnd, [&](const uint8_t* dib, size_t size) {
    const PackedDib d = PackedDib::FromBytes(dib, size);
    if (const uint8_t* p = d.bits()) restored = p[0];
    return true;
  });
  // No child frame is involved here, so the pane is told directly whose history to list.
  SetUndoPaneView(view.m_hWnd);
  auto pixel = [](uint8_t v) {
    PackedDib d = PackedDib::Create(1, 1, 8);
    if (uint8_t* p = d.bits()) p[0] = v;
    return d;
  };
  PackedDib a = pixel(1), b = pixel(2);
  // The base picture becomes the row "Original"; the push after it adds the second row and makes
  // it current.
  UndoHistory::Instance().FillBase(view.m_hWnd, a.get());
  AppCallbacks().undoPush(&view, u"Invertieren", b.get());
  auto* list = qobject_cast<QListWidget*>(frame->Pane(kPaneUndo)->widget());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), "Original");
  EXPECT_EQ(list->item(1)->text(), "Invertieren");
  EXPECT_EQ(list->currentRow(), 1);
  // Row 1 is current, so restoring gives back the second picture, value 2.
  EXPECT_EQ(AppCallbacks().undoRestore(&view), 1);
  EXPECT_EQ(restored, 2);
  // The signal is emitted directly, without a mouse event. It has to restore the picture of that
  // row, value 1, and make the row current.
  emit list->itemClicked(list->item(0));
  EXPECT_EQ(restored, 1);
  EXPECT_EQ(list->currentRow(), 0);
  AppCallbacks().undoDrop(&view);
  EXPECT_EQ(list->count(), 1);
  // The pane lets go of the view before its history is forgotten. The restore function refers to a
  // local variable, so it must not outlive this test.
  SetUndoPaneView(nullptr);
  UndoHistory::Instance().Forget(view.m_hWnd);
}

TEST(ShellDialogs, RenameAndName) {
  ProfileStore::Instance().Clear();
  // No application is started in this test, so the dialog templates have to be registered by hand
  // before a dialog can open.
  RegisterShellResources(false);
  ScopedMessageBoxes boxes;
  CRecordRenameDlg rename(u"run1");
  // The answerer plays the user while DoModal runs. Its IDCANCEL at the end does not count,
  // because OnOK has already closed the dialog, and DoModal gives IDOK.
  SetModalAnswerer([](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(1412), u"run1");
    d.SetDlgItemText(1412, u"   ");
    EXPECT_FALSE(d.GetDlgItem(IDOK).IsWindowEnabled());
    // The colon makes OnOK refuse the name with a message box and keep the dialog open. The next
    // name is accepted, with its outer blanks removed.
    d.SetDlgItemText(1412, u" run:2 ");
    d.OnOK();
    EXPECT_FALSE(d.Ended());
    d.SetDlgItemText(1412, u" run2 ");
    d.OnOK();
    return IDCANCEL;
  });
  EXPECT_EQ(rename.DoModal(), IDOK);
  EXPECT_EQ(rename.name, u"run2");
  EXPECT_EQ(boxes.boxes.shown.size(), 1u);
  // The limit is 8 characters: "much too long" has 13 and is refused, while " Cells " fits and is
  // trimmed to 5.
  CNameDlg name(u"Layer 1", 8, true);
  SetModalAnswerer([](CDialog& d) {
    d.SetDlgItemText(1039, u"  ");
    EXPECT_FALSE(d.GetDlgItem(IDOK).IsWindowEnabled());
    d.SetDlgItemText(1039, u"much too long");
    d.OnOK();
    EXPECT_FALSE(d.Ended());  // refused, not cut
    d.SetDlgItemText(1039, u" Cells ");
    d.OnOK();
    return IDCANCEL;
  });
  EXPECT_EQ(name.DoModal(), IDOK);
  EXPECT_EQ(name.name, u"Cells");
  // The answerer is shared by all dialogs, so it is removed for the tests that follow.
  SetModalAnswerer(nullptr);
}

}  // namespace
