// Reading the files a salon imports: delimited text in its encodings, cut into records and
// fields, the first sheet of .xlsx and .xls books, files that are none of these, and the values
// that fields give. Nothing here needs a database.
#include "ImportTestFiles.h"
#include "TestSupport.h"
#include "clients/ImportFile.h"
#include "queries/ImportQueries.h"

#include <QtEndian>
#include <algorithm>

using namespace velvena;
using namespace velvena::test;

class TestImportFile : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        SetXlsReaderCommand({QStringLiteral(VELVENA_XLS_READER), {}, 30000});
    }
    void cleanup() { m_dir.reset(); }

    // ---- Reading ----

    void decodesByMarkOrContent_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        const QString text = "Ёлкина Анна;+7 916;5\n";
        QTest::newRow("UTF-8 с меткой") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << "UTF-8";
        QTest::newRow("UTF-8 без метки") << text.toUtf8() << "UTF-8";
        QTest::newRow("UTF-16LE") << utf16(text, true) << "UTF-16LE";
        QTest::newRow("UTF-16BE") << utf16(text, false) << "UTF-16BE";
        QTest::newRow("Windows-1251") << cp1251(text) << "Windows-1251";
    }
    void decodesByMarkOrContent()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        QString used;
        QCOMPARE(DecodeImportText(bytes, &used), QString("Ёлкина Анна;+7 916;5\n"));
        QCOMPARE(used, encoding);
        // The same through a file: read as text whatever its name.
        ImportFileData file;
        QString why;
        QVERIFY2(ReadImportFile(writeFile("a.txt", bytes), file, &why), qPrintable(why));
        QCOMPARE(file.kind, ImportFileData::Kind::Text);
        QCOMPARE(describe(ImportRecords(file, ";")), QString("1:Ёлкина Анна|+7 916|5"));
    }

    void cutsRecordsIntoFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("records");
        QTest::newRow("простые строки, CR LF") << "a;b;c\r\nd;e;f\r\n" << ";" << "1:a|b|c / 2:d|e|f";
        QTest::newRow("короткая строка и лишние поля") << "a\nb;c;d;e" << ";" << "1:a / 2:b|c|d|e";
        QTest::newRow("пустое поле в конце") << "a;b;\n" << ";" << "1:a|b|";
        QTest::newRow("разделитель из двух знаков") << "a||b|c||d" << "||" << "1:a|b|c|d";
        QTest::newRow("разделитель-табуляция") << "a\tb;c\td" << "\t" << "1:a|b;c|d";
        QTest::newRow("кавычки с разделителем внутри") << "\"Анна; старшая\";5\n\"x\"\"y\";\"\"" << ";"
                                                     << "1:Анна; старшая|5 / 2:x\"y|";
        QTest::newRow("кавычки с двухзнаковым разделителем") << "\"a||b\"||c" << "||" << "1:a||b|c";
        QTest::newRow("перенос строки в кавычках") << "\"первая\r\nвторая\";1\nb;2" << ";"
                                                  << "1:первая\nвторая|1 / 3:b|2";
        QTest::newRow("пустые строки пропускаются") << "a;1\n\n ; \nb;2" << ";" << "1:a|1 / 4:b|2";
        QTest::newRow("незакрытая кавычка - обычный знак") << "x;1\n\"13;2\nc;3" << ";"
                                                         << "1:x|1 / 2:\"13|2 / 3:c|3";
        QTest::newRow("кавычка закрывается на другой строке") << "\"12;1\n\"13;2" << ";" << "1:12;1\n13|2";
        QTest::newRow("кавычка не в начале поля") << "ООО \"Ромашка\";1" << ";" << "1:ООО \"Ромашка\"|1";
        QTest::newRow("концы строк CR") << "a;1\rb;2\r" << ";" << "1:a|1 / 2:b|2";
        QTest::newRow("без разделителя - одно поле") << "a;1\nb;2" << "" << "1:a;1 / 2:b;2";
        QTest::newRow("пустой файл") << "" << ";" << "";
    }
    void cutsRecordsIntoFields()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(QString, records);
        QCOMPARE(describe(SplitImportText(text, separator)), records);
    }

    // ---- Large text, read in pieces ----

    // Text is read a megabyte at a time. Whatever straddles the end of a piece (a quoted field
    // with a line break and doubled quotes, a letter of two bytes, a CR LF) comes out as if it
    // were read at once, in each encoding; a file whose first megabyte is plain ASCII and whose
    // Windows-1251 letters come later is still found to be Windows-1251.
    void readsLargeTextInPieces_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("UTF-8") << "UTF-8";
        QTest::newRow("Windows-1251") << "Windows-1251";
        QTest::newRow("UTF-16LE") << "UTF-16LE";
    }
    void readsLargeTextInPieces()
    {
        QFETCH(QString, encoding);
        const bool wide = encoding == "UTF-16LE";
        auto encode = [&](const QString &t) {
            return encoding == "UTF-8" ? t.toUtf8() : wide ? utf16(t, true) : cp1251(t);
        };
        const QString tricky = "\"Анна \"\"Ц\"\" \r\nвторая\";Ё\r\nlast;1\r\n";
        const qsizetype pieceChars = wide ? (1024 * 1024 - 2) / 2 : 1024 * 1024;
        QString filler;
        const int lines = int(pieceChars / 11) - 8;
        for (int i = 0; i < lines; ++i)
            filler += QString("f%1;1\r\n").arg(i, 6, 10, QLatin1Char('0'));
        const QString tail = QString("z;2\r\n").repeated(10);
        // The tricky record starts from 45 characters before the piece's end to just after it.
        for (qsizetype start = pieceChars - 45; start <= pieceChars + 1; ++start) {
            const qsizetype pad = start - filler.size() - 3; // "x...x;1\r\n" before it
            QVERIFY(pad >= 1);
            const QString text = filler + QString(pad, 'x') + ";1\r\n" + tricky + tail;
            ImportFileData file;
            QString why;
            QList<qint64> steps;
            qint64 total = 0;
            QVERIFY2(ReadImportFile(writeFile("big.csv", encode(text)), file, &why, ";",
                                    [&](qint64 done, qint64 all) {
                                        steps << done;
                                        total = all;
                                        return true;
                                    }),
                     qPrintable(why));
            QCOMPARE(file.encoding, encoding);
            QCOMPARE(file.rows.size(), qsizetype(lines + 13));
            const qsizetype n = lines;
            QCOMPARE(describe({file.rows.at(n), file.rows.at(n + 1), file.rows.at(n + 2), file.rows.at(n + 3)}),
                     QString("%1:%2|1 / %3:Анна \"Ц\" \nвторая|Ё / %4:last|1 / %5:z|2")
                         .arg(lines + 1).arg(QString(pad, 'x')).arg(lines + 2).arg(lines + 4).arg(lines + 5));
            // Two pieces in each of the two passes, counted up to the whole.
            QCOMPARE(steps.size(), 4);
            QVERIFY(std::is_sorted(steps.begin(), steps.end()) && steps.first() > 0);
            QCOMPARE(steps.last(), total);
        }
    }

    // A read stopped from its progress ends without rows and says so.
    void readStopsWhenAsked()
    {
        QByteArray text;
        for (int i = 0; i < 150000; ++i)
            text += QString("Клиент %1;7900%1\n").arg(i).toUtf8();
        const QString path = writeFile("big.csv", text);
        ImportFileData file;
        QString why;
        int calls = 0;
        QVERIFY(!ReadImportFile(path, file, &why, ";", [&](qint64, qint64) { return ++calls < 3; }));
        QCOMPARE(calls, 3);
        QCOMPARE(why, QString("чтение файла прервано"));
        QVERIFY(file.isEmpty());
        QVERIFY2(ReadImportFile(path, file, &why, ";", [&](qint64, qint64) { return true; }), qPrintable(why));
        QCOMPARE(file.rows.size(), 150000);
        QCOMPARE(describe({file.rows.at(149999)}), QString("150000:Клиент 149999|7900149999"));
        // Another separator cuts the same file again.
        QCOMPARE(describe(ImportRecords(file, ",").mid(0, 1)), QString("1:Клиент 0;79000"));
    }

    void readsTheFirstSheetOfAnXlsxBook()
    {
        const QByteArray book = makeXlsx({{"Имя", "Телефон", "Скидка", "Флаг"},
                                          {"Иванова <Анна> & Co", "n:79161234567", "n:7.5", "b:1"},
                                          {"i:Петров", "=", "n:1.5E+3"},
                                          {"i: "},
                                          {"n:0.30000000000000004", "b:0"}},
                                         "Клиенты");
        QList<ImportLine> rows;
        QString sheet, why;
        QVERIFY2(ReadXlsxSheet(book, rows, &sheet, &why), qPrintable(why));
        QCOMPARE(sheet, QString("Клиенты"));
        QCOMPARE(describe(rows), QString("1:Имя|Телефон|Скидка|Флаг / 2:Иванова <Анна> & Co|79161234567|7.5|1 / "
                                         "3:Петров||1500 / 5:0.3|0"));
        // Through a file, whatever its name says.
        ImportFileData file;
        QVERIFY2(ReadImportFile(writeFile("book.csv", book), file, &why), qPrintable(why));
        QCOMPARE(file.kind, ImportFileData::Kind::Sheet);
        QCOMPARE(ImportRecords(file, "ignored").size(), 4);
    }

    // The sheet read is the first one the book shows: a hidden first sheet (of lists or
    // settings) is passed over, and the status names the sheet read.
    void readsTheFirstVisibleSheet_data()
    {
        QTest::addColumn<bool>("xlsx");
        QTest::newRow("xlsx") << true;
        QTest::newRow("xls") << false;
    }
    void readsTheFirstVisibleSheet()
    {
        QFETCH(bool, xlsx);
        const QList<QStringList> rows = {{"Имя", "Телефон"}, {"Анна", "n:89120000001"}};
        const QByteArray book = xlsx ? makeXlsx(rows, "Клиенты", {}, false, true) : makeXls(rows, "Клиенты", false, false, true);
        ImportFileData file;
        QString why;
        QVERIFY2(ReadImportFile(writeFile(xlsx ? "book.xlsx" : "book.xls", book), file, &why), qPrintable(why));
        QCOMPARE(file.sheetName, QString("Клиенты"));
        QCOMPARE(describe(file.rows.toList()), QString("1:Имя|Телефон / 2:Анна|89120000001"));
    }

    // A small book whose parts unpack to more rows or more text than any salon's book holds is
    // refused with the reason, read as a stream: it never holds its parts whole.
    void compressedBookPastTheLimitsIsRefused_data()
    {
        QTest::addColumn<QByteArray>("book");
        QTest::addColumn<QString>("reason");
        const QString tail = ". Столько не бывает в книге одного салона; книга не импортирована";
        QByteArray rows = "<?xml version=\"1.0\"?><worksheet><sheetData>";
        rows.reserve(48'000'000);
        for (int r = 1; r <= 1'000'001; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c t=\"s\"><v>0</v></c></row>";
        rows += "</sheetData></worksheet>";
        QTest::newRow("строк больше миллиона")
            << makeXlsxParts(rows, "<sst><si><t>Клиент</t></si></sst>")
            << "лист слишком велик для импорта: в нём больше 1\u00a0000\u00a0000 строк" + tail;
        // One long text of the shared strings, named by a few hundred cells.
        QByteArray cells = "<?xml version=\"1.0\"?><worksheet><sheetData>";
        for (int r = 1; r <= 400; ++r)
            cells += "<row r=\"" + QByteArray::number(r) + "\"><c t=\"s\"><v>0</v></c></row>";
        cells += "</sheetData></worksheet>";
        QTest::newRow("текста больше, чем бывает")
            << makeXlsxParts(cells, "<sst><si><t>" + QByteArray(100'000, 'x') + "</t></si></sst>")
            << "лист слишком велик для импорта: в его ячейках больше 32\u00a0000\u00a0000 знаков" + tail;
        QTest::newRow("текст без разметки")
            << makeXlsxParts(cells, "<sst><si><t>" + QByteArray(3'000'000, 'x') + "</t></si></sst>")
            << "лист слишком велик для импорта: в части xl/sharedStrings.xml текст длиннее 1\u00a0048\u00a0576 знаков без "
               "разметки" + tail;
        QByteArray deep = "<?xml version=\"1.0\"?><worksheet><sheetData><row>";
        for (int i = 0; i < 100'000; ++i)
            deep += "<a>";
        QTest::newRow("вложенность") << makeXlsxParts(deep, "<sst/>")
                                     << "часть xl/worksheets/sheet1.xml книги повреждена: элементы вложены глубже 64 уровней";
    }
    void compressedBookPastTheLimitsIsRefused()
    {
        QFETCH(QByteArray, book);
        QFETCH(QString, reason);
        QVERIFY2(book.size() < 4'000'000, qPrintable(QString::number(book.size())));
        ImportFileData file;
        QString why;
        QVERIFY(!ReadImportFile(writeFile("book.xlsx", book), file, &why));
        QCOMPARE(why, reason);
        QVERIFY(file.rows.isEmpty());
    }

    // A book is read with the gauge moving, and stops when told.
    void xlsxReadShowsProgressAndStops()
    {
        QList<QStringList> rows;
        for (int i = 0; i < 20000; ++i)
            rows << QStringList{QString("Клиент %1").arg(i), QString("n:8912%1").arg(i, 7, 10, QChar('0'))};
        const QString path = writeFile("big.xlsx", makeXlsx(rows));
        QList<qint64> done;
        ImportFileData file;
        QString why;
        QVERIFY2(ReadImportFile(path, file, &why, ";", [&](qint64 d, qint64 total) {
                     done << d;
                     return d <= total;
                 }),
                 qPrintable(why));
        QCOMPARE(file.rows.size(), 20000);
        QVERIFY(done.size() > 3);
        QVERIFY(std::is_sorted(done.begin(), done.end()));
        int calls = 0;
        QVERIFY(!ReadImportFile(path, file, &why, ";", [&](qint64, qint64) { return ++calls < 3; }));
        QCOMPARE(why, QString("чтение файла прервано"));
        QCOMPARE(calls, 3);
        QVERIFY(file.rows.isEmpty());
    }

    void readsTheFirstSheetOfAnXlsBook()
    {
        const QByteArray book = makeXls({{"Имя", "Телефон"}, {"Иванова Анна", "n:79161234567"}, {"Петров", "n:12.5"}},
                                        "Прайс");
        ImportFileData file;
        QString why;
        QVERIFY2(ReadImportFile(writeFile("old.xls", book), file, &why), qPrintable(why));
        QCOMPARE(file.kind, ImportFileData::Kind::Sheet);
        QCOMPARE(file.sheetName, QString("Прайс"));
        QCOMPARE(describe(file.rows.toList()), QString("1:Имя|Телефон / 2:Иванова Анна|79161234567 / 3:Петров|12.5"));
    }

    // A book whose first listed sheet is not marked as a worksheet: the reader's own walk over its
    // records leaves it alone (it cannot be sure it would note the sheet the library reads), and
    // the book reads as the spreadsheet library reads it, not refused.
    void xlsBookTheRecordWalkCannotFollowStillReads()
    {
        QByteArray book = makeXls({{"Имя", "Дата"}, {"Иванова Анна", "date:32946"}, {"Петров", "n:12.5"}}, "Прайс");
        const QByteArray name = QByteArray::fromRawData(reinterpret_cast<const char *>(u"Прайс"), 10);
        const qsizetype at = book.indexOf(name);
        QVERIFY(at > 8);
        book[at - 3] = 1; // the sheet's kind: a macro sheet
        ImportFileData file;
        QString why;
        QVERIFY2(ReadImportFile(writeFile("old.xls", book), file, &why), qPrintable(why));
        QCOMPARE(describe(file.rows.toList()), QString("1:Имя|Дата / 2:Иванова Анна|14.03.1990 / 3:Петров|12.5"));
    }

    void refusesWhatIsNotAReadableFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray book = makeXlsx({{"a"}});
        QTest::newRow("xlsx из текста") << "a.xlsx" << QByteArray("Имя;Телефон\n") << "не является книгой .xlsx";
        QTest::newRow("обрезанный zip") << "a.xlsx" << book.left(book.size() / 2) << "не является книгой .xlsx";
        QTest::newRow("zip без книги") << "a.xlsx" << makeXlsx({}).replace("xl/workbook.xml", "xl/workbook.xmX")
                                       << "xl/workbook.xml";
        QTest::newRow("испорченный XML листа")
            << "a.xlsx" << makeXlsx({{"a"}}, "Лист1", "<worksheet><sheetData><row><c><v>1</v></row>") << "повреждена";
        QTest::newRow("xls с мусором") << "a.xls" << QByteArray("\x00\x01\x02\x03garbage", 11) << "не является книгой .xls";
        QTest::newRow("OLE2 без книги") << "a.xls" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\x07')
                                        << "не читается как книга .xls";
        QTest::newRow("двоичный csv") << "a.csv" << QByteArray("a;b\0c", 5) << "двоичные данные";
        const QByteArray xls = makeXls({{"Имя", "Телефон"}, {"Иванова Анна", "n:79161234567"}});
        QTest::newRow("обрезанная книга xls") << "a.xls" << xls.left(520) << "не читается";
        QTest::newRow("xls с испорченным потоком") << "a.xls" << xls.left(512) + QByteArray(xls.size() - 512, '\xff')
                                                   << "не читается";
        // The compound file's own structure broken: refused at once, whatever the library would
        // make of it. The test book keeps its FAT in sector 0, its directory in sector 1 and the
        // book's stream from sector 2 to the end.
        const QString damaged = "файл не читается как книга .xls: структура файла повреждена";
        auto fatEntry = [&](quint32 sector, quint32 next) {
            QByteArray b = xls;
            qToLittleEndian(next, b.data() + 512 + 4 * sector);
            return b;
        };
        const quint32 lastSector = quint32(xls.size() / 512 - 2);
        QTest::newRow("цепочка книги по кругу") << "a.xls" << fatEntry(lastSector, 2) << damaged;
        QTest::newRow("цепочка книги за конец файла") << "a.xls" << fatEntry(lastSector, 4000) << damaged;
        QTest::newRow("цепочка каталога по кругу") << "a.xls" << fatEntry(1, 1) << damaged;
        QByteArray farFat = xls;
        qToLittleEndian(quint32(0x100000), farFat.data() + 0x4C);
        QTest::newRow("FAT за концом файла") << "a.xls" << farFat << damaged;
        QTest::newRow("обрезанная FAT") << "a.xls" << xls.left(700) << damaged;
    }
    void refusesWhatIsNotAReadableFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        ImportFileData file;
        QString why;
        QVERIFY(!ReadImportFile(writeFile(name, bytes), file, &why));
        QVERIFY2(!why.isEmpty() && why.contains(reason), qPrintable(why));
        QVERIFY(file.rows.isEmpty() && file.head.isEmpty());
        QVERIFY(!ReadImportFile(m_dir->filePath("нет такого.csv"), file, &why));
        QVERIFY(why.contains("не открывается"));
    }

    // Dates and times read as the cells show them, in the program's own forms, in both kinds of
    // book; a number in a money format stays a number. Cells that hold no value to take (a
    // formula without a stored result, an error) are kept aside with where they are.
    void bookCellsReadAsTheyShow_data()
    {
        QTest::addColumn<bool>("xlsx");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem"); // what is said of the cell B2, or empty
        for (const bool xlsx : {true, false}) {
            const char *kind = xlsx ? "xlsx" : "xls";
            auto row = [&](const char *name, bool date1904, const QString &cell, const QString &text,
                           const QString &problem = QString()) {
                QTest::addRow("%s: %s", kind, name) << xlsx << date1904 << cell << text << problem;
            };
            row("дата", false, "date:32946", "14.03.1990");
            row("дата до 1 марта 1900", false, "date:59", "28.02.1900");
            row("дата 1 марта 1900", false, "date:61", "01.03.1900");
            row("время", false, "time:0.5625", "13:30");
            row("время с секундами", false, "time:0.56251157407", "13:30:01");
            row("дата и время", false, "dt:45396.75", "14.04.2024 18:00");
            row("система дат 1904", true, "date:31484", "14.03.1990");
            row("денежный формат", false, "money:1500.5", "1500.5");
            row("русский формат даты", false, "cdate:45396", "14.04.2024");
            row("русский формат даты, система 1904", true, "cdate:31484", "14.03.1990");
            row("русский формат даты и времени", false, "cdt:45396.75", "14.04.2024 18:00");
            row("русский формат, не дата", false, "cdate:-5", "", "ячейка B2: «-5» не дата");
            row("формула со значением", false, "fv:42", "42");
            row("формула с текстом", false, "fs:Стрижка", "Стрижка");
            row("формула с датой", false, "fdate:45396", "14.04.2024");
            row("ошибка", false, "err:#DIV/0!", "", "ячейка B2: ошибка «#DIV/0!»");
            row("ошибка #NAME?", false, "err:#NAME?", "", "ячейка B2: ошибка «#NAME?»");
            row("формула с ошибкой", false, "ferr:#N/A", "", "ячейка B2: ошибка «#N/A»");
            row("формула с ошибкой #REF!", false, "ferr:#REF!", "", "ячейка B2: ошибка «#REF!»");
            row("формула без значения", false, "fx:A1/0", "", "ячейка B2: формула без сохранённого значения");
        }
        QTest::addRow("xls: число RK в русском формате даты") << false << false << "rkdate:45396" << "14.04.2024" << "";
        QTest::addRow("xlsx: 29 февраля 1900") << true << false << "date:60" << "" << "ячейка B2: «60» не дата";
    }
    void bookCellsReadAsTheyShow()
    {
        QFETCH(bool, xlsx);
        QFETCH(bool, date1904);
        QFETCH(QString, cell);
        QFETCH(QString, text);
        QFETCH(QString, problem);
        const QList<QStringList> rows = {{"Имя", "Значение"}, {"Анна", cell, "после"}};
        // An .xls book as large books keep it, and as small ones do, in the mini stream.
        for (const bool small : xlsx ? QList<bool>{false} : QList<bool>{false, true}) {
            const QByteArray book = xlsx ? makeXlsx(rows, "Лист1", {}, date1904) : makeXls(rows, "Лист1", date1904, small);
            ImportFileData file;
            QString why;
            QVERIFY2(ReadImportFile(writeFile(xlsx ? "book.xlsx" : "book.xls", book), file, &why), qPrintable(why));
            QCOMPARE(file.rows.size(), 2);
            const ImportLine &line = file.rows.at(1);
            QCOMPARE(line.line, 2);
            QCOMPARE(line.fields.value(1), text);
            QCOMPARE(line.fields.value(2), QString("после"));
            QCOMPARE(line.unreadable.value(1), problem);
            QCOMPARE(line.unreadable.size(), problem.isEmpty() ? 0 : 1);
        }
    }

    // The .xls reader runs apart from the program: whatever becomes of it (it crashes, hangs, stops
    // half-way, answers garbage or what does not fit the sheet), the file is said to be
    // unreadable, nothing of it is kept, and the next book reads as before.
    void xlsReaderFaultIsAnUnreadableFile_data()
    {
        QTest::addColumn<QString>("script"); // sh -c script, with $0 the real reader and $1 the book
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("reason");
        const QString damaged = "файл не читается как книга .xls: чтение книги вернуло повреждённые данные";
        QTest::newRow("падает") << "kill -SEGV $$" << 30000 << "файл не читается как книга .xls: чтение книги прервалось аварийно";
        QTest::newRow("abort") << "kill -ABRT $$" << 30000 << "файл не читается как книга .xls: чтение книги прервалось аварийно";
        QTest::newRow("выходит с ошибкой") << "\"$0\" \"$1\"; exit 3" << 30000
                                           << "файл не читается как книга .xls: чтение книги прервалось аварийно";
        QTest::newRow("зависает") << "exec sleep 30" << 200 << "файл не читается как книга .xls: чтение книги не закончилось за 1 с";
        QTest::newRow("обрывает ответ") << "\"$0\" \"$1\" | head -c 30" << 30000 << damaged;
        QTest::newRow("ответ без конца") << "\"$0\" \"$1\" | head -c -5" << 30000 << damaged;
        QTest::newRow("лишнее после конца") << "\"$0\" \"$1\"; printf x" << 30000 << damaged;
        QTest::newRow("мусор") << "printf 'garbage'" << 30000 << damaged;
        QTest::newRow("пусто") << "true" << 30000 << damaged;
        // A sheet of one cell, and a cell outside it.
        QTest::newRow("ячейка вне листа") << R"(printf 'VXLS\001D\001\0\0\0\001\0\0\0C\005\0\0\0\0\0\0\0\003\001\0\0\0xZ\001\0\0\0')"
                                          << 30000 << damaged;
        // A text longer than the answer.
        QTest::newRow("длина текста") << R"(printf 'VXLS\001N\377\377\377\177abc')" << 30000 << damaged;
        QTest::newRow("неверный счёт") << R"(printf 'VXLS\001D\001\0\0\0\001\0\0\0Z\007\0\0\0')" << 30000 << damaged;
        // The date system is said once, before any cell, and is 0 or 1.
        QTest::newRow("система дат после ячейки")
            << R"(printf 'VXLS\001D\001\0\0\0\001\0\0\0C\0\0\0\0\0\0\0\0\003\001\0\0\0xM\001Z\001\0\0\0')" << 30000 << damaged;
        QTest::newRow("система дат дважды") << R"(printf 'VXLS\001D\001\0\0\0\001\0\0\0M\001M\000Z\0\0\0\0')" << 30000 << damaged;
        QTest::newRow("неверная система дат") << R"(printf 'VXLS\001D\001\0\0\0\001\0\0\0M\002Z\0\0\0\0')" << 30000 << damaged;
        QTest::newRow("неизвестный вид ячейки")
            << R"(printf 'VXLS\001D\001\0\0\0\001\0\0\0C\0\0\0\0\0\0\0\0\012Z\001\0\0\0')" << 30000 << damaged;
        // A number with its format, whose format code runs past the answer.
        QTest::newRow("код формата длиннее ответа")
            << R"(printf 'VXLS\001D\001\0\0\0\001\0\0\0C\0\0\0\0\0\0\0\0\011\0\0\0\0\0\0\0\0\244\0\377\377\377\177Z\001\0\0\0')"
            << 30000 << damaged;
    }
    void xlsReaderFaultIsAnUnreadableFile()
    {
        QFETCH(QString, script);
        QFETCH(int, timeoutMs);
        QFETCH(QString, reason);
        const QString book = writeFile("book.xls", makeXls({{"Имя", "Телефон"}, {"Иванова Анна", "n:79161234567"}}));
        SetXlsReaderCommand({"/bin/sh", {"-c", script, VELVENA_XLS_READER}, timeoutMs});
        ImportFileData file;
        QString why;
        QVERIFY(!ReadImportFile(book, file, &why));
        QCOMPARE(why, reason);
        QVERIFY(file.rows.isEmpty());

        SetXlsReaderCommand({VELVENA_XLS_READER, {}, 30000});
        QVERIFY2(ReadImportFile(book, file, &why), qPrintable(why));
        QCOMPARE(describe(file.rows.toList()), QString("1:Имя|Телефон / 2:Иванова Анна|79161234567"));
    }

    // A reader that cannot be started is said so, with the program it looked for.
    void missingXlsReaderIsSaid()
    {
        SetXlsReaderCommand({m_dir->filePath("нет-такой-программы"), {}, 30000});
        ImportFileData file;
        QString why;
        QVERIFY(!ReadImportFile(writeFile("book.xls", makeXls({{"a"}})), file, &why));
        QVERIFY2(why.startsWith("не удаётся запустить чтение книг .xls") && why.contains("нет-такой-программы"), qPrintable(why));
    }

    // ---- Values ----

    void fieldTextBecomesAValue_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value"); // invalid: the column's default; a string: the reason
        const int clients = kImportClients, goods = kImportGoods, services = kImportServices;
        QTest::newRow("скидка с пробелами") << clients << "discount" << " 15 " << QVariant(qint64(15));
        QTest::newRow("скидка 2,5 - к чётному") << clients << "discount" << "2,5" << QVariant(qint64(2));
        QTest::newRow("скидка больше 100") << clients << "discount" << "150" << QVariant("от 0 до 100");
        QTest::newRow("скидка не число") << clients << "discount" << "десять" << QVariant("не число");
        QTest::newRow("пустая скидка") << clients << "discount" << "" << QVariant();
        QTest::newRow("цена с группами и запятой") << services << "sprice" << "1 234,567" << QVariant(1234.57);
        QTest::newRow("цена 1,234.5") << goods << "price" << "1,234.5" << QVariant(1234.5);
        QTest::newRow("отрицательная цена") << goods << "price_purchase" << "-1" << QVariant("от 0 до");
        QTest::newRow("количество дробное") << goods << "icount" << "-2,25" << QVariant(-2.25);
        QTest::newRow("ID ноль") << clients << "id" << "0" << QVariant("от 1 до");
        QTest::newRow("ID дробный") << goods << "id" << "3.5" << QVariant("не целое");
        QTest::newRow("ID") << goods << "id" << "42" << QVariant(qint64(42));
        QTest::newRow("доступность да") << goods << "active" << "Да" << QVariant(true);
        QTest::newRow("доступность 0") << goods << "active" << "0" << QVariant(false);
        QTest::newRow("доступность непонятна") << goods << "active" << "может быть" << QVariant("не «да»");
        QTest::newRow("текст 255 знаков") << clients << "sname" << QString(255, QChar(0x0416))
                                          << QVariant(QString(255, QChar(0x0416)));
        QTest::newRow("текст 256 знаков") << clients << "sname" << QString(256, 'a') << QVariant("длиннее 255");
    }
    void fieldTextBecomesAValue()
    {
        QFETCH(int, target);
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        const ImportField *field = nullptr;
        for (const ImportField &fd : ImportTargets().at(target).fields)
            if (fd.column == column)
                field = &fd;
        QVERIFY(field);
        QString reason;
        const std::optional<QVariant> v = ImportValue(*field, text, &reason);
        const bool refused = value.metaType().id() == QMetaType::QString && field->kind != ImportKind::Text;
        const bool refusedText = field->kind == ImportKind::Text && text.size() > 255;
        if (refused || refusedText) {
            QVERIFY(!v);
            QVERIFY2(reason.startsWith(field->label + ": ") && reason.contains(value.toString()), qPrintable(reason));
            return;
        }
        QVERIFY2(v, qPrintable(reason));
        QCOMPARE(*v, value);
    }
};

VELVENA_TEST_MAIN(TestImportFile)
#include "tst_importfile.moc"
