#include "TestSupport.h"
#include "widgets/Skin.h"

#include "core/DataModule.h"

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

RemoteDbParams mariaDbParams()
{
    RemoteDbParams p;
    p.host = qEnvironmentVariable("VELVENA_TEST_MYSQL_HOST");
    p.port = qEnvironmentVariableIntValue("VELVENA_TEST_MYSQL_PORT");
    if (p.port == 0)
        p.port = 3306;
    p.user = qEnvironmentVariable("VELVENA_TEST_MYSQL_USER");
    p.password = qEnvironmentVariable("VELVENA_TEST_MYSQL_PASSWORD");
    p.database = qEnvironmentVariable("VELVENA_TEST_MYSQL_DB");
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
    if (!db.openRemote(p)) {
        why = QStringLiteral("MariaDB ожидалась, но недоступна: ") + db.lastError();
        return false;
    }
    return dropAllTables(db, why);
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
    {
        Database fresh;
        if (!openFreshDatabase(fresh, home->path(), why))
            return false;
    }
    if (usingMariaDB()) {
        ctx->vars.DBType = QStringLiteral("REMOTE");
        ctx->db()->setRemoteParamsProvider([] { return mariaDbParams(); });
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
