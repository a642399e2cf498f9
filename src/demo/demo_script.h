// The feather effect script: the demo's one effect, in the engine's
// effect-script language. Its container compiles it once at set-up.
#pragma once

extern const char g_demoScript[];
