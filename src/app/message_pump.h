// One step of the message pump, called once per frame by the demo's loop.
#pragma once

// Takes and handles at most one waiting message; never waits. Returns false when
// the message taken is the quit message, else true.
bool PumpMessage();
