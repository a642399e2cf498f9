// The render library's side of the engine's hook table: the engine's device code,
// which comes before this library, makes its embedded containers and walks the
// container list around a reset through it.
#pragma once

// Fills the container hooks of EngineHooks(). The program's start-up calls it
// once before the engine's first Init; calling it again changes nothing.
void RegisterRenderHooks();
