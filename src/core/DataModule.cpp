/*
 * Owns the database connection and the named datasets that the program's windows read through it.
 * The constructor registers the datasets without opening them; LoadDB then connects, upgrades the
 * schema, marks the datasets for reading and adds the rows a new database needs, in that order.
 * While a server link is down, link events drive a timer whose ticks probe the server and
 * reconnect, and signals tell the windows what happened. Closing goes the other way round: timer,
 * datasets, connection.
 */
#include "DataModule.h"

#include "AppContext.h"
#include "ErrorFile.h"
#include "IniFile.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpSocket>

namespace velvena {

const QString kServerLostMessage = QStringLiteral(
    "Нет связи с сервером базы данных. Пока связь не восстановится, записи и суммы не показываются, а изменения "
    "не сохраняются. Программа подключится к серверу сама, как только он снова станет доступен.");
const QString kServerBackMessage = QStringLiteral("Связь с сервером базы данных восстановлена.");
const QString kFigureUnavailable = QStringLiteral("нет данных");

// A null `db` is allowed and gives the general text, as does a failure with the link still up.
QString ReadFailureText(const T_DB *db)
{
    if (db && db->database().connectionLost())
        return QStringLiteral("Нет связи с сервером базы данных: данные появятся, как только связь восстановится.");
    return QStringLiteral("Не удалось прочитать данные из базы. Подробности записаны в файл errors.txt.");
}

// Adds the database's reason to a message: "Не удалось сохранить." with a reason becomes "Не
// удалось сохранить: " and the reason. With a null `db` or no reason the message comes back
// unchanged.
QString WithDbReason(T_DB *db, const QString &message)
{
    const QString reason = db ? db->database().userReason() : QString();
    if (reason.isEmpty())
        return message;
    // Strips the whole run of closing dots and exclamation marks, so that "...!" leaves none
    // before the colon.
    QString head = message;
    while (head.endsWith(QLatin1Char('.')) || head.endsWith(QLatin1Char('!')))
        head.chop(1);
    return head + QStringLiteral(": ") + reason;
}

namespace {
// In seconds, as link time-outs are here: ten minutes.
constexpr int kUpgradeLinkTimeout = 600;
const QString kMissingDatabase =
    QStringLiteral("База данных не найдена. Дальнейшая работа невозможна. Программа будет закрыта!");
const QString kOpenFailed = QStringLiteral("Не удалось открыть базу данных");
const QString kConnectFailed = QStringLiteral("Не удалось подключиться к базе данных");

// Junk rows that PrepareDB removes: visits left without a client, a staff member or a price.
// Blocked and non-working time are kept whatever else they look like.
const QString kJunkCondition = QStringLiteral(
    "(id_client = 0 OR id_master = -1 OR summprice = 0) "
    "AND COALESCE(title, '') NOT LIKE ? AND COALESCE(title, '') NOT LIKE ?");
} // namespace

// Registers each dataset by name and hooks up the reconnect timer and the link listener. Nothing
// is opened and no connection is made here; the texts are only kept until LoadDB. A window can ask
// only for a name registered here.
T_DB::T_DB(AppContext &ctx, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
{
    // The client base of a large salon runs to a hundred thousand rows and more: its grid reads
    // the rows it shows, so that opening it takes as long with any number of clients.
    SqlDataset *clients = addQuery(QStringLiteral("CLIENTS"), QString::fromLatin1(kAllClientsSql), QStringLiteral("clients"));
    clients->setReadInPages(true);
    clients->setReadErrorHook(
        [this](const QString &error) { LogError(m_ctx, error, QStringLiteral("SqlDataset"), QStringLiteral("CLIENTS")); });
    addTable(QStringLiteral("CATEGORIES"), QStringLiteral("categories"));
    addTable(QStringLiteral("RECORDS"), QStringLiteral("records"), true);
    addTable(QStringLiteral("MASTERS"), QStringLiteral("masters"));
    addTable(QStringLiteral("STATUSES"), QStringLiteral("statuses"));
    addTable(QStringLiteral("DISCOUNTS"), QStringLiteral("discounts"));
    addTable(QStringLiteral("MCATEGORIES"), QStringLiteral("mcategories"));
    addTable(QStringLiteral("PAYMENTS"), QStringLiteral("payments"));
    addTable(QStringLiteral("STORES"), QStringLiteral("stores"));
    addTable(QStringLiteral("DAYREPORT"), QStringLiteral("dayreport"));
    addTable(QStringLiteral("COSTS_CATEGORIES"), QStringLiteral("costs_categories"), true);
    addTable(QStringLiteral("SMS_HISTORY"), QStringLiteral("sms_history"), true);
    addTable(QStringLiteral("CASHBOXES"), QStringLiteral("cashboxes"), true);
    addTable(QStringLiteral("FINANCES_CATEGORIES"), QStringLiteral("finance_sources"), true);
    addTable(QStringLiteral("USERS"), QStringLiteral("users"));
    addTable(QStringLiteral("CONTACTS"), QStringLiteral("contacts"));
    addTable(QStringLiteral("CERTIFICATES"), QStringLiteral("certificates"));
    addTable(QStringLiteral("GROUPS"), QStringLiteral("groups"));
    addTable(QStringLiteral("SUBSCRIPTIONS"), QStringLiteral("subscriptions"));
    addTable(QStringLiteral("ADDITIONAL_FIELDS"), QStringLiteral("add_fields"));

    addQuery(QStringLiteral("Q_SERVICE"),
             QStringLiteral("SELECT * FROM services LEFT JOIN categories ON services.id_category = categories.id"),
             QStringLiteral("services"));
    // The inner joins leave out a work whose service or visit is gone, while the left join keeps
    // one whose visit has no client. As registered, the query picks only the works with id_record
    // 0.
    addQuery(QStringLiteral("Q_WORKS"),
             QStringLiteral("SELECT w.*, s.sname AS service_name, s.duration, r.sdate, c.sname AS client_name "
                            "FROM works w INNER JOIN services s ON w.id_service = s.id "
                            "INNER JOIN records r ON w.id_record = r.id LEFT JOIN clients c ON r.id_client = c.id "
                            "WHERE w.id_record = 0"),
             QStringLiteral("works"));
    addQuery(QStringLiteral("Q_SCHEDULE"), QStringLiteral("SELECT * FROM schedule"), QStringLiteral("schedule"));
    addQuery(QStringLiteral("Q_MATERIALS"), QString::fromLatin1(kMaterialsDatasetSql), QStringLiteral("materials"));
    addQuery(QStringLiteral("Q_USEMATERIALS"),
             QStringLiteral("SELECT u.*, m.sname AS material_name FROM usematerials u INNER JOIN materials m "
                            "ON u.id_material = m.id WHERE u.id_record = 0"),
             QStringLiteral("usematerials"));
    addQuery(QStringLiteral("Q_USEMATERIALS2"),
             QStringLiteral("SELECT i.*, m.sname AS material_name FROM itemsout i INNER JOIN materials m "
                            "ON i.id_material = m.id WHERE i.id_record = 0"),
             QStringLiteral("itemsout"));
    addQuery(QStringLiteral("Q_ITEMSIN"),
             QStringLiteral("SELECT * FROM itemsin i INNER JOIN materials m ON i.id_material = m.id"),
             QStringLiteral("itemsin"));
    addQuery(QStringLiteral("Q_ITEMSOUT"),
             QStringLiteral("SELECT * FROM itemsout i INNER JOIN materials m ON i.id_material = m.id"),
             QStringLiteral("itemsout"));
    addQuery(QStringLiteral("Q_RECIEPTS"),
             QStringLiteral("SELECT * FROM masters m INNER JOIN reciepts r ON m.id = r.id_master"),
             QStringLiteral("reciepts"));
    addQuery(QStringLiteral("Q_CANCELLATION"),
             QStringLiteral("SELECT * FROM masters m INNER JOIN cancellation c ON m.id = c.id_master"),
             QStringLiteral("cancellation"));
    addQuery(QStringLiteral("Q_ITEMSJOURNAL"),
             QStringLiteral("SELECT i.*, m.sname AS material_name, r.sdate FROM itemsout i "
                            "INNER JOIN materials m ON i.id_material = m.id INNER JOIN records r ON i.id_record = r.id "
                            "WHERE i.id_record <> 0"),
             QStringLiteral("itemsout"));
    // Three joined tables each have an id and an sname, so the columns get names with the table in
    // them. Code that reads a column asks for it by this exact text, dot included.
    addQuery(QStringLiteral("Q_COSTS"),
             QStringLiteral("SELECT c.*, c.id AS `costs.id`, cc.id AS `costs_categories.id`, "
                            "cc.sname AS `costs_categories.sname`, cb.id AS `cashboxes.id`, cb.sname AS `cashboxes.sname` "
                            "FROM costs c "
                            "LEFT JOIN costs_categories cc ON c.category_id = cc.id "
                            "LEFT JOIN cashboxes cb ON c.cashbox_id = cb.id"),
             QStringLiteral("costs"));
    addQuery(QStringLiteral("Q_FINANCES"),
             QStringLiteral("SELECT f.*, f.id AS `finances.id`, fs.id AS `finance_sources.id`, "
                            "fs.sname AS `finance_sources.sname`, cb.id AS `cashboxes.id`, cb.sname AS `cashboxes.sname` "
                            "FROM finances f "
                            "LEFT JOIN finance_sources fs ON f.source_id = fs.id "
                            "LEFT JOIN cashboxes cb ON f.cashbox_id = cb.id"),
             QStringLiteral("finances"));
    addQuery(QStringLiteral("Q_MOVEMENTS"),
             QStringLiteral("SELECT mv.*, cf.id AS cashbox_1_id, cf.sname AS cashbox_1_name, ct.id AS cashbox_2_id, "
                            "ct.sname AS cashbox_2_name FROM movements mv "
                            "LEFT JOIN cashboxes cf ON mv.cashbox_from_id = cf.id "
                            "LEFT JOIN cashboxes ct ON mv.cashbox_to_id = ct.id"),
             QStringLiteral("movements"));
    // The money documents of ten years run to millions of incomes: their grids read them in pages
    // too, in id order, counted by the finances window's reloads.
    for (const auto &[name, id] : {std::pair{"Q_COSTS", "c.id"}, std::pair{"Q_FINANCES", "f.id"},
                                   std::pair{"Q_MOVEMENTS", "mv.id"}}) {
        SqlDataset &d = ds(QString::fromLatin1(name));
        // The order is added to the end of the text, so these three queries must not end in an
        // ORDER BY of their own. The id carries its table's alias because the joined tables have
        // an id as well. Without a fixed order, separately read pages could repeat or miss rows.
        d.setSql(d.sql() + QStringLiteral(" ORDER BY ") + QString::fromLatin1(id));
        d.setReadInPages(true, 200, 16);
        // The hook outlives the loop, so it takes its own copy of the name.
        d.setReadErrorHook([this, n = QString::fromLatin1(name)](const QString &error) {
            LogError(m_ctx, error, QStringLiteral("SqlDataset"), n);
        });
    }
    addQuery(QStringLiteral("Q_TASKS"), QStringLiteral("SELECT * FROM tasks"), QStringLiteral("tasks"));
    // The left join keeps the entries whose user no longer exists.
    addQuery(QStringLiteral("Q_LOGS"),
             QStringLiteral("SELECT l.id, sdate, sname, actiontext, user_id FROM logs l LEFT JOIN users u "
                            "ON l.user_id = u.id"),
             QStringLiteral("logs"));
    addQuery(QStringLiteral("Q_SALARY"),
             QStringLiteral("SELECT s.*, m.sname AS master_name FROM salary s INNER JOIN masters m ON s.master_id = m.id"),
             QStringLiteral("salary"));
    addQuery(QStringLiteral("Q_CLIENT_SUBSCRIPTIONS"), QStringLiteral("SELECT * FROM client_subscriptions"),
             QStringLiteral("client_subscriptions"));
    addQuery(QStringLiteral("Q_REMINDERS"), QStringLiteral("SELECT * FROM reminders"), QStringLiteral("reminders"));
    // Filled by the routines that show them; each sets its own text before opening.
    for (const char *name : {"Q_FRECORDS", "Q_FWORKS", "Q_FMATERIALS", "Q_FDAYWORKS", "Q_FDAYWORKS_AND_SPECIAL_SERVICES",
                             "Q_REFERALS", "Q_BIRTHDAYS", "Q_BONUSES", "Q_CLIENT_HISTORY", "Q_CLIENT_HISTORY_ADVANCED",
                             "Q_STAT", "Q_SEARCH"})
        addQuery(QString::fromLatin1(name), QString());
    // A client who brought in many (a salon's own promoter) has thousands of invited clients: the
    // card reads the page it shows.
    ds(QStringLiteral("Q_REFERALS")).setReadInPages(true);
    // The work count lists every visit of the salon's history until a period is chosen.
    SqlDataset &stat = ds(QStringLiteral("Q_STAT"));
    stat.setReadInPages(true);
    stat.setReadErrorHook(
        [this](const QString &error) { LogError(m_ctx, error, QStringLiteral("SqlDataset"), QStringLiteral("Q_STAT")); });

    // Five seconds between tries. The timer is only set up here; linkChanged starts it when the
    // link fails.
    m_reconnectTimer.setInterval(5000);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &T_DB::tryReconnect);
    m_db.setLinkListener([this](Database::LinkEvent event, const QString &detail) { linkChanged(event, detail); });
}

T_DB::~T_DB()
{
    // The listener goes first, so that nothing that happens while closing calls back into an
    // object being destroyed. The datasets read through the connection and are closed before it.
    m_db.setLinkListener({});
    closeDatasets();
    m_db.close();
}

// Translates the connection's link events into timer, log and user messages. Broken and Recovered
// stay out of the user's sight; Lost and Restored are shown and passed on as signals. The timer is
// started or stopped at once, while messages and signals wait in the event queue.
void T_DB::linkChanged(Database::LinkEvent event, const QString &detail)
{
    // Told from inside the statement that found it: the user hears of it, and the windows follow,
    // once that routine is done.
    switch (event) {
    case Database::LinkEvent::Broken:
        // Should nothing else touch the database for a while, the timer still finds out whether
        // the server is there.
        m_reconnectTimer.start();
        break;
    case Database::LinkEvent::Recovered:
        m_reconnectTimer.stop();
        LogError(m_ctx, QStringLiteral("Связь с сервером базы данных прервалась и восстановлена: ") + detail,
                 QStringLiteral("T_DB"));
        break;
    case Database::LinkEvent::Lost:
        LogError(m_ctx, QStringLiteral("Нет связи с сервером базы данных: ") + detail, QStringLiteral("T_DB"));
        m_reconnectTimer.start();
        // The link may be back by the time the queued call runs, so the state is asked again and
        // an outdated message is dropped. With `this` as the context, Qt also discards the call if
        // the object is gone by then.
        QMetaObject::invokeMethod(this, [this] {
            if (!m_db.connectionLost())
                return;
            ShowMsg(m_ctx, kServerLostMessage, MsgWarning);
            emit serverLost();
        }, Qt::QueuedConnection);
        break;
    case Database::LinkEvent::Restored:
        LogError(m_ctx, QStringLiteral("Связь с сервером базы данных восстановлена: ") + m_db.describe(),
                 QStringLiteral("T_DB"));
        m_reconnectTimer.stop();
        // The same check the other way round: a link lost again before this runs must not be
        // announced as restored.
        QMetaObject::invokeMethod(this, [this] {
            if (m_db.connectionLost())
                return;
            m_ctx.notifier().ShowPopupMessage(QStringLiteral("База данных"), kServerBackMessage, 5000, true, 10,
                                              QStringLiteral("INFO"));
            emit serverRestored();
        }, Qt::QueuedConnection);
        break;
    }
}

// Takes milliseconds. On a running timer Qt begins the new interval from this call.
void T_DB::setReconnectInterval(int ms)
{
    m_reconnectTimer.setInterval(ms);
}

// One tick of the reconnect timer. It starts at most one probe and returns at once; the answer
// arrives later through the socket's signals, and only an answered probe leads to a real
// reconnect. The timer keeps ticking until the link is back.
void T_DB::tryReconnect()
{
    // Also ends the ticking when the link has come back by another way or the database is a local
    // file.
    if (!m_db.connectionLost() || !m_db.isRemote()) {
        m_reconnectTimer.stop();
        return;
    }
    if (m_probe)
        return; // the last knock is still on its way
    // A knock at the server's port first, without waiting for it: connecting in earnest waits for
    // an answer, and a server behind a dead network would hold the window that long at each try.
    // The knock counts as answered when the server greets (it speaks first): a frozen server's
    // host still accepts the connection, but nobody says anything on it.
    QTcpSocket *probe = new QTcpSocket(this);
    m_probe = probe;
    // Three things can end a probe: a greeting, an error or the time-out. The first one clears
    // m_probe, and a later one finds another value there and does nothing.
    const auto done = [this, probe](bool answered) {
        if (m_probe != probe)
            return;
        // Cleared before abort(), so that a signal raised by the abort finds the probe already
        // finished. The socket may be the very one whose signal is being handled, hence
        // deleteLater and not delete.
        m_probe = nullptr;
        probe->abort();
        probe->deleteLater();
        // Another statement may have brought the link back while the probe was out, in which case
        // there is nothing to reconnect.
        if (answered && m_db.connectionLost())
            m_db.reconnect();
    };
    connect(probe, &QTcpSocket::readyRead, this, [done] { done(true); });
    connect(probe, &QTcpSocket::errorOccurred, this, [done] { done(false); });
    // linkTimeout is in seconds and the timer wants milliseconds: 10 becomes 10000. The probe is
    // the context, so the time-out dies with the socket.
    QTimer::singleShot(m_db.linkTimeout() * 1000, probe, [done] { done(false); });
    // Started last, when all three endings are in place, so no result can slip by unheard.
    probe->connectToHost(m_db.remoteParams().host, quint16(m_db.remoteParams().port));
}

// Registers a dataset over a whole table. The map owns it and the returned pointer only borrows
// it; registering the same name again would destroy the earlier dataset and leave pointers to it
// dangling. With `postErrorHook`, failed posts are also written to the log under the dataset's
// name.
SqlDataset *T_DB::addTable(const QString &name, const QString &table, bool postErrorHook)
{
    auto ds = std::make_unique<SqlDataset>(name, SqlDataset::Kind::Table, table, m_db);
    if (postErrorHook) {
        ds->setPostErrorHook(
            [this, name](const QString &error) { LogError(m_ctx, error, QStringLiteral("SqlDataset"), name); });
    }
    SqlDataset *raw = ds.get();
    m_datasets[name] = std::move(ds);
    return raw;
}

// Registers a dataset over a SELECT. A query may join several tables, so the one that takes its
// changes is named separately in `writeTable`. Ownership is as in addTable.
SqlDataset *T_DB::addQuery(const QString &name, const QString &sql, const QString &writeTable)
{
    auto ds = std::make_unique<SqlDataset>(name, SqlDataset::Kind::Query, sql, m_db);
    ds->setWriteTable(writeTable);
    SqlDataset *raw = ds.get();
    m_datasets[name] = std::move(ds);
    return raw;
}

// Null for an unknown name; use this where a dataset may be absent, and ds() where it must exist.
SqlDataset *T_DB::dataset(const QString &name) const
{
    const auto it = m_datasets.find(name);
    return it == m_datasets.end() ? nullptr : it->second.get();
}

// The name must be a registered one. The assertion names the culprit in debug builds; a release
// build has no such check.
SqlDataset &T_DB::ds(const QString &name) const
{
    SqlDataset *d = dataset(name);
    Q_ASSERT_X(d, "T_DB::ds", qPrintable(name));
    return *d;
}

QStringList T_DB::datasetNames() const
{
    QStringList out;
    for (const auto &[name, _] : m_datasets)
        out << name;
    return out;
}

// Six of the lists that LoadDB leaves closed under DBOptimize. GROUPS is skipped there too but is
// not named here, because LoadDB opens it afterwards in either mode.
const QStringList &T_DB::sixClosedWhileOptimized()
{
    static const QStringList names = {QStringLiteral("STORES"),       QStringLiteral("SMS_HISTORY"),
                                      QStringLiteral("CONTACTS"),     QStringLiteral("CERTIFICATES"),
                                      QStringLiteral("SUBSCRIPTIONS"), QStringLiteral("ADDITIONAL_FIELDS")};
    return names;
}

// A provider, when set, takes the place of settings.ini altogether. Without one the file is read
// anew at each call, so changed settings count from the next connection.
RemoteDbParams T_DB::remoteParams() const
{
    return m_remoteProvider ? m_remoteProvider() : remoteParamsFrom(IniFile(m_ctx.paths.settingsIni()), m_ctx);
}

// Finds the local database file: the Path from settings.ini when it names an existing file,
// otherwise the default file. It also stores the setting in vars.DBPath, trimmed, even when the
// fallback is what gets returned.
QString T_DB::localDatabaseFile()
{
    const QString fallback = m_ctx.paths.databaseFile(m_ctx.vars.DBFileName);
    IniFile ini;
    if (!ini.load(m_ctx.paths.settingsIni()))
        return fallback;
    // Without a Path entry the value is the home folder; that is no file, so the last line falls
    // back to the default.
    m_ctx.vars.DBPath = ini.value(QStringLiteral("DB"), QStringLiteral("Path"), m_ctx.paths.home()).trimmed();
    if (m_ctx.vars.DBPath.isEmpty())
        return fallback;
    // A relative path counts from the home folder and not from the current directory:
    // "data/base.db" becomes home/data/base.db. An absolute path stays as it is.
    const QString path = QDir(m_ctx.paths.home()).absoluteFilePath(QDir::fromNativeSeparators(m_ctx.vars.DBPath));
    return QFileInfo(path).isFile() ? path : fallback;
}

// Type 0 takes the built-in account; any other value, and a missing one, takes the fields from the
// file.
RemoteDbParams T_DB::remoteParamsFrom(const IniFile &settings, const AppContext &ctx)
{
    const QString section = QStringLiteral("gbDBRemoteSettings");
    RemoteDbParams p;
    if (settings.intValue(section, QStringLiteral("cbDBRemoteType"), 1) == 0) {
        const BuiltInRemoteAccount &a = ctx.vars.builtInRemote;
        p.host = a.host;
        p.port = a.port;
        p.user = a.user;
        p.password = a.password;
        p.database = a.database;
        return p;
    }
    // Host and database name are trimmed, but the user name and password are kept exactly as
    // written, since a space may be part of them.
    p.host = settings.value(section, QStringLiteral("eDBRemoteHost")).trimmed();
    p.port = settings.intValue(section, QStringLiteral("eDBRemotePort"), 3306);
    p.user = settings.value(section, QStringLiteral("eDBRemoteUsername"));
    p.password = settings.value(section, QStringLiteral("eDBRemotePassword"));
    p.database = settings.value(section, QStringLiteral("eDBRemoteDBName")).trimmed();
    return p;
}

UpgradeResult T_DB::UpgradeDBNew()
{
    // The qualification is needed: inside the class the plain name means this method and hides the
    // free function.
    return velvena::UpgradeDBNew(m_db, m_upgradeProgress);
}

// Logs the message with its detail, shows the user the message alone, and returns false so that a
// step of LoadDB can fail in one statement.
bool T_DB::loadFailed(const QString &message, const QString &detail)
{
    LogError(m_ctx, message + QStringLiteral(": ") + detail, QStringLiteral("T_DB"));
    ShowMsg(m_ctx, message, MsgError);
    return false;
}

// Marks the named datasets for reading, or opens them at once when there is no open connection. It
// stops at the first failure and leaves that name in `failedName`. After openLater nothing has
// been read yet, so a reading error shows up at the first use and not here.
bool T_DB::openAll(const QStringList &names, QString &failedName)
{
    // Every list is read when first used: the lists that grow with the salon's history would
    // make every start-up as slow as the history is long, and the catalogues (two thousand goods,
    // the services) are not needed before the window that shows them opens.
    for (const QString &n : names) {
        SqlDataset &d = ds(n);
        if (m_db.isOpen()) {
            d.openLater();
            continue;
        }
        if (!d.open()) {
            failedName = n;
            return false;
        }
    }
    return true;
}

// Connects, upgrades and fills in what a new database lacks; databaseLoaded is emitted only after
// the last step. The first failing step reports itself and ends the load with false. The order
// matters: the datasets need the upgraded schema, and the default rows need the datasets.
bool T_DB::LoadDB()
{
    // Whatever was connected before is let go first: a failed load never leaves the program
    // working on the previous database without saying so.
    m_reconnectTimer.stop();
    closeDatasets();
    m_db.close();

    const bool remote = m_ctx.vars.DBType == QLatin1String("REMOTE");
    int linkTimeout = 0;
    const QString failMessage = remote ? kConnectFailed : kOpenFailed;
    if (remote) {
        const RemoteDbParams p = remoteParams();
        // The upgrade may rebuild large tables, each a statement the server answers only when it
        // is done: it runs with a time-out of minutes, the rest with the short one.
        linkTimeout = m_db.linkTimeout();
        // The long time-out is set before connecting because the upgrade runs over this very link.
        // The setting goes back right after, whether or not the link was made, while the open link
        // keeps the long one until changeLinkTimeout further down.
        m_db.setLinkTimeout(kUpgradeLinkTimeout);
        const bool opened = m_db.openRemote(p);
        m_db.setLinkTimeout(linkTimeout);
        if (!opened)
            return loadFailed(kConnectFailed, m_db.describe() + QStringLiteral(": ") + m_db.lastError());
    } else {
        const QString file = localDatabaseFile();
        // Tested before opening, because SQLite by default creates a missing file, and the user
        // would get an empty database in place of the warning.
        if (!QFileInfo(file).isFile()) {
            ShowMsg(m_ctx, kMissingDatabase, MsgWarning);
            ++m_ctx.vars.DBErrorCount;
            // The load fails in either case; IgnoreDBErrors only decides whether the program is
            // asked to close as well.
            if (!m_ctx.vars.IgnoreDBErrors)
                m_ctx.requestTerminate();
            return false;
        }
        if (!m_db.openLocal(file, m_localTimeout.value_or(0)))
            return loadFailed(kOpenFailed, file + QStringLiteral(": ") + m_db.lastError());
    }

    // Must come before the datasets are touched, since their queries name tables and columns that
    // the upgrade may have just made.
    const UpgradeResult up = UpgradeDBNew();
    if (!up.ok)
        return loadFailed(failMessage, up.error);
    // The upgrade is over, so the open link returns to its usual time-out; a server that stops
    // answering is then noticed without a wait of minutes.
    if (remote && !m_db.changeLinkTimeout(linkTimeout))
        return loadFailed(kConnectFailed, m_db.describe() + QStringLiteral(": ") + m_db.lastError());
    // A warning is only logged; the load goes on, for instance without client totals when the
    // server refuses triggers.
    if (!up.warning.isEmpty())
        LogError(m_ctx, up.warning, QStringLiteral("T_DB"));

    QString failed;
    QStringList first = {QStringLiteral("CLIENTS"),     QStringLiteral("CATEGORIES"),     QStringLiteral("RECORDS"),
                         QStringLiteral("MASTERS"),     QStringLiteral("STATUSES"),       QStringLiteral("PAYMENTS"),
                         QStringLiteral("DISCOUNTS"),   QStringLiteral("MCATEGORIES"),    QStringLiteral("COSTS_CATEGORIES"),
                         QStringLiteral("FINANCES_CATEGORIES"), QStringLiteral("CASHBOXES"), QStringLiteral("USERS")};
    // DBOptimize leaves these seven out, to be opened by whoever needs them.
    if (!m_ctx.vars.DBOptimize)
        first << QStringLiteral("STORES") << QStringLiteral("SMS_HISTORY") << QStringLiteral("CONTACTS")
              << QStringLiteral("CERTIFICATES") << QStringLiteral("GROUPS") << QStringLiteral("SUBSCRIPTIONS")
              << QStringLiteral("ADDITIONAL_FIELDS");
    first << QStringLiteral("Q_SERVICE") << QStringLiteral("Q_WORKS") << QStringLiteral("Q_SCHEDULE")
          << QStringLiteral("Q_MATERIALS") << QStringLiteral("Q_RECIEPTS") << QStringLiteral("Q_ITEMSIN")
          << QStringLiteral("Q_ITEMSOUT") << QStringLiteral("Q_CANCELLATION") << QStringLiteral("Q_COSTS")
          << QStringLiteral("Q_FINANCES") << QStringLiteral("Q_TASKS");
    if (!openAll(first, failed))
        return loadFailed(failMessage, failed + QStringLiteral(": ") + ds(failed).lastError());

    // Counting the rows is the first real use of USERS. Without a single user there would be
    // nobody to sign in as, so one is made.
    if (ds(QStringLiteral("USERS")).recordCount() == 0 && !CreateDefaultUser())
        return loadFailed(failMessage, QStringLiteral("USERS: ") + ds(QStringLiteral("USERS")).lastError());

    // A new database gets a payment type for each payment kind, mapped to it, so that out of the
    // box no sum is counted under two kinds (all three mappings would otherwise name its first
    // type).
    if (up.createdTables.contains(QStringLiteral("payments")) && !seedPaymentKinds())
        return loadFailed(failMessage, QStringLiteral("payments: ") + m_db.lastError());

    SqlDataset &groups = ds(QStringLiteral("GROUPS"));
    // Under DBOptimize nothing has opened GROUPS so far, and the count below needs it open in both
    // modes.
    if (!groups.open())
        return loadFailed(failMessage, QStringLiteral("GROUPS: ") + groups.lastError());
    if (groups.recordCount() == 0) {
        if (!AddDefaultGroup(m_db))
            return loadFailed(failMessage, QStringLiteral("groups: ") + m_db.lastError());
        // The row went in through the connection and past the dataset, which must read again to
        // see it.
        groups.requery();
    }

    // With false PrepareDB returns at once, so a load removes no records.
    PrepareDB(false);
    emit databaseLoaded();
    return true;
}

// Adds one payment type per payment kind and points the three settings at them. A table that
// already has rows is left as it is, settings included, and counts as success.
bool T_DB::seedPaymentKinds()
{
    SqlDataset &payments = ds(QStringLiteral("PAYMENTS"));
    if (payments.recordCount() > 0)
        return true;
    {
        // The block ends the transaction before the list is read again. A failed insert returns
        // without a commit, so the three types come together or not at all.
        Transaction tr(m_db);
        if (!tr.active())
            return false;
        int sortorder = 0;
        // The order here decides which type is which: the settings below rely on cash, then
        // e-cash, then certificate. The sort orders run 1, 2, 3.
        for (const QString &kind : {kPaymentKindCash, kPaymentKindECash, kPaymentKindCert})
            if (m_db.insertRow(QStringLiteral("payments"), {{QStringLiteral("sname"), kind},
                                                             {QStringLiteral("sortorder"), ++sortorder}})
                <= 0)
                return false;
        if (!tr.commit())
            return false;
    }
    if (!payments.requery())
        return false;
    // The payment list shows the table in id order: the new types are its first three items.
    SettingsStore &settings = m_ctx.settings();
    // These are places in the list, counted from 0, and not row ids. They hold because the table
    // was empty and the rows went in in this order.
    settings.setFinanceIndex(QStringLiteral("cbPaymentCash"), 0);
    settings.setFinanceIndex(QStringLiteral("cbPaymentECash"), 1);
    settings.setFinanceIndex(QStringLiteral("cbPaymentCert"), 2);
    return true;
}

void T_DB::closeDatasets()
{
    // Only what is open: the first load closes every dataset the program knows, none of them
    // opened yet, and each close detaches its grid's model all the same.
    for (auto &[name, d] : m_datasets)
        if (d->isOpen())
            d->close();
}

// Unlike the closing at the start of LoadDB, this one tells the windows; the signal comes last,
// when the connection is already gone.
void T_DB::CloseDB()
{
    m_reconnectTimer.stop();
    closeDatasets();
    m_db.close();
    emit databaseClosed();
}

// Removes junk visits after asking the user. Without `run`, or with m_noPrepareDB set, it does
// nothing, and the planner is not told to refresh.
void T_DB::PrepareDB(bool run)
{
    if (!run || m_noPrepareDB)
        return;
    // Fill the two marks of kJunkCondition in order. They hold no wildcards, so LIKE compares the
    // whole title. The COALESCE there matters: a Null title would make NOT LIKE Null and hide the
    // row. A visit with id_client 0 and no title is junk; one titled "Блокировка" stays.
    const QVariantList binds = {QStringLiteral("Блокировка"), QStringLiteral("Нерабочее время")};
    bool ok = false;
    // Count and deletion share the condition and the binds, so the number in the question speaks
    // of the same kind of rows that are deleted.
    const qint64 junk =
        m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM records WHERE ") + kJunkCondition, binds, &ok).toLongLong();
    // A failed query also yields 0, so only `ok` tells it from a database without junk.
    if (!ok) {
        LogError(m_ctx, m_db.lastError(), QStringLiteral("T_DB"));
        ShowMsg(m_ctx, QStringLiteral("Не удалось подготовить базу данных"), MsgError);
        return;
    }
    if (junk > 0) {
        const QString question =
            QStringLiteral("Будут удалены записи без клиента, без сотрудника или с нулевой суммой: %1 шт. "
                           "Блокировки и нерабочее время останутся. Продолжить?")
                .arg(junk);
        if (!AskYesNo(m_ctx, question))
            return;
        Transaction tr(m_db);
        // The steps run in this order and the first failure skips the rest. Leaving before the
        // commit ends the transaction without one.
        if (!tr.active() || !m_db.exec(QStringLiteral("DELETE FROM records WHERE ") + kJunkCondition, binds)
            || !tr.commit()) {
            LogError(m_ctx, m_db.lastError(), QStringLiteral("T_DB"));
            ShowMsg(m_ctx, QStringLiteral("Не удалось подготовить базу данных"), MsgError);
            return;
        }
        // A dataset that is not open has no rows to renew.
        if (SqlDataset *records = dataset(QStringLiteral("RECORDS")); records && records->isOpen())
            records->requery();
    }
    // Also reached when there was no junk, but not after a refusal or an error.
    emit plannerRefreshRequested();
}

bool T_DB::SaveDB(bool showMessages)
{
    // Every change is written when it is made; saving folds the write-ahead log into the
    // database file so that the file alone holds everything (for a copy or a backup).
    bool ok = m_db.isOpen();
    // Only SQLite has a log to fold in; for a server an open connection is all that is asked.
    if (ok && m_db.dialect().isSQLite())
        ok = m_db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // The failure is logged in any case; `showMessages` silences only what the user sees.
    if (!ok) {
        LogError(m_ctx, m_db.isOpen() ? m_db.lastError() : QStringLiteral("нет соединения с базой данных"),
                 QStringLiteral("T_DB"));
        if (showMessages)
            ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить базу данных"), MsgError);
        return false;
    }
    if (showMessages)
        ShowMsg(m_ctx, QStringLiteral("База данных успешно сохранена"), MsgInfo);
    return true;
}

// Flips the sort of a grid column: from no sort or another field to "sname ASC", from there to
// "sname DESC", and then back to "sname ASC". The comparison is exact, so the current text has to
// be one made here.
QString T_DB::nextSortText(const QString &current, const QString &field)
{
    const QString asc = field + QStringLiteral(" ASC");
    return current == asc ? field + QStringLiteral(" DESC") : asc;
}

// An unknown dataset name is passed over in silence.
void T_DB::ADOSort(const QString &datasetName, const QString &field)
{
    if (SqlDataset *d = dataset(datasetName))
        d->setSortText(nextSortText(d->sortText(), field));
}

// Adds the first user, active and with an empty password. It goes through the USERS dataset, so
// that LoadDB can report that dataset's lastError when the append fails.
bool T_DB::CreateDefaultUser()
{
    // Empty texts, not Nulls: the sign-in and the user list compare them with ''.
    const QString empty = QStringLiteral("");
    QVariantMap row = {{QStringLiteral("sname"), QStringLiteral("Пользователь (полные права)")},
                       {QStringLiteral("description"), empty},
                       {QStringLiteral("login"), QStringLiteral("user")},
                       {QStringLiteral("password"), empty},
                       {QStringLiteral("hint"), empty},
                       {QStringLiteral("active"), true}};
    // These rights are left out of the row, not set to false, so the table's own defaults decide
    // them. The remaining names from userRightColumns are set to true.
    static const QStringList withheld = {QStringLiteral("canCertificatesBrowse"), QStringLiteral("canSubscriptionsAdd"),
                                         QStringLiteral("canSubscriptionsBrowse"), QStringLiteral("canSubscriptionsDelete"),
                                         QStringLiteral("canSubscriptionsEdit")};
    for (const QString &right : userRightColumns())
        if (!withheld.contains(right))
            row.insert(right, true);
    SqlDataset &users = ds(QStringLiteral("USERS"));
    return users.append(row) > 0;
}

QString T_DB::GetVersionString() const
{
    const Vars &v = m_ctx.vars;
    const auto dots = v.AppVersion.count(QLatin1Char('.'));
    return v.AppVersion + (dots == 1 ? QStringLiteral(".0.") : QStringLiteral(".")) + QString::number(v.AppBuild);
}

QString T_DB::GetLocalConnectionString() const
{
    return QStringLiteral("Data Source=") + m_ctx.paths.databaseFile(m_ctx.vars.DBFileName);
}

QVariantMap DefaultClientGroupRow()
{
    return {{QStringLiteral("sname"), QStringLiteral("Клиенты")},
            {QStringLiteral("sfullname"), QStringLiteral("Клиенты салона")},
            {QStringLiteral("description"), QString()},
            {QStringLiteral("active"), true},
            {QStringLiteral("sortorder"), 0},
            {QStringLiteral("groupint"), 0},
            {QStringLiteral("needbalance"), 0},
            {QStringLiteral("discount"), 0},
            {QStringLiteral("parent_id"), 0}};
}

// Inserts the default group straight through the connection, so an open GROUPS dataset has to be
// read again afterwards. True when the insert returned a positive id.
bool AddDefaultGroup(Database &db)
{
    return db.insertRow(QStringLiteral("groups"), DefaultClientGroupRow()) > 0;
}

} // namespace velvena
