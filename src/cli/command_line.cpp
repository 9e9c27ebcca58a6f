#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <string>

namespace korvalin {

int RunCommandLine(int argc, char** argv, const char* version) {
    CLI::App app{"Korvalin tags a whole MP3 collection from its file names.", "korvalin"};
    app.set_version_flag("--version", std::string("korvalin ") + version);
    app.require_subcommand(0, 1);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : 2;
    }
    return 0;
}

}  // namespace korvalin
