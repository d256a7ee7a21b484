/*
 * Keeps a pointer to the current application object and gives typed access to its profile. The
 * constructor registers the object, and the free functions at the end read that pointer. Each
 * profile call builds its key path afresh from company, program and section and then goes to the
 * one ProfileStore, so both names must be set before the first read or write that should use them.
 */
#include "platform/winapp.h"

namespace {
CWinApp* g_app = nullptr;
}

GL_MESSAGE_MAP(CWinApp, CCmdTarget, [](MessageMapOf<CWinApp>&) {})

CWinApp::CWinApp() { g_app = this; }
CWinApp::~CWinApp() {
  // Only the registered object clears the pointer: if a second one was made later, destroying the
  // first leaves the second registered.
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::PreTranslateMessage(MSG*) { return FALSE; }
BOOL CWinApp::OnIdle(LONG) { return FALSE; }

void CWinApp::SetRegistryKey(WStringView company) { company_ = WString(company); }
void CWinApp::SetProfileName(WStringView program) { program_ = WString(program); }

WString CWinApp::ProfileKeyPath(WStringView section) const {
  // With no company, program "Glimora" and section "View" this gives
  // HKEY_CURRENT_USER\Software\Glimora\View; an empty company or section adds no level.
  WString p = u"HKEY_CURRENT_USER\\Software\\";
  if (!company_.empty()) p += company_ + u"\\";
  p += program_;
  if (!section.empty()) p += u"\\" + WString(section);
  return p;
}

int CWinApp::GetProfileInt(WStringView section, WStringView entry, int fallback) const {
  auto v = ProfileDword(ProfileStore::Instance(), ProfileKeyPath(section), entry);
  return v ? static_cast<int>(*v) : fallback;
}

BOOL CWinApp::WriteProfileInt(WStringView section, WStringView entry, int value) {
  // Stored by bit pattern: -1 goes in as 0xFFFFFFFF, and the cast in GetProfileInt turns it back
  // into -1.
  ProfileStore::Instance().Set(ProfileKeyPath(section), entry, RegValue::Dword(static_cast<DWORD>(value)));
  return TRUE;
}

WString CWinApp::GetProfileString(WStringView section, WStringView entry, WStringView fallback) const {
  auto v = ProfileString(ProfileStore::Instance(), ProfileKeyPath(section), entry);
  return v ? *v : WString(fallback);
}

BOOL CWinApp::WriteProfileString(WStringView section, WStringView entry, WStringView value) {
  ProfileStore::Instance().Set(ProfileKeyPath(section), entry, RegValue::String(value));
  return TRUE;
}

std::optional<std::vector<uint8_t>> CWinApp::GetProfileBinary(WStringView section, WStringView entry) const {
  return ProfileBinary(ProfileStore::Instance(), ProfileKeyPath(section), entry);
}

BOOL CWinApp::WriteProfileBinary(WStringView section, WStringView entry, const void* data, size_t size) {
  ProfileStore::Instance().Set(ProfileKeyPath(section), entry, RegValue::Binary(data, size));
  return TRUE;
}

std::optional<uint64_t> CWinApp::GetProfileQword(WStringView section, WStringView entry) const {
  return ProfileQword(ProfileStore::Instance(), ProfileKeyPath(section), entry);
}

BOOL CWinApp::WriteProfileQword(WStringView section, WStringView entry, uint64_t value) {
  ProfileStore::Instance().Set(ProfileKeyPath(section), entry, RegValue::Qword(value));
  return TRUE;
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }
