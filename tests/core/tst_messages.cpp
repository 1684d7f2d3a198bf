// The event log, the error file for exceptions that reach the application, the error window and
// the event log window.
#include "TestSupport.h"
#include "core/database/QueryCore.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "shell/ErrorDetailWindow.h"
#include "core/EventLog.h"
#include "shell/ExceptionHandler.h"
#include "shell/LogsWindow.h"
#include "shell/SplashWindow.h"
#include "core/database/SqlDataset.h"
#include "shell/Startup.h"

#include <QDateTimeEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QRegularExpression>
#include <csignal>
#include <cstring>
#include <elf.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velvena;

namespace {
// Whether the ELF file has a .debug_line section, read from its section headers.
bool hasLineTables(const QString &path)
{
    // The whole file is read into memory, and each later access is checked against its size, so a
    // cut or foreign file gives false.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray elf = file.readAll();
    Elf64_Ehdr head;
    // The size is checked first, so that reading the class byte stays within the data. Other word
    // sizes are refused because the structures used here are the 64-bit ones.
    if (elf.size() < qsizetype(sizeof head) || !elf.startsWith(ELFMAG) || elf.at(EI_CLASS) != ELFCLASS64)
        return false;
    // Copied out rather than cast, because the byte array promises no alignment for the structure.
    memcpy(&head, elf.constData(), sizeof head);
    // The step between headers is the one the file states, not the size of the structure. With a
    // table at 10000 and a step of 64, header 3 starts at 10192. A header that would run past the
    // end is refused and out is left untouched.
    auto section = [&](int i, Elf64_Shdr &out) {
        const qsizetype at = qsizetype(head.e_shoff) + qsizetype(i) * head.e_shentsize;
        if (at < 0 || at + qsizetype(sizeof out) > elf.size())
            return false;
        memcpy(&out, elf.constData() + at, sizeof out);
        return true;
    };
    // Section names are kept in a section of their own, whose index is in the file header. Each
    // sh_name is an offset into it.
    Elf64_Shdr names;
    if (!section(head.e_shstrndx, names))
        return false;
    for (int i = 0; i < head.e_shnum; ++i) {
        Elf64_Shdr s;
        // An unreadable header yields -1, which puts the name one byte before the table, so the
        // lower bound below rejects it: 4999 for a table at 5000. The unset s is not read in that
        // case.
        const qsizetype name = qsizetype(names.sh_offset) + (section(i, s) ? qsizetype(s.sh_name) : -1);
        // The comparison stops at a zero byte, and a QByteArray from readAll() ends with one, so a
        // name at the very end of the file is not read beyond it.
        if (name >= qsizetype(names.sh_offset) && name < elf.size()
            && qstrcmp(elf.constData() + name, ".debug_line") == 0)
            return true;
    }
    return false;
}

QStringList fileLines(const QString &path)
{
    // A missing file gives an empty list, the same as an empty file. Empty parts are skipped, so
    // the newline that ends the last line does not count as a further line.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Throws out of an event handler when sent a QEvent::User and treats other events as a QObject
// does. It has no Q_OBJECT, so its meta-object calls it QObject, which is the receiver name the
// tests expect in errors.txt.
class Thrower : public QObject {
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("запись не сохранена");
        return QObject::event(e);
    }
};
} // namespace

// Covers how events and errors are recorded and shown. Each test gets a newly opened program from
// init() and loses it in cleanup(). The application object outlives them all and is lent the
// current context, because exceptions thrown in event handlers are caught there and need a context
// to be written down.
class TestMessages : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // These three point into the fixture and are not owned. They are set again by init() and are
    // valid until cleanup() closes it.
    AppContext *m_ctx = nullptr;
    RecordingMessageSink *m_msgs = nullptr;
    FixedClock *m_clock = nullptr;

    T_DB &db() { return f.db(); }

