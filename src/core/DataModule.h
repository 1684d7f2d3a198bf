#pragma once

#include "core/database/Database.h"
#include "core/database/SchemaUpgrade.h"
#include "core/database/SqlDataset.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <map>
#include <memory>
#include <optional>

class QTcpSocket;

namespace velvena {

class AppContext;

// Said once when the MariaDB server cannot be reached, and shown when it answers again.
extern const QString kServerLostMessage;
extern const QString kServerBackMessage;
// What a figure or list shows in place of a value that could not be read: never a 0 or an
// empty list, which would pass for the truth.
extern const QString kFigureUnavailable;

class T_DB;
// Why a read failed, in a sentence for a tooltip or a placeholder: the server cannot be reached,
// or (for any other failure) that the details are in errors.txt.
QString ReadFailureText(const T_DB *db);
// `message` with the reason of the database's last failure after a colon, when it was one a user
// can act on (Database::userReason()); `message` alone otherwise.
QString WithDbReason(T_DB *db, const QString &message);

// The client list: every client by name. The id orders clients of the same name, so that the
// list, read in pages, gives each row once.
inline constexpr char kAllClientsSql[] = "SELECT * FROM clients ORDER BY sname, id";
// The goods with their category and store names: Q_MATERIALS, and the goods window's reads.
inline constexpr char kMaterialsDatasetSql[] =
    "SELECT m.id AS id, m.sname AS sname, m.price AS price, m.icount AS icount, mc.sname AS category_name, "
    "s.sname AS store_name, m.article AS article, m.sellcount AS sellcount, m.description AS description, "
    "m.active AS active, m.price_purchase AS price_purchase, m.code AS code, m.id_manufacturer AS id_manufacturer, "
    "m.unit AS unit, m.unit_sell AS unit_sell, m.discount AS discount, m.id_category AS id_category, "
    "m.id_store AS id_store, mc.id AS mc_id, s.id AS s_id "
    "FROM materials m LEFT JOIN mcategories mc ON m.id_category = mc.id "
    "LEFT JOIN stores s ON m.id_store = s.id";

// The client group every client base starts with ("Клиенты"), added at the first load.
QVariantMap DefaultClientGroupRow();
bool AddDefaultGroup(Database &db);
class IniFile;

// The data module: the one database connection and the named datasets the windows show.
class T_DB : public QObject {
    Q_OBJECT
public:
    explicit T_DB(AppContext &ctx, QObject *parent = nullptr);
    ~T_DB() override;

    Database &database() { return m_db; }
    const Database &database() const { return m_db; }
    AppContext &context() { return m_ctx; }

    // Named datasets (CLIENTS, RECORDS, Q_SERVICE, ...); nullptr for an unknown name.
    SqlDataset *dataset(const QString &name) const;
    SqlDataset &ds(const QString &name) const; // for names that always exist
    QStringList datasetNames() const;

    // Connects (LOCAL file or REMOTE server by DBType), brings the schema up to date on that
    // connection, and opens the shared datasets. False on any failure, which the user is told of.
    bool LoadDB();
    // Closes the datasets and the connection.
    void CloseDB();
    // With run true: after a question, removes record rows without a client, with staff -1 or with
    // a zero price; blocked and non-working time are always kept.
    void PrepareDB(bool run);
    // Writes what is pending to the database file; tells the user when showMessages.
    bool SaveDB(bool showMessages);
    // Toggles the sort of a dataset by a field: ascending first, then descending, and so on.
    void ADOSort(const QString &datasetName, const QString &field);
    static QString nextSortText(const QString &current, const QString &field);
    // Adds the user with every right but the certificate and subscription rights.
    bool CreateDefaultUser();
    QString GetVersionString() const;
    // Where the local database lives, for reports about errors.
    QString GetLocalConnectionString() const;
    // The file LoadDB uses in LOCAL mode: [DB] Path of settings.ini when it names a file, else
    // DB.mdb in the home folder.
    QString localDatabaseFile();

    // The upgrade on the connection in use.
    UpgradeResult UpgradeDBNew();
    void setUpgradeProgress(UpgradeProgress progress) { m_upgradeProgress = std::move(progress); }

    // The remote account from the settings: the built-in one for cbDBRemoteType 0, the user's
    // own server fields for 1.
    static RemoteDbParams remoteParamsFrom(const IniFile &settings, const AppContext &ctx);
    // Set by the settings store once it exists; until then the saved settings file is read.
    void setRemoteParamsProvider(std::function<RemoteDbParams()> provider) { m_remoteProvider = std::move(provider); }
    // The account LoadDB connects to in REMOTE mode.
    RemoteDbParams remoteParams() const;
    void setLocalTimeoutSeconds(std::optional<int> s) { m_localTimeout = s; }
    void setNoPrepareDB(bool on) { m_noPrepareDB = on; }

    static const QStringList &sixClosedWhileOptimized();

    // The event log got a row; an open event log window reloads.
    void notifyLogWritten() { emit logWritten(); }

    // How often a lost server is tried again (5 s unless a test wants it sooner).
    void setReconnectInterval(int ms);

signals:
    void databaseLoaded();
    void databaseClosed();
    // The planner should be refilled (after PrepareDB removed rows).
    void plannerRefreshRequested();
    void logWritten();
    // The MariaDB server cannot be reached: the user has been told (once for the outage), and
    // what shows the server's data says it is unavailable. Tries to connect again follow on a
    // timer and with every action.
    void serverLost();
    // It answers again: whatever could not be read is to be read again.
    void serverRestored();

private:
    SqlDataset *addTable(const QString &name, const QString &table, bool postErrorHook = false);
    SqlDataset *addQuery(const QString &name, const QString &sql, const QString &writeTable = QString());
    bool openAll(const QStringList &names, QString &failedName);
    void closeDatasets();
    bool loadFailed(const QString &message, const QString &detail);
    void linkChanged(Database::LinkEvent event, const QString &detail);
    void tryReconnect();
    // The three payment types of a new database, named as the payment kinds and mapped to them.
    bool seedPaymentKinds();

    AppContext &m_ctx;
    Database m_db;
    std::map<QString, std::unique_ptr<SqlDataset>> m_datasets;
    UpgradeProgress m_upgradeProgress;
    std::function<RemoteDbParams()> m_remoteProvider;
    std::optional<int> m_localTimeout;
    bool m_noPrepareDB = false;
    QTimer m_reconnectTimer;
    QPointer<QTcpSocket> m_probe;
};

} // namespace velvena
