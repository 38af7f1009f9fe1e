// kestrup-cli: a thin front over the core for batch work and scripts.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli_common.h"
#include "core/palette_file.h"
#include "core/program_text.h"
#include "core/status.h"
#include "help_format.h"
#include "program.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

using namespace kestrup;

// The first argument that names the command, skipping the program's own options before it;
// empty when there is none or an option comes first that the parser must judge.
std::string CommandWord(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--palette") {
      ++i;
      continue;
    }
    if (a.rfind("--palette=", 0) == 0) continue;
    if (!a.empty() && a[0] == '-') return {};
    return a;
  }
  return {};
}

// Refuses a word that is no command, with the closest command when one is near; exit 2.
int UnknownCommand(const CLI::App& app, const std::string& word) {
  std::cerr << "kestrup-cli: unknown command " << word;
  if (const std::string closest = cli::SuggestCommand(word); !closest.empty())
    std::cerr << "; did you mean " << closest << "?";
  std::cerr << '\n' << cli::UsageLine(app) << '\n';
  return cli::kExitUsage;
}

bool IsCommand(const std::string& word) {
  for (const cli::Command& c : cli::Commands())
    if (word == c.name) return true;
  return false;
}

// Prints what a parse error says and the usage of the command it belongs to; exit 2.
// The parser's words for the failure, but for an option given too few values, which CLI11 puts
// as "--like: 1 required SHP N missing" even where two are missing: "--like needs SHP N".
std::string ParseProblem(const CLI::App& command, const CLI::ParseError& e) {
  const std::string what = e.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) == nullptr) return what;
  const std::string name = what.substr(0, what.find(':'));
  const CLI::Option* option = command.get_option_no_throw(name);
  if (option == nullptr || option->get_type_name().empty()) return what;
  return name + " needs " + option->get_type_name();
}

int ParseFailure(const CLI::App& app, const CLI::ParseError& e) {
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  if (chosen.empty()) {
    std::cerr << "kestrup-cli: " << ParseProblem(app, e) << '\n' << cli::UsageLine(app) << '\n';
  } else {
    std::cerr << "kestrup-cli " << chosen.front()->get_name() << ": "
              << ParseProblem(*chosen.front(), e) << '\n'
              << cli::UsageLine(*chosen.front()) << '\n';
  }
  return cli::kExitUsage;
}

// Writes the finished picture of "-o -" to stdout, and the report lines to stderr; exit 0, or 1
// when stdout takes not every byte.
int WritePictureToStdout(cli::Context& ctx) {
  std::cerr << ctx.out.str();
  std::cout.flush();
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  const bool written =
      std::fwrite(ctx.picture.data(), 1, ctx.picture.size(), stdout) == ctx.picture.size() &&
      std::fflush(stdout) == 0;
  if (written) return cli::kExitOk;
  std::cerr << "Could not write the picture to standard output.\n";
  return cli::kExitFailure;
}

// Parses the arguments (UTF-8, without the program's name), runs the command and prints what it
// says; the exit code.
int Run(const std::vector<std::string>& args) {
  const std::unique_ptr<cli::Program> program = cli::MakeProgramFor(args);
  CLI::App& app = *program->app;

  if (args.empty()) {
    std::cerr << cli::UsageLine(app) << '\n';
    return cli::kExitUsage;
  }
  if (const std::string word = CommandWord(args); !word.empty() && !IsCommand(word))
    return UnknownCommand(app, word);

  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return cli::kExitOk;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << '\n';
    return cli::kExitOk;
  } catch (const CLI::ParseError& e) {
    return ParseFailure(app, e);
  }

  const CLI::App* chosen = app.get_subcommands().front();
  auto state = std::make_unique<WorkingState>();
  cli::Context ctx{*state, {}, std::cerr, chosen->get_name(), cli::UsageLine(*chosen), {}, false};
  int code = cli::kExitOk;
  // The palette is read before the command, as the GUI reads its start-up palette.
  const PaletteReadOutcome read = program->paletteOption->count() > 0
                                      ? ReadPaletteFile(*state, program->palette)
                                      : PaletteReadOutcome{};
  if (!read.status) {
    code = cli::FailReading(ctx, read.status.message, program->palette);
  } else {
    // A file that set no colour changes nothing; the command goes on, as the GUI's would.
    if (program->paletteOption->count() > 0 && read.colours == 0)
      std::cerr << "kestrup-cli: warning: " << program->palette << " holds no palette colours\n";
    code = program->actions.at(chosen)(ctx);
  }
  if (code == cli::kExitOk && ctx.pictureToStdout) return WritePictureToStdout(ctx);
  // Report lines go to stdout when the command is done, else to stderr.
  (code == cli::kExitOk ? std::cout : std::cerr) << ctx.out.str();
  return code;
}

#ifdef _WIN32

// The UTF-8 form of a wide-character argument; a lone surrogate becomes U+FFFD.
std::string Utf8Argument(const wchar_t* arg) {
  const int wide = static_cast<int>(std::char_traits<wchar_t>::length(arg));
  if (wide == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, arg, wide, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, arg, wide, text.data(), size, nullptr, nullptr);
  return text;
}

// While it lives, a console shows what the program prints as UTF-8; the console's own code page
// comes back afterwards, so the shell that started the program is left as it was.
class Utf8Console {
 public:
  Utf8Console() : old_(GetConsoleOutputCP()) {
    if (old_ != 0 && old_ != CP_UTF8) SetConsoleOutputCP(CP_UTF8);
  }
  ~Utf8Console() {
    // What is still buffered goes out in UTF-8 too.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    if (old_ != 0 && old_ != CP_UTF8) SetConsoleOutputCP(old_);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT old_;
};

#endif

}  // namespace

#ifdef _WIN32
// The arguments come as wide characters, so that names outside the system's code page reach the
// core intact (as UTF-8, the form every path takes there).
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8Argument(argv[i]));
  const Utf8Console console;
  return Run(args);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
