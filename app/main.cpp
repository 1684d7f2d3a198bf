#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/Startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return velvena::runProgram(app);
}
