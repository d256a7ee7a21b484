// Window objects and their message maps: each window class has one map from message numbers, command ids
// and update ids to handlers, chained to its base class's map (the same number means different things to
// different windows). Commands are routed through OnCmdMsg (frames pass them to their active view first,
// then handle them, then hand them to the application); update handlers enable, check and retitle menu
// items and buttons through CCmdUI when menus open and when the program is idle.
//
// A class declares its map with GL_DECLARE_MESSAGE_MAP and defines Map() with the entries; other areas may
// add entries to a class's map at start-up (before windows of the class handle messages).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/message.h"
#include "platform/wstr.h"

// Command codes of OnCmdMsg: a command (or a control's notification code), or the update pass.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;
// Control notification codes (high word of WM_COMMAND's wParam).
constexpr WORD BN_CLICKED = 0, BN_DOUBLECLICKED = 5, CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_EDITCHANGE = 5,
               CBN_SELENDOK = 9, LBN_SELCHANGE = 1, LBN_DBLCLK = 2, EN_SETFOCUS = 0x100, EN_KILLFOCUS = 0x200,
               EN_CHANGE = 0x300, EN_UPDATE = 0x400;

// The state an update handler gives a menu item or button; the caller applies what was set.
class CCmdUI {
 public:
  explicit CCmdUI(UINT id = 0) : m_nID(id) {}
  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE) {
    enabled = on != FALSE;
    m_bEnableChanged = true;
  }
  virtual void SetCheck(int state = 1) { checked = state; }
  virtual void SetRadio(BOOL on = TRUE) { checked = on ? 1 : 0; }
  virtual void SetText(WStringView t) { text = WString(t); }
  // Shows or hides a menu item (a list of items that grows and shrinks).
  void Show(bool on) { visible = on; }
  // Routes the update on to the next target (the handler made no decision).
  void ContinueRouting() { m_bContinueRouting = true; }

  UINT m_nID;
  UINT m_nIndex = 0;
  bool m_bEnableChanged = false;
  bool m_bContinueRouting = false;
  std::optional<bool> enabled;
  std::optional<int> checked;
  std::optional<WString> text;
  std::optional<bool> visible;
};

class CCmdTarget;

class MessageMap {
 public:
  using MsgFn = std::function<LRESULT(CCmdTarget&, WPARAM, LPARAM)>;
  using CmdFn = std::function<void(CCmdTarget&, UINT)>;
  using UiFn = std::function<void(CCmdTarget&, CCmdUI&)>;

  explicit MessageMap(const MessageMap* base = nullptr) : base_(base) {}
  const MessageMap* base() const { return base_; }

  void AddMessage(UINT msg, MsgFn fn);
  void AddCommand(UINT first, UINT last, WORD code, CmdFn fn);
  void AddUpdate(UINT first, UINT last, UiFn fn);

  // The handler in this map or the nearest base map; null when none.
  const MsgFn* FindMessage(UINT msg) const;
  const CmdFn* FindCommand(UINT id, WORD code) const;
  const UiFn* FindUpdate(UINT id) const;

  // What this map itself holds (its bases' not), in the order added: message numbers, and command and update
  // ranges (first, last, notification code; updates have code 0).
  struct Range {
    UINT first, last;
    WORD code;
  };
  std::vector<UINT> Messages() const;
  std::vector<Range> Commands() const;
  std::vector<Range> Updates() const;

  // Every class's map by the class's name: each map of GL_MESSAGE_MAP registers itself as the program starts.
  struct Registered {
    const char* className;
    const MessageMap* map;
  };
  static void Register(const char* className, const MessageMap* map);
  static std::vector<Registered> All();

 private:
  struct Msg {
    UINT msg;
    MsgFn fn;
  };
  struct Cmd {
    UINT first, last;
    WORD code;
    CmdFn fn;
  };
  struct Ui {
    UINT first, last;
    UiFn fn;
  };
  const MessageMap* base_;
  std::vector<Msg> messages_;
  std::vector<Cmd> commands_;
  std::vector<Ui> updates_;
};

