// Script values: conversions, operators by type, element access, variable
// tables, reset, dump and table streams.
#include <cstdio>
#include <limits>

#include "content/content.h"
#include "script_rig.h"
#include "test_support.h"

using namespace qor_test;

namespace {

// One expected result: the expression, the type of its value, and that value's text.
struct Case {
  const char* expr;
  uint32_t type;
  const char* text;
};

// Expressions run through the compiler and the machine.
const Case kOperatorCases[] = {
    // arithmetic and division by zero
    {"7 / 2", QOR_VT_INT, "3"},
    {"-7 % 2", QOR_VT_INT, "-1"},
    {"7.0 / 2", QOR_VT_FLOAT, "3.500000"},
    {"-7.5 % 2", QOR_VT_FLOAT, "-1.500000"},
    {"5 / 0", QOR_VT_NULL, ""},
    {"5 % 0", QOR_VT_NULL, ""},
    {"5.0 / 0.0", QOR_VT_NULL, ""},
    {"5 / 0.0000000000000002", QOR_VT_NULL, ""},
    {"5 % 0.0", QOR_VT_NULL, ""},
    {"4 / 0.25", QOR_VT_FLOAT, "16.000000"},
    {"( 1 / 0.0000000000000003 ) > 1", QOR_VT_INT, "1"},
    {"9223372036854775807 + 1", QOR_VT_INT, "-9223372036854775808"},
    {"( -9223372036854775807 - 1 ) / -1", QOR_VT_INT, "-9223372036854775808"},
    {"( -9223372036854775807 - 1 ) % -1", QOR_VT_INT, "0"},
    // texts, null and arrays as numbers
    {"\"3\" + \"4\"", QOR_VT_INT, "7"},
    {"\"3\" : \"4\"", QOR_VT_STR, "34"},
    {"\"12abc\" + 1", QOR_VT_INT, "13"},
    {"\"  -42\" + 0", QOR_VT_INT, "-42"},
    {"\"abc\" + 1", QOR_VT_INT, "1"},
    {"\"99999999999999999999\" + 0", QOR_VT_INT, "9223372036854775807"},
    {"NULL + 1", QOR_VT_INT, "1"},
    {"ARRAY ( 1 , 2 , 3 ) + 0", QOR_VT_INT, "3"},
    {"\"2.5\" * 1.0", QOR_VT_FLOAT, "2.500000"},
    // concatenation texts
    {"1 : 2.5", QOR_VT_STR, "12.500000"},
    {"\"a\" : NULL : ARRAY ( 1 , 2 )", QOR_VT_STR, "a2"},
    {"-5 : \"\"", QOR_VT_STR, "-5"},
    // ':' and '+' share a level, left to right
    {"\"a\" : 1 + 2", QOR_VT_INT, "2"},
    {"\"a\" : ( 1 + 2 )", QOR_VT_STR, "a3"},
    // shifts and bit operations
    {"1 << 64", QOR_VT_INT, "0"},
    {"1 << 256", QOR_VT_INT, "1"},
    {"1 << 63", QOR_VT_INT, "-9223372036854775808"},
    {"-1 >> 63", QOR_VT_INT, "1"},
    {"6 & 3", QOR_VT_INT, "2"},
    {"6 | 3", QOR_VT_INT, "7"},
    {"6 ^ 3", QOR_VT_INT, "5"},
    {"2.9 | 0", QOR_VT_INT, "2"},
    // unary operators
    {"- \"5\"", QOR_VT_INT, "-5"},
    {"- NULL", QOR_VT_INT, "0"},
    {"- 1.5", QOR_VT_FLOAT, "-1.500000"},
    {"~ 0", QOR_VT_INT, "-1"},
    {"~ NULL", QOR_VT_INT, "-1"},
    {"~ 2.5", QOR_VT_INT, "-3"},
    {"! 0.5", QOR_VT_INT, "1"},
    {"! \"1abc\"", QOR_VT_INT, "0"},
    {"! NULL", QOR_VT_INT, "1"},
    {"! ARRAY ( 1 )", QOR_VT_INT, "1"},
    {"- - 3", QOR_VT_INT, "3"},
    {"+ \"x\"", QOR_VT_STR, "x"},
    // logical operators use truth
    {"0.5 && 1", QOR_VT_INT, "0"},
    {"\"1abc\" && ARRAY ( 0 )", QOR_VT_INT, "1"},
    {"0 || NULL", QOR_VT_INT, "0"},
    // equality
    {"1 == 1.0", QOR_VT_INT, "1"},
    {"0.1 + 0.2 == 0.3", QOR_VT_INT, "0"},
    {"NULL == 0", QOR_VT_INT, "1"},
    {"NULL == 0.0", QOR_VT_INT, "1"},
    {"NULL == \"\"", QOR_VT_INT, "1"},
    {"NULL == ARRAY ( )", QOR_VT_INT, "0"},
    {"NULL != ARRAY ( )", QOR_VT_INT, "1"},
    {"ARRAY ( 1 , 2 ) == ARRAY ( \"a\" , \"b\" )", QOR_VT_INT, "1"},
    {"5 == \"5\"", QOR_VT_INT, "1"},
    {"5 == \"05\"", QOR_VT_INT, "0"},
    {"1.5 == \"1.5\"", QOR_VT_INT, "0"},
    {"1.5 == \"1.500000\"", QOR_VT_INT, "1"},
    {"ToFloat ( \"nan\" ) == ToFloat ( \"nan\" )", QOR_VT_INT, "0"},
    // ordering
    {"\"abc\" < \"abd\"", QOR_VT_INT, "1"},
    {"\"ab\" < \"abc\"", QOR_VT_INT, "1"},
    {"10 < \"9\"", QOR_VT_INT, "1"},
    {"NULL < NULL", QOR_VT_INT, "0"},
    {"NULL <= NULL", QOR_VT_INT, "1"},
    {"NULL >= NULL", QOR_VT_INT, "1"},
    {"NULL < 1", QOR_VT_INT, "1"},
    {"NULL > -0.5", QOR_VT_INT, "1"},
    {"NULL < \"a\"", QOR_VT_INT, "1"},
    {"-1 < 1.5", QOR_VT_INT, "1"},
    {"ToFloat ( \"nan\" ) < 1", QOR_VT_INT, "0"},
    {"ToFloat ( \"nan\" ) >= 1", QOR_VT_INT, "0"},
    // decimals too long for "%f"
    {"1.0e70 * 1", QOR_VT_FLOAT, "1.000000e+70"},
    {"1.0e50 * 1", QOR_VT_FLOAT, "100000000000000007629769841091887003294964970946560.000000"},
};

}  // namespace

