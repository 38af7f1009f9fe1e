/*
 * Turns option text into checked 32-bit numbers and ends a failed command with its messages and
 * exit status. Report lines gather in ctx.out through the StdoutReport sink until Fail or
 * UsageError moves them to ctx.err ahead of its own text. FailReading and both forms of
 * FailWriting only extend the message with a reason line and then go through Fail.
 */
#include "cli_common.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "core/job_pool.h"
#include "core/paths.h"
#include "core/reasons.h"
#include "core/whole_number.h"

namespace kestrup::cli {

namespace {

// Writes the held report lines to `to` and empties the hold.
void MoveReport(Context& ctx, std::ostream& to) {
  to << ctx.out.str();
  // Emptied so that a later write of the hold cannot repeat these lines.
  ctx.out.str({});
}

}  // namespace

bool ParseInt32(const std::string& text, int32_t* value) {
  const std::optional<int32_t> parsed = ParseWholeNumber(text);
  // Refused text leaves *value as it was.
  if (parsed) *value = *parsed;
  return parsed.has_value();
}

CLI::Option* AddJobs(CLI::App& cmd, int32_t* jobs) {
  *jobs = DefaultJobCount();
  // The option's callback runs only when --jobs is given, so the default stored above otherwise
  // stands.
  return AddInt32InRange(cmd, "--jobs", jobs, 1, kMostJobs,
                         "the threads to work on (default: one for each core)");
}

CLI::Option* AddInt32(CLI::App& cmd, const std::string& name, int32_t* value,
                      const std::string& description) {
  // Messages use the first name alone: "-n,--number" gives "-n", and a name without a comma is
  // kept whole.
  const std::string label = name.substr(0, name.find(','));
  // The callback keeps the pointer, so `value` must outlive the parsing of the command line.
  CLI::Option* option = cmd.add_option_function<std::string>(
      name,
      [value, label](const std::string& text) {
        if (!ParseInt32(text, value))
          throw CLI::ValidationError(label + " must be a whole number: " + text);
      },
      description);
  return option->type_name("N");
}

CLI::Option* AddInt32InRange(CLI::App& cmd, const std::string& name, int32_t* value, int32_t low,
                             int32_t high, const std::string& description) {
  const std::string label = name.substr(0, name.find(','));
  CLI::Option* option = cmd.add_option_function<std::string>(
      name,
      [value, label, low, high](const std::string& text) {
        // Parsed into a local first, so an out-of-range number never reaches *value: with 1 to
        // 256, "257" is refused and the earlier value stays.
        int32_t parsed = 0;
        if (!ParseInt32(text, &parsed) || parsed < low || parsed > high)
          throw CLI::ValidationError(label + " must be a whole number from " + std::to_string(low) +
                                     " to " + std::to_string(high) + ": " + text);
        *value = parsed;
      },
      description);
  return option->type_name("N");
}

ReportSink StdoutReport(Context& ctx) {
  // The sink holds a reference to ctx and must not outlive it.
  return [&ctx](const std::string& line) { ctx.out << line << '\n'; };
}

int Fail(Context& ctx, const std::string& message) {
  MoveReport(ctx, ctx.err);
  ctx.err << message << '\n';
  return kExitFailure;
}

std::string Because(const std::string& path, const std::string& reason) {
  return reason.empty() ? std::string() : "\n" + path + ": " + reason;
}

int FailReading(Context& ctx, const std::string& message, const std::string& path) {
  return Fail(ctx, message + Because(path, ReadReason(path)));
}

int FailWriting(Context& ctx, const std::string& message, const std::string& path) {
  return Fail(ctx, message + Because(path, WriteReason(path)));
}

std::string WriteBecause(const Status& status, const std::string& path) {
  return Because(path, status.reason.empty() ? WriteReason(path) : status.reason);
}

int FailWriting(Context& ctx, const Status& status, const std::string& path) {
  return Fail(ctx, status.message + WriteBecause(status, path));
}

Status MakeFolder(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(FsPath(dir), ec);
  // A separate code, because is_directory would overwrite the creation error that the failure
  // message needs. The folder's existence decides the result, not `ec`.
  std::error_code ignored;
  if (std::filesystem::is_directory(FsPath(dir), ignored)) return Status::Ok();
  return Status::Fail("Could not create the folder " + dir + ".",
                      ec ? ec.message() : FolderReason(dir));
}

int UsageError(Context& ctx, const std::string& problem) {
  MoveReport(ctx, ctx.err);
  if (!problem.empty()) ctx.err << "kestrup-cli " << ctx.command << ": " << problem << '\n';
  ctx.err << ctx.usage << '\n';
  return kExitUsage;
}

}  // namespace kestrup::cli
