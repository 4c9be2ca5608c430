// The device vocabulary the engine speaks: pixel formats, pools, render,
// texture-stage and sampler state numbers, blend factors, result codes and
// the shared small geometry types of the graphics subsystem. The numbers are
// the classic device values so that data and callers stay portable.
#pragma once

#include <cstdint>

#include "base/gxstring.h"

using GxColor = uint32_t;  // 0xAARRGGBB

enum GxFormat : uint32_t {
  GXFMT_UNKNOWN = 0,
  GXFMT_R8G8B8 = 20, GXFMT_A8R8G8B8 = 21, GXFMT_X8R8G8B8 = 22, GXFMT_R5G6B5 = 23,
  GXFMT_X1R5G5B5 = 24, GXFMT_A1R5G5B5 = 25, GXFMT_A4R4G4B4 = 26, GXFMT_R3G3B2 = 27,
  GXFMT_A8 = 28, GXFMT_A8R3G3B2 = 29, GXFMT_X4R4G4B4 = 30, GXFMT_A2B10G10R10 = 31,
  GXFMT_A8B8G8R8 = 32, GXFMT_X8B8G8R8 = 33, GXFMT_G16R16 = 34, GXFMT_A2R10G10B10 = 35,
  GXFMT_A16B16G16R16 = 36, GXFMT_A8P8 = 40, GXFMT_P8 = 41, GXFMT_L8 = 50, GXFMT_A8L8 = 51,
  GXFMT_A4L4 = 52, GXFMT_V8U8 = 60, GXFMT_L6V5U5 = 61, GXFMT_X8L8V8U8 = 62,
  GXFMT_Q8W8V8U8 = 63, GXFMT_V16U16 = 64, GXFMT_A2W10V10U10 = 67,
  GXFMT_D16_LOCKABLE = 70, GXFMT_D32 = 71, GXFMT_D15S1 = 73, GXFMT_D24S8 = 75,
  GXFMT_D24X8 = 77, GXFMT_D24X4S4 = 79, GXFMT_D16 = 80, GXFMT_L16 = 81,
  GXFMT_D32F_LOCKABLE = 82, GXFMT_D24FS8 = 83, GXFMT_D32_LOCKABLE = 84, GXFMT_S8_LOCKABLE = 85,
  GXFMT_VERTEXDATA = 100, GXFMT_INDEX16 = 101, GXFMT_INDEX32 = 102, GXFMT_Q16W16V16U16 = 110,
  GXFMT_R16F = 111, GXFMT_G16R16F = 112, GXFMT_A16B16G16R16F = 113, GXFMT_R32F = 114,
  GXFMT_G32R32F = 115, GXFMT_A32B32G32R32F = 116, GXFMT_CxV8U8 = 117, GXFMT_A1 = 118,
  GXFMT_A2B10G10R10_XR_BIAS = 119, GXFMT_BINARYBUFFER = 199,
  GXFMT_DXT1 = 0x31545844, GXFMT_DXT2 = 0x32545844, GXFMT_DXT3 = 0x33545844,
  GXFMT_DXT4 = 0x34545844, GXFMT_DXT5 = 0x35545844,
  GXFMT_UYVY = 0x59565955, GXFMT_YUY2 = 0x32595559, GXFMT_R8G8_B8G8 = 0x47424752,
  GXFMT_G8R8_G8B8 = 0x42475247, GXFMT_MULTI2_ARGB8 = 0x3154454D,
};

enum GxPool : uint32_t { GXPOOL_DEFAULT = 0, GXPOOL_MANAGED = 1, GXPOOL_SYSTEMMEM = 2, GXPOOL_SCRATCH = 3 };

// Render states (the subset with an effect on this device; the cache keeps all 210).
enum : uint32_t {
  GXRS_ZENABLE = 7, GXRS_FILLMODE = 8, GXRS_ZWRITEENABLE = 14, GXRS_ALPHATESTENABLE = 15,
  GXRS_SRCBLEND = 19, GXRS_DESTBLEND = 20, GXRS_CULLMODE = 22, GXRS_ZFUNC = 23,
  GXRS_ALPHAREF = 24, GXRS_ALPHAFUNC = 25, GXRS_ALPHABLENDENABLE = 27, GXRS_SPECULARENABLE = 29,
  GXRS_LIGHTING = 137, GXRS_COLORVERTEX = 141, GXRS_DIFFUSEMATERIALSOURCE = 145,
  GXRS_SPECULARMATERIALSOURCE = 146, GXRS_AMBIENTMATERIALSOURCE = 147,
  GXRS_EMISSIVEMATERIALSOURCE = 148, GXRS_MULTISAMPLEANTIALIAS = 161, GXRS_BLENDOP = 171,
  GXRS_SCISSORTESTENABLE = 174, GXRS_SEPARATEALPHABLENDENABLE = 206, GXRS_SRCBLENDALPHA = 207,
  GXRS_DESTBLENDALPHA = 208, GXRS_BLENDOPALPHA = 209,
  GXRS_COUNT = 210,
};
enum : uint32_t { GXTSS_COLOROP = 1, GXTSS_COLORARG1 = 2, GXTSS_COLORARG2 = 3, GXTSS_ALPHAOP = 4,
                  GXTSS_ALPHAARG1 = 5, GXTSS_ALPHAARG2 = 6, GXTSS_COUNT = 33 };
