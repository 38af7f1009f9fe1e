// kestrup-cli's whole command line: the program's own options and every command of the table,
// each with its action. The program and its man page are made from this one description.
#pragma once

#include <map>
#include <memory>
#include <string>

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

// The program with every command declared; it stays where it is made, since the options are
// bound to its members.
std::unique_ptr<Program> MakeProgram();

}  // namespace kestrup::cli
