// kestrup-cli: a thin front over the core for batch work and scripts.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/palette_file.h"
#include "core/status.h"
#include "cli_common.h"

namespace {

void PrintHelp(std::ostream& out) {
  out << "usage: kestrup-cli [--palette FILE.pal] COMMAND [ARGS...]\n"
         "       kestrup-cli COMMAND --help\n\n"
         "Commands:\n";
  for (const kestrup::cli::Command& c : kestrup::cli::Commands())
    out << "  " << c.name << ' ' << c.usage << "\n      " << c.summary << '\n';
  out << "\n--palette FILE.pal loads a Paintshop palette into the full palette first.\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrup;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto state = std::make_unique<WorkingState>();
  cli::Context ctx{*state, std::cout, std::cerr};

  size_t i = 0;
  std::string palette;
  bool havePalette = false;
  while (i < args.size() && args[i].size() > 1 && args[i][0] == '-') {
    if (args[i] == "--help" || args[i] == "-h") {
      PrintHelp(std::cout);
      return cli::kExitOk;
    }
    if (args[i] == "--palette" && i + 1 < args.size()) {
      palette = args[i + 1];
      havePalette = true;
      i += 2;
      continue;
    }
    std::cerr << "kestrup-cli: unknown option " << args[i] << '\n';
    PrintHelp(std::cerr);
    return cli::kExitUsage;
  }
  if (i >= args.size()) {
    PrintHelp(std::cerr);
    return cli::kExitUsage;
  }
  const std::string name = args[i];
  const std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
  for (const cli::Command& c : cli::Commands()) {
    if (name != c.name) continue;
    if (cli::WantsHelp(ctx, c.name, rest)) return cli::kExitOk;
    // The palette is read before the command, as the GUI reads its start-up palette.
    if (havePalette && !ReadPaletteFile(*state, palette))
      return cli::Fail(ctx, FormatMessage("Could not open file %s.", palette));
    return c.run(ctx, rest);
  }
  std::cerr << "kestrup-cli: unknown command " << name << '\n';
  PrintHelp(std::cerr);
  return cli::kExitUsage;
}
