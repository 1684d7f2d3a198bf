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

// Reads or writes all `size` bytes, going on after an interrupted call: the bytes moved, fewer
// when the file ended or failed first.
template <typename Io, typename Bytes>
qsizetype moveAll(Io io, int fd, Bytes data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = io(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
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
    // From the nearest folder that is there down to `path`, each missing level made 0700: the
    // levels QDir::mkpath would make take the umask's mode, open to everyone.
    QStringList missing;
    QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo(at).isDir()) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at)
            return false;
        at = parent;
    }
    for (const QString &level : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(level).constData(), 0700) != 0 && !QFileInfo(level).isDir())
            return false;
    }
    return true;
}

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error, bool ownerOnly)
{
    AtomicFile f(path, ownerOnly ? kOwnerOnly : kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const bool ok = f.open() && f.write(bytes) && f.commit();
    if (!ok && error)
        *error = f.errorString();
    return ok;
}

bool WriteFileIfChanged(const QString &path, const QByteArray &bytes, QString *error, bool ownerOnly, bool *written)
{
    if (written)
        *written = false;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    const mode_t allowed = ownerOnly ? 0600 : 0644;
    if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777 & ~allowed) == 0
        && st.st_size == off_t(bytes.size())) {
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            QByteArray held(bytes.size(), Qt::Uninitialized);
            const qsizetype done = moveAll(::read, fd, held.data(), held.size());
            ::close(fd);
            if (done == held.size() && held == bytes)
                return true;
        }
    }
    if (!WriteFileAtomically(path, bytes, error, ownerOnly))
        return false;
    if (written)
        *written = true;
    return true;
}

bool WriteFileIfMissing(const QString &path, const QByteArray &bytes, QString *error, bool *written)
{
    if (written)
        *written = false;
    // exists() follows a link: a link to a file of the user's stays, one that leads nowhere
    // counts as missing and is replaced below, by the rename, never written through.
    if (QFileInfo::exists(path))
        return true;
    if (!WriteFileAtomically(path, bytes, error))
        return false;
    if (written)
        *written = true;
    return true;
}

bool AppendToFile(const QString &path, const QByteArray &bytes)
{
    MakeOwnerOnlyFolder(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(name.constData(), flags, 0600);
    if (fd < 0 && errno == ELOOP) {
        // A link in the file's place: it goes, and the lines go on in a file of the program's own.
        struct stat st {};
        if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(name.constData()) == 0)
            fd = ::open(name.constData(), flags | O_EXCL, 0600);
    }
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    const qsizetype done = moveAll(::write, fd, bytes.constData(), bytes.size());
    ::close(fd);
    return done == bytes.size();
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
    if (!MakeOwnerOnlyFolder(info.absolutePath())) {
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
