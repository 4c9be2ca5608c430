/*
 * Tests the content format in its three forms: text (T), binary (B) and zlib-compressed binary
 * (Z). Each form has a header, made of a magic whose first letter names the form and a 32-bit
 * version, followed by typed values with names, lists and trees. A Sample record holding every
 * value type is written to a memory stream and read back through the matching reader. The round
 * trips check that the forms convert into one another byte for byte. Other tests pin exact byte
 * and line layouts, the messages and error counts readers log, and what readers return on short or
 * malformed input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "content/content.h"
#include "content/content_copy.h"
#include "log_capture.h"

namespace {

// Each int is cut to a char, so bytes such as 0xff and NUL can be written.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

// Gives the pointer and 32-bit length that the readers take.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
uint32_t N(const std::string& s) { return static_cast<uint32_t>(s.size()); }

// A record holding every value type, nested and empty lists, a tree, escaped
// strings and binary values of 0, 32 and 33 bytes.
struct Sample {
  // Values near the top of each range check that every signed and unsigned width round-trips.
  GxS8 s8 = -5;
  GxU8 u8 = 250;
  GxS16 s16 = -30000;
  GxU16 u16 = 65000;
  GxS32 s32 = -2000000000;
  GxU32 u32 = 4000000000u;
  GxS64 s64 = -9000000000000000000ll;
  GxU64 u64 = 18000000000000000000ull;
  GxF32 f32 = 1.5f;
  GxF64 f64 = -1234.25;
  GxBool b = true;
  GxVector2 v2{1, 2};
  GxVector3 v3{-1, 0.25f, 3};
  GxVector4 v4{1, 2, 3, 4};
  GxQuat q{0, 0, 0.5f, 0.75f};
  GxFColor c{0.5f, 0.25f, 1, 0};
  GxMatrix m;
  GxRect r{-1, 2, 300, 400};
  GxFRect fr{0.5f, 1.5f, 2.5f, 3.5f};
  GxBit32 bits{0x80000001u};
  GxPoint2 p2{-7, 8};
  GxPoint3 p3{1, 2, 3};
  GxPoint4 p4{-1, -2, -3, -4};
  // Holds every character the text writer escapes, a vertical tab, and non-ASCII text.
  GxString text = u"a\\b\"c'd\te\nf\rg\fh\vi 日本語";
  std::string narrow = "plain";
  std::vector<std::vector<int32_t>> nested{{}, {1, 2}, {3}};
  // In text a binary value puts 32 bytes on each data line, so 0, 32 and 33 bytes give zero, one
  // and two data lines.
  std::string bin0, bin32 = std::string(32, '\x7f'), bin33;

  Sample() {
    m.m[12] = 10;
    m.m[13] = -20;
    // i*7 wraps when stored as a char, so bin33 holds varied bytes.
    for (int i = 0; i < 33; ++i) bin33.push_back(static_cast<char>(i * 7));
  }

  void Save(GxContentWriterBase& w) const {
    // Save always writes the text magic; Write() changes the first letter for the other forms.
    w.WriteHeader("TSAMPLE", 3);
    w.Write("m_S8", s8);
    w.Write("m_U8", u8);
    w.Write("m_S16", s16);
    w.Write("m_U16", u16);
    w.Write("m_S32", s32);
    w.Write("m_U32", u32);
    w.Write("m_S64", s64);
    w.Write("m_U64", u64);
    w.Write("m_F32", f32);
    w.Write("m_F64", f64);
    w.Write("m_Bool", b);
    w.Write("m_V2", v2);
    w.Write("m_V3", v3);
    w.Write("m_V4", v4);
    w.Write("m_Quat", q);
    w.Write("m_Color", c);
    w.Write("m_Matrix", m);
    w.Write("m_Rect", r);
    w.Write("m_FRect", fr);
    w.Write("m_Bits", bits);
    w.Write("m_P2", p2);
    w.Write("m_P3", p3);
    w.Write("m_P4", p4);
    w.Write("m_Text", text);
    w.Write("m_Narrow", narrow);
    // Each list opens with its item count and wraps every item in begin/end calls; the empty first
    // inner list checks a count of 0.
    w.WriteListBegin("m_Outer", "", static_cast<uint32_t>(nested.size()));
    for (auto& inner : nested) {
      w.WriteListItemBegin();
      w.WriteListBegin("m_Inner", "", static_cast<uint32_t>(inner.size()));
      for (int32_t v : inner) {
        w.WriteListItemBegin();
        w.Write("m_Value", v);
        w.WriteListItemEnd();
      }
      w.WriteListEnd();
      w.WriteListItemEnd();
    }
    w.WriteListEnd();
    // A tree with one leaf in its outer stratum and an empty stratum nested inside it.
    w.WriteTreeBegin("m_Tree", "");
    w.WriteTreeStratumBegin();
    w.Write("m_Leaf", GxS32(1));
    w.WriteTreeStratumBegin();
    w.WriteTreeStratumEnd();
    w.WriteTreeStratumEnd();
    w.WriteTreeEnd();
    w.WriteBinary("m_Bin0", bin0.data(), 0);
    w.WriteBinary("m_Bin32", bin32.data(), 32);
    w.WriteBinary("m_Bin33", bin33.data(), 33);
  }

  // Reads into a fresh record; the header magic follows the reader's form.
  static bool Load(GxContentReaderBase& r, Sample& out) {
    uint32_t version = 0;
    // The expected magic is built from TSAMPLE and the reader's form letter, matching the letter
    // Write() puts in.
    std::string magic = GxContentMagicForForm("TSAMPLE", r.GetFormLetter());
    // The header's result goes unchecked; any failure shows in GetErrorCount at the end.
    r.ReadHeader(magic.c_str(), version);
    r.Read("m_S8", out.s8);
    r.Read("m_U8", out.u8);
    r.Read("m_S16", out.s16);
    r.Read("m_U16", out.u16);
    r.Read("m_S32", out.s32);
    r.Read("m_U32", out.u32);
    r.Read("m_S64", out.s64);
    r.Read("m_U64", out.u64);
    r.Read("m_F32", out.f32);
    r.Read("m_F64", out.f64);
    r.Read("m_Bool", out.b);
    r.Read("m_V2", out.v2);
    r.Read("m_V3", out.v3);
    r.Read("m_V4", out.v4);
    r.Read("m_Quat", out.q);
    r.Read("m_Color", out.c);
    r.Read("m_Matrix", out.m);
    r.Read("m_Rect", out.r);
    r.Read("m_FRect", out.fr);
    r.Read("m_Bits", out.bits);
    r.Read("m_P2", out.p2);
    r.Read("m_P3", out.p3);
    r.Read("m_P4", out.p4);
    r.Read("m_Text", out.text);
    r.Read("m_Narrow", out.narrow);
    // ReadListBegin gives the stored count, and the loop reads exactly that many items.
    uint32_t n = 0;
    out.nested.clear();
    r.ReadListBegin("m_Outer", n);
    for (uint32_t i = 0; i < n; ++i) {
      r.ReadListItemBegin();
      uint32_t k = 0;
      std::vector<int32_t> inner;
      r.ReadListBegin("m_Inner", k);
      for (uint32_t j = 0; j < k; ++j) {
        r.ReadListItemBegin();
        inner.push_back(r.GetS32("m_Value"));
        r.ReadListItemEnd();
      }
      r.ReadListEnd();
      r.ReadListItemEnd();
      out.nested.push_back(inner);
    }
    r.ReadListEnd();
    r.ReadTreeBegin("m_Tree");
    r.ReadTreeStratumBegin();
    // The leaf is read and dropped, since Sample keeps no field for it.
    r.GetS32("m_Leaf");
    r.ReadTreeStratumBegin();
    r.ReadTreeStratumEnd();
    r.ReadTreeStratumEnd();
    r.ReadTreeEnd();
    // One buffer serves all three binaries; each is copied out before the next read.
    GxBinBuffer b;
    r.ReadBinary("m_Bin0", b);
    out.bin0.assign(reinterpret_cast<char*>(b.GetData()), b.GetSize());
    r.ReadBinary("m_Bin32", b);
    out.bin32.assign(reinterpret_cast<char*>(b.GetData()), b.GetSize());
    r.ReadBinary("m_Bin33", b);
    out.bin33.assign(reinterpret_cast<char*>(b.GetData()), b.GetSize());
    // Success needs no logged error and every byte consumed, so a value left unread fails the
    // load.
    return r.GetErrorCount() == 0 && r.IsEnd();
  }
};

// Serialises s in the given form into a memory stream and returns the bytes.
std::string Write(const Sample& s, char form) {
  GxMemoryStream ms;
  auto w = GxCreateContentWriter(form, ms.File());
  std::string magic = GxContentMagicForForm("TSAMPLE", form);
  // Save writes the text magic; patch the form letter through a wrapper.
  s.Save(*w);
  w->Flush();
  std::string out = ms.Str();
  // Replaces the T that Save wrote with the form letter; text output keeps its T, and empty output
  // is left alone.
  if (form != 'T' && !out.empty()) out[0] = form;
  return out;
}

std::string TextOf(std::initializer_list<std::string> lines) {
  std::string s;
  for (auto& l : lines) s += l;
  return s;
}

}  // namespace

// A T→B→Z chain back to text: each stage loads the previous bytes into a fresh Sample, and the
// last Sample must write the first text and binary again.
TEST(ContentRoundTrip, TextToBinaryToCompressedAndBackIsByteIdentical) {
  Sample original;
  std::string text = Write(original, 'T');

  Sample a;
  GxContentTextReader tr(U(text), N(text), true);
  ASSERT_TRUE(Sample::Load(tr, a));
  std::string bin = Write(a, 'B');

  Sample b;
  GxContentBinaryReader br(U(bin), N(bin), true);
  ASSERT_TRUE(Sample::Load(br, b));
  std::string z = Write(b, 'Z');
  ASSERT_EQ(z[0], 'Z');

  Sample c;
  GxContentCompressedBinaryReader zr(U(z), N(z), true);
  ASSERT_TRUE(Sample::Load(zr, c));
  EXPECT_EQ(Write(c, 'T'), text);
  EXPECT_EQ(Write(c, 'B'), bin);
  EXPECT_EQ(c.text, original.text);
  EXPECT_EQ(c.bin33, original.bin33);
  EXPECT_EQ(c.nested, original.nested);
  EXPECT_EQ(c.m, original.m);
}

TEST(ContentRoundTrip, GenericConversionKeepsEveryValue) {
  std::string text = Write(Sample(), 'T');
  std::string forms[3];
  const char letters[] = {'B', 'Z', 'T'};
  std::string cur = text;
  // GxConvertContent runs T→B, B→Z and Z→T in turn, each step fed the output of the step before.
  for (int i = 0; i < 3; ++i) {
    GxMemoryStream ms;
    std::string err;
    ASSERT_TRUE(GxConvertContent(U(cur), N(cur), letters[i], ms.File(), &err)) << err;
    cur = ms.Str();
    forms[i] = cur;
  }
  // Binary forms carry no names, so compare through binary.
  EXPECT_EQ(forms[0], Write(Sample(), 'B'));
  GxMemoryStream again;
  // The text after a full cycle, converted to binary again, must equal the first binary; a null
  // error pointer is accepted.
  ASSERT_TRUE(GxConvertContent(U(forms[2]), N(forms[2]), 'B', again.File(), nullptr));
  EXPECT_EQ(again.Str(), forms[0]);
  // Text to text keeps the names: identical.
  GxMemoryStream tt;
  ASSERT_TRUE(GxConvertContent(U(text), N(text), 'T', tt.File(), nullptr));
  EXPECT_EQ(tt.Str(), text);
}

TEST(ContentText, LineFormats) {
  GxMemoryStream ms;
  GxContentTextWriter w(ms.File());
  w.WriteHeader("TNCPROJ", 7);
  w.Write("m_IssuableMotionID", GxU32(12));
  w.Write("m_F", 1.5f);
  w.Write("m_Rect", GxRect{1, -2, 3, 4});
  w.WriteListBegin("m_List", "", 0);
  w.WriteListEnd();
  w.WriteTreeBegin("m_T", "");
  w.WriteTreeStratumBegin();
  w.WriteTreeStratumEnd();
  w.WriteTreeEnd();
  w.Write("m_S", u"x\"y");
  w.Write("m_B", GxBit32(5));
  // Each line holds a two-hex-digit type code, the name and the fields, all tab-separated. Floats
  // print with six decimals. A list line holds an empty tag field and the count and closes with
  // 21. Tree and stratum begins close with their own codes, 23 and 25. A string carries a number
  // before its quoted, escaped text.
  EXPECT_EQ(ms.Str(), TextOf({"TNCPROJ\t7\n", "06\tm_IssuableMotionID\t12\n", "09\tm_F\t1.500000\n",
                              "12\tm_Rect\t1\t-2\t3\t4\n", "20\tm_List\t\t0\t{\n", "21\t}\n", "22\tm_T\t\t{\n",
                              "24\t{\n", "25\t}\n", "23\t}\n", "1a\tm_S\t4\t\"x\\\"y\"\n", "15\tm_B\t5\n"}));
}

TEST(ContentText, BinaryLayoutFor0_32_33Bytes) {
  GxMemoryStream ms;
  GxContentTextWriter w(ms.File());
  std::string b33(33, '\xab');
  w.WriteBinary("a", b33.data(), 0);
  w.WriteBinary("b", b33.data(), 32);
  w.WriteBinary("c", b33.data(), 33);
  std::string hex64;
  for (int i = 0; i < 32; ++i) hex64 += "ab";
  // A length line is followed by the bytes as hex, 64 digits per line. Zero bytes still get one
  // empty line, and the 33rd byte goes alone on a second line.
  std::string expect = "1b\ta\t0\n\n1b\tb\t32\n" + hex64 + "\n1b\tc\t33\n" + hex64 + "\nab\n";
  std::string got = ms.Str();
  EXPECT_EQ(got, expect);
  GxContentTextReader r(U(got), N(got), true);
  GxBinBuffer buf;
  r.ReadBinary("a", buf);
  EXPECT_EQ(buf.GetSize(), 0u);
  r.ReadBinary("b", buf);
  EXPECT_EQ(buf.GetSize(), 32u);
  r.ReadBinary("c", buf);
  ASSERT_EQ(buf.GetSize(), 33u);
  EXPECT_EQ(buf.GetData()[32], 0xab);
  EXPECT_EQ(r.GetErrorCount(), 0);
  EXPECT_TRUE(r.IsEnd());
}

TEST(ContentText, StringsEscapeAndVerticalTabStaysRaw) {
  GxMemoryStream ms;
  GxContentTextWriter w(ms.File());
  GxString s = u"\\ \" ' \t \n \v";
  w.Write("m_S", s);
  std::string text = ms.Str();
  // The newline is escaped, so the value stays on one line, but the vertical tab is written as the
  // raw byte.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_NE(text.find('\v'), std::string::npos);
  GxContentTextReader r(U(text), N(text), true);
  EXPECT_EQ(r.ReadWString("m_S"), s);
  EXPECT_EQ(r.GetErrorCount(), 0);
}

TEST(ContentText, ShiftJisStringWithBackslashTrailByte) {
  // "ソ" is 83 5C in code page 932: the trail byte is not an escape.
  std::string line = "1a\tm\t0\t\"x\"\n18\tm_S\t3\t\"\x83\x5c\\n\"\n";
  GxContentTextReader r(U(line), N(line), true);
  // The first value is read only to reach the second line.
  r.ReadWString("m");
  EXPECT_EQ(r.ReadString("m_S"), "\x83\x5c\n");
  EXPECT_EQ(r.GetErrorCount(), 0);
}

TEST(ContentText, NameTypeAndLineNumbers) {
  std::string text = "TX\t1\r\n06\tm_B\t1\r\n06\tm_B\t2\r\n06\tm_C\t3\r\n";
  LogCapture log;
  GxContentTextReader r(U(text), N(text), true);
  uint32_t v = 0;
  ASSERT_TRUE(r.ReadHeader("TX", v));
  GxU32 u = 99;
  EXPECT_FALSE(r.Read("m_A", u));  // name differs, line consumed
  EXPECT_EQ(u, 99u);
  EXPECT_TRUE(log.Has("GxContentTextReader/ValueName does not match Line=2\n"));
  GxS32 s = 0;
  EXPECT_FALSE(r.Read("m_B", s));  // no cross-type reads in text
  EXPECT_TRUE(log.Has("GxContentTextReader/ValueType Isn't VALTYPE_GxS32 Line=3\n"));
  r.SetNameCheck(false);
  EXPECT_TRUE(r.Read("m_A", u));
  EXPECT_EQ(u, 3u);
  EXPECT_EQ(r.GetErrorCount(), 2);
  EXPECT_TRUE(r.IsEnd());
}

// A binary value read under the wrong name takes its data lines with it:
// the value after it reads fine, so one fault gives one error. Lengths of
// 0, 32 and 33 bytes (no, one and two data lines).
TEST(ContentText, BinaryUnderAnotherNameSkipsItsDataLines) {
  for (uint32_t n : {0u, 32u, 33u}) {
    GxMemoryStream ms;
    GxContentTextWriter w(ms.File());
    const std::string bytes(n, '\x5a');
    w.WriteBinary("m_Thumb", bytes.data(), n);
    w.Write("m_Next", GxS32(42));
    w.WriteBinary("m_Last", bytes.data(), n);
    const std::string text = ms.Str();
    LogCapture log;
    GxContentTextReader r(U(text), N(text), true);
    GxBinBuffer b;
    // ReadBinary still returns true under the wrong name; the fault only shows in the error count.
    EXPECT_TRUE(r.ReadBinary("m_Picture", b));
    EXPECT_EQ(r.GetS32("m_Next"), 42) << n;
    EXPECT_TRUE(r.ReadBinary("m_Last", b));
    EXPECT_EQ(b.GetSize(), n);
    EXPECT_EQ(r.GetErrorCount(), 1) << n << log.All();
    EXPECT_TRUE(log.Has("ValueName does not match Line=1"));
    EXPECT_TRUE(r.IsEnd());
  }
}

TEST(ContentText, MalformedInputIsCountedNotOverread) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"0c\tm\t1.0\n", "Value Fields Missing"},         // vector with one field
      {"1b\tm\t4\nabcdef00ff\n", "Binary Data Broken"},   // data line too long
      {"1b\tm\t2\nzz00\n", "Binary Data Broken"},         // not hex
      {"1b\tm\t4000000000\n00\n", "Binary Data Broken"},  // huge length
      {"20\tm\t\t4000000000\t{\n21\t}\n", "List Count Overrun"},
      {"XX\t1\n", "FileHeader Isn't"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    std::string t = c.text;
    GxContentTextReader r(U(t), N(t), true);
    // The operation is chosen from the text: the XX header, code 0c (a vector), code 1b (binary),
    // or otherwise the list.
    if (t.rfind("XX", 0) == 0) {
      uint32_t v;
      r.ReadHeader("TNCPROJ", v);
    } else if (t[1] == 'c') {
      GxVector2 v{5, 6};
      r.Read("m", v);
      // A failed vector read leaves the target untouched.
      EXPECT_EQ(v, (GxVector2{5, 6}));
    } else if (t[1] == 'b') {
      GxBinBuffer b;
      EXPECT_TRUE(r.ReadBinary("m", b));  // still true; the count tells
    } else {
      uint32_t n = 7;
      // A count of 4000000000 with only a closing line fails and sets the count to 0.
      EXPECT_FALSE(r.ReadListBegin("m", n));
      EXPECT_EQ(n, 0u);
    }
    EXPECT_EQ(r.GetErrorCount(), 1) << c.text;
    EXPECT_TRUE(log.Has(c.message)) << c.text << log.All();
  }
}

TEST(ContentText, PeekSkipAndEnd) {
  // A 33-byte binary with two data lines, an s32, and a zero-length binary with its empty line;
  // SkipValue must step over the data lines as well.
  std::string text = "1b\tb\t33\n" + std::string(64, '0') + "\n00\n05\tx\t-3\n1b\tz\t0\n\n";
  GxContentTextReader r(U(text), N(text), true);
  EXPECT_EQ(r.PeekValueType(), 0x1b);
  EXPECT_EQ(r.PeekValueName(), "b");
  EXPECT_TRUE(r.SkipValue());
  EXPECT_EQ(r.PeekValueType(), 5);
  EXPECT_EQ(r.GetS32("x"), -3);
  EXPECT_TRUE(r.SkipValue());
  EXPECT_TRUE(r.IsEnd());
  // At the end the text reader peeks 0, where the binary reader peeks 255.
  EXPECT_EQ(r.PeekValueType(), 0);
  EXPECT_EQ(r.GetErrorCount(), 0);
}

TEST(ContentText, HeaderTooLongIsRefused) {
  LogCapture log;
  GxMemoryStream ms;
  GxContentTextWriter w(ms.File());
  // A 16-character magic is refused and nothing is written; 15 characters are accepted below.
  EXPECT_FALSE(w.WriteHeader("T123456789012345", 1));
  EXPECT_EQ(ms.Str(), "");
  EXPECT_TRUE(log.Has("GxContentTextWriter/Header String Too Long(Limit=15 Chars)\n"));
  GxContentBinaryWriter bw(ms.File());
  EXPECT_FALSE(bw.WriteHeader("B123456789012345", 1));
  EXPECT_TRUE(log.Has("GxContentBinaryWriter/Header String Too Long(Limit=15 Chars)\n"));
  EXPECT_TRUE(bw.WriteHeader("B12345678901234", 1));
}

TEST(ContentBinary, ExactBytes) {
  GxMemoryStream ms;
  GxContentBinaryWriter w(ms.File());
  w.Write("any", GxU32(258));
  w.Write("f", 1.0f);
  w.Write("s", u"abc");
  w.Write("e", GxU16(0x0102));
  w.WriteListBegin("l", "tag", 2);
  w.WriteTreeEnd();
  // Binary values carry no name: a type byte, then the payload big-endian. A string is a 32-bit
  // length, its bytes and a NUL. A list begin is 0x20 and the count, with the tag dropped. A tree
  // end is the single byte 0x23.
  EXPECT_EQ(ms.Str(), Bytes({6, 0, 0, 1, 2, 9, 0x3F, 0x80, 0, 0, 0x1A, 0, 0, 0, 3, 'a', 'b', 'c', 0, 4, 1, 2, 0x20, 0,
                             0, 0, 2, 0x23}));
}

TEST(ContentBinary, HeaderOnly) {
  GxMemoryStream ms;
  GxContentBinaryWriter w(ms.File());
  // The magic fills the first 16 bytes and the version takes the last 4, big-endian.
  w.WriteHeader("BQOR", 0x01020304);
  std::string s = ms.Str();
  ASSERT_EQ(s.size(), 20u);
  EXPECT_EQ(s.substr(16), Bytes({1, 2, 3, 4}));
  GxContentBinaryReader r(U(s), N(s), true);
  uint32_t v = 0;
  EXPECT_TRUE(r.ReadHeader("BQOR", v));
  EXPECT_EQ(v, 0x01020304u);
  EXPECT_TRUE(r.IsEnd());
  // Past the end the binary reader peeks 255, and SkipValue fails.
  EXPECT_EQ(r.PeekValueType(), 255);
  EXPECT_FALSE(r.SkipValue());
}

TEST(ContentBinary, VectorCrossReads) {
  GxMemoryStream ms;
  GxContentBinaryWriter w(ms.File());
  w.Write("a", GxVector3{1, 2, 3});
  w.Write("b", GxS32(7));
  w.Write("c", GxVector4{1, 2, 3, 4});
  w.Write("d", GxS32(8));
  w.Write("e", GxVector4{5, 6, 7, 8});
  w.Write("f", GxVector4{9, 10, 11, 12});
  std::string s = ms.Str();
  GxContentBinaryReader r(U(s), N(s), true);
  GxVector4 v4{9, 9, 9, 9};
  EXPECT_TRUE(r.Read("a", v4));
  // A vector3 read into a vector4 sets w to 0, a vector4 read into a vector3 drops w, and
  // quaternion and color both read from vector4 data.
  EXPECT_EQ(v4, (GxVector4{1, 2, 3, 0}));
  EXPECT_EQ(r.GetS32("b"), 7);
  GxVector3 v3;
  EXPECT_TRUE(r.Read("c", v3));
  EXPECT_EQ(v3, (GxVector3{1, 2, 3}));
  EXPECT_EQ(r.GetS32("d"), 8);
  EXPECT_EQ(r.GetQuat("e"), (GxQuat{5, 6, 7, 8}));
  EXPECT_EQ(r.GetFColor("f"), (GxFColor{9, 10, 11, 12}));
  EXPECT_EQ(r.GetErrorCount(), 0);
}

TEST(ContentBinary, SkipValueOverEveryFixedSize) {
  // code, payload size
  const std::pair<int, int> cases[] = {{1, 1},  {2, 1},  {3, 2},  {4, 2},  {5, 4},  {6, 4},  {7, 8},
                                       {8, 8},  {9, 4},  {10, 8}, {11, 1}, {12, 8}, {13, 12}, {14, 16},
                                       {15, 16}, {16, 16}, {17, 64}, {18, 16}, {19, 16}, {20, 16}, {21, 4},
                                       {50, 8}, {51, 12}, {52, 16}, {33, 0}, {34, 0}, {35, 0}, {36, 0}, {37, 0}};
  // Each case is a type code, its payload, then an s32 of 42, so only a correct skip length lands
  // on the 42; codes 33 to 37 have no payload.
  for (auto [code, size] : cases) {
    std::string s(1, static_cast<char>(code));
    s += std::string(static_cast<size_t>(size), '\x11');
    s += Bytes({5, 0, 0, 0, 42});
    GxContentBinaryReader r(U(s), N(s), true);
    EXPECT_TRUE(r.SkipValue()) << code;
    EXPECT_EQ(r.GetS32("n"), 42) << code;
    EXPECT_EQ(r.GetErrorCount(), 0) << code;
  }
  // A string, a one-byte binary, a list begin with count 0 and a list end: four skips.
  std::string strs = Bytes({0x1a, 0, 0, 0, 2, 'h', 'i', 0, 0x1b, 0, 0, 0, 1, 9, 0x20, 0, 0, 0, 0, 0x21});
  GxContentBinaryReader r(U(strs), N(strs), true);
  int skipped = 0;
  while (!r.IsEnd() && r.SkipValue()) ++skipped;
  EXPECT_EQ(skipped, 4);
  EXPECT_EQ(r.GetErrorCount(), 0);
}

TEST(ContentBinary, BrokenInputFailsWithMessages) {
  LogCapture log;
  struct Case {
    std::string data;
    int op;  // 0 string, 1 u32, 2 list, 3 binary, 4 vector, 5 header, 6 skip
    const char* message;
  } cases[] = {
      {Bytes({0x1a, 0, 0, 0, 9, 'a'}), 0, "GxContentBinaryReader/ReadPos Overrun\n"},
      {Bytes({0x05, 0, 0, 0, 1}), 0, "ValueType Isn't VALTYPE_GxStringSJIS or VALTYPE_GxStringUTF8\n"},
      {Bytes({0x06, 0, 1}), 1, "GxContentBinaryReader/ReadPos Overrun\n"},
      {Bytes({0x05, 0, 0, 0, 1}), 1, "GxContentBinaryReader/ValueType Isn't VALTYPE_GxU32\n"},
      {Bytes({0x20, 0xff, 0xff, 0xff, 0xff, 0x21}), 2, "GxContentBinaryReader/ReadPos Overrun\n"},
      {Bytes({0x1b, 0x7f, 0xff, 0xff, 0xff, 1, 2}), 3, "GxContentBinaryReader/ReadPos Overrun\n"},
      {Bytes({0x0c, 0x3f, 0x80, 0, 0, 0x40}), 4, "GxContentBinaryReader/ReadPos Overrun\n"},
      {std::string("BNCPRO"), 5, "GxContentBinaryReader/FileHeader Isn't BNCPROJ\n"},
      {Bytes({0xff, 0}), 6, "ValueType Unknown(255)"},
      {Bytes({0x1a, 0xff, 0xff, 0xff, 0xff}), 6, "GxContentBinaryReader/ReadPos Overrun\n"},
      {Bytes({0xff}), 1, "ValueType Isn't VALTYPE_GxU32"},
  };
  // Each case runs one read on a fresh reader, which must return false, log exactly once, and
  // leave its output as the case body checks.
  for (const Case& c : cases) {
    log.lines.clear();
    GxContentBinaryReader r(U(c.data), N(c.data), true);
    bool ok = true;
    switch (c.op) {
      case 0: { GxString t = u"keep"; ok = r.Read("s", t); EXPECT_EQ(t, u"keep"); break; }
      case 1: { GxU32 v = 5; ok = r.Read("u", v); EXPECT_EQ(v, 5u); break; }
      case 2: { uint32_t n = 3; ok = r.ReadListBegin("l", n); EXPECT_EQ(n, 0u); break; }
      case 3: { GxBinBuffer b; ok = r.ReadBinary("b", b); EXPECT_EQ(b.GetSize(), 0u); break; }
      // A vector cut short keeps the field read before the overrun: x becomes 1.0 and y keeps 5.
      case 4: { GxVector2 v{5, 5}; ok = r.Read("v", v); EXPECT_EQ(v.x, 1.0f); EXPECT_EQ(v.y, 5.0f); break; }
      case 5: { uint32_t v = 0; ok = r.ReadHeader("BNCPROJ", v); break; }
      case 6: ok = r.SkipValue(); break;
    }
    EXPECT_FALSE(ok) << c.message;
    EXPECT_EQ(r.GetErrorCount(), 1) << c.message;
    EXPECT_TRUE(log.Has(c.message)) << c.message << " got: " << log.All();
  }
}

TEST(ContentCompressed, HeaderAndZlibFailures) {
  LogCapture log;
  // The magic ZQOR plus 20 zero bytes is refused with Header Size Error.
  std::string shortFile = "ZQOR" + std::string(20, '\0');
  GxContentCompressedBinaryReader a(U(shortFile), N(shortFile), true);
  uint32_t v;
  EXPECT_FALSE(a.ReadHeader("ZQOR", v));
  EXPECT_TRUE(log.Has("GxContentCompressedBinaryReader/Header Size Error\n"));

  // A valid file, then damage its zlib stream.
  GxMemoryStream ms;
  {
    GxContentCompressedBinaryWriter w(ms.File());
    w.WriteHeader("ZQOR", 5);
    for (int i = 0; i < 100; ++i) w.Write("v", GxS32(i));
    w.Flush();
  }
  std::string good = ms.Str();
  GxContentCompressedBinaryReader ok(U(good), N(good), true);
  EXPECT_TRUE(ok.ReadHeader("ZQOR", v));
  EXPECT_EQ(v, 5u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ok.GetS32("v"), i);
  EXPECT_TRUE(ok.IsEnd());
  EXPECT_EQ(ok.GetErrorCount(), 0);

  std::string bad = good;
  // Every third byte from offset 30 on is damaged. ReadHeader still succeeds, so the error comes
  // from decompressing the body, logged with zlib's negative code.
  for (size_t i = 30; i < bad.size(); i += 3) bad[i] ^= 0x5a;
  log.lines.clear();
  GxContentCompressedBinaryReader broken(U(bad), N(bad), true);
  EXPECT_TRUE(broken.ReadHeader("ZQOR", v));
  EXPECT_GE(broken.GetErrorCount(), 1);
  EXPECT_TRUE(log.Has("GxContentCompressedBinaryReader/Uncompress Failed Code(-")) << log.All();

  // A header claiming a huge body is refused without allocating it.
  std::string huge = good;
  huge[20] = huge[21] = huge[22] = '\xff';
  huge[23] = '\x7f';
  GxContentCompressedBinaryReader h(U(huge), N(huge), true);
  EXPECT_TRUE(h.ReadHeader("ZQOR", v));
  // The header itself reads fine; the refused body costs one error and leaves the reader at its
  // end.
  EXPECT_EQ(h.GetErrorCount(), 1);
  EXPECT_TRUE(h.IsEnd());

  std::string wrongMagic = good;
  wrongMagic[1] = 'X';
  GxContentCompressedBinaryReader m(U(wrongMagic), N(wrongMagic), true);
  EXPECT_FALSE(m.ReadHeader("ZQOR", v));
  EXPECT_TRUE(log.Has("GxContentCompressedBinaryReader/FileHeader Isn't ZQOR\n"));
  // Messages of the body reads carry the compressed prefix.
  GxContentCompressedBinaryReader p(U(good), N(good), true);
  p.ReadHeader("ZQOR", v);
  // The first value is an S32, so reading it as a U8 fails.
  GxU8 u8;
  EXPECT_FALSE(p.Read("x", u8));
  EXPECT_TRUE(log.Has("GxContentCompressedBinaryReader/ValueType Isn't VALTYPE_GxU8\n"));
}

TEST(ContentReader, GetReturnsNeutralValuesOnFailure) {
  std::string empty;
  // A reader over no data: each Get logs one error and returns a neutral value, which is the
  // identity rotation, white, the default matrix or 0.
  GxContentBinaryReader r(nullptr, 0, false);
  EXPECT_EQ(r.GetQuat("q"), (GxQuat{0, 0, 0, 1}));
  EXPECT_EQ(r.GetFColor("c"), (GxFColor{1, 1, 1, 1}));
  EXPECT_EQ(r.GetMatrix("m"), GxMatrix());
  EXPECT_EQ(r.GetS64("s"), 0);
  EXPECT_EQ(r.GetErrorCount(), 4);
}

TEST(ContentReader, FormIsChosenByFirstByte) {
  std::string t = "TX\t1\n", b = "BX" + std::string(18, '\0'), z = "Z";
  EXPECT_EQ(GxCreateContentReader(U(t), N(t), false)->GetFormLetter(), 'T');
  EXPECT_EQ(GxCreateContentReader(U(b), N(b), false)->GetFormLetter(), 'B');
  EXPECT_EQ(GxCreateContentReader(U(z), N(z), false)->GetFormLetter(), 'Z');
  // No data at all gives a binary reader.
  EXPECT_EQ(GxCreateContentReader(nullptr, 0, false)->GetFormLetter(), 'B');
}

TEST(BinBuffer, AllocateRefCountAndRelease) {
  GxBinBuffer b;
  EXPECT_EQ(b.GetFirstByte(), 0);
  // Allocate returns fresh bytes that read 0 and sets the count to 1. The AddRef/Release pair
  // keeps the data, the last Release frees it, and a Release at 0 does nothing.
  uint8_t* p = b.Allocate(4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[3], 0);
  p[0] = 9;
  EXPECT_EQ(b.GetFirstByte(), 9);
  EXPECT_EQ(b.GetRefCount(), 1);
  b.AddRef();
  b.Release();
  EXPECT_EQ(b.GetSize(), 4u);
  b.Release();
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.GetData(), nullptr);
  b.Release();  // nothing at count 0
  EXPECT_EQ(b.GetRefCount(), 0);
}

// Text numbers must equal C's %f output, doubles as given and floats after rounding to float. The
// values are fixed edge cases plus 2000 random bit patterns and 2000 random floats, with a fixed
// seed so that a failure repeats.
TEST(ContentText, NumbersPrintLikeTheCLibrary) {
  std::vector<double> values = {0.0, -0.0, 1.5, -2.25, 0.1, 1e-7, 5e-7, 4.9999995e-7, 123456789.123456789,
                                1e30, -3.4028234663852886e38, 1.7976931348623157e308, 4.9e-324,
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::nan("")};
  std::mt19937_64 rng(5);
  for (int i = 0; i < 2000; ++i) {
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, 8);
    values.push_back(d);
    values.push_back(static_cast<double>(static_cast<float>(rng() % 2000000) / 997.0f));
  }
  for (double v : values) {
    GxMemoryStream ms;
    GxContentTextWriter w(ms.File());
    w.Write("d", v);
    w.Write("f", static_cast<float>(v));
    char expect[800];
    std::snprintf(expect, sizeof expect, "0a\td\t%f\n09\tf\t%f\n", v, static_cast<double>(static_cast<float>(v)));
    ASSERT_EQ(ms.Str(), expect);
  }
  GxMemoryStream ms;
  GxContentTextWriter w(ms.File());
  w.Write("a", GxS64(INT64_MIN));
  w.Write("b", GxU64(UINT64_MAX));
  w.Write("c", GxS8(-128));
  w.Write("d", GxU16(65535));
  w.Write("e", true);
  // Integer extremes print in full decimal, and a bool prints as 1.
  EXPECT_EQ(ms.Str(), "07\ta\t-9223372036854775808\n08\tb\t18446744073709551615\n01\tc\t-128\n04\td\t65535\n0b\te\t1\n");
}
