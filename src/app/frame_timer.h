// The frame timer: time in ticks of 17 ms, from the performance counter.
#pragma once

// Samples the counter's frequency and its current value.
void StartFrameTimer();

// The time since the previous StartFrameTimer or FrameTicks call in ticks of
// 17 ms, as a fraction; restarts the measurement.
float FrameTicks();
