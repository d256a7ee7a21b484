/*
 * Drives a DataSource through its entry point and dialog procedure against a fake window system
 * and a fake device. GoTo brings the source to a state, Call sends a triplet as the application,
 * and the tests compare return code, condition code and state. The fixture's records of messages
 * sent, windows destroyed and devices deleted show the order and number of side effects. Tests
 * with a second scenario call SetUp again to start afresh.
 */
#include "core/data_source.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/source_fixture.h"

namespace brivo::twain::testing {
namespace {

// One triplet in one state: its return and condition codes and the state after it.
struct Row {
  // The state the source is brought to before the triplet is sent.
  int state;
  TW_UINT32 dg;
  TW_UINT16 dat, msg;
  // The code is read through ConditionCode(), which, unlike DAT_STATUS, does not clear it.
  TW_UINT16 rc, cc;
  int after;
};

// A table of triplets, each run on a fresh source, so that no row depends on the one before. A
// refused row names the same state before and after, which proves that refusing changes nothing.
TEST_F(SourceTest, EveryTripletAnswersByStateAndMessage) {
  constexpr TW_UINT32 C = DG_CONTROL, I = DG_IMAGE;
  constexpr TW_UINT16 OK = TWRC_SUCCESS, NO = TWRC_FAILURE, DONE = TWRC_XFERDONE;
  constexpr TW_UINT16 S = TWCC_SUCCESS, SEQ = TWCC_SEQERROR, BAD = TWCC_BADPROTOCOL;
  // Two rows differ from their neighbours: strips in state 7 answer BAD instead of SEQ, since no
  // strip transfer is active there, and MSG_RESET leads to state 5 from both 6 and 7.
  const std::vector<Row> rows = {
      {3, C, DAT_IDENTITY, MSG_GET, OK, S, 3},
      {3, C, DAT_IDENTITY, MSG_CLOSEDS, NO, SEQ, 3},
      {4, C, DAT_IDENTITY, MSG_OPENDS, NO, SEQ, 4},
      {3, C, DAT_IDENTITY, MSG_SET, NO, BAD, 3},
      {3, C, DAT_PENDINGXFERS, MSG_GET, NO, SEQ, 3},
      {4, C, DAT_PENDINGXFERS, MSG_GET, OK, S, 4},
      {7, C, DAT_PENDINGXFERS, MSG_GET, OK, S, 7},
      {5, C, DAT_PENDINGXFERS, MSG_RESET, NO, SEQ, 5},
      {6, C, DAT_PENDINGXFERS, MSG_RESET, OK, S, 5},
      {7, C, DAT_PENDINGXFERS, MSG_RESET, OK, S, 5},
      {6, C, DAT_PENDINGXFERS, MSG_ENDXFER, NO, SEQ, 6},
      {7, C, DAT_PENDINGXFERS, MSG_ENDXFER, OK, S, 6},
      {4, C, DAT_PENDINGXFERS, MSG_SET, NO, BAD, 4},
      {3, C, DAT_SETUPMEMXFER, MSG_GET, NO, SEQ, 3},
      {6, C, DAT_SETUPMEMXFER, MSG_GET, OK, S, 6},
      {7, C, DAT_SETUPMEMXFER, MSG_GET, NO, SEQ, 7},
      {4, C, DAT_SETUPMEMXFER, MSG_SET, NO, BAD, 4},
      {7, C, DAT_SETUPFILEXFER, MSG_SET, NO, SEQ, 7},
      {4, C, DAT_SETUPFILEXFER, MSG_RESET, NO, BAD, 4},
      {3, C, DAT_STATUS, MSG_GET, OK, S, 3},
      {3, C, DAT_USERINTERFACE, MSG_ENABLEDS, NO, SEQ, 3},
      {5, C, DAT_USERINTERFACE, MSG_ENABLEDS, NO, SEQ, 5},
      {4, C, DAT_USERINTERFACE, MSG_DISABLEDS, NO, SEQ, 4},
      {7, C, DAT_USERINTERFACE, MSG_DISABLEDS, OK, S, 4},
      {4, C, DAT_USERINTERFACE, MSG_GET, NO, BAD, 4},
      {3, C, DAT_XFERGROUP, MSG_GET, OK, S, 3},
      {3, C, DAT_XFERGROUP, MSG_SET, OK, S, 3},
      {3, C, DAT_XFERGROUP, MSG_QUERYSUPPORT, NO, BAD, 3},
      {4, C, DAT_EVENT, MSG_GET, NO, BAD, 4},
      {4, C, DAT_PARENT, MSG_GET, NO, BAD, 4},
      {5, I, DAT_IMAGEINFO, MSG_GET, NO, SEQ, 5},
      {6, I, DAT_IMAGEINFO, MSG_GET, OK, S, 6},
      {6, I, DAT_IMAGEINFO, MSG_SET, NO, BAD, 6},
      {3, I, DAT_IMAGELAYOUT, MSG_GET, OK, S, 3},
      {5, I, DAT_IMAGELAYOUT, MSG_SET, OK, S, 5},
      {5, I, DAT_IMAGEMEMXFER, MSG_GET, NO, BAD, 5},
      {7, I, DAT_IMAGEMEMXFER, MSG_GET, NO, BAD, 7},
      {5, I, DAT_IMAGENATIVEXFER, MSG_GET, NO, SEQ, 5},
      {6, I, DAT_IMAGENATIVEXFER, MSG_GET, DONE, S, 7},
      {5, I, DAT_IMAGEFILEXFER, MSG_GET, NO, SEQ, 5},
      {6, I, DAT_IMAGEFILEXFER, MSG_GET, DONE, S, 7},
      {3, I, DAT_PALETTE8, MSG_GET, NO, SEQ, 3},
      {6, I, DAT_PALETTE8, MSG_GET, OK, S, 6},
      {4, I, DAT_CIECOLOR, MSG_GET, NO, BAD, 4},
      {4, I, DAT_JPEGCOMPRESSION, MSG_GET, NO, BAD, 4},
      {4, 0x4, DAT_NULL, MSG_GET, NO, BAD, 4},
  };
  for (const Row& r : rows) {
    // Names the row in a failure message, as all rows share the same expectations.
    SCOPED_TRACE(::testing::Message() << "state " << r.state << " dg " << r.dg << " dat 0x" << std::hex << r.dat
                                    << " msg 0x" << r.msg);
    // GoogleTest has called this once already; the further calls give each row its own source.
    SetUp();
    GoTo(r.state);
    // One zeroed buffer serves as the data of every triplet, aligned for pointers and large enough
    // for whichever structure the handler casts it to.
    alignas(8) uint8_t data[2048] = {};
    TW_PENDINGXFERS* pending = reinterpret_cast<TW_PENDINGXFERS*>(data);
    // Preset to a value the source never reports, so a 0 afterwards proves that it was written.
    pending->Count = 0xFFFF;
    EXPECT_EQ(Call(r.dg, r.dat, r.msg, data), r.rc);
    EXPECT_EQ(ds->ConditionCode(), r.cc);
    EXPECT_EQ(ds->State(), r.after);
    if (r.dat == DAT_PENDINGXFERS && (r.msg == MSG_ENDXFER || r.rc == OK)) {
      EXPECT_EQ(pending->Count, 0) << "written also when refused";
    }
    // The native transfer leaves its block with the caller and no row frees it, so the record is
    // emptied before the next one.
    win.blocks.clear();
    ds.reset();
  }
}

// In state 3 the image info is refused. The first status query returns that code and clears it;
// the second failure is wiped by the successful triplet that follows, without having been read.
TEST_F(SourceTest, StatusReportsTheLastCodeOnceAndSurvivesOnlyUntilTheNextTriplet) {
  TW_UINT32 group = 0;
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &group), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
  EXPECT_EQ(Status(), TWCC_SUCCESS);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &group), TWRC_FAILURE);
  EXPECT_EQ(Call(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_SUCCESS);
  EXPECT_EQ(group, DG_IMAGE);
  EXPECT_EQ(Status(), TWCC_SUCCESS);
}

