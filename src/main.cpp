/*
 * Raises the limit on open handles, then sends a start without arguments to the window or to an
 * explanation of why there is none, and a start with arguments to the command line.
 */
#include "cli/command_line.h"
#include "cli/program_arguments.h"
#include "platform/handle_io.h"

#ifdef KORVALIN_GUI
#include "ui/window_main.h"
#endif

int main(int argc, char** argv) {
    korvalin::RaiseOpenHandleLimit();
    if (argc <= 1) {
#ifdef KORVALIN_GUI
        if (korvalin::HasDisplay()) return korvalin::RunWindow(argc, argv);
        return korvalin::ExplainWithoutWindow("there is no display to show the window on.",
                                              KORVALIN_VERSION);
#else
        return korvalin::ExplainWithoutWindow("this build has no window.", KORVALIN_VERSION);
#endif
    }
    korvalin::ProgramArguments arguments(argc, argv);
    return korvalin::RunCommandLine(arguments.Count(), arguments.Values(), KORVALIN_VERSION);
}