enum : uint32_t { GXSAMP_ADDRESSU = 1, GXSAMP_ADDRESSV = 2, GXSAMP_MAGFILTER = 5, GXSAMP_MINFILTER = 6,
                  GXSAMP_MIPFILTER = 7, GXSAMP_COUNT = 14 };
enum : uint32_t { GXTOP_DISABLE = 1, GXTOP_SELECTARG1 = 2, GXTOP_SELECTARG2 = 3, GXTOP_MODULATE = 4,
                  GXTOP_MODULATE2X = 5 };
enum : uint32_t { GXTA_DIFFUSE = 0, GXTA_CURRENT = 1, GXTA_TEXTURE = 2 };
enum : uint32_t { GXBLEND_ZERO = 1, GXBLEND_ONE = 2, GXBLEND_SRCCOLOR = 3, GXBLEND_INVSRCCOLOR = 4,
                  GXBLEND_SRCALPHA = 5, GXBLEND_INVSRCALPHA = 6, GXBLEND_DESTALPHA = 7,
                  GXBLEND_INVDESTALPHA = 8, GXBLEND_DESTCOLOR = 9, GXBLEND_INVDESTCOLOR = 10 };
enum : uint32_t { GXBLENDOP_ADD = 1, GXBLENDOP_SUBTRACT = 2, GXBLENDOP_REVSUBTRACT = 3,
                  GXBLENDOP_MIN = 4, GXBLENDOP_MAX = 5 };
enum : uint32_t { GXCMP_NEVER = 1, GXCMP_LESS = 2, GXCMP_EQUAL = 3, GXCMP_LESSEQUAL = 4,
                  GXCMP_GREATER = 5, GXCMP_NOTEQUAL = 6, GXCMP_GREATEREQUAL = 7, GXCMP_ALWAYS = 8 };
enum : uint32_t { GXCULL_NONE = 1, GXCULL_CW = 2, GXCULL_CCW = 3 };
enum : uint32_t { GXFILL_POINT = 1, GXFILL_WIREFRAME = 2, GXFILL_SOLID = 3 };
enum : uint32_t { GXTEXF_NONE = 0, GXTEXF_POINT = 1, GXTEXF_LINEAR = 2 };
enum : uint32_t { GXMCS_MATERIAL = 0, GXMCS_COLOR1 = 1, GXMCS_COLOR2 = 2 };
enum : uint32_t { GXCLEAR_TARGET = 1, GXCLEAR_ZBUFFER = 2, GXCLEAR_STENCIL = 4 };

// Result codes of device calls, turned into log text by GxResultText.
enum : uint32_t {
  GX_OK = 0,
  GXERR_NOTIMPL = 0x80004001, GXERR_FAIL = 0x80004005, GXERR_OUTOFMEMORY = 0x8007000E,
  GXERR_INVALIDARG = 0x80070057, GXERR_OUTOFVIDEOMEMORY = 0x8876017C,
  GXERR_WRONGTEXTUREFORMAT = 0x88760818, GXERR_DRIVERINTERNALERROR = 0x88760827,
  GXERR_NOTFOUND = 0x88760866, GXERR_DEVICELOST = 0x88760868, GXERR_DEVICENOTRESET = 0x88760869,
  GXERR_INVALIDCALL = 0x8876086C, GXERR_INVALIDDATA = 0x88760B59,
};

struct GxGfxRect {  // integer rectangle: left, top, right, bottom
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool Empty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};
struct GxGfxFRect { float left = 0, top = 0, right = 0, bottom = 0; };
struct GxGfxVec2 { float x = 0, y = 0; };
struct GxGfxVec3 { float x = 0, y = 0, z = 0; };

// "D3DFMT_A8R8G8B8" and so on; "ERROR" for values without a name.
const char16_t* GxFormatName(uint32_t format);
// The log text of a result code (see the table in docs/graphics.md).
GxString GxResultText(uint32_t code);
// Bytes per texel of a format, as the memory estimates count them.
uint32_t GxBytesPerTexel(uint32_t format);
// Screen-mode names by index (SCRMODE_WINDOW ...), "" outside 0-13.
const char16_t* GxScreenModeName(int mode);
