#include "TestSupport.h"
#include "widgets/Skin.h"

#include "core/DataModule.h"
#include "core/database/SchemaUpgrade.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QSqlRecord>
#include <QStandardPaths>

namespace velvena::test {

bool usingMariaDB()
{
    return qEnvironmentVariable("VELVENA_TEST_ENGINE").compare(QLatin1String("mariadb"), Qt::CaseInsensitive) == 0;
}

QString engineName()
{
    return usingMariaDB() ? QStringLiteral("mariadb") : QStringLiteral("sqlite");
}

namespace {

// The database of this program on the test server: the test script's database name, followed by
// the program's own name when CTest gives one, so that the programs run side by side. It is
// made on first use; the server is thrown away at the end of the run.
QString ownDatabaseName(const QString &base)
{
    QString suffix = qEnvironmentVariable("VELVENA_TEST_DB_SUFFIX");
    suffix.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    if (base.isEmpty() || suffix.isEmpty())
        return base;
    return (base + QLatin1Char('_') + suffix).left(64);
}

void makeOwnDatabase(const RemoteDbParams &p)
{
    static bool made = false;
    if (made || p.host.isEmpty() || p.database == qEnvironmentVariable("VELVENA_TEST_MYSQL_DB"))
        return;
    made = true;
    const QString name = QStringLiteral("velvena-test-create-database");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(p.host);
        db.setPort(p.port);
        db.setUserName(p.user);
        db.setPassword(p.password);
        if (!db.open())
            qWarning() << "MariaDB:" << db.lastError().text();
        else if (QSqlQuery q(db); !q.exec(QStringLiteral("CREATE DATABASE IF NOT EXISTS `%1` "
                                                         "CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci")
                                                  .arg(p.database)))
            qWarning() << "MariaDB:" << q.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

RemoteDbParams mariaDbParams()
{
    RemoteDbParams p;
    p.host = qEnvironmentVariable("VELVENA_TEST_MYSQL_HOST");
    p.port = qEnvironmentVariableIntValue("VELVENA_TEST_MYSQL_PORT");
    if (p.port == 0)
        p.port = 3306;
    p.user = qEnvironmentVariable("VELVENA_TEST_MYSQL_USER");
    p.password = qEnvironmentVariable("VELVENA_TEST_MYSQL_PASSWORD");
    p.database = ownDatabaseName(qEnvironmentVariable("VELVENA_TEST_MYSQL_DB"));
    makeOwnDatabase(p);
    return p;
}

bool mariaDbRequired()
{
    return qEnvironmentVariable("VELVENA_REQUIRE_MYSQL") == QLatin1String("1");
}

bool mariaDbUnconfigured()
{
    return usingMariaDB() && !mariaDbRequired() && mariaDbParams().host.isEmpty();
}

bool dropAllTables(Database &db, QString &why)
{
    return DropAllTables(db, why);
}

namespace {
// The program takes a server that has not answered a statement in a few seconds for lost. The
// tests' own fills of thousands of rows, and the fixtures' putting back of the rows a case changed,
// take longer than that on a loaded machine: the tests' connections wait as long as a test may.
// A test of the lost server sets its own.
constexpr int kTestLinkTimeout = 300;
} // namespace

bool openFreshDatabase(Database &db, const QString &dir, QString &why)
{
    if (!usingMariaDB()) {
        const QString path = dir + QStringLiteral("/DB.mdb");
        QFile::remove(path);
        if (!Database::createLocalFile(path, &why) || !db.openLocal(path)) {
            why += db.lastError();
            return false;
        }
        return true;
    }
    const RemoteDbParams p = mariaDbParams();
    if (p.host.isEmpty()) {
        why = QStringLiteral("MariaDB ожидалась, но не задана: VELVENA_TEST_MYSQL_HOST пуст");
        return false;
    }
    db.setLinkTimeout(kTestLinkTimeout);
    if (!db.openRemote(p)) {
        why = QStringLiteral("MariaDB ожидалась, но недоступна: ") + db.lastError();
        return false;
    }
    return dropAllTables(db, why);
}

namespace {

// A new salon's database is made once a program and its rows put back before each fixture:
// making the schema costs about a second a case on MariaDB. The one table LoadDB fills only when
// it has just made it (the payment kinds, and their mappings in the settings) is left out, so
// that every fixture's LoadDB makes and fills it as on a new salon.
const QString kMadeByLoad = QStringLiteral("payments");

struct KeptTable {
    QString name;
    QStringList columns;
    QList<QVariantList> rows;
    QString checksum;
    QString autoIncrement;
};

using TableMakes = QMap<QString, QByteArray>;

struct KeptSchema {
    bool ready = false;
    bool mariadb = false;               // the engine it was made on (a benchmark measures both)
    std::unique_ptr<QTemporaryDir> dir; // SQLite: the file each fixture gets a copy of
    TableMakes makes;                   // MariaDB: the schema the kept rows belong to
    QList<KeptTable> tables;
};

KeptSchema &keptSchema()
{
    static KeptSchema kept;
    return kept;
}

// Each table's columns, indexes and triggers on the connected MariaDB database, by table: a case
// that changed a table's make leaves rows that cannot simply be put back into it.
bool tableMakes(Database &db, TableMakes &out)
{
    static const QString sql = QStringLiteral(
        "SELECT TABLE_NAME, CONCAT_WS('|', 'C', COLUMN_NAME, ORDINAL_POSITION, COLUMN_TYPE, IS_NULLABLE, "
        "COALESCE(COLUMN_DEFAULT, '-'), EXTRA, COALESCE(GENERATION_EXPRESSION, '-')) AS x "
        "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME <> ? "
        "UNION ALL SELECT TABLE_NAME, CONCAT_WS('|', 'I', INDEX_NAME, SEQ_IN_INDEX, COALESCE(COLUMN_NAME, '-'), "
        "COALESCE(SUB_PART, '-'), NON_UNIQUE) "
        "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME <> ? "
        "UNION ALL SELECT EVENT_OBJECT_TABLE, CONCAT_WS('|', 'T', TRIGGER_NAME, ACTION_TIMING, EVENT_MANIPULATION, "
        "MD5(ACTION_STATEMENT)) FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = DATABASE() "
        "AND EVENT_OBJECT_TABLE <> ? "
        "UNION ALL SELECT TABLE_NAME, CONCAT_WS('|', 'V', TABLE_TYPE) "
        "FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME <> ? "
        "ORDER BY 1, 2");
    out.clear();
    return db.each(sql, {kMadeByLoad, kMadeByLoad, kMadeByLoad, kMadeByLoad}, [&](const QSqlQuery &row) {
        QByteArray &make = out[row.value(0).toString()];
        make += row.value(1).toString().toUtf8();
        make += '\n';
    });
}

// Drops the tables whose make a case changed, and those it added, and has the upgrade make them
// again: a case that took a trigger or a table away costs a few tables, not the whole schema.
bool remakeChangedTables(Database &db, const TableMakes &kept, const TableMakes &now, QString &why)
{
    QStringList changed;
    for (auto it = now.begin(); it != now.end(); ++it)
        if (kept.value(it.key()) != it.value())
            changed << it.key();
    for (const QString &table : changed)
        if (!db.exec(QStringLiteral("DROP TABLE ") + db.dialect().quote(table))) {
            why = db.lastError();
            return false;
        }
    const UpgradeResult up = UpgradeDBNew(db);
    if (!up.ok) {
        why = up.error;
        return false;
    }
    TableMakes made;
    if (!db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + kMadeByLoad) || !tableMakes(db, made)) {
        why = db.lastError();
        return false;
    }
    if (made != kept) {
        why = QStringLiteral("таблицы не удалось сделать такими, как были");
        return false;
    }
    return true;
}

// Each table's checksum and next id, by name.
bool tableStates(Database &db, const QStringList &tables, QHash<QString, std::pair<QString, QString>> &out,
                 QString &why)
{
    out.clear();
    QStringList quoted;
    for (const QString &t : tables)
        quoted << db.dialect().quote(t);
    const bool read =
        db.each(QStringLiteral("CHECKSUM TABLE ") + quoted.join(QStringLiteral(", ")), {},
                [&](const QSqlQuery &row) {
                    const QString name = row.value(0).toString();
                    out[name.mid(name.indexOf(QLatin1Char('.')) + 1)].first = row.value(1).toString();
                })
        && db.each(QStringLiteral("SELECT TABLE_NAME, AUTO_INCREMENT FROM information_schema.TABLES "
                                  "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE'"),
                   {}, [&](const QSqlQuery &row) { out[row.value(0).toString()].second = row.value(1).toString(); });
    if (!read)
        why = db.lastError();
    return read;
}

bool keepRows(Database &db, KeptSchema &kept, QString &why)
{
    kept.tables.clear();
    QStringList names;
    if (!db.each(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                                "AND TABLE_TYPE = 'BASE TABLE' ORDER BY TABLE_NAME"),
                 {}, [&](const QSqlQuery &row) { names << row.value(0).toString(); })) {
        why = db.lastError();
        return false;
    }
    QHash<QString, std::pair<QString, QString>> states;
    if (!tableStates(db, names, states, why))
        return false;
    for (const QString &name : names) {
        KeptTable t;
        t.name = name;
        t.checksum = states.value(name).first;
        t.autoIncrement = states.value(name).second;
        QSqlQuery q;
        if (!db.exec(QStringLiteral("SELECT * FROM ") + db.dialect().quote(name), {}, &q)) {
            why = db.lastError();
            return false;
        }
        for (int c = 0; c < q.record().count(); ++c)
            t.columns << db.dialect().quote(q.record().fieldName(c));
        while (q.next()) {
            QVariantList row;
            for (int c = 0; c < t.columns.size(); ++c)
                row << q.value(c);
            t.rows << row;
        }
        kept.tables << t;
    }
    return true;
}

// Puts back the kept rows and next ids of every table a case changed. Deleting a case's rows
// moves the totals the triggers keep, so the tables are compared again until all agree.
bool putBackRows(Database &db, const KeptSchema &kept, QString &why)
{
    QStringList names;
    for (const KeptTable &t : kept.tables)
        names << t.name;
    for (int round = 0; round < 5; ++round) {
        QHash<QString, std::pair<QString, QString>> states;
        if (!tableStates(db, names, states, why))
            return false;
        bool same = true;
        for (const KeptTable &t : kept.tables) {
            const auto &[checksum, next] = states.value(t.name);
            if (checksum == t.checksum && next == t.autoIncrement)
                continue;
            same = false;
            const QString table = db.dialect().quote(t.name);
            if (!db.exec(QStringLiteral("DELETE FROM ") + table)) {
                why = db.lastError();
                return false;
            }
            const QString marks = QStringList(t.columns.size(), QStringLiteral("?")).join(QStringLiteral(", "));
            for (const QVariantList &row : t.rows)
                if (!db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(table, t.columns.join(QStringLiteral(", ")), marks),
                             row)) {
                    why = db.lastError();
                    return false;
                }
            if (!t.autoIncrement.isEmpty()
                && !db.exec(QStringLiteral("ALTER TABLE %1 AUTO_INCREMENT = %2").arg(table, t.autoIncrement))) {
                why = db.lastError();
                return false;
            }
        }
        if (same)
            return true;
    }
    why = QStringLiteral("строки базы не удалось вернуть к началу");
    return false;
}

bool makeKeptSchema(Database &db, KeptSchema &kept, QString &why)
{
    kept.ready = false;
    const UpgradeResult up = UpgradeDBNew(db);
    if (!up.ok) {
        why = up.error;
        return false;
    }
    if (!db.exec(QStringLiteral("DROP TABLE ") + kMadeByLoad)) {
        why = db.lastError();
        return false;
    }
    if (db.dialect().isSQLite())
        return kept.ready = true;
    if (!tableMakes(db, kept.makes)) {
        why = db.lastError();
        return false;
    }
    return kept.ready = keepRows(db, kept, why);
}

// The database a new salon starts with, all but the table LoadDB makes, in `dir` (SQLite) or as
// the program's test database (MariaDB).
bool openNewSalonSchema(const QString &dir, QString &why)
{
    KeptSchema &kept = keptSchema();
    if (kept.ready && kept.mariadb != usingMariaDB())
        kept = KeptSchema();
    kept.mariadb = usingMariaDB();
    if (!usingMariaDB()) {
        if (!kept.ready) {
            kept.dir = std::make_unique<QTemporaryDir>();
            Database db;
            if (!kept.dir->isValid() || !openFreshDatabase(db, kept.dir->path(), why) || !makeKeptSchema(db, kept, why))
                return false;
        }
        const QString target = dir + QStringLiteral("/DB.mdb");
        for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
            const QString from = kept.dir->path() + QStringLiteral("/DB.mdb") + suffix;
            QFile::remove(target + suffix);
            if (QFileInfo::exists(from) && !QFile::copy(from, target + suffix)) {
                why = QStringLiteral("не удалось скопировать ") + from;
                return false;
            }
        }
        return true;
    }
    Database db;
    db.setLinkTimeout(kTestLinkTimeout);
    if (kept.ready) {
        const RemoteDbParams p = mariaDbParams();
        if (p.host.isEmpty() || !db.openRemote(p))
            return openFreshDatabase(db, dir, why); // says why in the fixture's words
        TableMakes now;
        const bool same = tableMakes(db, now) && (now == kept.makes || remakeChangedTables(db, kept.makes, now, why))
            && db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + kMadeByLoad) && putBackRows(db, kept, why);
        if (same)
            return true;
        qWarning() << "the kept schema is made again:" << (why.isEmpty() ? db.lastError() : why);
        why.clear();
    }
    return openFreshDatabase(db, dir, why) && makeKeptSchema(db, kept, why);
}

} // namespace

