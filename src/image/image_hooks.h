// The image library's side of the engine's hook table: the engine's device code,
// which comes before this library, empties a texture manager through it.
#pragma once

// Fills the texture hooks of EngineHooks(). The program's start-up calls it once
// before the engine's first Init; calling it again changes nothing.
void RegisterImageHooks();
