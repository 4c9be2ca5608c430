// The value types carried by content streams; they are also the engine's
// shared math types (matrices are row-major, points are row vectors).
#pragma once

#include <cstdint>

using GxS8 = int8_t;
using GxU8 = uint8_t;
using GxS16 = int16_t;
using GxU16 = uint16_t;
using GxS32 = int32_t;
using GxU32 = uint32_t;
using GxS64 = int64_t;
using GxU64 = uint64_t;
using GxF32 = float;
using GxF64 = double;
using GxBool = bool;  // one byte

struct GxVector2 {
  float x = 0, y = 0;
  bool operator==(const GxVector2&) const = default;
};
struct GxVector3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const GxVector3&) const = default;
};
struct GxVector4 {
  float x = 0, y = 0, z = 0, w = 0;
  bool operator==(const GxVector4&) const = default;
};
// Neutral value (0, 0, 0, 1).
struct GxQuat {
  float x = 0, y = 0, z = 0, w = 1;
  bool operator==(const GxQuat&) const = default;
};
// Colour components 0 to 1; neutral value (1, 1, 1, 1).
struct GxFColor {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const GxFColor&) const = default;
};
// 4 x 4, stored row by row; a translation occupies m[12], m[13], m[14].
struct GxMatrix {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool operator==(const GxMatrix&) const = default;
};
struct GxRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const GxRect&) const = default;
};
struct GxFRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const GxFRect&) const = default;
};
struct GxPoint2 {
  int32_t x = 0, y = 0;
  bool operator==(const GxPoint2&) const = default;
};
struct GxPoint3 {
  int32_t x = 0, y = 0, z = 0;
  bool operator==(const GxPoint3&) const = default;
};
struct GxPoint4 {
  int32_t x = 0, y = 0, z = 0, w = 0;
  bool operator==(const GxPoint4&) const = default;
};
// An unsigned 32-bit set of flags (a type of its own so that it is not
// mistaken for a GxU32 when serialized).
struct GxBit32 {
  uint32_t bits = 0;
  GxBit32() = default;
  constexpr explicit GxBit32(uint32_t b) : bits(b) {}
  bool operator==(const GxBit32&) const = default;
};

// Type codes of the content layer.
enum GxValueType : uint8_t {
  VALTYPE_None = 0,
  VALTYPE_GxS8 = 1,
  VALTYPE_GxU8 = 2,
  VALTYPE_GxS16 = 3,
  VALTYPE_GxU16 = 4,
  VALTYPE_GxS32 = 5,
  VALTYPE_GxU32 = 6,
  VALTYPE_GxS64 = 7,
  VALTYPE_GxU64 = 8,
  VALTYPE_GxF32 = 9,
  VALTYPE_GxF64 = 10,
  VALTYPE_GxBool = 11,
  VALTYPE_GxVector2 = 12,
  VALTYPE_GxVector3 = 13,
  VALTYPE_GxVector4 = 14,
  VALTYPE_GxQuat = 15,
  VALTYPE_GxFColor = 16,
  VALTYPE_GxMatrix = 17,
  VALTYPE_GxRect = 18,
  VALTYPE_GxFRect = 19,
  VALTYPE_Reserved20 = 20,  // 16 bytes, only ever skipped
  VALTYPE_GxBit32 = 21,
  VALTYPE_GxStringSJIS = 24,
  VALTYPE_GxStringUTF8 = 26,
  VALTYPE_GxBinary = 27,
  VALTYPE_ListBegin = 32,
  VALTYPE_ListEnd = 33,
  VALTYPE_TreeBegin = 34,
  VALTYPE_TreeEnd = 35,
  VALTYPE_TreeStratumBegin = 36,
  VALTYPE_TreeStratumEnd = 37,
  VALTYPE_GxPoint2 = 50,
  VALTYPE_GxPoint3 = 51,
  VALTYPE_GxPoint4 = 52,
  VALTYPE_End = 255,  // never stored: "no value left"
};