// Each call stops in Entry, before a handler sees it, so no device is made. A null event is not an
// error: it is answered as not belonging to the source.
TEST_F(SourceTest, NullCallerOrDataIsRefusedWithoutEffect) {
  TW_IDENTITY me{};
  EXPECT_EQ(ds->Entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &me), TWRC_FAILURE);
  EXPECT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADVALUE);
  EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, nullptr), TWRC_NOTDSEVENT);
  EXPECT_EQ(ds->State(), 3);
  EXPECT_EQ(devicesDeleted, 0);
  EXPECT_FALSE(ds->HasSession());
}

// Opening stores the caller and the identity passed in. From then on a caller with id 9 is turned
// away, until closing sets the stored id back to 0.
TEST_F(SourceTest, OpenKeepsBothIdentitiesAndRefusesOtherApplications) {
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  EXPECT_EQ(ds->Own().Id, 2u) << "the id the source manager gave, kept for its calls";
  EXPECT_STREQ(ds->Application().ProductName, "Host");
  TW_IDENTITY other = app;
  other.Id = 9;
  TW_IDENTITY got{};
  EXPECT_EQ(ds->Entry(&other, DG_CONTROL, DAT_IDENTITY, MSG_GET, &got), TWRC_FAILURE);
  // Still 0, so the refused call wrote nothing. The plus sign makes a copy of the packed field,
  // which the macro could not bind by reference.
  EXPECT_EQ(+got.Id, 0u);
  EXPECT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &got), TWRC_SUCCESS);
  EXPECT_STREQ(got.Manufacturer, "Corvell");
  EXPECT_EQ(+got.SupportedGroups, DG_CONTROL | DG_IMAGE);
  EXPECT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &got), TWRC_SUCCESS);
  EXPECT_EQ(ds->Application().Id, 0u);
  EXPECT_EQ(ds->Entry(&other, DG_CONTROL, DAT_IDENTITY, MSG_GET, &got), TWRC_SUCCESS) << "no application now";
}

