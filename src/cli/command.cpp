#include "cli/command.h"

#include <CLI/CLI.hpp>
#include <string>
#include <utility>

#include "cli/exit_status.h"

namespace korvalin {

void Subcommands::Declare(CLI::App& parser, std::span<const Command> table) {
    for (const Command& command : table) {
        CLI::App* declared =
            parser.add_subcommand(std::string(command.Name), std::string(command.Description));
        commands_.push_back({declared, command.Declare(*declared)});
        // Left-over arguments of a command that takes its own are checked
        // after parsing, so that an unknown option can be answered with the
        // one that was probably meant. A command made of commands leaves them
        // to the parser, which names the commands it has.
        if (std::as_const(*declared).get_subcommands({}).empty()) declared->allow_extras();
    }
}

int Subcommands::RunChosen(std::FILE* out, std::FILE* err) const {
    for (const Declared& command : commands_) {
        if (command.Parser->parsed()) return command.Work(out, err);
    }
    // The parser requires one of them, so that a line without one ends as a
    // usage error before this.
    return ExitNotStarted;
}

int RunChosenCommand(const Subcommands& commands, std::FILE* out, std::FILE* err) {
    return commands.RunChosen(out, err);
}

}  // namespace korvalin
