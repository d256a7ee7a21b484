/*
 * Finds the command for a key chord and the chord text for a command. Both searches run through
 * the entries in order, so the first match wins when a chord or command appears twice.
 */
#include "platform/accel.h"

std::optional<WORD> AcceleratorTable::Translate(WORD vk, BYTE modifiers) const {
  // Other flag bits are ignored, but the three modifiers must match exactly: Ctrl+Shift+R does not
  // trigger an entry for Ctrl+R.
  const BYTE mods = modifiers & (FSHIFT | FCONTROL | FALT);
  for (const ACCEL& a : entries_)
    if (a.key == vk && (a.fVirt & (FSHIFT | FCONTROL | FALT)) == mods) return a.cmd;
  return std::nullopt;
}

WString AcceleratorTable::KeyText(WORD cmd) const {
  for (const ACCEL& a : entries_)
    if (a.cmd == cmd) return ChordText(a.key, a.fVirt);
  return {};
}

WString ChordText(WORD vk, BYTE modifiers) {
  WString s;
  if (modifiers & FCONTROL) s += u"Ctrl+";
  if (modifiers & FALT) s += u"Alt+";
  if (modifiers & FSHIFT) s += u"Shift+";
  // The function keys have consecutive codes, so VK_F1 + 7 gives F8.
  if (vk >= VK_F1 && vk < VK_F1 + 24) return s + Format(u"F%d", vk - VK_F1 + 1);
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return s + static_cast<char16_t>(vk);
  switch (vk) {
    case VK_DELETE: return s + u"Del";
    case VK_RETURN: return s + u"Enter";
    case VK_ESCAPE: return s + u"Esc";
    case VK_SPACE: return s + u"Space";
    case VK_BACK: return s + u"Backspace";
    case VK_TAB: return s + u"Tab";
    case VK_LEFT: return s + u"Left";
    case VK_RIGHT: return s + u"Right";
    case VK_UP: return s + u"Up";
    case VK_DOWN: return s + u"Down";
    case VK_PRIOR: return s + u"PgUp";
    case VK_NEXT: return s + u"PgDown";
    case VK_HOME: return s + u"Home";
    case VK_END: return s + u"End";
    case 0xBB: return s + u"+";
    case 0xBD: return s + u"-";
    // Keys without a name show their code, such as 0xC0.
    default: return s + Format(u"0x%02X", vk);
  }
}
