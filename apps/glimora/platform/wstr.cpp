/*
 * Converts text between UTF-16, UTF-8 and Qt strings, trims, compares and matches it, and renders
 * printf formats. FormatV walks the format once: it reads each directive into a Spec, takes
 * arguments from left to right, and hands both to render. That converts the argument to what the
 * directive needs, lets cnum produce number text through snprintf, and leaves the width to pad.
 * The case-insensitive functions all fold through lower, so they agree on which letters are equal.
 */
#include "platform/wstr.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

WString Utf8ToW(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())).toStdU16String();
}
std::string WToUtf8(WStringView text) {
  const QByteArray b = QString::fromUtf16(text.data(), static_cast<int>(text.size())).toUtf8();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}
WString QtToW(const QString& s) { return s.toStdU16String(); }
QString WToQt(WStringView s) { return QString::fromUtf16(s.data(), static_cast<int>(s.size())); }

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

char16_t lower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // Latin-1 capitals also lie 32 below their small letters (0xC4 becomes 0xE4); 0xD7 is the
  // multiplication sign and has no case. Letters beyond Latin-1 come back unchanged, so they
  // compare case-sensitively.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

}  // namespace

WString TrimLeft(WStringView s) {
  size_t b = 0;
  while (b < s.size() && isBlank(s[b])) ++b;
  return WString(s.substr(b));
}
WString TrimRight(WStringView s) {
  size_t e = s.size();
  while (e > 0 && isBlank(s[e - 1])) --e;
  return WString(s.substr(0, e));
}
WString Trim(WStringView s) { return TrimLeft(TrimRight(s)); }
// Works on bytes: those above 0x7F never equal a blank, whether char is signed or not, so
// multi-byte UTF-8 characters stay whole.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(static_cast<char16_t>(s[b]))) ++b;
  while (e > b && isBlank(static_cast<char16_t>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

WString ToLower(WStringView s) {
  WString out(s);
  for (char16_t& c : out) c = lower(c);
  return out;
}

int CompareNoCase(WStringView a, WStringView b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = lower(a[i]), y = lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With an equal common part the shorter text sorts first: "ab" before "abc".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
bool EqualsNoCase(WStringView a, WStringView b) { return CompareNoCase(a, b) == 0; }
bool EndsWithNoCase(WStringView s, WStringView tail) {
  return s.size() >= tail.size() && EqualsNoCase(s.substr(s.size() - tail.size()), tail);
}

bool MatchSpec(WStringView name, WStringView pattern) {
  // Iterative wildcard match with backtracking to the last star.
  size_t n = 0, p = 0, star = WString::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || lower(pattern[p]) == lower(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      // Remembers where the star's text begins; at first the star takes nothing.
      mark = n;
    } else if (star != WString::npos) {
      p = star + 1;
      // On a mismatch the last star takes one more character and matching resumes behind it. For
      // "abcabd" and "*abd", "c" fails against "d", mark moves on to 3, and "abd" then matches.
      // Earlier stars need no retry.
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // The name is used up, so only stars, which may match nothing, can be left over: "ac" fails
  // "a?c" because "c" remains.
  return p == pattern.size();
}

namespace {

struct Spec {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  int width = -1, precision = -1;
  char conv = 0;
};

WString pad(WString body, const Spec& s, bool numeric) {
  if (s.width < 0 || static_cast<int>(body.size()) >= s.width) return body;
  const size_t fill = static_cast<size_t>(s.width) - body.size();
  if (s.left) return body + WString(fill, u' ');
  // Zeros go between the sign or 0x prefix and the digits: "-5" at width 5 has fill 3 and becomes
  // "-0005". The left flag was tested first and so wins over zero.
  if (s.zero && numeric) {
    size_t at = 0;
    if (!body.empty() && (body[0] == u'-' || body[0] == u'+' || body[0] == u' ')) at = 1;
    if (body.size() > at + 1 && body[at] == u'0' && (body[at + 1] == u'x' || body[at + 1] == u'X')) at += 2;
    return body.insert(at, fill, u'0');
  }
  return WString(fill, u' ') + body;
}

// Widens char by char, which is right only for ASCII such as rendered numbers; other text goes
// through Utf8ToW.
WString asciiW(const std::string& s) { return WString(s.begin(), s.end()); }

// Renders a number through the C library with a format made only of the checked spec.
std::string cnum(const Spec& s, char conv, int64_t i, uint64_t u, double d, int kind) {
  // The width is left out on purpose, since pad applies it later. kind selects the value printed:
  // 0 is i, 1 is u, anything else is d.
  std::string f = "%";
  if (s.plus) f += '+';
  if (s.space) f += ' ';
  if (s.alt) f += '#';
  if (s.precision >= 0) f += "." + std::to_string(s.precision);
  // The format is made here from a checked directive only (flags, precision, one conversion).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  auto print = [&](char* buf, size_t size) -> int {
    if (kind == 0) return std::snprintf(buf, size, f.c_str(), static_cast<long long>(i));
    if (kind == 1) return std::snprintf(buf, size, f.c_str(), static_cast<unsigned long long>(u));
    return std::snprintf(buf, size, f.c_str(), d);
  };
#pragma GCC diagnostic pop
  // print holds f by reference and so sees the suffix added here. The ll must stay in step with
  // the 64-bit types print passes, or snprintf would read its argument wrongly.
  if (kind == 0) {
    f += "lld";
  } else {
    if (kind == 1) f += "ll";
    f += conv;
  }
  char buf[512];
  const int n = print(buf, sizeof buf);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  // n leaves out the terminator, hence the extra char, which the resize below removes again. Long
  // precisions get here: "%.600f" of 1.0 needs 602 characters.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  print(big.data(), big.size());
  big.resize(static_cast<size_t>(n));
  return big;
}

WString render(const Spec& s, const FormatArg* a) {
  const char c = s.conv;
  // A missing argument drops the padding too, so "%5d" without one adds no blanks.
  if (!a) return {};
  const FormatArg::Value& v = a->value();
  auto asInt = [&]() -> int64_t {
    if (auto p = std::get_if<int64_t>(&v)) return *p;
    if (auto p = std::get_if<uint64_t>(&v)) return static_cast<int64_t>(*p);
    if (auto p = std::get_if<double>(&v)) return static_cast<int64_t>(*p);
    if (auto p = std::get_if<FormatArg::Char>(&v)) return p->c;
    if (auto p = std::get_if<FormatArg::Ptr>(&v)) return static_cast<int64_t>(p->p);
    // Text given to a numeric directive counts as 0; it is not parsed.
    return 0;
  };
  auto asDouble = [&]() -> double {
    if (auto p = std::get_if<double>(&v)) return *p;
    if (auto p = std::get_if<uint64_t>(&v)) return static_cast<double>(*p);
    return static_cast<double>(asInt());
  };
  auto asText = [&]() -> WString {
    if (auto p = std::get_if<WString>(&v)) return *p;
    if (auto p = std::get_if<std::string>(&v)) return Utf8ToW(*p);
    if (auto p = std::get_if<FormatArg::Char>(&v)) return WString(1, p->c);
    if (std::holds_alternative<double>(v)) return asciiW(cnum(Spec{}, 'g', 0, 0, asDouble(), 2));
    if (auto p = std::get_if<uint64_t>(&v)) return asciiW(std::to_string(*p));
    return asciiW(std::to_string(asInt()));
  };
  switch (c) {
    case 'd':
    case 'i':
      // An unsigned argument keeps its value under %d: 4294967295u prints as 4294967295, not -1.
      if (auto p = std::get_if<uint64_t>(&v)) return pad(asciiW(cnum(s, 'u', 0, *p, 0, 1)), s, true);
      return pad(asciiW(cnum(s, 'd', asInt(), 0, 0, 0)), s, true);
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
      uint64_t u = 0;
      if (auto p = std::get_if<uint64_t>(&v)) {
        u = *p;
      } else {
        // A signed value printed unsigned shows its 32-bit pattern, as the 32-bit argument of Windows would.
        const int64_t i = asInt();
        // -7 becomes 4294967289. Values below INT32_MIN do not fit 32 bits and show their 64-bit
        // pattern instead.
        u = (i < 0 && i >= INT32_MIN) ? static_cast<uint32_t>(i) : static_cast<uint64_t>(i);
      }
      return pad(asciiW(cnum(s, c, 0, u, 0, 1)), s, true);
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      return pad(asciiW(cnum(s, c, 0, 0, asDouble(), 2)), s, true);
    case 'c': {
      if (auto p = std::get_if<FormatArg::Char>(&v)) return pad(WString(1, p->c), s, false);
      return pad(WString(1, static_cast<char16_t>(asInt())), s, false);
    }
    case 's':
    case 'S': {
      WString t = asText();
      // Precision counts UTF-16 units after conversion, not the bytes of a UTF-8 argument.
      if (s.precision >= 0 && static_cast<size_t>(s.precision) < t.size()) t.resize(static_cast<size_t>(s.precision));
      return pad(t, s, false);
    }
    case 'p': {
      uint64_t u = 0;
      if (auto p = std::get_if<FormatArg::Ptr>(&v)) u = p->p;
      else u = static_cast<uint64_t>(asInt());
      char buf[32];
      std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(u));
      // Passed as not numeric, so extra width is filled with blanks even with the zero flag.
      return pad(asciiW(buf), s, false);
    }
    default: return {};
  }
}

}  // namespace

WString FormatV(WStringView f, const std::vector<FormatArg>& args) {
  WString out;
  out.reserve(f.size() + 16);
  size_t next = 0;
  // Past the last argument this yields null, and next stays put, so every later directive also
  // finds nothing.
  auto take = [&]() -> const FormatArg* { return next < args.size() ? &args[next++] : nullptr; };
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != u'%') {
      out += f[i];
      continue;
    }
    if (i + 1 >= f.size()) {
      out += u'%';
      break;
    }
    if (f[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    Spec s;
    size_t j = i + 1;
    for (; j < f.size(); ++j) {
      const char16_t c = f[j];
      if (c == u'-') s.left = true;
      else if (c == u'+') s.plus = true;
      else if (c == u' ') s.space = true;
      else if (c == u'0') s.zero = true;
      else if (c == u'#') s.alt = true;
      else break;
    }
    auto number = [&](int& into, bool isWidth) {
      if (j < f.size() && f[j] == u'*') {
        const FormatArg* a = take();
        int64_t w = 0;
        if (a) {
          if (auto p = std::get_if<int64_t>(&a->value())) w = *p;
          else if (auto q = std::get_if<uint64_t>(&a->value())) w = static_cast<int64_t>(*q);
        }
        // The limit bounds how much padding or how many digits an argument can ask for, and makes
        // the negation and the cast to int below fit.
        w = std::clamp<int64_t>(w, -4096, 4096);
        if (w < 0 && isWidth) {
          s.left = true;
          w = -w;
        }
        // A negative starred precision becomes -1, the same as none given; a negative width has
        // already turned into left alignment.
        into = w < 0 ? -1 : static_cast<int>(w);
        ++j;
        return;
      }
      if (j < f.size() && f[j] >= u'0' && f[j] <= u'9') {
        int n = 0;
        while (j < f.size() && f[j] >= u'0' && f[j] <= u'9') {
          // Capping at each digit keeps n * 10 + 9 at 40969 or less, so a long digit run cannot
          // overflow int.
          n = std::min(4096, n * 10 + (f[j] - u'0'));
          ++j;
        }
        into = n;
      }
    };
    // Width, then precision, then value: starred numbers take their arguments in this order, so
    // "%*d" with 5, 42 pads 42 to width 5.
    number(s.width, true);
    if (j < f.size() && f[j] == u'.') {
      ++j;
      // A point without digits means precision 0, as in "%.f".
      s.precision = 0;
      number(s.precision, false);
    }
    // Size prefixes change nothing: the argument knows its own type.
    while (j < f.size()) {
      if (f[j] == u'h' || f[j] == u'l' || f[j] == u'z' || f[j] == u'j' || f[j] == u't' || f[j] == u'L') {
        ++j;
      } else if (f[j] == u'I' && j + 2 < f.size() &&
                 ((f[j + 1] == u'6' && f[j + 2] == u'4') || (f[j + 1] == u'3' && f[j + 2] == u'2'))) {
        j += 3;
      } else {
        break;
      }
    }
    if (j >= f.size()) break;
    const char16_t conv = f[j];
    // The range test must come before the cast to char: 0x0164 would otherwise be cut to 0x64 and
    // pass as "d".
    if (conv > 0x7F || !std::strchr("diuxXocsSfFeEgGp", static_cast<char>(conv))) {
      out.append(f.substr(i, j - i + 1));  // not a directive: shown as written
      i = j;
      continue;
    }
    s.conv = static_cast<char>(conv);
    out += render(s, take());
    i = j;
  }
  return out;
}

std::string FormatA(std::string_view format, const std::vector<FormatArg>& args) {
  // Because the work is done in UTF-16, width and precision count UTF-16 units, not UTF-8 bytes.
  return WToUtf8(FormatV(Utf8ToW(format), args));
}
