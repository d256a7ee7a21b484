// The data source's process-wide object: the entry point's dispatcher with
// the TWAIN states 3 to 7 and their condition codes, opening and closing,
// the user interface, the transfers and the notifications sent back to the
// source manager. One exists per loaded module.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/capability_table.h"
#include "core/device.h"
#include "core/ds_ops.h"
#include "core/twain.h"

namespace brivo::twain {

// Where the dialog goes: centred on the reference rectangle (the parent's or
// the work area), then moved back inside the work area; its size is kept.
Rect PlaceDialog(const Rect& dialog, const Rect& reference, const Rect& work);

class DataSource {
 public:
  // Makes the session's device at MSG_OPENDS; *created tells whether it could be.
  using DeviceFactory = std::function<std::unique_ptr<CTWAIN>(DataSource&, bool* created)>;

  explicit DataSource(DeviceFactory factory);
  ~DataSource();
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  // DS_Entry.
  TW_UINT16 Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
  // The procedure of the dialog "TWAIN"; 0 means not handled.
  intptr_t DialogProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  // Sends MSG_XFERREADY or MSG_CLOSEDSREQ; 0 when sent, 1 without a source manager.
  int NotifySourceManager(TW_UINT16 msg);

  int State() const { return state_; }
  TW_UINT16 ConditionCode() const { return cc_; }
  const TW_IDENTITY& Own() const { return own_; }
  const TW_IDENTITY& Application() const { return app_; }
  bool HasSession() const { return session_ != nullptr; }
  CTWAIN* Device() const { return session_ ? session_->device.get() : nullptr; }
  void* Dialog() const { return dialog_; }
  void* Parent() const { return parent_; }
  bool NoEventProcessing() const { return noEventProcessing_; }

  // The default preview size and the screen's pixels per inch, set at load.
  int32_t previewWidth = 640, previewHeight = 480, pixelsPerInch = 96;

 private:
  struct Session {
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() { ReleaseLent(); }
    // Frees the buffer lent to the host.
    void ReleaseLent();

    std::unique_ptr<CTWAIN> device;
    char fileName[256] = {};
    bool fileNameSet = false;
    // A memory transfer in strips: the whole image, and the rows sent so far.
    std::vector<uint8_t> memImage;
    uint32_t memWidth = 0, memHeight = 0, memRowsSent = 0;
    bool memActive = false;
    // The buffer of a host that leaves it to the source (TWMF_DSOWNS): a
    // global block, kept locked for its strips until the transfer ends.
    void* lentBlock = nullptr;
    uint8_t* lentPixels = nullptr;
    uint32_t lentSize = 0;
  };

  TW_UINT16 Dispatch(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
  TW_UINT16 Fail(TW_UINT16 cc);
  TW_UINT16 OnIdentity(TW_IDENTITY* origin, TW_UINT16 msg, TW_IDENTITY* data);
  TW_UINT16 OnUserInterface(TW_UINT16 msg, TW_USERINTERFACE* data);
  TW_UINT16 OnCapability(TW_UINT16 msg, TW_CAPABILITY* data);
  TW_UINT16 OnPendingXfers(TW_UINT16 msg, TW_PENDINGXFERS* data);
  TW_UINT16 OnSetupFileXfer(TW_UINT16 msg, TW_SETUPFILEXFER* data);
  TW_UINT16 OnImageMemXfer(TW_IMAGEMEMXFER* data);
  TW_UINT16 OnImageNativeXfer(TW_MEMREF data);
  TW_UINT16 OnImageFileXfer();
  void ImageSize(int32_t* w, int32_t* h);
  // The transfer image block: a 40-byte header and the pixels; null on failure.
  void* BuildDib();
  bool GetImage(const ImageDest& dest);
  void DestroyDialog();
  void EndSession();
  void HostCheck();

  DeviceFactory factory_;
  CapabilityTable table_;
  std::unique_ptr<Session> session_;
  TW_IDENTITY own_{};
  TW_IDENTITY app_{};
  TW_UINT16 cc_ = TWCC_SUCCESS;
  int state_ = 3;
  bool noEventProcessing_ = false;
  void* dialog_ = nullptr;
  void* parent_ = nullptr;
  // A transfer is taking its image (its still wait runs a nested message loop).
  int transferring_ = 0;
  // The dialog went away during a transfer: the session ends when it returns.
  bool endSessionAfterTransfer_ = false;
};

}  // namespace brivo::twain