private slots:
    void init()
    {
        // The clock stands at noon on 10 March 2026 unless a test moves it, so stamps and date
        // ranges can be compared exactly.
        VELVENA_OPEN_APP(f, QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
        m_ctx = f.ctx.get();
        m_msgs = f.msgs;
        m_clock = f.clock;
        // The cast holds because main() below makes a VelvenaApplication, not a plain
        // QApplication.
        static_cast<VelvenaApplication *>(qApp)->setContext(m_ctx);
    }
    void cleanup()
    {
        // The application must let go of the context before the fixture closes it. The presenter
        // is cleared too, since the tests install lambdas that refer to their own local variables,
        // which are gone by now.
        static_cast<VelvenaApplication *>(qApp)->setContext(nullptr);
        setErrorWindowPresenter({});
        f.close();
    }

    void eventLogRowsDropDoubleQuotesAndNameTheUser()
    {
        m_ctx->vars.CurrentUserID = 3;
        // Without a third argument the entry belongs to the current user, 3; with one, to the user
        // given. The apostrophe in the text must survive, while the double quotes are dropped.
        QVERIFY(WriteLog(*m_ctx, "Изменил клиента \"Иванова\" д'Артаньян"));
        QVERIFY(WriteLog(*m_ctx, "Удалил услугу", 5));
        Database &d = db().database();
        QSqlQuery q;
        QVERIFY(d.exec("SELECT user_id, actiontext, sdate FROM logs ORDER BY id", {}, &q));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 3);
        QCOMPARE(q.value(1).toString(), QString("Изменил клиента Иванова д'Артаньян"));
        QCOMPARE(SqlDialect::dateTimeFromDb(q.value(2)), m_clock->now());
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 5);
        // Very long texts are cut to what the column holds rather than lost.
        QVERIFY(WriteLog(*m_ctx, QString(400, QChar(u'ж'))));
        // The 400-character entry is checked by the count alone: it must be stored as the third
        // row, however much of its text was kept.
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM logs").toInt(), 3);
    }

    void nothingIsLoggedWhileSuppressedAndFailuresGoToTheErrorFile()
    {
        m_ctx->vars.LogSuppressed = true;
        // Suppressed logging returns false like a failure, but leaves neither a row nor a line in
        // the error file. That is what tells the two apart.
        QVERIFY(!WriteLog(*m_ctx, "Загрузка базы данных"));
        QCOMPARE(db().database().scalar("SELECT COUNT(*) FROM logs").toInt(), 0);
        QVERIFY(!QFile::exists(m_ctx->paths.errorsFile()));

        m_ctx->vars.LogSuppressed = false;
        // Without its table the insert has to fail. The failure goes to errors.txt with the text
        // of the lost event, and the user sees no message.
        QVERIFY(db().database().exec("DROP TABLE logs"));
        QVERIFY(!WriteLog(*m_ctx, "Закрытие базы данных"));
        const QStringList lines = fileLines(m_ctx->paths.errorsFile());
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains("WriteLog: Не удалось записать событие \"Закрытие базы данных\""));
        QVERIFY(m_msgs->entries.empty());
    }

    void escapingExceptionLeavesOneLineAndNoWindow()
    {
        int windows = 0;
        // Counts windows instead of showing them, so an unexpected one fails the test rather than
        // waiting for a click.
        setErrorWindowPresenter([&](TErrorDetailF &) { ++windows; });
        Thrower t;
        QEvent e(QEvent::User);
        // The event goes through the application's own delivery, which catches the exception, so
        // this call returns and the test goes on.
        QCoreApplication::sendEvent(&t, &e);
        const QStringList lines = fileLines(m_ctx->paths.errorsFile());
        QCOMPARE(lines.size(), 1);
        // Day and month have two digits, the hour one or two. The anchors at both ends ensure that
        // nothing else stands on the line. The time itself is not compared.
        QVERIFY2(QRegularExpression(R"(^\[\d\d\.\d\d\.\d{4} \d{1,2}:\d\d:\d\d\] QObject: std::runtime_error: )"
                                    "запись не сохранена$")
                     .match(lines.first())
                     .hasMatch(),
                 qPrintable(lines.first()));
        QCOMPARE(windows, 0);
        QVERIFY(m_msgs->entries.empty());
    }

    void debugModeAddsTheReportLineAndOpensTheErrorWindow()
    {
        m_ctx->vars.DebugMode = true;
        ShowMsg(*m_ctx, "Не удалось сохранить запись", MsgError); // remembered, not shown
        QVERIFY(m_msgs->entries.empty());
        QString shownMessage, shownDetails;
        setErrorWindowPresenter([&](TErrorDetailF &w) {
            shownMessage = w.messageText();
            shownDetails = w.detailText();
        });
        Thrower t;
        QEvent e(QEvent::User);
        QCoreApplication::sendEvent(&t, &e);

        const QStringList lines = fileLines(m_ctx->paths.errorsFile());
        QCOMPARE(lines.size(), 2);
        // The line of the debug report comes first and has no receiver; the ordinary line with the
        // receiver follows, as it does outside debug mode.
        QVERIFY(lines[0].endsWith("] std::runtime_error: запись не сохранена"));
        QVERIFY(lines[1].endsWith("] QObject: std::runtime_error: запись не сохранена"));
        // The message remembered from ShowMsg stands above the exception's own text, so the user
        // sees what failed and why.
        QCOMPARE(shownMessage, QString("Не удалось сохранить запись\nзапись не сохранена"));
        QVERIFY(shownDetails.startsWith("Exception std::runtime_error: запись не сохранена\n"));
        // Each field starts with a newline, which makes it match at the start of a line only. The
        // date is that of the fixed clock; fields that depend on the machine are checked by name
        // alone.
        for (const char *field : {"\nDateTime: 10.03.2026 12:00:00\n", "\nVersion: 1.9.1.1 Build 764\n", "\nOS: ",
                                  "\nScreen: ", "\nPath: ", "\nDB: Data Source="})
            QVERIFY2(shownDetails.contains(QString::fromUtf8(field)), field);
    }

    void errorReportKeepsToTheNearestFramesUnlessAskedForAll()
    {
        ErrorReportInput in;
        in.exceptionClass = "std::logic_error";
        in.message = "сбой";
        for (int i = 0; i < 20; ++i)
            in.frames << StackFrame{quintptr(0x1000 + i), "velvena", QString("f%1()").arg(i), "Planner.cpp", 10 + i};
        const QString shortReport = BuildErrorReport(in);
        in.showAllFrames = true;
        const QString fullReport = BuildErrorReport(in);
        QCOMPARE(shortReport.count("    Frame at "), 8);
        QCOMPARE(fullReport.count("    Frame at "), 20);
        QVERIFY(shortReport.startsWith("Exception std::logic_error: сбой\n"));
        // The first frame appears twice: in the heading as the place of the exception, then as the
        // first entry of the dump. Addresses are padded to 16 hexadecimal digits.
        QVERIFY2(shortReport.contains("  Exception occured at $0000000000001000 (Module \"velvena\", Procedure \"f0()\", "
                                      "Unit \"Planner.cpp\", Line 10)\n  Except frame-dump:\n"
                                      "    Frame at $0000000000001000 (type: call)\n"
                                      "      Code at $0000000000001000\n"
                                      "      Module \"velvena\", Procedure \"f0()\", Unit \"Planner.cpp\", Line 10\n"
                                      "    Frame at $0000000000001001 (type: call)\n"),
                 qPrintable(shortReport));
        QVERIFY(shortReport.contains("\n____________________\nDateTime: "));

        // A fault the system raised says so on the first line.
        in.exceptionClass = "SIGSEGV";
        in.message = "Segmentation fault";
        // The input is used again with its frames; just the first line, where the mark is added,
        // matters here.
        in.osException = true;
        QVERIFY(BuildErrorReport(in).startsWith("Exception SIGSEGV: Segmentation fault (OS Exception)\n"));
    }

    // The binary, routine, source file and line of a code address come from the debug
    // information of the build; the stack of a call names its callers.
    void codeAddressesAreLocated()
    {
        const StackFrame f = LocateCode(reinterpret_cast<quintptr>(&BuildErrorReport));
        // The module is the bare file name of the program. The routine is linked into this test,
        // so that is the test's own name.
        QCOMPARE(f.module, QCoreApplication::applicationFilePath().section('/', -1));
        QVERIFY2(f.procedure.startsWith("velvena::BuildErrorReport("), qPrintable(f.procedure));
        // Source files and lines come from the line tables, which only a build with debug
        // information has; names come from the symbols, which every build keeps.
        if (!hasLineTables(QCoreApplication::applicationFilePath()))
            QSKIP("сборка без отладочной информации (нет .debug_line): файлы и строки кода не определить");
        QCOMPARE(f.unit, QString("ExceptionHandler.cpp"));
        QVERIFY(f.line > 0);
        // The list must start at the caller, with the frames of the capture itself left out.
        // Otherwise a report would name the reporting code as the place of the error.
        const QList<StackFrame> stack = currentStackFrames();
        QVERIFY(!stack.isEmpty());
        QVERIFY2(stack.first().procedure.contains("codeAddressesAreLocated"), qPrintable(stack.first().procedure));
        QCOMPARE(stack.first().unit, QString("tst_messages.cpp"));
    }

    // A fault the system raises ends the program, but leaves its line in errors.txt first, and
    // in debug mode the report marked "(OS Exception)".
    void systemFaultIsWrittenDown_data()
    {
        QTest::addColumn<bool>("debug");
        QTest::newRow("normal") << false;
        QTest::newRow("debug mode") << true;
    }
    void systemFaultIsWrittenDown()
    {
        QFETCH(bool, debug);
        m_ctx->vars.DebugMode = debug;
        // The signal ends the process that raises it, so a child does this. It works on the same
        // home as the parent, which can read errors.txt once the child has ended.
        const pid_t child = fork();
        if (child == 0) {
            // Installed in the child, so the test process keeps its own signal handling.
            installTerminateHandler(m_ctx);
            std::raise(SIGFPE);
            // Reached only if the signal did not end the child; the parent then sees a normal exit
            // and fails. Exit handlers inherited from the parent are skipped.
            _exit(0);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        // The child must die of the signal that was raised: writing the line down may not turn the
        // fault into an ordinary exit.
        QCOMPARE(WTERMSIG(status), SIGFPE);
        const QStringList lines = fileLines(m_ctx->paths.errorsFile());
        // The last line is checked because in debug mode the lines of the report come before it.
        QVERIFY2(lines.last().endsWith("] OS Exception: SIGFPE: Floating point exception"), qPrintable(lines.last()));
        const QString all = lines.join('\n');
        // One comparison serves both rows: the report must be there in debug mode and must be
        // absent otherwise.
        QCOMPARE(all.contains("] OS Exception: Exception SIGFPE: Floating point exception (OS Exception)"), debug);
        QCOMPARE(all.contains("Code at $"), debug);
    }

    void errorWindowTogglesDetailsAndSavesWhatIsShown()
    {
        TErrorDetailF w(*m_ctx);
        w.setReport("Сообщение об ошибке", "Подробный отчёт\nстрока 2");
        w.show();
        QVERIFY(!w.detailsShown());
        // Measured after show(), when the layout has settled the size; hiding the details must
        // bring back exactly this height.
        const int shortHeight = w.height();
        auto *bFull = w.findChild<QPushButton *>("bFull");
        QCOMPARE(bFull->text(), QString("Показать подробности"));
        w.toggleDetails();
        QCOMPARE(bFull->text(), QString("Скрыть подробности"));
        QVERIFY(w.detailsShown());
        QVERIFY(w.height() > shortHeight);

        const QString withDetails = f.home->path() + "/details.txt";
        // What is saved follows what is shown: the detailed report alone while details are open,
        // the message alone when they are closed.
        QVERIFY(w.saveTo(withDetails));
        QCOMPARE(fileLines(withDetails), (QStringList{"Подробный отчёт", "строка 2"}));
        w.toggleDetails();
        QCOMPARE(bFull->text(), QString("Показать подробности"));
        QCOMPARE(w.height(), shortHeight);
        const QString messageOnly = f.home->path() + "/message.txt";
        QVERIFY(w.saveTo(messageOnly));
        QCOMPARE(fileLines(messageOnly), QStringList{"Сообщение об ошибке"});
    }

    void quitFromTheErrorWindowAsksThenClosesTheDatabase()
    {
        TErrorDetailF w(*m_ctx);
        // The answers are used in turn. The first refuses, so nothing may change; the second
        // agrees, and the same question must have been asked both times.
        m_msgs->answers = {false, true};
        w.quitProgram();
        QVERIFY(db().database().isOpen());
        QVERIFY(!m_ctx->terminateRequested());
        w.quitProgram();
        QCOMPARE(m_msgs->texts(-1), (QStringList{"Вы действительно хотите выйти из программы?",
                                                 "Вы действительно хотите выйти из программы?"}));
        QVERIFY(!db().database().isOpen());
        QVERIFY(m_ctx->terminateRequested());
        // The database is closed by now, and this flag must be set along with the request to
        // terminate.
        QVERIFY(m_ctx->skipMainWindowShutdown);
    }

    void logsWindowFiltersByWholeDaysAndText()
    {
        m_ctx->vars.CurrentUserID = db().ds("USERS").value(0, "id").toInt();
        // The clock is set before each entry because WriteLog stamps it with the context's time.
        auto logAt = [&](const QDateTime &t, const QString &text) {
            m_clock->set(t);
            QVERIFY(WriteLog(*m_ctx, text));
        };
        // The four stamps lie around the edges of 1 to 5 March: a second before its first
        // midnight, on that midnight, late on the last day, and a second after the next midnight.
        // The two in the middle belong to the range.
        logAt({QDate(2026, 2, 28), QTime(23, 59, 59)}, "Добавил клиента Петрова");
        logAt({QDate(2026, 3, 1), QTime(0, 0, 0)}, "Добавил клиента Иванова");
        logAt({QDate(2026, 3, 5), QTime(23, 30)}, "Удалил запись 100%_готово");
        logAt({QDate(2026, 3, 6), QTime(0, 0, 1)}, "Изменил услугу");
        m_clock->set({QDate(2026, 3, 10), QTime(12, 0)});

        TLogsF *w = TLogsF::open(*m_ctx);
        QCOMPARE(w->shownCount(), 4);
        QCOMPARE(w->statusText(), QString("Всего событий: 4"));
        w->dateStart()->setDate(QDate(2026, 3, 1));
        w->dateEnd()->setDate(QDate(2026, 3, 5));
        QCOMPARE(w->shownCount(), 2); // both ends whole days
        // The search ignores case. Petrov's entry holds the same word but is outside the dates, so
        // one entry is left.
        w->findEdit()->setText("КЛИЕНТА");
        QCOMPARE(w->shownCount(), 1);
        w->findEdit()->setText("100%_");
        QCOMPARE(w->shownCount(), 1);
        // The percent sign is looked for as a character. Taken as a wildcard it would match both
        // entries of the range.
        w->findEdit()->setText("%");
        QCOMPARE(w->shownCount(), 1);
        QCOMPARE(w->statusText(), QString("Всего событий: 1"));
        // A new entry while the window is open shows at once.
        m_clock->set({QDate(2026, 3, 2), QTime(10, 0)});
        // This entry is within the dates and contains a percent sign, so it passes both filters
        // still in force.
        QVERIFY(WriteLog(*m_ctx, "Снял 50% скидки"));
        QCOMPARE(w->shownCount(), 2);
        w->close();
    }

    // The window reads the range it shows, takes in new entries while it is shown and reads
    // nothing while it is hidden, catching up when it is shown again.
    void logsWindowReadsItsRangeAndOnlyWhatIsNew()
    {
        m_ctx->vars.CurrentUserID = db().ds("USERS").value(0, "id").toInt();
        m_clock->set({QDate(2026, 1, 5), QTime(9, 0)});
        QVERIFY(WriteLog(*m_ctx, "Давнее событие")); // before the 30 days shown
        m_clock->set({QDate(2026, 3, 10), QTime(12, 0)});
        QVERIFY(WriteLog(*m_ctx, "Добавил клиента"));

        TLogsF *w = TLogsF::open(*m_ctx);
        QCOMPARE(w->shownCount(), 1);
        // Later counts are taken relative to this one, so the test does not depend on how many
        // reads opening needs.
        const int readsAtOpen = w->reads();
        QVERIFY(WriteLog(*m_ctx, "Сохранил запись"));
        QCOMPARE(w->shownCount(), 2);
        // One more entry costs one more read.
        QCOMPARE(w->reads(), readsAtOpen + 1);
        QCOMPARE(w->statusText(), QString("Всего событий: 2"));
        // Rows run in id order and column 3 is the action, so the new entry is the second row.
        QCOMPARE(w->grid()->model()->index(1, 3).data().toString(), QString("Сохранил запись"));

        w->hide();
        QVERIFY(WriteLog(*m_ctx, "Удалил услугу"));
        QVERIFY(WriteLog(*m_ctx, "Изменил услугу"));
        QCOMPARE(w->reads(), readsAtOpen + 1); // hidden: nothing read
        QCOMPARE(w->shownCount(), 2);
        w->show();
        QCOMPARE(w->reads(), readsAtOpen + 2); // one read brings both
        QCOMPARE(w->shownCount(), 4);
        // An entry that the search leaves out is not added.
        w->findEdit()->setText("услугу");
        QCOMPARE(w->shownCount(), 2);
        QVERIFY(WriteLog(*m_ctx, "Добавил клиента"));
        QCOMPARE(w->shownCount(), 2);
        QVERIFY(WriteLog(*m_ctx, "Добавил услугу"));
        QCOMPARE(w->shownCount(), 3);
        // Nor one dated outside the days shown: the catch-up keeps to the range as the read does.
        m_clock->set({QDate(2026, 3, 12), QTime(9, 0)});
        // The text fits the search, so the date alone keeps it out: the range still ends on 10
        // March, the day the window was opened.
        QVERIFY(WriteLog(*m_ctx, "Изменил услугу"));
        QCOMPARE(w->shownCount(), 3);
        w->close();
    }

    // A month of a busy salon's log is read a page at a time as the list is scrolled down: the
    // window says how many entries there are, and every one of them comes, once, in id order,
    // also one written in the middle of the range's ids on another day, and one written while
    // the list is being scrolled. A sort by a column sorts them all.
    void logsWindowReadsALongRangeAPageAtATime()
    {
        m_ctx->vars.CurrentUserID = db().ds("USERS").value(0, "id").toInt();
        const QDateTime day(QDate(2026, 3, 10), QTime(9, 0));
        {
            // One transaction stores all the rows in a single commit.
            WriteTransaction tx(db().database());
            QVERIFY(tx.active());
            for (int i = 0; i < 450; ++i) {
                // Every hundredth entry is dated before the range, among the others by id.
                const QDateTime when = i % 100 == 50 ? day.addDays(-60) : day.addSecs(i);
                // Inserted directly, which lets each row have its own date. The number is padded
                // to three digits so that sorting by text gives the same order as by number.
                QVERIFY(db().database().insertRow("logs", {{"actiontext", QString("Событие %1").arg(i, 3, 10, QChar('0'))},
                                                           {"sdate", when}, {"user_id", 0}}) > 0);
            }
            QVERIFY(tx.commit());
        }
        // The window shows the last 30 days, so from 12 March the range starts on 10 February, the
        // date in the query below.
        m_clock->set({QDate(2026, 3, 12), QTime(12, 0)});
        // Reads the table at the moment it is called, so the entry written during the scrolling is
        // included.
        auto expected = [&] {
            QStringList out;
            QSqlQuery q(db().database().handle());
            q.exec("SELECT actiontext FROM logs WHERE sdate >= '2026-02-10' ORDER BY id");
            while (q.next())
                out << q.value(0).toString();
            return out;
        };
        TLogsF *w = TLogsF::open(*m_ctx);
        QAbstractItemModel *model = w->grid()->model();
        QCOMPARE(w->shownCount(), 446);
        QCOMPARE(w->statusText(), QString("Всего событий: 446"));
        QCOMPARE(model->rowCount(), 200);
        QVERIFY(WriteLog(*m_ctx, "Новое событие"));
        // The total grows at once although the row is not loaded: the list holds the first 200 and
        // has not reached its end.
        QCOMPARE(w->shownCount(), 447);
        QCOMPARE(model->rowCount(), 200); // comes in its turn
        // Each pass brings the next page, 200, 400, then 447 rows. The limit of ten ends the loop
        // if no page comes, and the comparison below then fails.
        for (int i = 0; i < 10 && model->rowCount() < w->shownCount(); ++i) {
            w->grid()->scrollToBottom();
            QCoreApplication::processEvents();
        }
        QStringList shown;
        for (int r = 0; r < model->rowCount(); ++r)
            shown << model->index(r, 3).data().toString();
        // Comparing whole lists catches a missing entry, a repeated one and a wrong order alike.
        QCOMPARE(shown, expected());
        QCOMPARE(shown.last(), QString("Новое событие"));

        // Read again, then sorted by the action before the pages were scrolled to: every entry.
        w->reload();
        QCOMPARE(model->rowCount(), 200);
        // Emits the header's signal as a click would. Sorting just the 200 loaded rows would be
        // wrong, so the rest must be read first.
        w->grid()->horizontalHeader()->sectionClicked(3);
        QCOMPARE(model->rowCount(), 447);
        // Н comes before С in the alphabet, so the late entry leads and number 449 closes the
        // list.
        QCOMPARE(model->index(0, 3).data().toString(), QString("Новое событие"));
        QCOMPARE(model->index(446, 3).data().toString(), QString("Событие 449"));
        w->close();
    }

    // An entry written inside a save shows once the save is committed, and never when the save
    // rolls back: the open log shows only what the database keeps.
    void logsWindowShowsEntriesOfASaveOnlyOnceCommitted_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("committed") << true;
        QTest::newRow("rolled back") << false;
    }
    void logsWindowShowsEntriesOfASaveOnlyOnceCommitted()
    {
        QFETCH(bool, commit);
        m_ctx->vars.CurrentUserID = db().ds("USERS").value(0, "id").toInt();
        m_clock->set({QDate(2026, 3, 10), QTime(12, 0)});
        QVERIFY(WriteLog(*m_ctx, "Добавил клиента"));
        // Counts the rows in the database itself, for comparison with what the window shows.
        const auto stored = [this] { return int(db().database().scalar("SELECT COUNT(*) FROM logs").toLongLong()); };
        const int before = stored();
        TLogsF *w = TLogsF::open(*m_ctx);
        QCOMPARE(w->shownCount(), 1);
        {
            // Leaving the scope without a commit rolls the save back, so the second data row needs
            // no call of its own.
            WriteTransaction tx(db().database());
            QVERIFY(tx.active());
            QVERIFY(WriteLog(*m_ctx, "Изменение записи №1"));
            QVERIFY(WriteLog(*m_ctx, "Изменение записи №2"));
            QCOMPARE(w->shownCount(), 1); // not committed yet
            if (commit)
                QVERIFY(tx.commit());
        }
        // The first entry stays in both cases. A commit adds two, so 3 are shown and the table has
        // grown by 2; a rollback leaves 1 and 0.
        const int shown = commit ? 3 : 1;
        QCOMPARE(stored() - before, shown - 1);
        QCOMPARE(w->shownCount(), shown);
        QCOMPARE(w->statusText(), QString("Всего событий: %1").arg(shown));
        // The window goes on taking entries after a rolled-back save.
        QVERIFY(WriteLog(*m_ctx, "Удалил услугу"));
        QCOMPARE(w->shownCount(), shown + 1);
        // Rows count from zero, so the index equal to the former count is the row just added.
        QCOMPARE(w->grid()->model()->index(shown, 3).data().toString(), QString("Удалил услугу"));
        w->close();
    }

    void entriesWithoutAKnownUserStayInTheLog()
    {
        m_ctx->vars.CurrentUserID = 0; // before anyone signed in
        // Neither 0 nor 999 has a row among the users. A query that demanded a matching user would
        // lose both entries.
        QVERIFY(WriteLog(*m_ctx, "Загрузка базы данных"));
        QVERIFY(WriteLog(*m_ctx, "Удалил услугу", 999)); // a user deleted since
        TLogsF *w = TLogsF::open(*m_ctx);
        QCOMPARE(w->shownCount(), 2);
        w->close();
    }

    void logsWindowShowsIdDateUserAndAction()
    {
        m_ctx->vars.CurrentUserID = db().ds("USERS").value(0, "id").toInt();
        QVERIFY(WriteLog(*m_ctx, "Добавил услугу"));
        TLogsF *w = TLogsF::open(*m_ctx);
        QAbstractItemModel *model = w->grid()->model();
        QStringList headers;
        // Hidden columns are skipped: the test fixes what the user sees, not all that the model
        // holds.
        for (int c = 0; c < model->columnCount(); ++c)
            if (!w->grid()->isColumnHidden(c))
                headers << model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"ID", "Дата", "Пользователь", "Действие"}));
        // The entry stores the user's id, while the grid shows the name that belongs to it.
        QCOMPARE(model->index(0, 2).data().toString(), QString("Пользователь (полные права)"));
        QCOMPARE(model->index(0, 3).data().toString(), QString("Добавил услугу"));
        w->close();
    }

    void splashStatusFollowsFailuresAndTheIgnoreSwitch_data()
    {
        QTest::addColumn<bool>("ignore");
        QTest::addColumn<int>("failures");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("goOn");
        QTest::newRow("clean start") << false << 0 << "Загрузка программы... 35%" << true;
        QTest::newRow("a failure stops") << false << 1 << "Загрузка программы... 35%" << false;
        QTest::newRow("two failures stop") << false << 2 << "Загрузка программы... 35%" << false;
        // Loading goes on when there are no failures or when they are ignored. The asterisk marks
        // the ignoring itself, so it appears on a clean start too.
        QTest::newRow("ignored, clean") << true << 0 << "* Загрузка программы... 35%" << true;
        QTest::newRow("ignored failure") << true << 1 << "* Загрузка программы... 35%" << true;
    }
    void splashStatusFollowsFailuresAndTheIgnoreSwitch()
    {
        QFETCH(bool, ignore);
        QFETCH(int, failures);
        QFETCH(QString, text);
        QFETCH(bool, goOn);
        m_ctx->vars.IgnoreDBErrors = ignore;
        m_ctx->vars.DBErrorCount = failures;
        m_ctx->vars.VersionCodeName = "Весна";
        TSplashF splash(*m_ctx);
        QCOMPARE(splash.LoadStatusInfo("Загрузка программы", 35), goOn);
        QCOMPARE(splash.statusText(), text);
        QCOMPARE(splash.progress(), 35);
        QCOMPARE(splash.findChild<QLabel *>("lAppVersionName")->text(), QString("«Весна»"));
        // The switch has no say here: an ignored failure still counts as a database error.
        QCOMPARE(NoDBErrors(*m_ctx), failures == 0);
    }

    void missingDatabaseCountsOnceAtStartUp_data()
    {
        QTest::addColumn<bool>("ignore");
        QTest::newRow("errors stop") << false;
        QTest::newRow("errors ignored") << true;
    }
    void missingDatabaseCountsOnceAtStartUp()
    {
        QFETCH(bool, ignore);
        QTemporaryDir empty;
        // A separate context on an empty folder is used, because the fixture's already has its
        // database open.
        AppContext ctx{Paths(empty.path())};
        ctx.vars.IgnoreDBErrors = ignore;
        ctx.createDataModule();
        int opened = 0;
        // The callback is for a successful opening and must not run. The failure is counted
        // exactly once, and it asks the program to end unless errors are ignored.
        QVERIFY(!OpenDatabase(ctx, [&] { ++opened; }));
        QCOMPARE(ctx.vars.DBErrorCount, 1);
        QCOMPARE(ctx.terminateRequested(), !ignore);
        QCOMPARE(opened, 0);
        ctx.db()->CloseDB();
    }

    void errorWindowEnablesTheMainWindowWhenClosedAndGoesAtExit()
    {
        QWidget mainWindow;
        mainWindow.setEnabled(false);
        // The window is shared and made on first use. The QPointer turns null when it is deleted,
        // which is how its release is seen below.
        QPointer<TErrorDetailF> w = &errorWindow(*m_ctx);
        w->setMainWindow(&mainWindow);
        w->show();
        w->close();
        QVERIFY(mainWindow.isEnabled());
        mainWindow.setEnabled(false);
        w->show();
        // Escape leads to reject() and not to close(), so this second way out must enable the main
        // window as well.
        w->reject();
        QVERIFY(mainWindow.isEnabled());
        releaseErrorWindow();
        QVERIFY(w.isNull());
        // The next use makes a new one.
        QVERIFY(&errorWindow(*m_ctx) != nullptr);
        // Released before cleanup() closes the context the window was made with.
        releaseErrorWindow();
    }

    void gridsShowNumbersWithADecimalComma()
    {
        // The product is not exactly 330.33 in binary, so the display has to round it and not
        // print the digits at its end.
        QVERIFY(db().database().insertRow("finances", {{"summ", 0.33 * 1001}, {"sdate", QDateTime(QDate(2026, 3, 1), QTime(9, 0))}}) > 0);
        QVERIFY(db().database().insertRow("finances", {{"summ", 1500.0}, {"sdate", QDateTime(QDate(2026, 3, 2), QTime(9, 0))}}) > 0);
        SqlDataset &finances = db().ds("Q_FINANCES");
        // The dataset may already be open; if it cannot be read again, it is opened.
        QVERIFY(finances.requery() || finances.open());
        QTableView view;
        view.setModel(finances.viewModel());
        const int summ = finances.fieldIndex("summ");
        QStringList shown;
        for (int row = 0; row < view.model()->rowCount(); ++row)
            shown << view.model()->index(row, summ).data().toString();
        // Sorted as text, so the test does not depend on the order of the rows: 1500 comes before
        // 330,33 because 1 precedes 3. The whole number is shown without decimals.
        shown.sort();
        QCOMPARE(shown, (QStringList{"1500", "330,33"}));
        // Sorting and editing still see the number.
        QVERIFY(finances.setSortText("summ DESC"));
        // Sorted as numbers, 1500 comes first in descending order; sorted by the shown text,
        // 330,33 would. The edit role must give the number itself, and rows are numbered from 1.
        QCOMPARE(view.model()->index(0, summ).data(Qt::EditRole).toDouble(), 1500.0);
        QCOMPARE(view.model()->headerData(0, Qt::Vertical).toInt(), 1);
        QCOMPARE(QLocale().decimalPoint(), QString(","));
    }
};

int main(int argc, char **argv)
{
    // The environment must be ready before the application object reads it. The test object is
    // made after the application and so is destroyed before it, along with its fixture.
    velvena::test::prepareTestEnvironment();
    VelvenaApplication app(argc, argv);
    TestMessages tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_messages.moc"
