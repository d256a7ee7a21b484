/*
 * Answers the TWAIN triplets an application sends and walks one source through states 3 to 7.
 * Entry screens the caller and the data and Dispatch picks a handler; failures leave a condition
 * code in cc_ that DAT_STATUS hands out. Opening makes a session with its device, enabling makes
 * the dialog, and the three transfer ways take their image through GetImage. While an image is
 * being taken, transferring_ blocks the calls that would destroy the device under it. Window
 * messages arrive through DialogProc, which may end the session, so code that runs after GetImage
 * must look at session_ again.
 */
#include "core/data_source.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/ds_ops.h"
#include "core/mui.h"

namespace brivo::twain {

namespace {

// Looks for a substring in a fixed-size identity field. strnlen stops at the capacity, so a field
// filled to its last byte without a terminator is not read past its end.
bool Contains(const char* field, size_t capacity, const char* what) {
  return std::string(field, strnlen(field, capacity)).find(what) != std::string::npos;
}

bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  // The loop stops at the end of the shorter string, so the two are equal only if both ended
  // there: "ab" against "abc" compares 0 with 'c' and gives false.
  return *a == *b;
}

// The default file of a file transfer the host has not named: "TWAIN.BMP"
// in the user's folder for temporary files.
void DefaultFileName(char* out, size_t capacity) {
  char folder[256] = {};
  Ops().TempFolder(folder, sizeof folder);
  // No separator is put between the two parts, so the folder has to end with one. An empty folder
  // leaves the bare file name.
  std::snprintf(out, capacity, "%sTWAIN.BMP", folder);
}

// Counts a transfer in for as long as the object lives, so the count drops again on every way out
// of the block, an exception included. It must not outlive the int it points to.
class TransferScope {
 public:
  explicit TransferScope(int* depth) : depth_(depth) { ++*depth_; }
  ~TransferScope() { --*depth_; }
  TransferScope(const TransferScope&) = delete;
  TransferScope& operator=(const TransferScope&) = delete;

 private:
  int* depth_;
};

}  // namespace

// Works in whole pixels, halving the width before subtracting. A 400 wide dialog on a reference
// from 800 to 1200 starts at 1000 - 200 = 800; in a work area ending at 1000 it overhangs by 200
// and moves to 600.
Rect PlaceDialog(const Rect& dialog, const Rect& reference, const Rect& work) {
  const int32_t w = dialog.Width(), h = dialog.Height();
  int32_t x = (reference.left + reference.right) / 2 - w / 2;
  int32_t y = (reference.top + reference.bottom) / 2 - h / 2;
  // The left edge is tested first and the right one only otherwise, so a dialog wider than the
  // work area keeps its left edge visible. The top and bottom follow the same rule.
  if (x < work.left)
    x = work.left;
  else if (x + w > work.right)
    x -= x + w - work.right;
  if (y < work.top)
    y = work.top;
  else if (y + h > work.bottom)
    y -= y + h - work.bottom;
  return {x, y, x + w, y + h};
}

// This identity is what MSG_GET reports before the first opening; MSG_OPENDS replaces it with the
// one passed in.
DataSource::DataSource(DeviceFactory factory) : factory_(std::move(factory)) {
  own_.Version.MajorNum = 3;
  own_.Version.MinorNum = 1;
  own_.Version.Language = 1;
  own_.Version.Country = 1;
  std::strcpy(own_.Version.Info, "Brivo");
  own_.ProtocolMajor = 1;
  own_.ProtocolMinor = 8;
  own_.SupportedGroups = DG_CONTROL | DG_IMAGE;
  std::strcpy(own_.Manufacturer, "Corvell");
  std::strcpy(own_.ProductFamily, "Brivo");
  std::strcpy(own_.ProductName, "Brivo");
}

DataSource::~DataSource() {
  // The device first: its camera threads post to windows that still exist.
  session_.reset();
}

// Stores the condition code for a later DAT_STATUS and returns TWRC_FAILURE, so a handler can
// refuse in a single return statement.
TW_UINT16 DataSource::Fail(TW_UINT16 cc) {
  cc_ = cc;
  return TWRC_FAILURE;
}

