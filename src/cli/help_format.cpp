#include "help_format.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <utility>
#include <vector>

#include "cli_common.h"

namespace kestrup::cli {
namespace {

constexpr const char* kProgram = "kestrup-cli";
constexpr const char* kGlobal = "[--palette FILE.pal]";

// "-o, --output" for an option, its upper-case name for a positional.
std::string OptionNames(const CLI::Option& option) {
  if (!option.nonpositional()) return option.get_name(true);
  std::string names;
  for (const std::string& s : option.get_snames()) names += (names.empty() ? "-" : ", -") + s;
  for (const std::string& l : option.get_lnames()) names += (names.empty() ? "--" : ", --") + l;
  return names;
}

// The one name a usage line shows for an option: its short name when it has one.
std::string UsageName(const CLI::Option& option) {
  if (!option.get_snames().empty()) return "-" + option.get_snames().front();
  return "--" + option.get_lnames().front();
}

// True when the option takes a value, which its help shows after its names.
bool TakesValue(const CLI::Option& option) { return option.get_items_expected_max() > 0; }

// "SHP", "IMAGE...", "[N]", "-o OUT.bmp" or "[--full-pal]".
std::string UsageToken(const CLI::Option& option) {
  std::string token;
  if (!option.nonpositional()) {
    token = option.get_name(true);
    if (option.get_expected_max() > 1) token += "...";
  } else {
    token = UsageName(option);
    if (TakesValue(option)) token += " " + option.get_type_name();
  }
  return option.get_required() ? token : "[" + token + "]";
}

// The arguments a command declares, positionals first, without --help.
std::vector<const CLI::Option*> Declared(const CLI::App& app, bool positional) {
  return app.get_options([&app, positional](const CLI::Option* o) {
    return o != app.get_help_ptr() && o->nonpositional() != positional;
  });
}

// Rows of a two-column table, the second column lined up.
std::string Table(const std::vector<std::pair<std::string, std::string>>& rows) {
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  std::string out;
  for (const auto& [left, right] : rows)
    out += "  " + left + std::string(width - left.size() + 2, ' ') + right + "\n";
  return out;
}

// The row of one option or positional: its names, the value it takes, what it does.
std::pair<std::string, std::string> OptionRow(const CLI::Option& option) {
  std::string left = OptionNames(option);
  if (option.nonpositional() && TakesValue(option)) left += " " + option.get_type_name();
  return {left, option.get_description()};
}

// The help of the program: every command with its summary, then the global options.
std::string ProgramHelp(const CLI::App& app) {
  std::string out = UsageLine(app) + "\n\n" + app.get_description() + "\n\nCommands:\n";
  std::vector<std::pair<std::string, std::string>> rows;
  for (const Command& c : Commands()) rows.emplace_back(c.name, c.summary);
  out += Table(rows);
  rows.clear();
  for (const CLI::Option* o : Declared(app, false)) rows.push_back(OptionRow(*o));
  rows.push_back(OptionRow(*app.get_help_ptr()));
  out += "\nOptions:\n" + Table(rows);
  return out + "\n" + app.get_footer() + "\n";
}

// The help of one command: usage, summary, arguments, options, the global palette option and one
// example.
std::string CommandHelp(const CLI::App& app) {
  std::string out = UsageLine(app) + "\n\n" + app.get_description() + "\n";
  std::vector<std::pair<std::string, std::string>> rows;
  for (const CLI::Option* o : Declared(app, true)) rows.push_back(OptionRow(*o));
  if (!rows.empty()) out += "\nArguments:\n" + Table(rows);
  rows.clear();
  for (const CLI::Option* o : Declared(app, false)) rows.push_back(OptionRow(*o));
  if (const CLI::App* parent = app.get_parent())
    for (const CLI::Option* o : Declared(*parent, false))
      if (o->get_name() == "--palette") rows.push_back(OptionRow(*o));
  rows.push_back(OptionRow(*app.get_help_ptr()));
  out += "\nOptions:\n" + Table(rows);
  return out + "\nExample:\n  " + app.get_footer() + "\n";
}

class HelpFormatter : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    return app->get_parent() == nullptr ? ProgramHelp(*app) : CommandHelp(*app);
  }
};

// The number of single-letter edits between two words.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::shared_ptr<CLI::FormatterBase> MakeHelpFormatter() {
  return std::make_shared<HelpFormatter>();
}

std::string UsageLine(const CLI::App& app) {
  const std::string lead = std::string("usage: ") + kProgram + " " + kGlobal + " ";
  if (app.get_parent() == nullptr)
    return lead + "COMMAND [ARGS...]\n       " + kProgram + " COMMAND --help";
  // Positionals, then options, then a positional that takes many values ("IMAGE...").
  std::string line = lead + app.get_name();
  const std::vector<const CLI::Option*> positionals = Declared(app, true);
  for (const CLI::Option* o : positionals)
    if (o->get_expected_max() <= 1) line += " " + UsageToken(*o);
  for (const CLI::Option* o : Declared(app, false)) line += " " + UsageToken(*o);
  for (const CLI::Option* o : positionals)
    if (o->get_expected_max() > 1) line += " " + UsageToken(*o);
  return line;
}

std::vector<std::pair<std::string, std::string>> HelpRows(const CLI::App& app, bool positional) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const CLI::Option* o : Declared(app, positional)) rows.push_back(OptionRow(*o));
  return rows;
}

std::string SuggestCommand(const std::string& typed) {
  std::string best;
  size_t bestDistance = 0;
  for (const Command& c : Commands()) {
    const std::string name = c.name;
    // A start of a name ("exp") counts as close as a single slip.
    const size_t d = name.rfind(typed, 0) == 0 && !typed.empty() ? 1 : EditDistance(typed, name);
    if (best.empty() || d < bestDistance) {
      best = name;
      bestDistance = d;
    }
  }
  // Two slips in a short word are a different word.
  const size_t allowed = typed.size() <= 3 ? 1 : 2;
  return bestDistance <= allowed ? best : std::string();
}

}  // namespace kestrup::cli