bool openUpgradedDatabase(Database &db, const QString &dir, QString &why)
{
    if (!openNewSalonSchema(dir, why))
        return false;
    db.setLinkTimeout(kTestLinkTimeout);
    const bool opened = usingMariaDB() ? db.openRemote(mariaDbParams()) : db.openLocal(dir + QStringLiteral("/DB.mdb"));
    if (!opened) {
        why = db.lastError();
        return false;
    }
    const UpgradeResult up = UpgradeDBNew(db);
    why = up.error;
    return up.ok;
}

void prepareTestEnvironment()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray dir = QDir::tempPath().toUtf8() + "/velvena-test-runtime-" + QByteArray::number(getuid());
        QDir().mkpath(QString::fromUtf8(dir));
        QFile::setPermissions(QString::fromUtf8(dir), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir);
    }
    // Messages and questions of the code under test never open a box.
    qunsetenv("VELVENA_MSG_LOG");
    qunsetenv("VELVENA_AUTO_ANSWER");
    qunsetenv("VELVENA_HOME");
    // The update check that follows a sign-in never goes out to the maker's server: it finds
    // nobody at this address.
    qputenv("VELVENA_UPDATE_URL", "http://127.0.0.1:9");
}

bool AppFixture::open(QString &why, const QDateTime &fixedNow, bool loadDb)
{
    home = std::make_unique<QTemporaryDir>();
    auto sink = std::make_unique<RecordingMessageSink>();
    msgs = sink.get();
    std::unique_ptr<Clock> clk;
    if (fixedNow.isValid()) {
        auto fixed = std::make_unique<FixedClock>(fixedNow);
        clock = fixed.get();
        clk = std::move(fixed);
    } else {
        clock = nullptr;
        clk = std::make_unique<Clock>();
    }
    ctx = std::make_unique<AppContext>(Paths(home->path()), std::move(sink), std::move(clk));
    ctx->createDataModule();
    if (loadDb) {
        if (!openNewSalonSchema(home->path(), why))
            return false;
    } else {
        Database fresh;
        if (!openFreshDatabase(fresh, home->path(), why))
            return false;
    }
    if (usingMariaDB()) {
        ctx->vars.DBType = QStringLiteral("REMOTE");
        ctx->db()->setRemoteParamsProvider([] { return mariaDbParams(); });
        // Only where the fixture loads the database itself: a test that loads it (through a relay
        // it can silence) keeps the program's own time-out unless it sets another.
        if (loadDb)
            ctx->db()->database().setLinkTimeout(kTestLinkTimeout);
    }
    if (loadDb && !ctx->db()->LoadDB()) {
        why = QStringLiteral("LoadDB failed: ") + msgs->texts(MsgError).join(QStringLiteral("; "));
        return false;
    }
    return true;
}

