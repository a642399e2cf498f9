// The demo in three steps: the set-up, one pass of the frame loop, and the
// clean-up. DemoMain runs them in that order; tests and the capture tool run
// the same steps and look at the state and the presented frame between passes.
#pragma once

#include "demo/demo_loop_state.h"

// Sets up the engine and its device, the four textures, the feather model, its
// container and effect, and starts the frame timer. False, with a message on
// standard error and everything it made released, when there is no device, no
// model, no mesh in the model's first node, or no container from that mesh.
// An image that cannot be read and an effect that does not compile are
// reported on standard error and the demo goes on without them.
bool DemoSetUp(DemoLoopState* state);

// One pass of the frame loop: the message pump, the frame (keys, camera,
// background, the two fan passes, the glow and the composite, present) when the
// device can draw, then the time step, which runs for skipped frames too.
void DemoLoopPass(DemoLoopState* state);

// Destroys the container, frees the model and releases the textures.
void DemoCleanUp(DemoLoopState* state);

// The fan of 32 feathers: four rings of eight. The scaled pass also sets the
// textures, the effect's texture roles and the alpha test that the unscaled
// pass relies on.
void DrawFeatherFan(const DemoLoopState& state, bool scaled);
