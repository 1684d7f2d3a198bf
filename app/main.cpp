/*
 * Prepares the heap before the application object exists, then runs the program.
 */
#include "shell/ExceptionHandler.h"
#include "shell/HeapStart.h"
#include "shell/Startup.h"

int main(int argc, char *argv[])
{
    velvena::PrepareHeap();
    velvena::VelvenaApplication app(argc, argv);
    return velvena::runProgram(app);
}