void AppFixture::close()
{
    ctx.reset();
    home.reset();
    msgs = nullptr;
    clock = nullptr;
}

T_DB &AppFixture::db() const
{
    return *ctx->db();
}

qint64 insertRow(Database &db, const QString &table, const QVariantMap &values)
{
    const qint64 id = db.insertRow(table, values);
    if (id <= 0)
        qWarning() << table << db.lastError();
    return id;
}

QString sqlitePlan(Database &db, const QString &sql, const QVariantList &binds)
{
    QSqlQuery q;
    if (!db.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, binds, &q))
        return QString();
    QStringList plan;
    while (q.next())
        plan << q.value(3).toString();
    return plan.join(QStringLiteral("; "));
}

QString queryPlan(Database &db, const QString &sql, const QVariantList &binds)
{
    if (db.dialect().isSQLite())
        return sqlitePlan(db, sql, binds);
    QSqlQuery q;
    if (!db.exec(QStringLiteral("EXPLAIN ") + sql, binds, &q))
        return QString();
    QStringList plan;
    while (q.next()) {
        QStringList row;
        for (int c = 0; c < q.record().count(); ++c)
            row << q.value(c).toString();
        plan << row.join(QLatin1Char(' '));
    }
    return plan.join(QStringLiteral("; "));
}

