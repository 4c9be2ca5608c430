// The lexer's operators and keywords, and the name distance behind "did you
// mean" suggestions: the banded edit distance against the full one, and the
// character-set test that skips far names before it is computed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "qorc.h"
#include "qorc_lex.h"
#include "qorc_test_util.h"

using qorc::U16;

namespace {

// The plain Levenshtein distance, every cell of the table.
size_t FullDistance(const U16& a, const U16& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j)
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
  return d[a.size()][b.size()];
}

U16 RandomName(std::mt19937& rng, size_t maxLen) {
  // a small alphabet, so that near names are common; one wide character
  static const char16_t kChars[] = u"abcAB_.1\u7f8e";
  std::uniform_int_distribution<size_t> len(0, maxLen), pick(0, std::size(kChars) - 2);
  U16 s(len(rng), u'a');
  for (char16_t& c : s) c = kChars[pick(rng)];
  return s;
}

}  // namespace

// Every operator, longest match first, with the type code the engine reads.
TEST(QorcLex, OperatorsTakeTheLongestMatch) {
  struct Op {
    const char16_t* text;
    uint32_t type;
  };
  const Op kOps[] = {
      {u"==", 42}, {u"!=", 43}, {u">=", 45}, {u"<=", 47}, {u"<<", 60}, {u">>", 61}, {u"&&", 63},
      {u"||", 64}, {u"++", 67}, {u"--", 68}, {u"+=", 70}, {u":=", 71}, {u"-=", 72}, {u"*=", 73},
      {u"/=", 74}, {u"%=", 75}, {u"&=", 76}, {u"|=", 77}, {u"^=", 78}, {u">", 44},  {u"<", 46},
      {u"+", 48},  {u":", 49},  {u"-", 50},  {u"*", 51},  {u"/", 52},  {u"%", 53},  {u"&", 56},
      {u"|", 57},  {u"^", 58},  {u"~", 59},  {u"!", 62},  {u"=", 69},  {u"(", 40},  {u")", 41},
      {u"[", 38},  {u"]", 39},  {u"{", 36},  {u"}", 37},  {u",", 35},  {u";", 34},  {u"?", 79},
  };
  for (const Op& op : kOps) {
    // alone at the end of the line, and followed by a name
    for (const U16& line : {U16(op.text), U16(op.text) + u"x"}) {
      std::vector<qorc::LexTok> toks;
      qorc::LexError err;
      ASSERT_TRUE(qorc::LexCodeLine(line, 0, toks, err)) << err.message;
      ASSERT_GE(toks.size(), 2u);
      EXPECT_EQ(toks[0].kind, qorc::Lx::Op);
      EXPECT_EQ(toks[0].op, op.type) << qorc::ToUtf8(line);
      EXPECT_EQ(toks[0].text, U16(op.text));
    }
  }
  // "===" is "==" then "="; "<<<" starts a here-document only before a name
  std::vector<qorc::LexTok> toks;
  qorc::LexError err;
  ASSERT_TRUE(qorc::LexCodeLine(u"$a===1", 0, toks, err));
  ASSERT_EQ(toks.size(), 5u);
  EXPECT_EQ(toks[1].op, 42u);
  EXPECT_EQ(toks[2].op, 69u);
  toks.clear();
  EXPECT_FALSE(qorc::LexCodeLine(u"1 @ 2", 0, toks, err));
  EXPECT_EQ(err.col, 2);
  EXPECT_NE(err.message.find("unexpected character '@'"), std::string::npos) << err.message;
}

TEST(QorcLex, KeywordsAreUpperCaseWholeWords) {
  uint32_t type = 0;
  EXPECT_TRUE(qorc::IsKeyword(u"BREAKPOINT", &type));
  EXPECT_EQ(type, 15u);
  EXPECT_TRUE(qorc::IsKeyword(u"IF", &type));
  EXPECT_EQ(type, 27u);
  for (const U16& no : {U16(), U16(u"I"), U16(u"if"), U16(u"IFF"), U16(u"BREAKPOINTS"), U16(u"ELSEIF")})
    EXPECT_FALSE(qorc::IsKeyword(no, &type)) << qorc::ToUtf8(no);
}

