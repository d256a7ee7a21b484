// The numbers of the file browser and the folders pane: commands, the browser view's messages, menus, timers
// and controls.
#pragma once

#include "platform/win32.h"

namespace bids {

// ---- commands of the browser view ----
constexpr UINT kCmdOpen = 31440;
constexpr UINT kCmdSortName = 31248, kCmdSortType = 31249, kCmdSortSize = 31250, kCmdSortWidth = 31251, kCmdSortHeight = 31252;
constexpr UINT kCmdAscending = 31253, kCmdDescending = 31254;
constexpr UINT kCmdLargeIcons = 31255, kCmdSmallIcons = 31256;
constexpr UINT kCmdRefresh = 31257, kCmdProperties = 31243, kCmdSelectNone = 30777, kCmdClearCache = 31258;
constexpr UINT kCmdPasteShortcut = 57638;
// The jobs on the browser's files, carried out by the areas that register them.
constexpr UINT kCmdEdf = 31078, kCmdStitch = 30244, kCmdHdr = 30261, kCmdColorComposite = 31409;

// ---- messages of the browser view ----
constexpr UINT kMsgThumbnailsDone = 1129;    // posted by the thumbnail thread after a complete pass
constexpr UINT kMsgPerformDrop = 1135;       // payload: browse::DroppedFiles; lParam: the drop effect
// The folders pane's selection changed (posted by the pane; the view asks it for the folder). A private number
// of the view in place of the registered "AFX_WM_CHANGE_CURRENT_FOLDER".
constexpr UINT kMsgChangeCurrentFolder = 2901;
constexpr UINT kMsgItemDone = 2902;          // payload: std::weak_ptr<BrowseItem>, from the thumbnail thread
constexpr UINT kMsgFolderListed = 2903;      // payload: a folder's listing, from the folder worker
constexpr UINT kMsgFilesChecked = 2904;      // payload: a rescan's verdicts and new files, from the folder worker

// ---- commands of the folders pane ----
constexpr UINT kCmdBack = 30204, kCmdForward = 30205, kCmdBrowse = 30207, kCmdGoAutoFolder = 30206;
constexpr UINT kCmdOpenAutoFolder = 31569, kCmdOpenRecordFolder = 31570;

// ---- menus, timers, controls ----
constexpr int kMenuBrowse = 428, kMenuBrowseAstronomy = 469;
constexpr UINT_PTR kTimerRescan = 1, kTimerCleanup = 2;
constexpr UINT kCleanupPeriodMs = 300000;
// How long the folder's watch waits for a burst of changes to end before it looks.
constexpr int kWatchDelayMs = 250;
constexpr int kFoldersTree = 1, kFoldersToolbar = 2;

}  // namespace bids
