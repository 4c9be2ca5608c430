/*
 * Turns the device numbers of gfx_defs.h into text and sizes. Format names, result-code log texts
 * and screen-mode names come from lookup tables in the anonymous namespace, and GxBytesPerTexel
 * answers from a switch. The lookups are linear scans over short tables. A value missing from a
 * table yields "ERROR" for formats, a formatted text carrying the code in hex for results, or an
 * empty string for screen modes.
 */
#include "graphics/gfx_defs.h"

namespace {

// One entry per named format; the large packed values at the end are written through the GxFormat
// enumerators rather than as literals, so the table and the enum cannot drift apart.
struct FormatName { uint32_t value; const char16_t* name; };
const FormatName kFormatNames[] = {
    {0, u"D3DFMT_UNKNOWN"}, {20, u"D3DFMT_R8G8B8"}, {21, u"D3DFMT_A8R8G8B8"}, {22, u"D3DFMT_X8R8G8B8"},
    {23, u"D3DFMT_R5G6B5"}, {24, u"D3DFMT_X1R5G5B5"}, {25, u"D3DFMT_A1R5G5B5"}, {26, u"D3DFMT_A4R4G4B4"},
    {27, u"D3DFMT_R3G3B2"}, {28, u"D3DFMT_A8"}, {29, u"D3DFMT_A8R3G3B2"}, {30, u"D3DFMT_X4R4G4B4"},
    {31, u"D3DFMT_A2B10G10R10"}, {32, u"D3DFMT_A8B8G8R8"}, {33, u"D3DFMT_X8B8G8R8"}, {34, u"D3DFMT_G16R16"},
    {35, u"D3DFMT_A2R10G10B10"}, {36, u"D3DFMT_A16B16G16R16"}, {40, u"D3DFMT_A8P8"}, {41, u"D3DFMT_P8"},
    {50, u"D3DFMT_L8"}, {51, u"D3DFMT_A8L8"}, {52, u"D3DFMT_A4L4"}, {60, u"D3DFMT_V8U8"},
    {61, u"D3DFMT_L6V5U5"}, {62, u"D3DFMT_X8L8V8U8"}, {63, u"D3DFMT_Q8W8V8U8"}, {64, u"D3DFMT_V16U16"},
    {67, u"D3DFMT_A2W10V10U10"}, {70, u"D3DFMT_D16_LOCKABLE"}, {71, u"D3DFMT_D32"}, {73, u"D3DFMT_D15S1"},
    {75, u"D3DFMT_D24S8"}, {77, u"D3DFMT_D24X8"}, {79, u"D3DFMT_D24X4S4"}, {80, u"D3DFMT_D16"},
    {81, u"D3DFMT_L16"}, {82, u"D3DFMT_D32F_LOCKABLE"}, {83, u"D3DFMT_D24FS8"}, {84, u"D3DFMT_D32_LOCKABLE"},
    {85, u"D3DFMT_S8_LOCKABLE"}, {100, u"D3DFMT_VERTEXDATA"}, {101, u"D3DFMT_INDEX16"},
    {102, u"D3DFMT_INDEX32"}, {110, u"D3DFMT_Q16W16V16U16"}, {111, u"D3DFMT_R16F"},
    {112, u"D3DFMT_G16R16F"}, {113, u"D3DFMT_A16B16G16R16F"}, {114, u"D3DFMT_R32F"},
    {115, u"D3DFMT_G32R32F"}, {116, u"D3DFMT_A32B32G32R32F"}, {117, u"D3DFMT_CxV8U8"},
    {118, u"D3DFMT_A1"}, {119, u"D3DFMT_A2B10G10R10_XR_BIAS"}, {199, u"D3DFMT_BINARYBUFFER"},
    {GXFMT_DXT1, u"D3DFMT_DXT1"}, {GXFMT_DXT2, u"D3DFMT_DXT2"}, {GXFMT_DXT3, u"D3DFMT_DXT3"},
    {GXFMT_DXT4, u"D3DFMT_DXT4"}, {GXFMT_DXT5, u"D3DFMT_DXT5"}, {GXFMT_UYVY, u"D3DFMT_UYVY"},
    {GXFMT_YUY2, u"D3DFMT_YUY2"}, {GXFMT_R8G8_B8G8, u"D3DFMT_R8G8_B8G8"},
    {GXFMT_G8R8_G8B8, u"D3DFMT_G8R8_G8B8"}, {GXFMT_MULTI2_ARGB8, u"D3DFMT_MULTI2_ARGB8"},
};

// Result codes paired with the log texts GxResultText returns; codes not listed here fall through
// to the generic text with the code appended.
struct ResultName { uint32_t code; const char16_t* text; };
const ResultName kResults[] = {
    {0x0, u"エラーは発生していません"},
    {0x80004001, u"実装されていません。"},
    {0x80004002, u"利用可能なオブジェクトインターフェイスがありません。"},
    {0x80004005, u"Direct3D サブシステム内でエラーが発生しました。"},
    {0x8007000E, u"Direct3D が呼び出しを完了するための十分なメモリを割り当てることができませんでした。"},
    {0x80070057, u"無効なパラメータが関数に渡されました。"},
    {0x8876017C, u"Direct3D が処理を行うのに十分なディスプレイメモリがありません。"},
    {0x88760818, u"テクスチャサーフェイスのピクセルフォーマットが無効です。"},
    {0x88760819, u"色値に対して指定されているテクスチャブレンディング処理を、デバイスがサポートしていません。"},
    {0x8876081A, u"色値に対して指定されているテクスチャブレンディング引数を、デバイスがサポートしていません。"},
    {0x8876081B, u"アルファ チャンネルに対して指定されているテクスチャブレンディング処理を、デバイスがサポートしていません。"},
    {0x8876081C, u"アルファ チャンネルに対して指定されているテクスチャブレンディング引数を、デバイスがサポートしていません。"},
    {0x8876081D, u"デバイスがサポートしている数より多くのテクスチャフィルタリング処理を、アプリケーションが要求しています。"},
    {0x8876081E, u"現在のテクスチャフィルタは同時に使えません。"},
    {0x8876081F, u"デバイスが指定されたテクスチャ係数値をサポートしていません。"},
    {0x88760821, u"現在設定されているレンダリング ステートは同時に使えません。"},
    {0x88760822, u"デバイスが指定されたテクスチャフィルタをサポートしていません。"},
    {0x88760826, u"現在のテクスチャは同時に使えません。パレットの共有ができません。"},
    {0x88760827, u"内部ドライバ エラー。"},
    {0x88760866, u"要求された項目が見つかりませんでした。"},
    {0x88760867, u"指定されたバッファサイズに保持できる以上のデータが存在します。"},
    {0x88760868, u"デバイスは消失していますが現在リセットできません。レンダリングは不可能です。"},
    {0x88760869, u"デバイスは消失していますが、現在リセットできます。"},
    {0x8876086A, u"このデバイスは問い合わせたテクニックをサポートしていません。"},
    {0x8876086B, u"要求されたデバイスタイプが無効です。"},
    {0x8876086C, u"メソッドの呼び出しが無効です。例えばメソッドのパラメータが有効なポインタではありません。"},
    {0x88760B54, u"インデックス バッファを変更できません。"},
    {0x88760B55, u"メッシュが無効です。"},
    {0x88760B56, u"最適化テクニックとして、属性のソート (D3DXMESHOPT_ATTRSORT) はサポートされていません。"},
    {0x88760B57, u"スキニングがサポートされていません。"},
    {0x88760B58, u"指定された影響が多すぎます。"},
    {0x88760B59, u"データが無効です。"},
    {0x88760B5A, u"メッシュにデータが含まれていません。"},
    {0x88760B5B, u"同じ名前のフラグメントが既に存在しています。"},
    {0x88760B5C, u"最後の項目が削除できません。"},
};

// Indexed by mode: the array position is the mode number passed to GxScreenModeName, so entries
// must stay in that order. The 14 entries cover indices 0 to 13, the range the lookup accepts.
const char16_t* const kModeNames[] = {
    u"SCRMODE_WINDOW", u"SCRMODE_WINDOWSIZE", u"SCRMODE_FULLSCREEN", u"SCRMODE_FULLSCREENFIXED",
    u"SCRMODE_FULL320X240", u"SCRMODE_FULL640X480", u"SCRMODE_FULL800X600", u"SCRMODE_FULL1024X576",
    u"SCRMODE_FULL1024X768", u"SCRMODE_FULL1280X720", u"SCRMODE_FULL1280X800", u"SCRMODE_FULL1280X960",
    u"SCRMODE_FULL1280X1024", u"SCRMODE_FULL1920X1080",
};

}  // namespace

