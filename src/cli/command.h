#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace korvalin {

// One command of the program, one row of a command table: its name and what
// the help says it does, the function that declares its arguments on the
// parser and the function that runs it with what the parser took. Each
// command has arguments of its own type, which the row keeps apart from every
// other command's. A new command is one row and these two functions.
class Command {
  public:
    // What the command does once the line is parsed; returns the exit status.
    using Work = std::function<int(std::FILE* out, std::FILE* err)>;

    template <typename Arguments>
    Command(std::string_view name, std::string_view description,
            void (*declare)(CLI::App& command, Arguments& arguments),
            int (*run)(const Arguments& arguments, std::FILE* out, std::FILE* err))
        : Name(name), Description(description), declare_([declare, run](CLI::App& command) -> Work {
              // Held by the work, so that what the parser fills lives as long
              // as the parser may write to it.
              const auto arguments = std::make_shared<Arguments>();
              declare(command, *arguments);
              return [arguments, run](std::FILE* out, std::FILE* err) {
                  return run(*arguments, out, err);
              };
          }) {}

    std::string_view Name;
    std::string_view Description;

    // Declares the command's arguments on `command`, its own parser, and
    // returns its work with what the parser will put in them.
    Work Declare(CLI::App& command) const { return declare_(command); }

  private:
    std::function<Work(CLI::App&)> declare_;
};

// The commands of a table declared on one parser, each as a subcommand of it
// (`korvalin playlist make`: `make` in the playlist commands); the one that
// the parsed line chose runs.
class Subcommands {
  public:
    // Declares each command of `table` on `parser`, in the table's order,
    // which is the order of the help.
    void Declare(CLI::App& parser, std::span<const Command> table);

    // Runs the command the parsed line chose. Returns its exit status.
    int RunChosen(std::FILE* out, std::FILE* err) const;

  private:
    struct Declared {
        const CLI::App* Parser;
        Command::Work Work;
    };
    std::vector<Declared> commands_;
};

// The run function of a command made of commands: runs the one chosen.
int RunChosenCommand(const Subcommands& commands, std::FILE* out, std::FILE* err);

}  // namespace korvalin