// The typed face of a class's map.
template <typename T>
class MessageMapOf : public MessageMap {
 public:
  using MessageMap::MessageMap;
  MessageMapOf& On(UINT msg, LRESULT (T::*fn)(WPARAM, LPARAM)) {
    AddMessage(msg, [fn](CCmdTarget& t, WPARAM w, LPARAM l) { return (static_cast<T&>(t).*fn)(w, l); });
    return *this;
  }
  MessageMapOf& On(UINT msg, std::function<LRESULT(T&, WPARAM, LPARAM)> fn) {
    AddMessage(msg, [fn](CCmdTarget& t, WPARAM w, LPARAM l) { return fn(static_cast<T&>(t), w, l); });
    return *this;
  }
  MessageMapOf& Command(UINT id, void (T::*fn)()) {
    AddCommand(id, id, BN_CLICKED, [fn](CCmdTarget& t, UINT) { (static_cast<T&>(t).*fn)(); });
    return *this;
  }
  MessageMapOf& Command(UINT id, std::function<void(T&)> fn) {
    AddCommand(id, id, BN_CLICKED, [fn](CCmdTarget& t, UINT) { fn(static_cast<T&>(t)); });
    return *this;
  }
  MessageMapOf& Notify(UINT id, WORD code, void (T::*fn)()) {
    AddCommand(id, id, code, [fn](CCmdTarget& t, UINT) { (static_cast<T&>(t).*fn)(); });
    return *this;
  }
  MessageMapOf& Notify(UINT id, WORD code, std::function<void(T&)> fn) {
    AddCommand(id, id, code, [fn](CCmdTarget& t, UINT) { fn(static_cast<T&>(t)); });
    return *this;
  }
  MessageMapOf& CommandRange(UINT first, UINT last, void (T::*fn)(UINT)) {
    AddCommand(first, last, BN_CLICKED, [fn](CCmdTarget& t, UINT id) { (static_cast<T&>(t).*fn)(id); });
    return *this;
  }
  MessageMapOf& CommandRange(UINT first, UINT last, std::function<void(T&, UINT)> fn) {
    AddCommand(first, last, BN_CLICKED, [fn](CCmdTarget& t, UINT id) { fn(static_cast<T&>(t), id); });
    return *this;
  }
  MessageMapOf& Update(UINT id, void (T::*fn)(CCmdUI*)) {
    AddUpdate(id, id, [fn](CCmdTarget& t, CCmdUI& ui) { (static_cast<T&>(t).*fn)(&ui); });
    return *this;
  }
  MessageMapOf& Update(UINT id, std::function<void(T&, CCmdUI&)> fn) {
    AddUpdate(id, id, [fn](CCmdTarget& t, CCmdUI& ui) { fn(static_cast<T&>(t), ui); });
    return *this;
  }
  MessageMapOf& UpdateRange(UINT first, UINT last, void (T::*fn)(CCmdUI*)) {
    AddUpdate(first, last, [fn](CCmdTarget& t, CCmdUI& ui) { (static_cast<T&>(t).*fn)(&ui); });
    return *this;
  }
  MessageMapOf& UpdateRange(UINT first, UINT last, std::function<void(T&, CCmdUI&)> fn) {
    AddUpdate(first, last, [fn](CCmdTarget& t, CCmdUI& ui) { fn(static_cast<T&>(t), ui); });
    return *this;
  }
};

// In a class: its map, chained to the base's. Define `MessageMapOf<T>& T::Map()` returning a function-local
// static map built once (GL_MESSAGE_MAP below).
#define GL_DECLARE_MESSAGE_MAP(T)                                       \
 public:                                                                \
  static MessageMapOf<T>& Map();                                        \
  const MessageMap* GetMessageMap() const override { return &T::Map(); } \
                                                                        \
 private:
// Defines T::Map with the entries built by `fill` (a function taking MessageMapOf<T>&), built and registered
// when the program starts.
#define GL_MESSAGE_MAP(T, Base, fill)                                                        \
  MessageMapOf<T>& T::Map() {                                                                \
    static MessageMapOf<T> map(&Base::Map());                                                \
    static const bool built = (fill(map), true);                                             \
    (void)built;                                                                             \
    return map;                                                                              \
  }                                                                                          \
  [[maybe_unused]] static const bool glMessageMapOf##T = (MessageMap::Register(#T, &T::Map()), true);