MisleadingStatistics::MisleadingStatistics(Database &db, const QString &table)
    : m_db(db)
    , m_table(table)
{
    if (!db.dialect().isSQLite()) {
        // Each fixture's table keeps its make: only the recalculation is switched off, and back on
        // at the end.
        m_ok = db.exec(QStringLiteral("ALTER TABLE %1 STATS_PERSISTENT=1 STATS_AUTO_RECALC=0").arg(table))
            && db.exec(QStringLiteral("ANALYZE TABLE %1").arg(table));
        if (!m_ok)
            qWarning() << db.lastError();
        return;
    }
    // SQLite reads its statistics from sqlite_stat1 once they are loaded again; each case has a
    // copy of the database of its own, so nothing needs taking back.
    m_ok = db.exec(QStringLiteral("ANALYZE %1").arg(table))
        && db.exec(QStringLiteral("DELETE FROM sqlite_stat1 WHERE tbl = ?"), {table})
        && db.exec(QStringLiteral("INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?, NULL, '1000000')"), {table});
    QStringList indexes;
    m_ok = m_ok && db.each(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?"), {table},
                           [&](const QSqlQuery &row) { indexes << row.value(0).toString(); });
    for (const QString &index : std::as_const(indexes)) {
        const int columns = db.scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_index_info(?)"), {index}).toInt();
        m_ok = m_ok
            && db.exec(QStringLiteral("INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?, ?, ?)"),
                       {table, index, QStringLiteral("1000000") + QStringLiteral(" 1000000").repeated(std::max(1, columns))});
    }
    m_ok = m_ok && db.exec(QStringLiteral("ANALYZE sqlite_schema"));
    if (!m_ok)
        qWarning() << db.lastError();
}

