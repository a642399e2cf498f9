// The demonstration as WinMain runs it: set-up, the frame loop until Escape,
// F12 or the window's closing, then the clean-up.
#include "app/win_main.h"
#include "demo/demo_steps.h"

bool DemoMain() {
    DemoLoopState state;
    if (!DemoSetUp(&state)) return false;
    while (state.quit == 0) DemoLoopPass(&state);
    DemoCleanUp(&state);
    return true;
}
