#include "shell/ExceptionHandler.h"
#include "shell/Startup.h"

int main(int argc, char *argv[])
{
    velvena::VelvenaApplication app(argc, argv);
    return velvena::runProgram(app);
}
