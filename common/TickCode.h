#pragma once
// Empty: these marks once kept the tick's functions in sections of their own.
// Side-by-side runs showed no gain beyond the spread of repeated runs, so the
// build places code as the compiler emits it. This file goes once the last
// marks go.
#define QUELLIX_TICK_CODE
#define QUELLIX_SHOWN_CODE
