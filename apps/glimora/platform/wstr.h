// Stored texts are UTF-16 (char16_t): conversions, trimming and comparison, and Format, a printf of the
// Windows kind over typed arguments.
//
// Format's directives: %d %i %u %x %X %o %c %s %S %ls %hs %f %F %e %E %g %G %p %% with flags (- + 0 blank #),
// width and precision (also *), and the size prefixes h hh l ll I64 I32 z, which it accepts and needs not:
// each argument is converted from the type it has. %s takes any text argument (UTF-16 or UTF-8). An argument
// of the wrong kind is converted where that makes sense (a number for %s prints the number) and a missing
// argument prints nothing, so a wrong format can never read memory it was not given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

class QString;

using WString = std::u16string;
using WStringView = std::u16string_view;

WString Utf8ToW(std::string_view utf8);
std::string WToUtf8(WStringView text);
WString QtToW(const QString& s);
QString WToQt(WStringView s);

WString Trim(WStringView s);  // blanks, tabs, CR and LF at both ends
WString TrimLeft(WStringView s);
WString TrimRight(WStringView s);
std::string Trim(std::string_view s);
WString ToLower(WStringView s);  // ASCII and Latin-1 letters
// Case-insensitive comparison (<0, 0, >0), as CompareNoCase.
int CompareNoCase(WStringView a, WStringView b);
bool EqualsNoCase(WStringView a, WStringView b);
bool EndsWithNoCase(WStringView s, WStringView tail);
// Matches "*" and "?" patterns case-insensitively, as PathMatchSpec does for one pattern.
bool MatchSpec(WStringView name, WStringView pattern);

// One argument of Format.
class FormatArg {
 public:
  FormatArg(int v) : v_(static_cast<int64_t>(v)) {}
  FormatArg(long v) : v_(static_cast<int64_t>(v)) {}
  FormatArg(long long v) : v_(static_cast<int64_t>(v)) {}
  FormatArg(unsigned v) : v_(static_cast<uint64_t>(v)) {}
  FormatArg(unsigned long v) : v_(static_cast<uint64_t>(v)) {}
  FormatArg(unsigned long long v) : v_(static_cast<uint64_t>(v)) {}
  FormatArg(short v) : v_(static_cast<int64_t>(v)) {}
  FormatArg(unsigned short v) : v_(static_cast<uint64_t>(v)) {}
  FormatArg(signed char v) : v_(static_cast<int64_t>(v)) {}
  FormatArg(unsigned char v) : v_(static_cast<uint64_t>(v)) {}
  FormatArg(char16_t v) : v_(Char{v}) {}
  FormatArg(char v) : v_(Char{static_cast<char16_t>(static_cast<unsigned char>(v))}) {}
  FormatArg(double v) : v_(v) {}
  FormatArg(float v) : v_(static_cast<double>(v)) {}
  FormatArg(bool v) : v_(static_cast<int64_t>(v)) {}
  FormatArg(const char16_t* s) : v_(s ? WString(s) : WString(u"(null)")) {}
  FormatArg(const WString& s) : v_(s) {}
  FormatArg(WStringView s) : v_(WString(s)) {}
  FormatArg(const char* s) : v_(s ? std::string(s) : std::string("(null)")) {}
  FormatArg(const std::string& s) : v_(s) {}
  FormatArg(std::string_view s) : v_(std::string(s)) {}
  FormatArg(const void* p) : v_(Ptr{reinterpret_cast<uintptr_t>(p)}) {}

  struct Char {
    char16_t c;
  };
  struct Ptr {
    uintptr_t p;
  };
  using Value = std::variant<int64_t, uint64_t, double, Char, WString, std::string, Ptr>;
  const Value& value() const { return v_; }

 private:
  Value v_;
};

WString FormatV(WStringView format, const std::vector<FormatArg>& args);
template <typename... Args>
WString Format(WStringView format, const Args&... args) {
  return FormatV(format, std::vector<FormatArg>{FormatArg(args)...});
}
// The same with a narrow (UTF-8) format; the result is UTF-8.
std::string FormatA(std::string_view format, const std::vector<FormatArg>& args);
