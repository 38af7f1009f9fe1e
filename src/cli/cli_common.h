// What every kestrup-cli command shares: the context, the command table, strict number parsing
// and the ways a command ends.
//
// One rule for every command: exit 0 when done, 1 when refused or failed, 2 for a usage error.
// Report lines (ctx.out) are held until the command ends: on success they go to stdout, on a
// failure to stderr, before the error text, and stdout stays empty. Progress and warnings go to
// stderr at once (ctx.err).
//
// Adding a command: write `CommandAction NameCommand(CLI::App& cmd)` that declares the command's
// arguments on `cmd` and returns what runs once they are parsed, declare it in commands.h and add
// one line to the table in commands.cpp. Help lines are short lower-case phrases without a full
// stop; positionals are upper-case names (SHP, N, OUT.shp), option values name what they take
// (-o OUT.bmp).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <sstream>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/working_state.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace kestrup::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Context {
  WorkingState& state;
  std::ostringstream out;  // report lines, held until the command ends
  std::ostream& err;       // progress and warnings: stderr at once
  std::string command;     // the command's name, for its messages
  std::string usage;       // the command's usage line
  // A picture for stdout ("-o -"): written there when the command succeeds, and then the report
  // lines go to stderr, so that stdout holds the picture alone.
  std::vector<uint8_t> picture;
  bool pictureToStdout = false;
};

// What a command does once its arguments are parsed; returns the exit status.
using CommandAction = std::function<int(Context& ctx)>;

// Declares a command's arguments on `cmd` (bound to values the action keeps) and returns its
// action.
using CommandSetup = CommandAction (*)(CLI::App& cmd);

struct Command {
  const char* name;
  const char* summary;  // one line for the command list and the command's help
  const char* example;  // one command line, shown in the command's help
  CommandSetup setup;
};

// Every command in the order the help lists them (commands.cpp).
const std::vector<Command>& Commands();

// A whole decimal number that fits in 32 bits (optional sign, nothing else); false otherwise.
bool ParseInt32(const std::string& text, int32_t* value);

// Adds a positional ("N") or option ("--start") whose value must be a whole 32-bit number; any
// other text is a usage error "N must be a whole number: TEXT".
CLI::Option* AddInt32(CLI::App& cmd, const std::string& name, int32_t* value,
                      const std::string& description);

// Adds --jobs N, the threads a command that works on every image uses (1 to kMostJobs; the
// machine's core count when not given); a value outside that range is a usage error.
inline constexpr int32_t kMostJobs = 256;
CLI::Option* AddJobs(CLI::App& cmd, int32_t* jobs);

// AddInt32 for a value that must lie from `low` to `high`; anything else is the usage error
// "N must be a whole number from LOW to HIGH: TEXT".
CLI::Option* AddInt32InRange(CLI::App& cmd, const std::string& name, int32_t* value, int32_t low,
                             int32_t high, const std::string& description);

// The report sink of a command: its lines go to ctx.out.
ReportSink StdoutReport(Context& ctx);

// Moves the held report lines to stderr, prints the message after them; exit status 1.
int Fail(Context& ctx, const std::string& message);

// "\nPATH: REASON", the line that gives a failure's reason, or "" without a reason.
// Fail, with a second line that says why the system could not read (or write) `path`, when it
// can tell: "PATH: Is a directory".
std::string Because(const std::string& path, const std::string& reason);
int FailReading(Context& ctx, const std::string& message, const std::string& path);
int FailWriting(Context& ctx, const std::string& message, const std::string& path);
// The reason line of a failed write: the system's own words the status carries, or else what
// the system tells about writing `path`.
std::string WriteBecause(const Status& status, const std::string& path);
// Fail with a failed write's message and its reason line.
int FailWriting(Context& ctx, const Status& status, const std::string& path);

// Creates DIR and its parents as needed. Not ok, with "Could not create the folder DIR." and the
// system's reason, when it is no folder afterwards.
Status MakeFolder(const std::string& dir);

// Prints "kestrup-cli NAME: PROBLEM" (when a problem is given) and the command's usage on stderr,
// after any held report lines; exit status 2.
int UsageError(Context& ctx, const std::string& problem = {});

}  // namespace kestrup::cli
