// The same plain loop on a thread of its own inside a toolkit application
// that shows nothing: what any program built like ours costs before it does
// anything (the toolkit's libraries and threads, its X connection).
// scripts/measure.py runs it beside the program.
#include "FloorLoop.h"

#include <QApplication>

#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::thread loop([] { std::exit(FloorLoop()); });
    loop.detach();
    return app.exec();
}