// The factory reports failure here. The one deleted device shows that the half-made session is
// dropped, and the single box that the user is told once.
TEST_F(SourceTest, ADeviceThatCannotBeMadeSaysFailedToOpenAndStaysClosed) {
  deviceCreated = false;
  EXPECT_EQ(Open(), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
  EXPECT_EQ(ds->State(), 3);
  EXPECT_EQ(devicesDeleted, 1);
  ASSERT_EQ(win.boxes.size(), 1u);
  EXPECT_EQ(win.boxes[0].text, u"Failed to open.");
  EXPECT_EQ(win.boxes[0].type, kMbIconWarning);
}

// Without a visible dialog there is no button to press, so enabling goes straight to state 6. The
// message goes from the source, id 2, to the application, id 1.
TEST_F(SourceTest, HiddenUiSendsTransferReadyAtOnceEvenWithoutASourceManager) {
  GoTo(4);
  ASSERT_EQ(Enable(false), TWRC_SUCCESS);
  EXPECT_EQ(ds->State(), 6);
  EXPECT_NE(ds->Dialog(), nullptr);
  EXPECT_FALSE(win.dialogShown);
  ASSERT_EQ(win.sent.size(), 1u);
  EXPECT_EQ(win.sent[0].msg, MSG_XFERREADY);
  EXPECT_EQ(win.sent[0].origin.Id, 2u);
  EXPECT_EQ(win.sent[0].dest.Id, 1u);

  SetUp();
  // Nobody can be notified now, yet the state must still become 6, or the host could not fetch its
  // image.
  win.hasSourceManager = false;
  GoTo(4);
  ASSERT_EQ(Enable(false), TWRC_SUCCESS);
  EXPECT_EQ(ds->State(), 6);
}

// With the dialog shown, state 5 is left only if the notification can be delivered. The same
// message sent twice gives 5 first and 6 once the source manager is back.
TEST_F(SourceTest, SnapMessageMovesToTransferReadyOnlyWhenTheSourceManagerIsThere) {
  GoTo(5);
  EXPECT_TRUE(win.dialogShown);
  win.hasSourceManager = false;
  ds->DialogProc(ds->Dialog(), kMsgTransferReady, 0, 0);
  EXPECT_EQ(ds->State(), 5);
  win.hasSourceManager = true;
  ds->DialogProc(ds->Dialog(), kMsgTransferReady, 0, 0);
  EXPECT_EQ(ds->State(), 6);
  EXPECT_EQ(win.sent.back().msg, MSG_XFERREADY);
}

TEST_F(SourceTest, CancelLeavesFullScreenFirstThenAsksToClose) {
  GoTo(5);
  // The first Cancel is used up by leaving full screen and sends nothing; the second finds none to
  // leave and asks the host to close.
  device->fullScreen = 1;
  ds->DialogProc(ds->Dialog(), kWmCommand, kIdCancel, 0);
  EXPECT_TRUE(win.sent.empty());
  ds->DialogProc(ds->Dialog(), kWmCommand, kIdCancel, 0);
  ASSERT_EQ(win.sent.size(), 1u);
  EXPECT_EQ(win.sent[0].msg, MSG_CLOSEDSREQ);
}

TEST_F(SourceTest, ProcessEventGoesToTheDialogExceptForTheOneHostThatKeepsItsKeys) {
  GoTo(4);
  WinMsg m{nullptr, 0x100, 0, 0, {}};
  // The message field starts with a value other than MSG_NULL, so the check below proves that the
  // source has set it.
  TW_EVENT ev{&m, 0x55};
  EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev), TWRC_NOTDSEVENT) << "no dialog yet";
  ASSERT_EQ(Enable(true), TWRC_SUCCESS);
  m.window = ds->Dialog();
  EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev), TWRC_DSEVENT);
  EXPECT_EQ(+ev.TWMessage, MSG_NULL);

  SetUp();
  // Longer names than the ones looked for, and a program name in other letter case, show that the
  // match is by substring and ignores case. They are set before GoTo, because the host is checked
  // while opening.
  std::strcpy(app.Manufacturer, "MICSS Ltd");
  std::strcpy(app.ProductFamily, "Generic Imaging");
  win.exeName = "twain-IMAGE.EXE";
  GoTo(5);
  m.window = ds->Dialog();
  EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev), TWRC_NOTDSEVENT);
}

