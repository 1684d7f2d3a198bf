#include "SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velvena {

namespace {
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

bool RestrictToOwner(const QString &path)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode))
        return S_ISLNK(st.st_mode);
    if ((st.st_mode & 077) == 0)
        return true;
    return ::chmod(name.constData(), st.st_mode & 0700) == 0;
}

bool CreateOwnerOnlyFile(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("не удалось создать %1: %2").arg(path, systemError());
        return false;
    }
    const bool ok = ::fstat(fd, &st) == 0 && ((st.st_mode & 077) == 0 || ::fchmod(fd, st.st_mode & 0700) == 0);
    if (!ok && error)
        *error = QStringLiteral("не удалось закрыть доступ к %1: %2").arg(path, systemError());
    ::close(fd);
    return ok;
}

bool MakeOwnerOnlyFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return false;
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || QFileInfo(path).isDir();
}

AtomicFile::AtomicFile(QString path, QFileDevice::Permissions permissions)
    : m_path(std::move(path))
    , m_permissions(permissions)
{
}

AtomicFile::~AtomicFile()
{
    cancel();
}

bool AtomicFile::open()
{
    cancel();
    m_failed = false;
    m_error.clear();
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath())) {
        m_error = QStringLiteral("не удалось создать папку %1").arg(QDir::toNativeSeparators(info.absolutePath()));
        return false;
    }
    // Beside the target, so that the rename stays within one file system. QTemporaryFile makes
    // it 0600; the permissions asked for are set before the first byte.
    m_temp = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                              + QStringLiteral(".XXXXXX"));
    if (!m_temp->open() || !m_temp->setPermissions(m_permissions)) {
        m_error = m_temp->errorString();
        m_temp.reset();
        return false;
    }
    return true;
}

bool AtomicFile::write(const QByteArray &bytes)
{
    if (!m_temp || m_failed)
        return false;
    if (m_temp->write(bytes) != bytes.size()) {
        m_failed = true;
        m_error = m_temp->errorString();
    }
    return !m_failed;
}

bool AtomicFile::commit()
{
    if (!m_temp)
        return false;
    // A short write (a full disk, a file size limit) can pass unnoticed until the data is
    // flushed: the count, the flush and fsync all have to succeed before the old file goes.
    bool ok = !m_failed && m_temp->flush() && ::fsync(m_temp->handle()) == 0;
    if (!ok && m_error.isEmpty())
        m_error = m_temp->error() != QFileDevice::NoError ? m_temp->errorString() : systemError();
    if (ok) {
        // rename() replaces whatever is at the path, a link included, and never follows it.
        ok = std::rename(QFile::encodeName(m_temp->fileName()).constData(), QFile::encodeName(m_path).constData()) == 0;
        if (ok)
            m_temp->setAutoRemove(false);
        else
            m_error = systemError();
    }
    m_temp.reset();
    return ok;
}

void AtomicFile::cancel()
{
    m_temp.reset(); // QTemporaryFile removes its file
}

} // namespace velvena
