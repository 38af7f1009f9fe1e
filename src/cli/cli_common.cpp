#include "cli_common.h"

#include <algorithm>
#include <charconv>
#include <iostream>

namespace kestrup::cli {

namespace {
std::vector<Command>& Table() {
  static std::vector<Command> table;
  return table;
}
const Command* Find(const char* name) {
  for (const Command& c : Table())
    if (std::string(c.name) == name) return &c;
  return nullptr;
}
}  // namespace

bool RegisterCommand(const Command& command) {
  Table().push_back(command);
  std::sort(Table().begin(), Table().end(),
            [](const Command& a, const Command& b) { return std::string(a.name) < b.name; });
  return true;
}

const std::vector<Command>& Commands() { return Table(); }

bool ParseInt32(const std::string& text, int32_t* value) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (*first == '+') ++first;  // from_chars takes a minus sign only
  if (first == last) return false;
  int32_t v = 0;
  auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last) return false;
  *value = v;
  return true;
}

ReportSink StdoutReport(Context& ctx) {
  return [&ctx](const std::string& line) { ctx.out << line << '\n'; };
}

int Fail(Context& ctx, const std::string& message) {
  ctx.err << message << '\n';
  return kExitFailure;
}

int UsageError(Context& ctx, const char* name, const std::string& problem) {
  if (!problem.empty()) ctx.err << "kestrup-cli " << name << ": " << problem << '\n';
  const Command* c = Find(name);
  ctx.err << "usage: kestrup-cli [--palette FILE.pal] " << name << ' ' << (c ? c->usage : "")
          << '\n';
  return kExitUsage;
}

bool WantsHelp(Context& ctx, const char* name, const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      const Command* c = Find(name);
      ctx.out << "usage: kestrup-cli [--palette FILE.pal] " << name << ' ' << (c ? c->usage : "")
              << '\n';
      if (c) ctx.out << c->summary << '\n';
      return true;
    }
  }
  return false;
}

bool ParsedArgs::Has(const std::string& flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

const std::string* ParsedArgs::Value(const std::string& option) const {
  const std::string* found = nullptr;
  for (const auto& [name, value] : values)
    if (name == option) found = &value;
  return found;
}

bool ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& flags,
               const std::vector<std::string>& valued, ParsedArgs* parsed, std::string* problem) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool looksLikeOption = a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9');
    if (!looksLikeOption) {
      parsed->positional.push_back(a);
    } else if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
      parsed->flags.push_back(a);
    } else if (std::find(valued.begin(), valued.end(), a) != valued.end()) {
      if (i + 1 >= args.size()) {
        *problem = a + " needs a value";
        return false;
      }
      parsed->values.emplace_back(a, args[++i]);
    } else {
      *problem = "unknown option " + a;
      return false;
    }
  }
  return true;
}

}  // namespace kestrup::cli
