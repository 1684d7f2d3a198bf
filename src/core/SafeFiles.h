#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <memory>

class QTemporaryFile;

namespace velvena {

// The home folder holds the salon's clients, its staff's password hashes and the passwords of
// the database and the gateways: what the program writes there is its owner's alone, and a
// symbolic link planted in place of one of its files is replaced, never written through.

inline constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kOwnerOnlyProgram = kOwnerOnly | QFileDevice::ExeOwner;

// Narrows an existing file to its owner (an older program may have left it open to everyone).
// A symbolic link is left alone: what it points to is not ours to change. True when the file is
// missing or narrowed.
bool RestrictToOwner(const QString &path);

// Makes `path` an empty file of mode 0600 when there is none, so that whatever a library writes
// into it afterwards (SQLite, libzip) is its owner's alone from the first byte. A link found there
// is removed first; an existing file is narrowed.
bool CreateOwnerOnlyFile(const QString &path, QString *error = nullptr);

// Makes the folder (with its parents) when missing; every folder made here is its owner's alone.
bool MakeOwnerOnlyFolder(const QString &path);

// A file written whole and put in the place of `path` in one step (rename): a reader sees the
// old file or the new one, never half of one. Unlike QSaveFile, which writes to the target of a
// link, a link found at `path` is itself replaced. The new file has `permissions` from its first
// byte; its folder is made when missing.
class AtomicFile {
public:
    explicit AtomicFile(QString path, QFileDevice::Permissions permissions = kOwnerOnly);
    ~AtomicFile(); // an uncommitted file is dropped
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    bool open();
    // False on a short write; the file is then never committed.
    bool write(const QByteArray &bytes);
    // Flushes and puts the file in place; false (with errorString()) when anything failed.
    bool commit();
    void cancel();
    QString errorString() const { return m_error; }
    QString fileName() const { return m_path; }

private:
    QString m_path;
    QFileDevice::Permissions m_permissions;
    std::unique_ptr<QTemporaryFile> m_temp;
    bool m_failed = false;
    QString m_error;
};

// The one way the program writes a whole file in its home: `bytes` in a new file renamed into the
// place of `path` (AtomicFile), its folder made when missing. The old file stays whole when
// anything fails, and `error` says what. A link at `path` is replaced, never written through. The
// program's files are their owner's alone (mode 0600 from the first byte); `ownerOnly` false lets
// others read the file.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                         bool ownerOnly = true);

// WriteFileAtomically, unless the file at `path` already holds exactly `bytes`: a file of the
// program's own (not a link) with no more than the permissions it would get. Saving settings
// that did not change then costs a read, not a flush to the disk. True when the file holds
// `bytes` (`written` says whether this call wrote it).
bool WriteFileIfChanged(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                        bool ownerOnly = true, bool *written = nullptr);

// A shipped file put in place when the home lacks it (a sound, a report template): nothing is
// written when something stands at `path` already, a link to the user's own file included; a
// link that leads nowhere is replaced by the file itself, never followed. True when the file is
// there (`written` says whether this call wrote it).
bool WriteFileIfMissing(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                        bool *written = nullptr);

// Appends `bytes` to `path` (errors.txt, the debug timing) in one write, creating it with mode
// 0600. A link found at `path` is never appended through: it is removed and a file of the
// program's own starts in its place.
bool AppendToFile(const QString &path, const QByteArray &bytes);

} // namespace velvena