// Destroying the dialog ends the session as well, though the source stays open in state 4.
TEST_F(SourceTest, DisableDestroysTheDialogAndTheSessionWithIt) {
  GoTo(5);
  TW_USERINTERFACE ui{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
  EXPECT_EQ(ds->State(), 4);
  EXPECT_EQ(ds->Dialog(), nullptr);
  EXPECT_FALSE(ds->HasSession());
  EXPECT_EQ(devicesDeleted, 1);
  // Enabled again without a device: transfers find no camera and say so.
  ASSERT_EQ(Enable(false), TWRC_SUCCESS);
  TW_HANDLE h = nullptr;
  // Fails because an image without a device has size 0 by 0, so no block is made. Closing must
  // still work after that.
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h), TWRC_FAILURE);
  TW_IDENTITY me{};
  EXPECT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &me), TWRC_SUCCESS);
  EXPECT_EQ(devicesDeleted, 1) << "the session is deleted once";
}

// Closing from state 5 without disabling first has to do both steps: one window destroyed, one
// device deleted.
TEST_F(SourceTest, CloseWhileTheDialogIsShownRemovesTheDialogBeforeTheDevice) {
  GoTo(5);
  TW_IDENTITY me{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &me), TWRC_SUCCESS);
  EXPECT_EQ(ds->State(), 3);
  EXPECT_EQ(ds->Dialog(), nullptr);
  EXPECT_GE(uiClosed, 1) << "the device let go of the dialog before it went";
  EXPECT_EQ(devicesDeleted, 1);
  EXPECT_EQ(win.destroyed.size(), 1u);
}