TW_UINT16 DataSource::Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  // A call without its caller's identity or its data cannot be answered.
  if (!origin) return Fail(TWCC_BADPROTOCOL);
  // Once an application has opened the source, calls under another id are refused. cc_ is left
  // alone here, so a stranger cannot overwrite the code the owner has yet to read.
  if (app_.Id != 0 && origin->Id != app_.Id) return TWRC_FAILURE;
  // Events are handled before cc_ is reset: a host passes its window messages through here all the
  // time, and they must not wipe a code it has not read yet.
  if (msg == MSG_PROCESSEVENT) {
    if (noEventProcessing_ || !data) return TWRC_NOTDSEVENT;
    auto* event = static_cast<TW_EVENT*>(data);
    // IsDialogMsg both tests and processes the message. When it took it, TWRC_DSEVENT tells the
    // host not to dispatch the message a second time.
    if (dialog_ && event->pEvent && Ops().IsDialogMsg(dialog_, event->pEvent)) {
      event->TWMessage = MSG_NULL;
      return TWRC_DSEVENT;
    }
    return TWRC_NOTDSEVENT;
  }
  // Each triplet starts with a clean code except the status query, whose answer is the code of the
  // triplet before it.
  if (!(dg == DG_CONTROL && dat == DAT_STATUS)) cc_ = TWCC_SUCCESS;
  // Every triplet but the file transfer carries its data.
  if (!data && !(dg == DG_IMAGE && dat == DAT_IMAGEFILEXFER)) return Fail(TWCC_BADVALUE);
  return Dispatch(origin, dg, dat, msg, data);
}