// The banded distance is the full one, capped at the limit.
TEST(QorcLex, EditDistanceIsTheFullDistanceBelowTheLimit) {
  struct Pair {
    const char16_t* a;
    const char16_t* b;
    size_t want;  // with the limit 3
  };
  const Pair kPairs[] = {
      {u"", u"", 0},           {u"", u"ab", 2},          {u"abc", u"", 3},        {u"strlen", u"strlne", 2},
      {u"bgn", u"bgm", 1},     {u"kitten", u"sitting", 3}, {u"go", u"goif", 2},   {u"@loop", u"@lop", 1},
      {u"abcdef", u"fedcba", 3}, {u"美咲", u"美嘉", 1},     {u"a", u"abcd", 3},    {u"print", u"print", 0},
  };
  for (const Pair& p : kPairs) {
    EXPECT_EQ(qorc::EditDistance(p.a, p.b), p.want) << qorc::ToUtf8(p.a) << " / " << qorc::ToUtf8(p.b);
    EXPECT_EQ(qorc::EditDistance(p.b, p.a), p.want) << qorc::ToUtf8(p.b) << " / " << qorc::ToUtf8(p.a);
  }
  std::mt19937 rng(7);
  for (int k = 0; k < 20000; ++k) {
    // long names after short ones: the rows' buffers are reused
    const U16 a = RandomName(rng, k % 2 ? 12 : 5), b = RandomName(rng, k % 3 ? 12 : 5);
    const size_t limit = 1 + static_cast<size_t>(k % 5);
    ASSERT_EQ(qorc::EditDistance(a, b, limit), std::min(FullDistance(a, b), limit))
        << qorc::ToUtf8(a) << " / " << qorc::ToUtf8(b) << " limit " << limit;
  }
}

// The cheap test never skips a name within the limit, and does skip names
// with many characters the other lacks.
TEST(QorcLex, CharacterSetsNeverSkipANearName) {
  std::mt19937 rng(11);
  int skipped = 0;
  for (int k = 0; k < 20000; ++k) {
    const U16 a = RandomName(rng, 10), b = RandomName(rng, 10);
    const size_t limit = 1 + static_cast<size_t>(k % 4);
    const bool may = qorc::MayBeNear(qorc::NameCharSet(a), qorc::NameCharSet(b), limit);
    if (FullDistance(a, b) < limit) {
      ASSERT_TRUE(may) << qorc::ToUtf8(a) << " / " << qorc::ToUtf8(b);
    }
    skipped += !may;
  }
  EXPECT_GT(skipped, 0);
  EXPECT_FALSE(qorc::MayBeNear(qorc::NameCharSet(u"xyz"), qorc::NameCharSet(u"abc")));
  EXPECT_TRUE(qorc::MayBeNear(qorc::NameCharSet(u"strlne"), qorc::NameCharSet(u"strlen")));
}

// Suggestions come from the engine's commands and the script's BUILTIN
// declarations; among equally near names the longer common start wins.
TEST(QorcLex, SuggestionsNameTheNearestCommand) {
  struct Case {
    const char* source;
    const char* expect;
  };
  const Case kCases[] = {
      {"#BUILTIN MyCommand(0, 1)\n#MyComand(1)\n", "unknown command 'MyComand'; did you mean 'MyCommand'?"},
      {"#StrLow(1)\n", "unknown command 'StrLow'; did you mean 'StrLower'?"},
      {"#Sqr(4)\n", "unknown command 'Sqr'; did you mean 'Sqrt'?"},
      {"#SE.WAX()\n", "did you mean 'SE.WA'?"},
      {"#Zzzzz()\n", "unknown command 'Zzzzz' (for a character"},
  };
  for (const Case& c : kCases) {
    qorc::Unit u = qorc::CompileText(c.source);
    EXPECT_NE(qorc_test::DiagText(u).find(c.expect), std::string::npos) << c.source << "\n" << qorc_test::DiagText(u);
  }
}
