// The archive library as the program has it: loaded on the first archive, in a process that was
// not linked with it (as the program is not), and what it writes reads back whole.
#include "TestSupport.h"
#include "core/ZipLibrary.h"
#include "maintenance/BackupControl.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace velvena;

namespace {

// Looks for the library in the process's own memory map, so one loaded at run time is seen too. A
// map that can't be opened also gives false.
bool archiveLibraryLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libzip.so");
}

} // namespace

class TestZipArchive : public QObject {
    Q_OBJECT

private slots:
    void theFirstArchiveLoadsTheLibraryAndReadsBackWhole()
    {
        QVERIFY2(!archiveLibraryLoaded(), "the test must run in a process without the archive library");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("DB.mdb"));
        QByteArray bytes(300'000, Qt::Uninitialized);
        // The fixed seed gives the same bytes on each run. About one byte in four takes any value
        // from 0 to 255, the others are a, b or c, so the data compresses yet holds zeros and high
        // bytes.
        QRandomGenerator gen(11);
        for (char &c : bytes)
            c = char(gen.bounded(4) == 0 ? gen.bounded(256) : 'a' + gen.bounded(3));
        {
            // The inner scope closes the file, which flushes it before it is archived.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), qint64(bytes.size()));
        }
        const QString archive = dir.filePath(QStringLiteral("BackupDB.zip"));
        QString why;
        QVERIFY2(ZipSingleFile(archive, file, QStringLiteral("Копия DB.mdb"), why), qPrintable(why));
        QVERIFY(archiveLibraryLoaded());

        const ZipCalls *z = Zip(&why);
        QVERIFY2(z, qPrintable(why));
        int code = 0;
        zip_t *zip = z->open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
        QVERIFY(zip);
        const zip_int64_t index = z->nameLocate(zip, "Копия DB.mdb", 0);
        QVERIFY(index >= 0);
        zip_file_t *part = z->fopenIndex(zip, zip_uint64_t(index), 0);
        QVERIFY(part);
        // The 16 spare bytes let an entry longer than the source show as a size mismatch instead
        // of being cut to fit.
        QByteArray read(bytes.size() + 16, '\0');
        qint64 got = 0;
        // One read may return less than asked, so it repeats until 0 (end) or a negative error,
        // which leaves the result short.
        for (zip_int64_t n; (n = z->fread(part, read.data() + got, zip_uint64_t(read.size() - got))) > 0;)
            got += n;
        z->fclose(part);
        z->discard(zip);
        read.truncate(got);
        QCOMPARE(read, bytes);
    }
};

QTEST_GUILESS_MAIN(TestZipArchive)
#include "tst_ziparchive.moc"
