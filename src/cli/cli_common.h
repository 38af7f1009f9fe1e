// What every kestrup-cli command shares: the context, the command table, strict number parsing
// and the ways a command ends (report lines on stdout, failures on stderr with exit 1, usage
// errors with exit 2).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/working_state.h"

namespace kestrup::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Context {
  WorkingState& state;
  std::ostream& out;
  std::ostream& err;
};

using CommandFn = int (*)(Context& ctx, const std::vector<std::string>& args);

struct Command {
  const char* name;
  const char* usage;    // the arguments after the command name
  const char* summary;  // one line for --help
  CommandFn run;
};

// Adds a command to the table; used through KESTRUP_CLI_COMMAND at namespace scope.
bool RegisterCommand(const Command& command);
const std::vector<Command>& Commands();

#define KESTRUP_CLI_CONCAT2(a, b) a##b
#define KESTRUP_CLI_CONCAT(a, b) KESTRUP_CLI_CONCAT2(a, b)
#define KESTRUP_CLI_COMMAND(name, usage, summary, fn)                             \
  static const bool KESTRUP_CLI_CONCAT(kRegistered_, __LINE__) =                  \
      ::kestrup::cli::RegisterCommand(::kestrup::cli::Command{name, usage, summary, fn})

// A whole decimal number that fits in 32 bits (optional sign, nothing else); false otherwise.
bool ParseInt32(const std::string& text, int32_t* value);

// Report lines go to stdout, one per line.
ReportSink StdoutReport(Context& ctx);

// Prints the message on stderr and returns exit status 1.
int Fail(Context& ctx, const std::string& message);

// Prints "usage: kestrup-cli NAME USAGE" (after an optional problem line) on stderr; exit 2.
int UsageError(Context& ctx, const char* name, const std::string& problem = {});

// True when args hold "--help" or "-h"; then prints the command's usage on stdout.
bool WantsHelp(Context& ctx, const char* name, const std::vector<std::string>& args);

// Splits args into positionals and options. `flags` take no value, `valued` take the next
// argument. An unknown option or a missing value gives false and `problem`.
struct ParsedArgs {
  std::vector<std::string> positional;
  std::vector<std::string> flags;                              // as given, e.g. "--full-pal"
  std::vector<std::pair<std::string, std::string>> values;     // e.g. {"-o", "out.bmp"}
  bool Has(const std::string& flag) const;
  const std::string* Value(const std::string& option) const;   // the last one given
};
bool ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& flags,
               const std::vector<std::string>& valued, ParsedArgs* parsed, std::string* problem);

}  // namespace kestrup::cli