// Picks the handler by group, data type and message. For most types an unknown message gives
// TWCC_BADPROTOCOL before the state is looked at, so TWCC_SEQERROR means a known message sent at
// the wrong time.
TW_UINT16 DataSource::Dispatch(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  // Both ends count: in(4, 6) accepts states 4, 5 and 6.
  auto in = [&](int lo, int hi) { return state_ >= lo && state_ <= hi; };
  if (dg == DG_CONTROL) {
    switch (dat) {
      case DAT_CAPABILITY: return OnCapability(msg, static_cast<TW_CAPABILITY*>(data));
      case DAT_IDENTITY: return OnIdentity(origin, msg, static_cast<TW_IDENTITY*>(data));
      case DAT_PENDINGXFERS: return OnPendingXfers(msg, static_cast<TW_PENDINGXFERS*>(data));
      case DAT_SETUPMEMXFER: {
        if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
        if (!in(4, 6)) return Fail(TWCC_SEQERROR);
        int32_t w = 0, h = 0;
        ImageSize(&w, &h);
        auto* s = static_cast<TW_SETUPMEMXFER*>(data);
        // The smallest buffer is one row, because OnImageMemXfer sends whole rows only. Largest
        // and preferred are the whole image, which then goes over in a single strip.
        const TW_UINT32 stride = Stride24(static_cast<uint32_t>(w));
        if (w <= 0 || h <= 0) {
          *s = {0x4000, 0xFFFF, 0xFFFF};
        } else {
          // Strips of whole rows: one row at least, the whole image preferred.
          const TW_UINT32 all = stride * static_cast<TW_UINT32>(h);
          *s = {stride, all, all};
        }
        return TWRC_SUCCESS;
      }
      case DAT_SETUPFILEXFER:
        if (msg != MSG_SET && msg != MSG_GET && msg != MSG_GETCURRENT && msg != MSG_GETDEFAULT)
          return Fail(TWCC_BADPROTOCOL);
        if (!in(4, 6)) return Fail(TWCC_SEQERROR);
        return OnSetupFileXfer(msg, static_cast<TW_SETUPFILEXFER*>(data));
      case DAT_STATUS: {
        if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
        auto* s = static_cast<TW_STATUS*>(data);
        *s = {cc_, 0};
        // Reading the code clears it, so a second query in a row reports success.
        cc_ = TWCC_SUCCESS;
        return TWRC_SUCCESS;
      }
      case DAT_USERINTERFACE: return OnUserInterface(msg, static_cast<TW_USERINTERFACE*>(data));
      case DAT_XFERGROUP:
        if (msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT || msg == MSG_RESET) {
          *static_cast<TW_UINT32*>(data) = DG_IMAGE;
          return TWRC_SUCCESS;
        }
        // Accepted without reading the value: images are the one group reported, whatever the host
        // sets.
        if (msg == MSG_SET) return TWRC_SUCCESS;
        return Fail(TWCC_BADPROTOCOL);
      default: return Fail(TWCC_BADPROTOCOL);
    }
  }
  if (dg != DG_IMAGE) return Fail(TWCC_BADPROTOCOL);
  switch (dat) {
    case DAT_IMAGEINFO: {
      if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
      // The image is described only in state 6, after the transfer was announced and before it
      // starts.
      if (state_ != 6) return Fail(TWCC_SEQERROR);
      int32_t w = 0, h = 0;
      ImageSize(&w, &h);
      auto* info = static_cast<TW_IMAGEINFO*>(data);
      *info = TW_IMAGEINFO{};
      info->ImageWidth = w;
      info->ImageLength = h;
      info->SamplesPerPixel = 3;
      info->BitsPerSample[0] = info->BitsPerSample[1] = info->BitsPerSample[2] = 8;
      info->BitsPerPixel = 24;
      info->Planar = 0;
      info->PixelType = TWPT_RGB;
      info->Compression = TWCP_NONE;
      return TWRC_SUCCESS;
    }
    case DAT_IMAGELAYOUT: {
      // A layout set by the host is accepted but not kept; the GET messages report the frame of
      // the full image.
      if (msg == MSG_SET || msg == MSG_RESET) return TWRC_SUCCESS;
      if (msg != MSG_GET && msg != MSG_GETCURRENT && msg != MSG_GETDEFAULT) return Fail(TWCC_BADPROTOCOL);
      int32_t w = 0, h = 0;
      ImageSize(&w, &h);
      auto* layout = static_cast<TW_IMAGELAYOUT*>(data);
      *layout = TW_IMAGELAYOUT{};
      layout->Frame.Left = ToFix32(0);
      layout->Frame.Top = ToFix32(0);
      layout->Frame.Right = ToFix32(w);
      layout->Frame.Bottom = ToFix32(h);
      return TWRC_SUCCESS;
    }
    case DAT_IMAGEMEMXFER: {
      // Any message is a request for the next strip.
      const bool strips = state_ == 7 && session_ && session_->memActive;
      if (state_ != 6 && !strips) return Fail(TWCC_BADPROTOCOL);
      // The state alone cannot tell that a transfer is running, since a native or file transfer is
      // still in state 6 while it takes its image.
      if (transferring_) return Fail(TWCC_SEQERROR);
      return OnImageMemXfer(static_cast<TW_IMAGEMEMXFER*>(data));
    }
    case DAT_IMAGENATIVEXFER:
      if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
      if (state_ != 6 || transferring_) return Fail(TWCC_SEQERROR);
      return OnImageNativeXfer(data);
    case DAT_IMAGEFILEXFER:
      if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
      if (state_ != 6 || transferring_) return Fail(TWCC_SEQERROR);
      return OnImageFileXfer();
    case DAT_PALETTE8: {
      if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
      if (!in(4, 6)) return Fail(TWCC_SEQERROR);
      auto* p = static_cast<TW_PALETTE8*>(data);
      // The image is 24-bit RGB, so the palette has no entries.
      p->NumColors = 0;
      p->PaletteType = TWPA_CMY;
      return TWRC_SUCCESS;
    }
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

// Opening takes state 3 to 4 and creates the session; closing returns to 3 from any later state.
TW_UINT16 DataSource::OnIdentity(TW_IDENTITY* origin, TW_UINT16 msg, TW_IDENTITY* data) {
  switch (msg) {
    case MSG_GET: *data = own_; return TWRC_SUCCESS;
    case MSG_OPENDS: {
      if (state_ != 3) return Fail(TWCC_SEQERROR);
      if (app_.Id != 0) return Fail(TWCC_MAXCONNECTIONS);
      if (!session_) {
        auto session = std::make_unique<Session>();
        // Success needs both the flag and a device. A device returned with the flag unset is
        // destroyed before the message box appears, and the state stays 3.
        bool created = false;
        session->device = factory_(*this, &created);
        if (!created || !session->device) {
          session.reset();
          MuiMessageBox(0, nullptr, u"Failed to open.", nullptr, kMbIconWarning);
          return Fail(TWCC_SEQERROR);
        }
        session_ = std::move(session);
      }
      // The stored application id, when not 0, marks the source as taken and is what Entry
      // compares callers with. own_ takes over the identity passed in, with its id, and goes out
      // as the origin of notifications.
      app_ = *origin;
      own_ = *data;
      state_ = 4;
      // Must come after app_ is filled, as it reads the names in it.
      HostCheck();
      return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS:
      if (state_ < 4) return Fail(TWCC_SEQERROR);
      if (transferring_) return Fail(TWCC_SEQERROR);
      // Windows of the dialog reach the device: they go before it does.
      DestroyDialog();
      session_.reset();
      app_.Id = 0;
      state_ = 3;
      return TWRC_SUCCESS;
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

void DataSource::HostCheck() {
  char exe[260] = {};
  Ops().HostExeName(exe, sizeof exe);
  // All three must match: both identity fields by substring and the program's file name regardless
  // of case. Entry then answers each event with TWRC_NOTDSEVENT, so the dialog never takes a key
  // from this host.
  noEventProcessing_ = Contains(app_.Manufacturer, sizeof app_.Manufacturer, "MICSS") &&
                       Contains(app_.ProductFamily, sizeof app_.ProductFamily, "Generic") &&
                       EqualsNoCase(exe, "TWAIN-image.exe");
}

TW_UINT16 DataSource::OnUserInterface(TW_UINT16 msg, TW_USERINTERFACE* ui) {
  if (msg == MSG_ENABLEDS) {
    if (state_ != 4) return Fail(TWCC_SEQERROR);
    parent_ = ui->hParent;
    // The dialog is created even when the host wants no user interface; it is just not shown.
    void* dialog = Ops().CreateSourceDialog(parent_);
    if (!dialog) return Fail(TWCC_LOWMEMORY);
    dialog_ = dialog;
    if (!ui->ShowUI) {
      NotifySourceManager(MSG_XFERREADY);
      // NotifySourceManager moves the state only if it finds a source manager. Setting it here
      // lets a hidden transfer go on without one.
      state_ = 6;
      return TWRC_SUCCESS;
    }
    Ops().ShowSourceDialog(dialog_, parent_);
    state_ = 5;
    return TWRC_SUCCESS;
  }
  if (msg == MSG_DISABLEDS) {
    if (state_ < 5 || transferring_) return Fail(TWCC_SEQERROR);
    DestroyDialog();
    state_ = 4;
    return TWRC_SUCCESS;
  }
  return Fail(TWCC_BADPROTOCOL);
}

// Does nothing without a dialog, so closing after disabling is fine. The device lets go of its
// interface first; destroying the window then brings kWmDestroy and kWmNcDestroy to DialogProc,
// which ends the session too. Callers must not count on session_ afterwards.
void DataSource::DestroyDialog() {
  if (!dialog_) return;
  if (CTWAIN* d = Device()) d->CloseUI(false);
  void* dialog = dialog_;
  Ops().DestroyWindow(dialog);
  dialog_ = nullptr;
}

// The table sets return code and condition code separately, so cc_ is written directly instead of
// through Fail. A success may thus carry a code as well.
TW_UINT16 DataSource::OnCapability(TW_UINT16 msg, TW_CAPABILITY* cap) {
  TW_UINT16 cc = TWCC_SUCCESS;
  const TW_UINT16 rc = table_.Handle(msg, cap, &cc);
  // Applications of protocol 1.5 and older know no condition code after TWCC_BADDEST.
  if (table_.Find(cap->Cap) && app_.ProtocolMajor <= 1 && app_.ProtocolMinor <= 5 && cc > TWCC_BADDEST)
    cc = TWCC_BADCAP;
  cc_ = cc;
  return rc;
}

// The count is 0 in every answer, as no further image waits. MSG_RESET drops back to state 5,
// while MSG_ENDXFER returns to 6, where another transfer is accepted at once. Both free the strip
// image and the lent buffer.
TW_UINT16 DataSource::OnPendingXfers(TW_UINT16 msg, TW_PENDINGXFERS* p) {
  switch (msg) {
    case MSG_GET:
      if (state_ < 4) return Fail(TWCC_SEQERROR);
      p->Count = 0;
      return TWRC_SUCCESS;
    case MSG_RESET:
      if (state_ < 6 || transferring_) return Fail(TWCC_SEQERROR);
      p->Count = 0;
      if (session_) {
        session_->memActive = false;
        session_->memImage = {};
        session_->ReleaseLent();
      }
      state_ = 5;
      return TWRC_SUCCESS;
    case MSG_ENDXFER:
      // Written before the state check, so a host that ignores the return code still reads 0 and
      // does not loop for more images.
      p->Count = 0;
      if (state_ != 7 || transferring_) return Fail(TWCC_SEQERROR);
      if (session_) {
        session_->memActive = false;
        session_->memImage = {};
        session_->ReleaseLent();
      }
      state_ = 6;
      return TWRC_SUCCESS;
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

// MSG_SET names the file of the next file transfers without touching it
// (it is made by the transfer); the GET messages only report.
TW_UINT16 DataSource::OnSetupFileXfer(TW_UINT16 msg, TW_SETUPFILEXFER* s) {
  if (msg == MSG_SET) {
    char name[256];
    // The host's field need not be terminated: 255 bytes are taken and the last one of the local
    // copy is set to 0.
    std::memcpy(name, s->FileName, 255);
    name[255] = 0;
    if (!name[0]) return Fail(TWCC_BADVALUE);
    // An existing file must take the image; a new one needs its folder.
    if (void* f = Ops().CreateFileA(name, kGenericWrite, 0, kOpenExisting))
      Ops().CloseFile(f);
    else if (!Ops().FolderExists(name))
      return Fail(TWCC_BADVALUE);
    if (session_) {
      std::memcpy(session_->fileName, name, sizeof name);
      session_->fileNameSet = true;
    }
    return TWRC_SUCCESS;
  }
  char name[256] = {};
  // MSG_GETDEFAULT passes over the name the host has set; the other two report it once there is
  // one.
  if (msg != MSG_GETDEFAULT && session_ && session_->fileNameSet)
    std::memcpy(name, session_->fileName, sizeof name);
  else
    DefaultFileName(name, sizeof name);
  // The field is cleared first and at least its last byte stays 0, so a name that is too long is
  // cut but still terminated.
  std::memset(s->FileName, 0, sizeof s->FileName);
  std::memcpy(s->FileName, name, std::min(std::strlen(name), sizeof s->FileName - 1));
  s->Format = TWFF_BMP;
  s->VRefNum = 0;
  return TWRC_SUCCESS;
}

void DataSource::ImageSize(int32_t* w, int32_t* h) {
  *w = *h = 0;
  if (CTWAIN* d = Device()) d->GetImageSize(w, h);
  // One negative side zeroes both, so callers need only test for sizes of 0 or less.
  if (*w < 0 || *h < 0) *w = *h = 0;
}

// Each transfer way gets its pixels here. The device may run a message loop meanwhile, so triplets
// and window messages can arrive before it returns.
bool DataSource::GetImage(const ImageDest& dest) {
  CTWAIN* d = Device();
  if (!d) return false;
  bool ok = false;
  {
    TransferScope scope(&transferring_);
    ok = d->GetImage(dest) != 0;
  }
  // Checked after the scope has ended, when the device is no longer on the call stack and may be
  // destroyed. The result becomes false even if the pixels arrived, and neither d nor the session
  // may be used from here on.
  if (endSessionAfterTransfer_) {
    endSessionAfterTransfer_ = false;
    EndSession();
    ok = false;
  }
  return ok;
}

void* DataSource::BuildDib() {
  int32_t w = 0, h = 0;
  ImageSize(&w, &h);
  if (w <= 0 || h <= 0) return nullptr;
  // Multiplied as size_t, so that in a 64-bit process the product of stride and height does not
  // wrap at 32 bits.
  const size_t pixels = size_t{Stride24(static_cast<uint32_t>(w))} * static_cast<size_t>(h);
  // The caller owns the returned block, which is unlocked by then. Each failure after this line
  // frees it, a failed lock included.
  void* block = Ops().GlobalAlloc(kGmemMoveable | kGmemZeroInit, kDibHeaderSize + pixels);
  if (!block) return nullptr;
  auto* p = static_cast<uint8_t*>(Ops().GlobalLock(block));
  if (!p) {
    Ops().GlobalFree(block);
    return nullptr;
  }
  WriteDibHeader(p, w, h);
  ImageDest dest{p + kDibHeaderSize, pixels, w, h, PixelLayout::kBottomUpBgr};
  const bool ok = GetImage(dest);
  Ops().GlobalUnlock(block);
  if (!ok) {
    Ops().GlobalFree(block);
    return nullptr;
  }
  return block;
}

// The block passes to the host, which has to free it. data is written only on success, while state
// 7 is entered either way.
TW_UINT16 DataSource::OnImageNativeXfer(TW_MEMREF data) {
  void* block = BuildDib();
  state_ = 7;
  if (!block) return TWRC_FAILURE;
  *static_cast<TW_HANDLE*>(data) = block;
  return TWRC_XFERDONE;
}

// May be called repeatedly: the pointers are cleared, and without a block it returns at once. The
// block was kept locked, so it is unlocked before it is freed.
void DataSource::Session::ReleaseLent() {
  if (!lentBlock) return;
  Ops().GlobalUnlock(lentBlock);
  Ops().GlobalFree(lentBlock);
  lentBlock = nullptr;
  lentPixels = nullptr;
  lentSize = 0;
}

// The image in strips of whole rows that fit the host's buffer (by pointer,
// or by handle when its flags say so); the host's buffer is never replaced.
// A host that gives no buffer and leaves it to the source gets one of the
// length it asked for (the whole image when that is less than a row), lent
// until the transfer ends.
TW_UINT16 DataSource::OnImageMemXfer(TW_IMAGEMEMXFER* x) {
  // The first call, in state 6, takes the whole image into memImage; later calls, in state 7, only
  // copy further rows from it.
  if (state_ == 6) {
    state_ = 7;
    int32_t w = 0, h = 0;
    ImageSize(&w, &h);
    if (!session_ || w <= 0 || h <= 0) return TWRC_FAILURE;
    Session& s = *session_;
    s.ReleaseLent();
    s.memImage.assign(size_t{Stride24(static_cast<uint32_t>(w))} * static_cast<size_t>(h), 0);
    ImageDest dest{s.memImage.data(), s.memImage.size(), w, h, PixelLayout::kTopDownRgb};
    // The session may have ended inside GetImage, leaving s dangling, so only session_ is used on
    // this path. memActive is still false, so further strip requests are refused until the host
    // ends the transfer.
    if (!GetImage(dest) || !session_) {
      if (session_) session_->memImage = {};
      return TWRC_FAILURE;
    }
    s.memWidth = static_cast<uint32_t>(w);
    s.memHeight = static_cast<uint32_t>(h);
    s.memRowsSent = 0;
    s.memActive = true;
  }
  Session& s = *session_;
  const uint32_t stride = Stride24(s.memWidth);
  const bool byHandle = (x->Memory.Flags & TWMF_HANDLE) != 0;
  if (!x->Memory.TheMem && (x->Memory.Flags & TWMF_DSOWNS)) {
    // The block is made for the first strip and used again for the following ones. With a stride
    // of 1920, a request for 5000 bytes gets 5000 and carries 2 rows a strip; one for 1000 gets
    // the whole image.
    if (!s.lentBlock) {
      const uint32_t whole = stride * s.memHeight;
      const uint32_t asked = x->Memory.Length;  // a packed field: copied, not bound
      const uint32_t length = asked >= stride ? std::min(asked, whole) : whole;
      s.lentBlock = Ops().GlobalAlloc(kGmemMoveable | kGmemZeroInit, length);
      s.lentPixels = s.lentBlock ? static_cast<uint8_t*>(Ops().GlobalLock(s.lentBlock)) : nullptr;
      if (!s.lentPixels) {
        if (s.lentBlock) Ops().GlobalFree(s.lentBlock);
        s.lentBlock = nullptr;
        return Fail(TWCC_LOWMEMORY);
      }
      s.lentSize = length;
    }
    x->Memory.TheMem = byHandle ? s.lentBlock : s.lentPixels;
    x->Memory.Length = s.lentSize;
  }
  // Rounds down to whole rows. With a stride of 1920 and 480 rows, a buffer of 200000 bytes takes
  // 104 rows, so four strips carry 416 and the fifth the last 64.
  const uint32_t rows = std::min(s.memHeight - s.memRowsSent, x->Memory.Length / stride);
  x->Compression = TWCP_NONE;
  x->BytesPerRow = stride;
  x->Columns = s.memWidth;
  x->Rows = rows;
  x->XOffset = 0;
  x->YOffset = s.memRowsSent;
  x->BytesWritten = 0;
  // Covers a buffer shorter than a row. Nothing has been sent and memActive stays set, so the host
  // can ask again with a larger one.
  if (rows == 0 || !x->Memory.TheMem) return Fail(TWCC_BADVALUE);
  // A host may hand the lent buffer back for the next strip. It is known by its value and already
  // locked, so it is neither locked nor unlocked here.
  const bool lent = x->Memory.TheMem == s.lentBlock || x->Memory.TheMem == s.lentPixels;
  auto* out = lent ? s.lentPixels
                   : static_cast<uint8_t*>(byHandle ? Ops().GlobalLock(x->Memory.TheMem) : x->Memory.TheMem);
  if (!out) return Fail(TWCC_BADVALUE);
  std::memcpy(out, s.memImage.data() + size_t{s.memRowsSent} * stride, size_t{rows} * stride);
  if (byHandle && !lent) Ops().GlobalUnlock(x->Memory.TheMem);
  x->BytesWritten = rows * stride;
  s.memRowsSent += rows;
  if (s.memRowsSent < s.memHeight) return TWRC_SUCCESS;
  // The image is freed with the last strip, but the lent buffer stays, as the host has yet to read
  // it; MSG_ENDXFER or MSG_RESET frees that.
  s.memActive = false;
  s.memImage = {};
  return TWRC_XFERDONE;
}

// The file is written beside its name and moved over it once complete, so
// that a failed transfer leaves the file it would have replaced as it was.
TW_UINT16 DataSource::OnImageFileXfer() {
  if (!session_) return Fail(TWCC_OPERATIONERROR);
  // The name is copied before the image is taken, because BuildDib can end the session that holds
  // it.
  char name[256];
  if (session_->fileNameSet)
    std::memcpy(name, session_->fileName, sizeof name);
  else
    DefaultFileName(name, sizeof name);
  const std::string part = std::string(name) + ".part";
  void* block = BuildDib();
  if (!block) return Fail(TWCC_OPERATIONERROR);
  void* file = Ops().CreateFileA(part.c_str(), kGenericWrite, 0, kCreateAlways);
  const auto* p = file ? static_cast<const uint8_t*>(Ops().GlobalLock(block)) : nullptr;
  // Reached when the file could not be created or the block not locked; only a file that was
  // created is closed and removed.
  if (!p) {
    if (file) {
      Ops().CloseFile(file);
      Ops().RemoveFile(part.c_str());
    }
    Ops().GlobalFree(block);
    return Fail(TWCC_OPERATIONERROR);
  }
  int32_t w = 0, h = 0;
  // Width and height sit at bytes 4 and 8 of the bitmap header. Reading them there gives the size
  // the block was built with, even if the device has changed since.
  std::memcpy(&w, p + 4, 4);
  std::memcpy(&h, p + 8, 4);
  uint8_t header[kBmpFileHeaderSize];
  WriteBmpFileHeader(header, w, h);
  uint32_t fileSize = 0;
  // Bytes 2 to 5 of a BMP file header hold the size of the whole file. Less that header, it is the
  // number of bytes to write from the block.
  std::memcpy(&fileSize, header + 2, 4);
  uint32_t written = 0, written2 = 0;
  // A write that succeeds but falls short counts as a failure too, as on a full disk.
  bool ok = Ops().WriteFile(file, header, sizeof header, &written) &&
            Ops().WriteFile(file, p, fileSize - kBmpFileHeaderSize, &written2) && written == sizeof header &&
            written2 == fileSize - kBmpFileHeaderSize;
  Ops().GlobalUnlock(block);
  // The file was opened without sharing, so it has to be closed before it can be moved or removed.
  Ops().CloseFile(file);
  Ops().GlobalFree(block);
  ok = ok && Ops().MoveFileOver(part.c_str(), name);
  if (!ok) {
    Ops().RemoveFile(part.c_str());
    return Fail(TWCC_OPERATIONERROR);
  }
  // Only a complete file moves the state on; after a failure it stays 6 and the host may try
  // again.
  state_ = 7;
  return TWRC_XFERDONE;
}

void DataSource::EndSession() { session_.reset(); }

// Closing, cancelling and transfer messages are handled here; the rest, kWmInitDialog included,
// goes on to the device.
intptr_t DataSource::DialogProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case kWmInitDialog:
      // Sets the handle while the window is still being created, so code reached from the device
      // can already use Dialog().
      dialog_ = window;
      break;
    case kWmDestroy:
      if (CTWAIN* d = Device()) d->CloseUI(true);
      return 0;
    case kWmNcDestroy:
      // A late message from an older window must not clear the handle of a newer one.
      if (window == dialog_) dialog_ = nullptr;
      // A transfer waiting in the device ends first; the session goes after it.
      if (transferring_)
        endSessionAfterTransfer_ = true;
      else
        EndSession();
      return 0;
    case kWmCommand:
      // The low word holds the control's id and the high word a notification code. Cancel first
      // leaves full screen; only when there was none to leave is the host asked to close.
      if ((wParam & 0xFFFF) == kIdCancel && session_) {
        CTWAIN* d = Device();
        if (!d || !d->ExitFullScreen()) NotifySourceManager(MSG_CLOSEDSREQ);
      }
      return 0;
    case kWmSysCommand:
      // Windows uses the low four bits of a system command itself, so they are masked off: 0xF063
      // counts as 0xF060.
      if ((wParam & 0xFFF0) == kScClose)
        if (CTWAIN* d = Device()) d->CloseCamera();
      return 0;
    case kMsgCloseUi:
      if (CTWAIN* d = Device()) d->CloseUI(false);
      return 0;
    case kMsgTransferReady:
      NotifySourceManager(MSG_XFERREADY);
      return 0;
    default: break;
  }
  CTWAIN* d = Device();
  return d ? d->WindowProc(window, message, wParam, lParam) : 0;
}

int DataSource::NotifySourceManager(TW_UINT16 msg) {
  // Holds a module only if one had to be loaded for this call; it is then freed on both ways out.
  void* loaded = nullptr;
  const DSMENTRYPROC entry = Ops().FindSourceManager(&loaded);
  if (!entry) {
    if (loaded) Ops().FreeModule(loaded);
    return 1;
  }
  // Set before the call, since the host may start its transfer from inside it and transfers are
  // accepted only from state 6 on.
  if (msg == MSG_XFERREADY) state_ = 6;
  entry(&own_, &app_, DG_CONTROL, DAT_NULL, msg, nullptr);
  if (loaded) Ops().FreeModule(loaded);
  return 0;
}

}  // namespace brivo::twain