class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
  // Handles a command (code CN_COMMAND or a notification code) or its update (CN_UPDATE_COMMAND_UI) through
  // this object's map; true when a handler took it. Frames and the application override it to route.
  virtual BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui);
  virtual const MessageMap* GetMessageMap() const { return &Map(); }
  static MessageMapOf<CCmdTarget>& Map();
};

// A window object. Its handle is valid from construction until DestroyWindow or destruction. Windows made
// on widgets (the widgets layer) override the display operations; plain ones keep their state in memory.
class CWnd : public CCmdTarget {
  GL_DECLARE_MESSAGE_MAP(CWnd)
 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  static CWnd* FromHandle(HWND h) { return WindowFromHandle(h); }

  // Parent and children, as the window tree holds them.
  CWnd* GetParent() const { return parent_; }
  void SetParentWnd(CWnd* parent);
  const std::vector<CWnd*>& Children() const { return children_; }
  // The outermost parent.
  CWnd* GetTopLevelParent() const;
  // Whether w is this window or one of its descendants.
  bool IsSelfOrDescendant(const CWnd* w) const;
  int GetDlgCtrlID() const { return ctrlId_; }
  void SetDlgCtrlID(int id) { ctrlId_ = id; }
  // The descendant with that control id (depth first), or null.
  CWnd* GetDescendantWindow(int id) const;

  // The window procedure: WM_COMMAND goes to OnCommand, every other message to the map, then DefWindowProc.
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // WM_COMMAND: the command id in the low word of wParam, the notification code in the high word.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return ::SendMessage(m_hWnd, msg, wParam, lParam); }  // forwards
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0, std::unique_ptr<MessagePayload> payload = nullptr) {
    return ::PostMessage(m_hWnd, msg, wParam, lParam, std::move(payload));  // forwards
  }
  // Sends the message to every descendant (deep) or to the children only.
  void SendMessageToDescendants(UINT msg, WPARAM wParam, LPARAM lParam, bool deep = true);
  UINT_PTR SetTimer(UINT_PTR id, UINT periodMs) { return ::SetTimer(m_hWnd, id, periodMs); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

  // Destroys the children, sends WM_DESTROY, drops the timers and the handle, then PostNcDestroy.
  virtual BOOL DestroyWindow();
  virtual void PostNcDestroy() {}

  // Display operations; the base keeps text, visibility and enabled state.
  virtual void SetWindowText(WStringView text) { text_ = WString(text); }
  virtual WString GetWindowText() const { return text_; }
  virtual void ShowWindow(int show) { visible_ = show != 0; }
  virtual BOOL IsWindowVisible() const { return visible_ ? TRUE : FALSE; }
  virtual void EnableWindow(BOOL enable) { enabled_ = enable != FALSE; }
  virtual BOOL IsWindowEnabled() const { return enabled_ ? TRUE : FALSE; }
  virtual void Invalidate(BOOL erase = TRUE) { (void)erase; ++invalidations_; }
  virtual void UpdateWindow() {}
  virtual RECT GetClientRect() const { return client_; }
  virtual void SetClientRect(const RECT& r) { client_ = r; }
  // A point of the client area in screen coordinates (a window off the screen answers it unchanged).
  virtual POINT ClientToScreen(POINT p) const { return p; }
  virtual void SetFocus() {}
  int Invalidations() const { return invalidations_; }

 protected:
  // Releases the handle and timers without messages (destruction).
  void ReleaseHandle();

 private:
  CWnd* parent_ = nullptr;
  std::vector<CWnd*> children_;
  int ctrlId_ = 0;
  WString text_;
  bool visible_ = false;
  bool enabled_ = true;
  int invalidations_ = 0;
  RECT client_{};
};

// The handle of a window that may be null.
inline HWND SafeHwnd(const CWnd* w) { return w ? w->m_hWnd : nullptr; }

constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOWNOACTIVATE = 4,
              SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWNA = 8, SW_RESTORE = 9;
