/*
 * Looks up handlers in chained message maps and runs the window tree that uses them. A message
 * enters at WindowProc, which sends commands through OnCommand to OnCmdMsg and looks up the rest
 * in the map; what finds no handler ends in DefWindowProc. Parent and child links are kept in step
 * on both sides, and destruction goes from the children up to the window itself.
 */
#include "platform/cmdtarget.h"

#include <algorithm>
#include <mutex>

void MessageMap::AddMessage(UINT msg, MsgFn fn) { messages_.push_back({msg, std::move(fn)}); }
void MessageMap::AddCommand(UINT first, UINT last, WORD code, CmdFn fn) {
  commands_.push_back({first, last, code, std::move(fn)});
}
void MessageMap::AddUpdate(UINT first, UINT last, UiFn fn) { updates_.push_back({first, last, std::move(fn)}); }

std::vector<UINT> MessageMap::Messages() const {
  std::vector<UINT> out;
  for (const Msg& m : messages_) out.push_back(m.msg);
  return out;
}

std::vector<MessageMap::Range> MessageMap::Commands() const {
  std::vector<Range> out;
  for (const Cmd& c : commands_) out.push_back({c.first, c.last, c.code});
  return out;
}

std::vector<MessageMap::Range> MessageMap::Updates() const {
  std::vector<Range> out;
  for (const Ui& u : updates_) out.push_back({u.first, u.last, 0});
  return out;
}

namespace {

// A function-local static, like the registry below, because maps register from static initialisers
// of several source files, whose order is not fixed; the first call creates it.
std::mutex& RegistryLock() {
  static std::mutex m;
  return m;
}

std::vector<MessageMap::Registered>& Registry() {
  static std::vector<MessageMap::Registered> all;
  return all;
}

}  // namespace

// Only the name's pointer is kept, so it must outlive the registry; the macro passes a string
// literal.
void MessageMap::Register(const char* className, const MessageMap* map) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  Registry().push_back({className, map});
}

std::vector<MessageMap::Registered> MessageMap::All() {
  std::lock_guard<std::mutex> lock(RegistryLock());
  return Registry();
}

// Later entries win within one map, so that an area can replace a handler it owns at start-up.
const MessageMap::MsgFn* MessageMap::FindMessage(UINT msg) const {
  // Every entry of a derived map is tried before its base, so a derived handler hides the base's
  // for the same number.
  for (const MessageMap* m = this; m; m = m->base_)
    for (auto it = m->messages_.rbegin(); it != m->messages_.rend(); ++it)
      if (it->msg == msg) return &it->fn;
  return nullptr;
}

const MessageMap::CmdFn* MessageMap::FindCommand(UINT id, WORD code) const {
  for (const MessageMap* m = this; m; m = m->base_)
    for (auto it = m->commands_.rbegin(); it != m->commands_.rend(); ++it)
      if (id >= it->first && id <= it->last && it->code == code) return &it->fn;
  return nullptr;
}

const MessageMap::UiFn* MessageMap::FindUpdate(UINT id) const {
  for (const MessageMap* m = this; m; m = m->base_)
    for (auto it = m->updates_.rbegin(); it != m->updates_.rend(); ++it)
      if (id >= it->first && id <= it->last) return &it->fn;
  return nullptr;
}

MessageMapOf<CCmdTarget>& CCmdTarget::Map() {
  static MessageMapOf<CCmdTarget> map(nullptr);
  return map;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  const MessageMap* map = GetMessageMap();
  if (code == CN_UPDATE_COMMAND_UI) {
    if (!ui) return FALSE;
    if (const auto* fn = map->FindUpdate(id)) {
      // Cleared first because the same object may have passed through another target; a handler
      // that calls ContinueRouting sets it again, and FALSE then tells the caller to ask the next
      // one.
      ui->m_bContinueRouting = false;
      (*fn)(*this, *ui);
      return ui->m_bContinueRouting ? FALSE : TRUE;
    }
    // A command with a handler and no update handler is enabled.
    if (map->FindCommand(id, BN_CLICKED)) {
      ui->Enable(TRUE);
      return TRUE;
    }
    return FALSE;
  }
  if (const auto* fn = map->FindCommand(id, static_cast<WORD>(code))) {
    (*fn)(*this, id);
    return TRUE;
  }
  return FALSE;
}

GL_MESSAGE_MAP(CWnd, CCmdTarget, [](MessageMapOf<CWnd>&) {})

CWnd::CWnd() { m_hWnd = window_registry::Register(this); }

CWnd::~CWnd() { ReleaseHandle(); }

// Can run twice, from DestroyWindow and again from the destructor: the null handle skips the first
// part. Timers go while the handle still identifies them. Children are detached, not deleted.
void CWnd::ReleaseHandle() {
  if (m_hWnd) {
    TimerService::Instance().KillAll(m_hWnd);
    window_registry::Unregister(m_hWnd);
    m_hWnd = nullptr;
  }
  for (CWnd* c : children_) c->parent_ = nullptr;
  children_.clear();
  SetParentWnd(nullptr);
}

// Leaves the old parent's list before joining the new one, so a window is never listed under two
// parents; it is appended last among its new siblings.
void CWnd::SetParentWnd(CWnd* parent) {
  if (parent_ == parent) return;
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
}

CWnd* CWnd::GetTopLevelParent() const {
  const CWnd* w = this;
  while (w->parent_) w = w->parent_;
  return const_cast<CWnd*>(w);
}

bool CWnd::IsSelfOrDescendant(const CWnd* w) const {
  for (; w; w = w->parent_)
    if (w == this) return true;
  return false;
}

// A child is tested before its own subtree, and this window's own id is not considered.
CWnd* CWnd::GetDescendantWindow(int id) const {
  for (CWnd* c : children_) {
    if (c->ctrlId_ == id) return c;
    if (CWnd* d = c->GetDescendantWindow(id)) return d;
  }
  return nullptr;
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) return 0;
    return DefWindowProc(msg, wParam, lParam);
  }
  if (const auto* fn = GetMessageMap()->FindMessage(msg)) return (*fn)(*this, wParam, lParam);
  return DefWindowProc(msg, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM, LPARAM) {
  // Reached only when no map entry takes WM_CLOSE, so a handler can keep the window open.
  if (msg == WM_CLOSE) DestroyWindow();
  return 0;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
  // For example, wParam 0x03000064 gives id 100 with code 0x300, EN_CHANGE.
  return OnCmdMsg(LOWORD(wParam), static_cast<int>(HIWORD(wParam)), nullptr);
}

void CWnd::SendMessageToDescendants(UINT msg, WPARAM wParam, LPARAM lParam, bool deep) {
  // Copy: a handler may add or remove windows.
  const std::vector<CWnd*> kids = children_;
  for (CWnd* c : kids) {
    if (!IsWindow(c->m_hWnd)) continue;
    // Kept apart because the handler may destroy the window; the handle can then be checked
    // without touching the object.
    HWND h = c->m_hWnd;
    ::SendMessage(h, msg, wParam, lParam);  // forwards
    if (deep && IsWindow(h)) c->SendMessageToDescendants(msg, wParam, lParam, true);  // forwards
  }
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // A copy, since each child removes itself from children_ as it is destroyed.
  const std::vector<CWnd*> kids = children_;
  for (CWnd* c : kids) c->DestroyWindow();
  // Sent while the handle, timers and parent link still exist, so handlers can use them.
  WindowProc(WM_DESTROY, 0, 0);
  ReleaseHandle();
  // Comes last and no member is used afterwards, so an override may delete the object.
  PostNcDestroy();
  return TRUE;
}
