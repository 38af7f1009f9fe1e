// kestrup-cli-man: prints the man page kestrup-cli(1), made at build time from the same
// description of the commands that the program's help shows.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "help_format.h"
#include "program.h"

namespace {

using namespace kestrup::cli;

// Text for roff: backslashes doubled, hyphens of options kept as hyphens, and a line that would
// start with a control character guarded.
std::string Roff(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// The text as a sentence: the first letter upper-case, a full stop at the end.
std::string Sentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text + ".";
}

// A tagged paragraph per row: the names in bold, the description below.
void Rows(std::ostream& out, const std::vector<std::pair<std::string, std::string>>& rows) {
  for (const auto& [names, description] : rows)
    out << ".TP\n.B " << Roff(names) << '\n' << Roff(description) << '\n';
}

// The usage line without its "usage: " lead.
std::string Synopsis(const CLI::App& app) {
  std::string line = UsageLine(app);
  const std::string lead = "usage: ";
  return line.rfind(lead, 0) == 0 ? line.substr(lead.size()) : line;
}

}  // namespace

int main() {
  const std::unique_ptr<Program> program = MakeProgram();
  const CLI::App& app = *program->app;
  std::ostream& out = std::cout;
  out << ".TH KESTRUP\\-CLI 1 \"\" \"" << Roff(VersionLine()) << "\" \"User Commands\"\n"
      << ".SH NAME\nkestrup\\-cli \\- look at, export, convert and rewrite Panzer General shp "
         "sprite files\n"
      << ".SH SYNOPSIS\n.B kestrup\\-cli\n[\\-\\-palette FILE.pal] COMMAND [ARGS...]\n.br\n"
      << ".B kestrup\\-cli\nCOMMAND \\-\\-help\n.br\n.B kestrup\\-cli\n\\-\\-version\n"
      << ".SH DESCRIPTION\n"
      << Roff(app.get_description()) << '\n'
      << ".PP\nOptions may come before or after the file names; \\-\\-opt=value and \\-oFILE "
         "are understood, and \\-\\- ends the options. A picture a command writes takes its "
         "format from the name's extension (.bmp or .png) or from \\-\\-format; \\-o \\- "
         "writes it to standard output.\n"
      << ".SH OPTIONS\n";
  Rows(out, HelpRows(app, false));
  Rows(out, {{"-h, --help", app.get_help_ptr()->get_description()}});
  out << ".SH COMMANDS\n";
  for (const Command& c : Commands()) {
    const CLI::App* cmd = program->app->get_subcommand(c.name);
    out << ".SS " << Roff(c.name) << "\n.B kestrup\\-cli\n"
        << Roff(Synopsis(*cmd).substr(std::string("kestrup-cli ").size())) << "\n.PP\n"
        << Roff(Sentence(c.summary)) << '\n';
    Rows(out, HelpRows(*cmd, true));
    Rows(out, HelpRows(*cmd, false));
    out << ".PP\nExample:\n.RS\n.nf\n" << Roff(c.example) << "\n.fi\n.RE\n";
  }
  out << ".SH EXIT STATUS\n"
      << ".TP\n.B 0\nthe command did what it was asked\n"
      << ".TP\n.B 1\nthe command refused or failed; its report lines and the reason are on "
         "standard error\n"
      << ".TP\n.B 2\nwrong arguments: what is wrong and the command's usage are on standard "
         "error, and nothing was read or written\n"
      << ".SH STREAMS\n"
      << "When a command succeeds its report lines go to standard output. When it fails they go "
         "to standard error, before the error text, and standard output stays empty. Progress "
         "lines and warnings go to standard error.\n"
      << ".SH SEE ALSO\nThe README in share/kestrup, which also describes the Kestrup editor.\n";
  return out.good() ? 0 : 1;
}