MisleadingStatistics::~MisleadingStatistics()
{
    if (!m_db.dialect().isSQLite() && !m_db.exec(QStringLiteral("ALTER TABLE %1 STATS_AUTO_RECALC=DEFAULT").arg(m_table)))
        qWarning() << m_db.lastError();
}

void addSortRows(std::initializer_list<const char *> fields)
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("descending");
    for (const char *field : fields)
        for (bool descending : {false, true})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QString::fromLatin1(field),
                                                                 descending ? QStringLiteral("DESC") : QStringLiteral("ASC"))))
                << QString::fromLatin1(field) << descending;
}

int firstOutOfOrder(const QList<QVariant> &values, bool descending)
{
    for (int row = 1; row < values.size(); ++row) {
        const QPartialOrdering order = QVariant::compare(values[row - 1], values[row]);
        if (descending ? order == QPartialOrdering::Less : order == QPartialOrdering::Greater)
            return row;
    }
    return -1;
}

QVariant cell(Database &db, const QString &table, const QString &column, qint64 id)
{
    return db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(column, table), {id});
}

qint64 scalarInt(Database &db, const QString &sql, const QVariantList &binds)
{
    return db.scalar(sql, binds).toLongLong();
}

qint64 rowCount(Database &db, const QString &table)
{
    return scalarInt(db, QStringLiteral("SELECT COUNT(*) FROM ") + table);
}

QStringList tableRows(Database &db, const QStringList &tables)
{
    QStringList out;
    for (const QString &table : tables) {
        QSqlQuery q;
        if (!db.exec(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table), {}, &q))
            return {QStringLiteral("unreadable ") + table};
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            out << table + QStringLiteral(": ") + cells.join(QLatin1Char('|'));
        }
    }
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void typeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

QString errorsText(const AppContext &ctx)
{
    return QString::fromUtf8(readFile(ctx.paths.errorsFile()));
}

void skinRows()
{
    QTest::addColumn<bool>("skin");
    QTest::newRow("plain") << false;
    QTest::newRow("skin") << true;
}

SkinForTest::SkinForTest(bool on)
{
    SkinOptions look;
    look.on = on;
    look.animations = false;
    ApplySkin(look);
}

SkinForTest::~SkinForTest()
{
    SkinOptions plain;
    plain.on = false;
    ApplySkin(plain);
}

} // namespace velvena::test
