#include "DriverPreload.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <dlfcn.h>
#include <string>

namespace velvena {

namespace {

// Where Qt will look for the driver: the first plugin folder that holds it.
std::string driverLibrary(bool remote)
{
    const QString file = remote ? QStringLiteral("/sqldrivers/libqsqlmysql.so") : QStringLiteral("/sqldrivers/libqsqlite.so");
    for (const QString &dir : QCoreApplication::libraryPaths())
        if (QFileInfo(dir + file).isFile())
            return QFile::encodeName(dir + file).toStdString();
    return {};
}

} // namespace

DriverPreload::DriverPreload(bool remote)
{
    const std::string library = driverLibrary(remote);
    if (library.empty())
        return;
    m_thread = std::thread([library, remote] {
        // Loading the server's driver pulls in its client library and TLS; readying the client
        // library reads the system's service and TLS settings. Each is done once per process,
        // and the driver's own call later finds it done. The handle is never closed: the driver
        // keeps the library for the process's life all the same.
        void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle && remote)
            if (auto init = reinterpret_cast<int (*)(int, char **, char **)>(dlsym(handle, "mysql_server_init")))
                init(0, nullptr, nullptr);
    });
}

DriverPreload::~DriverPreload()
{
    wait();
}

void DriverPreload::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace velvena
