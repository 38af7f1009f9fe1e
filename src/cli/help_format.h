// The help texts of kestrup-cli, in one style for every command: a usage line, the summary, one
// line for each argument and option, and one example.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
class FormatterBase;
}  // namespace CLI

namespace kestrup::cli {

// The formatter that kestrup-cli's App and all its commands print their help with.
std::shared_ptr<CLI::FormatterBase> MakeHelpFormatter();

// "usage: kestrup-cli [--palette FILE.pal] show SHP N [--full-pal] [-o OUT.bmp]" for a command,
// made from its declared arguments; the program's own usage for the App itself.
std::string UsageLine(const CLI::App& app);

// One help line of each positional (`positional`) or option the command itself declares, without
// --help: {"-o, --output OUT.bmp", "save the image ..."}.
std::vector<std::pair<std::string, std::string>> HelpRows(const CLI::App& app, bool positional);

// The command name closest to a mistyped one ("show" for "shw"), or "" when none is close.
std::string SuggestCommand(const std::string& typed);

}  // namespace kestrup::cli
