/*
 * Hands the program's result to the runtime's finish, whose value becomes the exit code.
 */
#include "app/program.h"
#include "runtime/gui/lifetime.h"

int main(int argc, char** argv) {
    rt::gui::Lifetime runtime(argc, argv);
    const int result = app::entry(runtime);
    return runtime.finish(result);
}
