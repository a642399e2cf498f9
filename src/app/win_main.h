// The program's entry (WinMain, declared with the Win32 subset) and the demo it
// runs.
#pragma once

// The demonstration, defined by the demo: it runs its set-up and frame loop and
// returns whether the set-up succeeded. WinMain calls it once the window exists.
bool DemoMain();
