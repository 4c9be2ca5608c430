// Engine text: UTF-16 strings, conversions at the edges (UTF-8 for paths,
// SDL, FreeType and stderr; code page 932 for old Shift-JIS data) and a
// printf-style formatter over char16_t.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

using GxString = std::u16string;
using GxStringView = std::u16string_view;

// UTF-8 <-> UTF-16. Malformed input becomes U+FFFD; nothing throws.
GxString GxUtf8ToUtf16(std::string_view utf8);
std::string GxUtf16ToUtf8(GxStringView utf16);

// Code page 932 (Shift-JIS with the Windows extensions) <-> UTF-16.
// Bytes that do not decode become U+FFFD (or '?' in the other direction).
GxString GxSjisToUtf16(std::string_view sjis);
std::string GxUtf16ToSjis(GxStringView utf16);

// Convenience: a UTF-16 literal from a UTF-8 one, for code that builds
// strings from narrow pieces.
inline GxString GxW(std::string_view utf8) { return GxUtf8ToUtf16(utf8); }

// ASCII-only case helpers (the engine compares many names this way).
GxString GxToLowerAscii(GxStringView s);
GxString GxToUpperAscii(GxStringView s);
bool GxEqualsNoCaseAscii(GxStringView a, GxStringView b);

// Replace every '\' by '/'.
GxString GxSlashes(GxStringView path);

namespace gx_detail {

// One formatter argument, type-erased. Integers keep their width and
// signedness so that "%u" and "%x" of a negative value print like C does.
struct FmtArg {
  enum Kind : uint8_t { Int, UInt, Float, WStr, NStr, Ptr } kind;
  uint8_t bytes = 8;  // width of integer arguments
  union {
    long long i;
    unsigned long long u;
    double f;
    const void* p;
  };
  size_t len = 0;  // string length in units for WStr / NStr
};

// string literals and character arrays
template <size_t N>
FmtArg MakeArg(const char16_t (&v)[N]) {
  FmtArg a{};
  a.kind = FmtArg::WStr; a.p = v; a.len = std::char_traits<char16_t>::length(v);
  return a;
}
template <size_t N>
FmtArg MakeArg(const char (&v)[N]) {
  FmtArg a{};
  a.kind = FmtArg::NStr; a.p = v; a.len = std::char_traits<char>::length(v);
  return a;
}

template <typename T>
FmtArg MakeArg(const T& v) {
  FmtArg a{};
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, bool>) {
    a.kind = FmtArg::Int; a.bytes = 4; a.i = v ? 1 : 0;
  } else if constexpr (std::is_same_v<D, char16_t> || std::is_same_v<D, char32_t>) {
    a.kind = FmtArg::UInt; a.bytes = sizeof(D); a.u = static_cast<unsigned long long>(v);
  } else if constexpr (std::is_enum_v<D>) {
    a.kind = FmtArg::Int; a.bytes = sizeof(D); a.i = static_cast<long long>(v);
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    a.kind = FmtArg::Int; a.bytes = sizeof(D); a.i = v;
  } else if constexpr (std::is_integral_v<D>) {
    a.kind = FmtArg::UInt; a.bytes = sizeof(D); a.u = v;
  } else if constexpr (std::is_floating_point_v<D>) {
    a.kind = FmtArg::Float; a.f = static_cast<double>(v);
  } else if constexpr (std::is_same_v<D, GxString> || std::is_same_v<D, GxStringView>) {
    a.kind = FmtArg::WStr; a.p = v.data(); a.len = v.size();
  } else if constexpr (std::is_same_v<D, const char16_t*> || std::is_same_v<D, char16_t*>) {
    a.kind = FmtArg::WStr; a.p = v; a.len = v ? std::char_traits<char16_t>::length(v) : 0;
  } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
    a.kind = FmtArg::NStr; a.p = v.data(); a.len = v.size();
  } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    a.kind = FmtArg::NStr; a.p = v; a.len = v ? std::char_traits<char>::length(v) : 0;
  } else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<D>) {
    a.kind = FmtArg::Ptr; a.p = reinterpret_cast<const void*>(v);
  } else {
    static_assert(sizeof(D) == 0, "unsupported formatter argument");
  }
  return a;
}

// Narrow string arguments given to the wide formatter are UTF-8; wide
// arguments given to the narrow formatter are converted to UTF-8 too.
GxString FormatW(const char16_t* fmt, const FmtArg* args, size_t count);
std::string FormatN(const char* fmt, const FmtArg* args, size_t count);

}  // namespace gx_detail

// printf-style formatting: flags, width, precision (also '*'), the
// conversions d i u x X o c s f F e E g G p %, and the length modifiers
// h hh l ll I64 z j t L (accepted; the argument's own type decides).
template <typename... Args>
GxString GxFormat(const char16_t* fmt, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return gx_detail::FormatW(fmt, nullptr, 0);
  } else {
    const gx_detail::FmtArg a[] = {gx_detail::MakeArg(args)...};
    return gx_detail::FormatW(fmt, a, sizeof...(Args));
  }
}

template <typename... Args>
std::string GxFormatA(const char* fmt, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return gx_detail::FormatN(fmt, nullptr, 0);
  } else {
    const gx_detail::FmtArg a[] = {gx_detail::MakeArg(args)...};
    return gx_detail::FormatN(fmt, a, sizeof...(Args));
  }
}