// Linear scan where the first match wins. Example: 21 gives the A8R8G8B8 name, while 19 has no
// entry and gives "ERROR".
const char16_t* GxFormatName(uint32_t format) {
  for (const auto& f : kFormatNames)
    if (f.value == format) return f.name;
  return u"ERROR";
}

// The table text is returned as a GxString; an unknown code such as 0x1234 yields the fallback
// text with "0x1234" in it.
GxString GxResultText(uint32_t code) {
  for (const auto& r : kResults)
    if (r.code == code) return r.text;
  return GxFormat(u"未知のエラーです。(code:0x%x)", code);
}

// Formats are grouped by size: the listed 1-, 2-, 8- and 16-byte formats, and everything else
// (4-byte formats, unknown values and the compressed formats alike) counts as 4. Example: 23 gives
// 2, 21 gives 4, 116 gives 16.
uint32_t GxBytesPerTexel(uint32_t f) {
  switch (f) {
    case 27: case 28: case 41: case 50: case 52: case 85:
      return 1;
    case 23: case 24: case 25: case 26: case 29: case 30: case 40: case 51: case 60: case 61:
    case 70: case 73: case 80: case 81: case 101: case 111:
      return 2;
    case 36: case 100: case 110: case 113: case 115:
      return 8;
    case 116:
      return 16;
    default:
      return 4;
  }
}

// Negative modes and modes above 13 get an empty string, so the array index stays within the 14
// names.
const char16_t* GxScreenModeName(int mode) {
  if (mode < 0 || mode > 13) return u"";
  return kModeNames[mode];
}
