#include "platform/win/terminal/terminal_display.h"
#include "platform/win/win.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    // The program runs on the terminal; the tests run the same start-up on the
    // headless screen.
    WinUseDisplayFactory(win::CreateTerminalDisplay);
    return KorvaneMain(argc, argv);
}
