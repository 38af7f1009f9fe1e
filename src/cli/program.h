// kestrup-cli's whole command line: the program's own options and every command of the table,
// each with its action. The program and its man page are made from this one description.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli_common.h"

namespace kestrup::cli {

struct Program {
  std::unique_ptr<CLI::App> app;
  std::string palette;  // --palette FILE.pal
  const CLI::Option* paletteOption = nullptr;
  std::map<const CLI::App*, CommandAction> actions;
};

// "kestrup-cli 0.48f": the version the GUI's About box shows.
std::string VersionLine();

// The program with every command declared, as its man page shows it; it stays where it is made,
// since the options are bound to its members.
std::unique_ptr<Program> MakeProgram();

// The program for parsing `args`: only the commands whose names are among the arguments are
// declared, each in full. The parser takes a word as a command only when it equals the command's
// name, so no other command could be chosen, and declaring every command's options took most of
// the time a short command runs (the program's help lists the commands from their table).
std::unique_ptr<Program> MakeProgramFor(const std::vector<std::string>& args);

}  // namespace kestrup::cli
