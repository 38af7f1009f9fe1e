// Runs kestrup-cli as a separate process and captures what it prints.
#pragma once

#include <string>
#include <vector>

namespace kestrup::testing {

struct CliResult {
  int exitCode = -1;
  std::string out;  // stdout
  std::string err;  // stderr
};

// Runs the CLI binary (KESTRUP_CLI_PATH unless `binary` is given) with the arguments, in
// `workDir` when it is not empty, with no standard input.
CliResult RunCli(const std::vector<std::string>& args, const std::string& workDir = {},
                 const std::string& binary = {});

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace kestrup::testing
