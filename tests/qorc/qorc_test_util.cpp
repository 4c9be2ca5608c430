/*
 * Helpers that run a program and flatten compiler results into text for tests. RunProgram forks
 * the process, sends the child's stdout and stderr to two mkstemp files, and execs argv[0]
 * directly. It then waits for the child, rewinds both files, reads them back and removes them.
 * DiagText and LineTexts turn a Unit's diagnostics and token lines into strings that tests can
 * compare with expected text.
 */
#include "qorc_test_util.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qorc_test {

namespace {
// Reads from the current offset until read returns 0 at end of file or -1 on error.
std::string Slurp(int fd) {
  std::string s;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}
}  // namespace

// execv takes argv[0] as a path, with no PATH search. If exec fails, the child exits with 127,
// which the caller sees as rc.
Run RunProgram(const std::vector<std::string>& argv) {
  Run r;
  char outName[] = "/tmp/qorc_test_outXXXXXX";
  char errName[] = "/tmp/qorc_test_errXXXXXX";
  int outFd = ::mkstemp(outName);
  int errFd = ::mkstemp(errName);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal, rather than exiting normally, gives rc -1.
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ::lseek(outFd, 0, SEEK_SET);
  ::lseek(errFd, 0, SEEK_SET);
  r.out = Slurp(outFd);
  r.err = Slurp(errFd);
  ::close(outFd);
  ::close(errFd);
  ::unlink(outName);
  ::unlink(errName);
  return r;
}

std::string DiagText(const std::vector<qorc::Diagnostic>& diags) {
  std::string s;
  for (const qorc::Diagnostic& d : diags) s += qorc::FormatDiagnostic(d) + "\n";
  return s;
}

std::string DiagText(const qorc::Unit& u) { return DiagText(u.diags); }

// Tokens are joined by single spaces, so a line with no tokens becomes "".
std::vector<std::string> LineTexts(const qorc::Unit& u) {
  std::vector<std::string> out;
  for (const qorc::Line& l : u.lines) {
    std::string s;
    for (const qorc::Token& t : l.tokens) {
      if (!s.empty()) s += ' ';
      s += qorc::TokenText(t);
    }
    out.push_back(s);
  }
  return out;
}

}  // namespace qorc_test
