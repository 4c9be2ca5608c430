// Every example of docs/qor-language.md compiles (or fails, when marked as
// an error), and every example with an output prints it under qorrun.
#include <gtest/gtest.h>

#include <filesystem>

#include "qorc.h"
#include "qorc_test_util.h"
#include "test_support.h"

using qorc_test::DiagText;
using qorc_test::RunProgram;
using tess_test::TempDir;

namespace {

// One fenced code block of the document: kind is the text after the opening fence, body holds its
// lines, each ending in "\n", and line is the 1-based line number of the opening fence.
struct Block {
  std::string kind;
  std::string body;
  int line = 0;
};

std::vector<Block> Blocks(const std::string& doc) {
  std::vector<Block> out;
  size_t p = 0;
  int line = 1;
  while (p < doc.size()) {
    size_t e = doc.find('\n', p);
    if (e == std::string::npos) e = doc.size();
    std::string l = doc.substr(p, e - p);
    if (l.rfind("```", 0) == 0 && l.size() > 3) {
      Block b;
      b.kind = l.substr(3);
      b.line = line;
      p = e + 1;
      ++line;
      while (p < doc.size()) {
        size_t f = doc.find('\n', p);
        if (f == std::string::npos) f = doc.size();
        std::string m = doc.substr(p, f - p);
        p = f + 1;
        ++line;
        // The closing fence is consumed but kept out of the body, so the next scan starts on the
        // line after it.
        if (m == "```") break;
        b.body += m + "\n";
      }
      out.push_back(std::move(b));
      continue;
    }
    p = e + 1;
    ++line;
  }
  return out;
}

}  // namespace

// Each qor or qor-error block is built alone, as the only script of a fresh temporary directory.
TEST(QorcDocs, EveryExampleCompilesAndRunsAsDocumented) {
  std::string doc = tess_test::ReadFile(std::filesystem::path(QORC_SOURCE_DIR) / "docs/qor-language.md");
  ASSERT_FALSE(doc.empty());
  std::vector<Block> blocks = Blocks(doc);
  int examples = 0, runs = 0;
  for (size_t k = 0; k < blocks.size(); ++k) {
    const Block& b = blocks[k];
    if (b.kind != "qor" && b.kind != "qor-error") continue;
    ++examples;
    TempDir d;
    d.Write("scripts/main.qor", b.body);
    qorc::BuildOptions o;
    o.scriptDir = d.str() + "/scripts";
    o.output = d.str() + "/bincode/qorcode.mwb";
    o.form = 'T';
    qorc::BuildResult r = qorc::Build(o);
    if (b.kind == "qor-error") {
      EXPECT_GT(r.errors, 0) << "example at line " << b.line << " should fail";
      continue;
    }
    ASSERT_EQ(r.errors, 0) << "example at line " << b.line << "\n" << DiagText(r.diags);
    EXPECT_EQ(r.warnings, 0) << "example at line " << b.line << "\n" << DiagText(r.diags);
#ifdef QORRUN_EXE
    // An output block counts only when it is the very next fenced block, so any other fenced block
    // in between leaves the example unrun.
    if (k + 1 < blocks.size() && blocks[k + 1].kind == "output") {
      ++runs;
      auto run = RunProgram({QORRUN_EXE, o.output, "--label", "start", "--trace-calls"});
      EXPECT_EQ(run.rc, 0) << "example at line " << b.line << "\n" << run.err;
      EXPECT_EQ(run.out, blocks[k + 1].body) << "example at line " << b.line;
    }
#endif
  }
  // These minimum counts catch a parser that silently finds too few examples, for instance after
  // the fence format changes.
  EXPECT_GE(examples, 20);
#ifdef QORRUN_EXE
  EXPECT_GE(runs, 12);
#endif
}