// The callback runs where the device would wait in its message loop. The state is still 6 at that
// point, so only the transfer count can refuse these calls. The outer transfer must finish as if
// they had not come.
TEST_F(SourceTest, TripletsFromTheNestedLoopOfATransferAreRefusedNotReentered) {
  GoTo(6);
  TW_UINT16 disable = 0, close = 0, again = 0, cc = 0;
  device->duringGetImage = [&] {
    TW_USERINTERFACE ui{};
    TW_IDENTITY me{};
    TW_HANDLE h = nullptr;
    disable = Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    // Taken at once, because the next triplet resets the code.
    cc = ds->ConditionCode();
    close = Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &me);
    again = Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h);
  };
  TW_HANDLE h = nullptr;
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h), TWRC_XFERDONE);
  EXPECT_EQ(disable, TWRC_FAILURE);
  EXPECT_EQ(cc, TWCC_SEQERROR);
  EXPECT_EQ(close, TWRC_FAILURE);
  EXPECT_EQ(again, TWRC_FAILURE);
  EXPECT_EQ(ds->State(), 7);
  EXPECT_EQ(devicesDeleted, 0);
}

// The dialog's end only sets a flag while the device is busy. The session goes once the device has
// returned, and the transfer then fails although its image was taken.
TEST_F(SourceTest, ADialogDestroyedDuringATransferEndsTheSessionAfterIt) {
  GoTo(6);
  device->duringGetImage = [&] {
    Ops().DestroyWindow(ds->Dialog());
    EXPECT_EQ(devicesDeleted, 0) << "not while the device is still in its transfer";
  };
  TW_HANDLE h = nullptr;
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h), TWRC_FAILURE);
  EXPECT_EQ(devicesDeleted, 1);
  EXPECT_FALSE(ds->HasSession());
  TW_IDENTITY me{};
  // Closing after the session has gone must succeed and must not delete a device again.
  EXPECT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &me), TWRC_SUCCESS);
  EXPECT_EQ(devicesDeleted, 1);
}

TEST(DialogPlace, CentredOnItsReferenceAndKeptInsideTheWorkArea) {
  const Rect work{0, 0, 1000, 700};
  // An odd width rounds down: 201 / 2 is 100, so the left edge is at 300 - 100 = 200.
  EXPECT_EQ(PlaceDialog({0, 0, 201, 101}, {100, 100, 500, 300}, work).left, 300 - 100);
  const Rect c = PlaceDialog({5, 5, 205, 105}, work, work);
  EXPECT_EQ(c.left, 400);
  EXPECT_EQ(c.top, 300);
  // Centred, it would span 800 to 1200 by 600 to 900. The excess of 200 on each axis moves it to
  // 600 to 1000 by 400 to 700, at the same size.
  const Rect right = PlaceDialog({0, 0, 400, 300}, {800, 600, 1200, 900}, work);
  EXPECT_EQ(right.right, 1000) << "moved left by its excess";
  EXPECT_EQ(right.bottom, 700);
  EXPECT_EQ(right.Width(), 400);
  // 1200 wide in 1000: centring gives 500 - 600 = -100, which is moved to 0, and the right edge is
  // left hanging over.
  const Rect wide = PlaceDialog({0, 0, 1200, 100}, work, work);
  EXPECT_EQ(wide.left, 0) << "the left edge wins over the right";
}

}  // namespace
}  // namespace brivo::twain::testing
