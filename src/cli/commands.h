// The setups of every kestrup-cli command; the table that names them is in commands.cpp.
#pragma once

#include "cli_common.h"

namespace kestrup::cli {

CommandAction InfoCommand(CLI::App& cmd);
CommandAction ShowCommand(CLI::App& cmd);
CommandAction CollageCommand(CLI::App& cmd);
CommandAction PaletteCommand(CLI::App& cmd);
CommandAction ExportAllCommand(CLI::App& cmd);
CommandAction BuildCommand(CLI::App& cmd);
CommandAction ConvertCommand(CLI::App& cmd);
CommandAction ReplaceCommand(CLI::App& cmd);
CommandAction AppendCommand(CLI::App& cmd);
CommandAction SpShowCommand(CLI::App& cmd);
CommandAction SpWriteCommand(CLI::App& cmd);
CommandAction UnpackCommand(CLI::App& cmd);
CommandAction PackCommand(CLI::App& cmd);
CommandAction RemapCommand(CLI::App& cmd);

}  // namespace kestrup::cli
