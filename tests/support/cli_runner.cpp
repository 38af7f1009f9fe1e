/*
 * Runs a command-line program through the shell and collects its exit code and output. RunCli
 * joins the quoted arguments into one command, sends both output streams to files in a temporary
 * folder and reads them back once the command has ended. Lines splits such text for comparison.
 */
#include "support/cli_runner.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/fixtures.h"

namespace kestrup::testing {
namespace {

// Quotes one argument for the POSIX shell.
std::string Quote(const std::string& s) {
  // Inside single quotes just the quote itself is special, so it's becomes 'it'\''s'.
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& args, const std::string& workDir,
                 const std::string& binary) {
#ifdef KESTRUP_CLI_PATH
  const std::string exe = binary.empty() ? std::string(KESTRUP_CLI_PATH) : binary;
#else
  const std::string exe = binary;
#endif
  TempDir capture;
  const std::string outPath = capture.Path("out"), errPath = capture.Path("err");
  std::string cmd;
  if (!workDir.empty()) cmd += "cd " + Quote(workDir) + " && ";
  cmd += Quote(exe);
  for (const std::string& a : args) cmd += " " + Quote(a);
  // Empty input keeps a program that reads stdin from waiting.
  cmd += " </dev/null >" + Quote(outPath) + " 2>" + Quote(errPath);
  const int status = std::system(cmd.c_str());
  CliResult r;
#ifdef _WIN32
  r.exitCode = status;  // the program's own exit code
#else
  // Here std::system returns a wait status, not the exit code; -1 stands for a shell that failed
  // to start or ended abnormally.
  r.exitCode = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
#endif
  r.out = Slurp(outPath);
  r.err = Slurp(errPath);
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Drops the carriage return that getline leaves from Windows line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace kestrup::testing
