// The plain loop alone. scripts/measure.py runs it beside the program, so that
// a figure of a noisy day can be read against what merely waking twice a
// second costs.
#include "FloorLoop.h"

int main() {
    return FloorLoop();
}