// Every expression is compiled and run in a fresh Rig, and it must also log no errors, so cases
// such as division by zero yield Null silently.
TEST(QorValue, OperatorsAndConversionsByType) {
  for (const Case& c : kOperatorCases) {
    Rig rig;
    GxQorVariable v = rig.Eval(c.expr);
    EXPECT_EQ(v.GetType(), c.type) << c.expr;
    EXPECT_EQ(Text(v), c.text) << c.expr;
    EXPECT_TRUE(rig.qor.errors.empty()) << c.expr << ": " << (rig.qor.errors.empty() ? "" : rig.qor.errors[0]);
  }
}

// Float-to-integer conversion truncates toward zero (-2.9 gives -2), saturates at the type's
// limits, and turns NaN into 0. Strings skip leading whitespace, accept a sign directly before the
// digits ("- 7" gives 0), and stop at the first non-digit. Each IsTrue result here matches whether
// the integer conversion is nonzero, e.g. 0.5 gives 0 and so false.
TEST(QorValue, ConversionsOfSingleValues) {
  EXPECT_EQ(GxQorVariable::Float(1.5).ToText(), u"1.500000");
  EXPECT_EQ(GxQorVariable::Int(-12).ToText(), u"-12");
  EXPECT_EQ(GxQorVariable::Float(-2.9).ToInt64(), -2);
  EXPECT_EQ(GxQorVariable::Float(1e30).ToInt64(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(GxQorVariable::Float(-1e30).ToInt32(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(GxQorVariable::Float(std::numeric_limits<double>::quiet_NaN()).ToInt64(), 0);
  EXPECT_EQ(GxQorVariable::Int(0x100000005LL).ToInt32(), 5);                        // Int keeps its low 32 bits
  EXPECT_EQ(GxQorVariable::Str(u"99999999999").ToInt32(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(GxQorVariable::Str(u"-99999999999999999999").ToInt64(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(GxQorVariable::Str(u"\t +7x").ToInt64(), 7);
  EXPECT_EQ(GxQorVariable::Str(u"- 7").ToInt64(), 0);
  EXPECT_DOUBLE_EQ(GxQorVariable::Str(u" 2.5e1z").ToDouble(), 25.0);
  EXPECT_EQ(GxQorVariable::Str(u"\u3042").ToDouble(), 0.0);
  // An array's text is its element count.
  EXPECT_EQ(GxQorVariable::Array(3).ToText(), u"3");
  EXPECT_EQ(GxQorVariable::Opcode(21).ToText(), u"");
  EXPECT_EQ(GxQorVariable::RefVar(u"name").ToText(), u"name");
  EXPECT_EQ(GxQorVariable().ToText(), u"");
  EXPECT_EQ(GxQorVariable::Str(u"\u3042\u3044").TextLength(), 2u);
  EXPECT_EQ(GxQorVariable::Float(0.5).IsTrue(), false);
  EXPECT_EQ(GxQorVariable::Str(u"1abc").IsTrue(), true);
  EXPECT_EQ(GxQorVariable::Array(1).IsTrue(), true);
  EXPECT_EQ(GxQorVariable().IsTrue(), false);
}

// Copies are deep: changing b leaves a alone. Assigning a value into its own element, or a value
// from its own element (by copy or by move), keeps the data intact.
TEST(QorValue, CopiesAreDeepAndSelfAssignmentIsSafe) {
  GxQorVariable a = GxQorVariable::Array(2);
  a.AssignElement(0, GxQorVariable::Str(u"x"));
  GxQorVariable b = a;
  b.GetArray()->at(0).SetStr(u"y");
  EXPECT_EQ(a.GetArray()->at(0).GetStrRaw(), u"x");
  // an element assigned from the value itself, and the value from its element
  a.AssignElement(1, a);
  ASSERT_TRUE(a.GetArray()->at(1).IsArray());
  EXPECT_EQ(a.GetArray()->at(1).GetArray()->at(0).GetStrRaw(), u"x");
  a = a.GetArray()->at(1);
  EXPECT_EQ(a.GetArray()->size(), 2u);
  a = std::move(a.GetArray()->at(0));
  EXPECT_EQ(a.GetStrRaw(), u"x");
}

// Builds kQorMaxNesting + 50 levels of one-element arrays by moving, which is not bounded. Copying
// keeps only kQorMaxNesting levels, and the level below becomes Null.
TEST(QorValue, NestingIsBoundedWhenCopied) {
  GxQorVariable v = GxQorVariable::Int(1);
  for (int i = 0; i < kQorMaxNesting + 50; ++i) {
    GxQorVariable outer = GxQorVariable::Array(1);
    outer.GetArray()->at(0) = std::move(v);
    v = std::move(outer);
  }
  GxQorVariable copy = v;  // deeper levels become Null
  int depth = 0;
  const GxQorVariable* p = &copy;
  while (p->IsArray()) {
    p = &p->GetArray()->at(0);
    ++depth;
  }
  EXPECT_EQ(depth, kQorMaxNesting);
  EXPECT_TRUE(p->IsNull());
}

// ElementForRead(-1) returns the value itself, and an index past the end grows the array (index 5
// gives 6 elements). Other negative indices, a non-array value, and an index of
// kQorMaxArrayElements return null without growing anything.
TEST(QorValue, ElementAccess) {
  GxQorVariable a = GxQorVariable::Array(2);
  EXPECT_EQ(a.ElementForRead(-1), &a);
  GxQorVariable* e = a.ElementForRead(5);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->IsNull());
  EXPECT_EQ(a.GetArray()->size(), 6u);
  EXPECT_EQ(a.ElementForRead(-2), nullptr);
  EXPECT_EQ(a.ElementForRead(kQorMaxArrayElements), nullptr);  // bounded: no growth
  EXPECT_EQ(a.GetArray()->size(), 6u);

  GxQorVariable s = GxQorVariable::Int(5);
  EXPECT_EQ(s.ElementForRead(0), nullptr);  // not an array
  EXPECT_TRUE(s.IsInt());

  // AssignElement turns a scalar into an array padded with Nulls (index 2 gives 3 elements), and
  // -1 replaces the whole value. Refused indices return false and leave the value as it was.
  GxQorVariable v = GxQorVariable::Int(7);
  ASSERT_TRUE(v.AssignElement(2, GxQorVariable::Str(u"z")));
  ASSERT_TRUE(v.IsArray());
  ASSERT_EQ(v.GetArray()->size(), 3u);
  EXPECT_TRUE(v.GetArray()->at(0).IsNull());
  EXPECT_TRUE(v.GetArray()->at(1).IsNull());
  EXPECT_EQ(v.GetArray()->at(2).GetStrRaw(), u"z");
  EXPECT_TRUE(v.AssignElement(-1, GxQorVariable::Int(1)));
  EXPECT_TRUE(v.IsInt());
  EXPECT_FALSE(v.AssignElement(-2, GxQorVariable::Int(1)));
  EXPECT_FALSE(v.AssignElement(kQorMaxArrayElements, GxQorVariable::Int(1)));
  EXPECT_TRUE(v.IsInt());

  GxQorVariable r = GxQorVariable::Array(4);
  r.ResizeArray(2);
  EXPECT_EQ(r.GetArray()->size(), 2u);
  // A negative size empties the array.
  r.ResizeArray(-3);
  EXPECT_EQ(r.GetArray()->size(), 0u);
}

// Each table kind gives new variables its own scope (1, 3, 6 or 9) and a Null value. A size
// argument n makes an array of n + 1 elements, and FindOrCreate returns the existing entry for a
// repeated name.
TEST(QorTable, CreateFindScopesAndReset) {
  struct KindCase {
    int32_t kind, scope;
  };
  for (KindCase k : {KindCase{QOR_TABLE_LOCAL, 1}, KindCase{QOR_TABLE_STATIC, 3}, KindCase{QOR_TABLE_GLOBAL, 6},
                     KindCase{QOR_TABLE_EXTERN, 9}}) {
    GxQorVariableTable t(k.kind);
    GxQorVariableSet* v = t.FindOrCreate(u"a");
    EXPECT_EQ(v->m_Scope, k.scope);
    EXPECT_TRUE(v->m_Value.IsNull());
    GxQorVariableSet* arr = t.FindOrCreate(u"b", 2);
    ASSERT_TRUE(arr->m_Value.IsArray());
    EXPECT_EQ(arr->m_Value.GetArray()->size(), 3u);
    EXPECT_EQ(t.FindOrCreate(u"a"), v);
  }

  GxQorVariableTable t(QOR_TABLE_GLOBAL);
  EXPECT_TRUE(t.SetOrCreate(u"x", 1, GxQorVariable::Int(4)));
  EXPECT_EQ(t.Find(u"x")->m_Value.GetArray()->size(), 2u);
  // A negative size is refused and creates nothing.
  EXPECT_FALSE(t.SetOrCreate(u"y", -3, GxQorVariable::Int(4)));
  EXPECT_EQ(t.Find(u"y"), nullptr);
  EXPECT_EQ(t.Find(u"X"), nullptr);  // case-sensitive

  // many variables: the index keeps insertion order and lookups right
  for (int i = 0; i < 100; ++i) t.FindOrCreate(GxFormat(u"v%d", i));
  EXPECT_EQ(t.At(1)->m_Name, u"v0");
  EXPECT_EQ(t.Find(u"v57"), t.At(58));

  GxQorVariableDefinition def;
  def.m_Name = u"x";
  def.m_ArraySize = 3;
  def.m_Scope = 6;
  t.Find(u"v1")->m_Value.SetInt(9);
  // Reset rebuilds values from the lookup. `x` gets its 3-element array from the definition, while
  // v1, which has no definition, drops its 9 to Null and keeps its scope.
  t.Reset(QOR_FILTER_INGAME, [&](const GxString& n) { return n == u"x" ? &def : nullptr; });
  ASSERT_TRUE(t.Find(u"x")->m_Value.IsArray());
  EXPECT_EQ(t.Find(u"x")->m_Value.GetArray()->size(), 3u);
  EXPECT_TRUE(t.Find(u"v1")->m_Value.IsNull());  // no definition: Null
  EXPECT_EQ(t.Find(u"v1")->m_Scope, 6);

  // AddFromDefinition refuses a name that already exists. For a new name, a definition value that
  // is already an array is kept at its own size (1), not resized to m_ArraySize.
  EXPECT_FALSE(t.AddFromDefinition(def));  // exists
  def.m_Name = u"fresh";
  def.m_Value = GxQorVariable::Array(1);  // already an array: kept as is
  EXPECT_TRUE(t.AddFromDefinition(def));
  EXPECT_EQ(t.Find(u"fresh")->m_Value.GetArray()->size(), 1u);
}

// Each row lists, for scopes 0 to 10, whether the filter selects them. Filter 0 selects all; 2
// selects 2, 5 and 8; 3 selects 1, 3, 6 and 9; 4 selects 4, 7 and 10. Filters 1 and 5 do not
// select their own number.
TEST(QorTable, FiltersSelectScopes) {
  const int32_t selected[][11] = {
      {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // 0
      {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0},  // 2
      {0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0},  // 3
      {0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1},  // 4
  };
  const int32_t filters[] = {0, 2, 3, 4};
  for (int f = 0; f < 4; ++f)
    for (int s = 0; s <= 10; ++s)
      EXPECT_EQ(GxQorFilterSelects(filters[f], s), selected[f][s] != 0) << filters[f] << " " << s;
  EXPECT_FALSE(GxQorFilterSelects(1, 1));
  EXPECT_FALSE(GxQorFilterSelects(5, 5));
}

// Dump gives each variable its scope name; every variable here has a different scope, so each gets
// its own header line. Elements are indented one level deeper as $[i]. An unknown scope such as 42
// prints as ERROR, Null has no type tag, an opcode prints by name, and a reference prints as
// Unknown.
TEST(QorTable, DumpText) {
  GxQorVariableTable t(QOR_TABLE_GLOBAL);
  GxQorVariable arr = GxQorVariable::Array(2);
  arr.AssignElement(0, GxQorVariable::Int(1));
  arr.AssignElement(1, GxQorVariable::Str(u"x"));
  t.Append(u"a", QOR_SCOPE_GLOBAL_INGAME, arr);
  t.Append(u"f", QOR_SCOPE_LOCAL, GxQorVariable::Float(1.5));
  t.Append(u"n", 42, GxQorVariable());
  t.Append(u"o", QOR_SCOPE_EXTERN_NOSAVE, GxQorVariable::Opcode(21));
  t.Append(u"r", QOR_SCOPE_STATIC_PERMAN, GxQorVariable::RefVar(u"q"));
  GxString out;
  t.Dump(out, 1);
  EXPECT_EQ(GxUtf16ToUtf8(out),
            "Scope:GLOBAL_INGAME\n"
            "  $a[2]=(Array)\n"
            "    $[0]=1(Int)\n"
            "    $[1]=\"x\"(Str)\n"
            "Scope:LOCAL\n"
            "  $f=1.500000(Float)\n"
            "Scope:ERROR\n"
            "  $n=Null\n"
            "Scope:EXTERN_NOSAVE\n"
            "  $o=+(Opcode)\n"
            "Scope:STATIC_PERMAN\n"
            "  $r=Unknown\n");
}

namespace {

// Writes with the writer of the form into memory and returns the bytes.
template <typename Fn>
std::vector<uint8_t> WriteStream(char form, Fn&& body) {
  // The writers take a FILE*, so the stream goes through a temp file and is read back. The inner
  // block ends the writer's lifetime after Flush and before fclose.
  tess_test::TempDir dir;
  std::string path = (dir.path() / "s.bin").string();
  FILE* f = std::fopen(path.c_str(), "wb");
  {
    auto w = GxCreateContentWriter(form, f);
    // The magic comes from the same helper the reader uses, so writer and reader agree for every
    // form.
    w->WriteHeader(GxContentMagicForForm("TTEST", form).c_str(), 1);
    body(*w);
    w->Flush();
  }
  std::fclose(f);
  std::string bytes = tess_test::ReadFile(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

// Writes only the records the filter selects and merges them into a table that already has
// entries. A name that exists takes the stream's value, names absent from the stream keep theirs,
// and new names are appended with their scope. This holds for all three forms.
TEST(QorTable, StreamsByFilterMergeIntoExistingTables) {
  for (char form : {'T', 'B', 'Z'}) {
    GxQorVariableTable src(QOR_TABLE_GLOBAL);
    GxQorVariable arr = GxQorVariable::Array(2);
    arr.AssignElement(1, GxQorVariable::Float(-0.25));
    src.Append(u"keep", QOR_SCOPE_GLOBAL_INGAME, arr);
    src.Append(u"perm", QOR_SCOPE_GLOBAL_PERMAN, GxQorVariable::Int(5));
    src.Append(u"text", QOR_SCOPE_LOCAL, GxQorVariable::Str(u"tab\there \"q\" \u3042"));
    src.Append(u"ref", QOR_SCOPE_STATIC_INGAME, GxQorVariable::RefVar(u"keep"));
    std::vector<uint8_t> bytes = WriteStream(form, [&](GxContentWriterBase& w) { EXPECT_TRUE(src.Write(w, 3)); });

    GxQorVariableTable dst(QOR_TABLE_GLOBAL);
    dst.Append(u"keep", QOR_SCOPE_GLOBAL_INGAME, GxQorVariable::Int(0));
    dst.Append(u"other", QOR_SCOPE_GLOBAL_INGAME, GxQorVariable::Int(77));
    dst.Append(u"perm", QOR_SCOPE_GLOBAL_PERMAN, GxQorVariable::Int(1));
    auto r = GxCreateContentReader(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
    uint32_t version;
    ASSERT_TRUE(r->ReadHeader(GxContentMagicForForm("TTEST", form).c_str(), version));
    ASSERT_TRUE(dst.Read(*r, 3)) << form;
    EXPECT_TRUE(dst.Find(u"keep")->m_Value.SameAs(arr));
    EXPECT_EQ(dst.Find(u"other")->m_Value.GetIntRaw(), 77);  // not in the stream: kept
    EXPECT_EQ(dst.Find(u"perm")->m_Value.GetIntRaw(), 1);    // not selected: not written
    ASSERT_NE(dst.Find(u"text"), nullptr);                   // new: appended with its scope
    EXPECT_EQ(dst.Find(u"text")->m_Scope, QOR_SCOPE_LOCAL);
    EXPECT_EQ(dst.Find(u"text")->m_Value.GetStrRaw(), u"tab\there \"q\" \u3042");
    EXPECT_EQ(dst.Find(u"ref")->m_Value.GetType(), QOR_VT_REFVAR);
    // The merge must consume the whole stream, including the records it accepts.
    EXPECT_TRUE(r->IsEnd());

    // the same stream read with another filter drops every record
    auto r2 = GxCreateContentReader(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
    ASSERT_TRUE(r2->ReadHeader(GxContentMagicForForm("TTEST", form).c_str(), version));
    GxQorVariableTable none(QOR_TABLE_GLOBAL);
    // A filter that selects none of the written scopes skips every record but still reads
    // successfully.
    EXPECT_TRUE(none.Read(*r2, 4));
    EXPECT_TRUE(none.Empty());
  }
}

// For the text and binary forms, an unknown type tag is read with no payload and keeps its tag. An
// array size of 2000000000, or of -1, is refused before any element is read, leaving an empty
// array.
TEST(QorValue, RecordsWithUnknownTagsAndImpossibleSizes) {
  for (char form : {'T', 'B'}) {
    std::vector<uint8_t> bytes = WriteStream(form, [](GxContentWriterBase& w) {
      w.Write("m_ValueType", GxU32(99));  // no payload follows an unknown tag
      w.Write("m_ValueType", GxU32(QOR_VT_ARRAY));
      w.Write("m_ArraySize", GxS32(2000000000));
      w.Write("m_ValueType", GxU32(QOR_VT_ARRAY));
      w.Write("m_ArraySize", GxS32(-1));
    });
    auto r = GxCreateContentReader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    uint32_t version;
    ASSERT_TRUE(r->ReadHeader(GxContentMagicForForm("TTEST", form).c_str(), version));
    GxQorVariable v;
    EXPECT_TRUE(v.Read(*r));
    EXPECT_EQ(v.GetType(), 99u);
    EXPECT_EQ(v.ToText(), u"");
    EXPECT_FALSE(v.Read(*r));  // refused before any element is read
    EXPECT_EQ(v.GetArray()->size(), 0u);
    EXPECT_FALSE(v.Read(*r));
  }
}
