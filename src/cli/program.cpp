/*
 * Builds the CLI11 command line out of the table that Commands() returns. One template declares
 * the program-wide options first, then adds each table command that a predicate accepts.
 * MakeProgram accepts them all, MakeProgramFor only those whose names occur in the arguments. Each
 * added subcommand's address becomes the key of its action, which ties a parsed command to what it
 * runs.
 */
#include "program.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "core/program_text.h"
#include "help_format.h"

namespace kestrup::cli {

std::string VersionLine() { return std::string("kestrup-cli ") + kVersion; }

namespace {

// The program with the commands of the table for which `wanted` holds.
template <typename Wanted>
std::unique_ptr<Program> MakeProgramWith(const Wanted& wanted) {
  auto program = std::make_unique<Program>();
  program->app = std::make_unique<CLI::App>(
      "Look at, export, convert and rewrite Panzer General shp sprite files; the same work as "
      "the Kestrup editor, from the command line.",
      "kestrup-cli");
  CLI::App& app = *program->app;
  app.formatter(MakeHelpFormatter());
  app.set_help_flag("-h,--help", "show this help and exit");
  app.footer(
      "Exit status: 0 done, 1 refused or failed, 2 wrong arguments.\n"
      "Run \"kestrup-cli COMMAND --help\" for a command's options and an example.");
  // Global options are understood after the command name too.
  app.fallthrough();
  // Exactly one command must be given; CLI11 reports a parse error for none.
  app.require_subcommand(1);
  program->paletteOption = app.add_option("--palette", program->palette,
                                          "load a Paintshop palette into the full palette first")
                               ->type_name("FILE.pal");
  app.set_version_flag("--version", VersionLine(), "print the version and exit");

  for (const Command& c : Commands()) {
    if (!wanted(c)) continue;
    CLI::App* cmd = app.add_subcommand(c.name, c.summary);
    cmd->footer(c.example);
    program->actions[cmd] = c.setup(*cmd);
  }
  return program;
}

}  // namespace

std::unique_ptr<Program> MakeProgram() {
  return MakeProgramWith([](const Command&) { return true; });
}

std::unique_ptr<Program> MakeProgramFor(const std::vector<std::string>& args) {
  return MakeProgramWith([&args](const Command& c) {
    // The match ignores position: a file argument spelled like a command merely declares that
    // command as well.
    return std::find(args.begin(), args.end(), c.name) != args.end();
  });
}

}  // namespace kestrup::cli
