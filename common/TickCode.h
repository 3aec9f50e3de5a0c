#pragma once
// Marks a function the sampler thread runs on every tick. The linker keeps
// all of them together in the program's text: after half a second asleep a
// tick costs by the distinct code pages it runs (each one's first touch), far
// more than by its instructions, and spread over the program they take
// twice the pages they fill.
#define QUELLIX_TICK_CODE [[gnu::section("quellix_tick")]]

// Marks a function the interface thread runs on every tick while the window
// shows, kept together for the same reason. Both are sections of their own,
// outside the hot text: there the linker would interleave them, object by
// object. common/TickCode.ld starts each on a page of its own in the program.
#define QUELLIX_SHOWN_CODE [[gnu::section("quellix_shown")]]
