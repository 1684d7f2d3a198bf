#include "core/ExceptionHandler.h"
#include "core/Startup.h"

int main(int argc, char *argv[])
{
    velvena::VelvenaApplication app(argc, argv);
    return velvena::runProgram(app);
}
