#include "cli/command_line.h"

#ifdef KORVALIN_GUI
#include "ui/window_main.h"
#endif

int main(int argc, char** argv) {
#ifdef KORVALIN_GUI
    if (argc <= 1) return korvalin::RunWindow(argc, argv);
#endif
    return korvalin::RunCommandLine(argc, argv, KORVALIN_VERSION);
}
