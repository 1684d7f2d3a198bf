/*
 * Looks up clients, sums up their visits and changes their balance, debt, discount, bonuses and
 * referrer. A balance change runs in one transaction: the payment stored on the visit record is
 * read and undone, the new amount is applied to client rows held in memory, and ClientRows writes
 * them back with a discount derived from the new balance. Bonus and referral changes are likewise
 * grouped in transactions, and text messages are queued to go out after the commit. The simple
 * look-ups fall back to an empty or zero value on failure, while the statistics return nothing, so
 * that a failure differs from a real zero.
 */
#include "ClientQueries.h"

#include "CatalogQueries.h"
#include "core/database/QueryCore.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/DebugTiming.h"
#include "core/SettingsStore.h"
#include "core/Utils.h"

#include <QSqlQuery>
#include <utility>
#include <algorithm>
#include <map>
#include <cmath>

namespace velvena {

namespace {

const QString kBalanceFailed = QStringLiteral("Не удалось изменить баланс клиента");
// These two texts are compared with clients.gender in GetClientsCountByGender, so they must match
// what the cards store.
const QString kMale = QStringLiteral("Мужской");
const QString kFemale = QStringLiteral("Женский");

// A balance write that is the whole of a change says itself that it failed; inside a caller's
// write (a visit's save, the planner's paid mark) the caller fails with it and tells the user
// once, so that one refusal is not told twice.
void tellBalanceFailed(T_DB &db)
{
    if (!InsideWrite(db.database()))
        ShowMsg(db.context(), kBalanceFailed, MsgError);
}

// Whole numbers of the client's amounts: a half goes to the even neighbour.
int whole(double v)
{
    // For example 2.5 becomes 2 and 3.5 becomes 4.
    return static_cast<int>(roundHalfEven(v));
}

// The first column of the first row of a look-up; invalid when there is no row or it failed
// (the failure is in errors.txt).
QVariant firstValue(DbQuery &q, const QString &sql, const QVariantList &binds)
{
    QVariant value;
    bool first = true;
    q.each(sql, binds, [&](const QSqlQuery &r) {
        // The callback runs for each row of the result, so the flag makes sure that later rows do
        // not replace the value of the first.
        if (std::exchange(first, false))
            value = r.value(0);
    });
    return value;
}

// Keeps a failed count apart from a count of 0: the first gives nothing, the second gives 0.
std::optional<int> scalarOrNothing(DbQuery &q, const QString &sql, const QVariantList &binds = {})
{
    bool ok = false;
    const qint64 v = q.scalarInt(sql, binds, &ok);
    return ok ? std::optional<int>(int(v)) : std::nullopt;
}

// Average and sum come back as REAL from SQLite and as DECIMAL text from MariaDB.
std::optional<int> roundedScalar(DbQuery &q, const QString &sql, const QVariantList &binds = {})
{
    bool ok = false;
    const double v = q.scalarDouble(sql, binds, &ok);
    return ok ? std::optional<int>(whole(v)) : std::nullopt;
}

// The first active band holding the balance: its id, discount and notice flag.
struct Band {
    // The discount stays a variant so that a band with no discount set (NULL) can be told from one
    // that gives 0 percent.
    qint64 id = 0;
    QVariant discount;
    bool notify = false;
};

// The outer optional is empty when the read failed, the inner one when no active band holds the
// balance. Both limits are inclusive, so with bands 0 to 1000 and 1000 to 5000 a balance of 1000
// matches both, and the band with the lower id wins.
std::optional<std::optional<Band>> bandHolding(DbQuery &q, double balance)
{
    std::optional<Band> band;
    if (!q.each(QStringLiteral("SELECT id, discount, notification FROM discounts "
                               "WHERE summ <= ? AND summ_to >= ? AND active <> 0 ORDER BY id"),
                {balance, balance}, [&band](const QSqlQuery &r) {
                    if (!band)
                        band = Band{r.value(0).toLongLong(), r.value(1), SqlDialect::boolFromDb(r.value(2))};
                }))
        return std::nullopt;
    return band;
}

// The name and the count of the first row of a "most often" statement.
struct Favourite {
    QString name;
    int count = 0;
};

// One client's visits, along the client's index, named: with statistics of a long history the
// planner would rather walk every visit in date order for the history's ORDER BY, and with
// statistics of a few staff it would scan the visits once for each of them.
QString clientRecords(T_DB &db)
{
    return QStringLiteral("records r") + db.database().dialect().indexHint(QStringLiteral("ix_records_client"));
}

// Nothing means that the statement failed. A client with no matching visits gets an empty name and
// a count of 0, which is a valid answer.
std::optional<Favourite> favourite(DbQuery &q, const QString &sql, int clientId)
{
    QSqlQuery r;
    if (!q.exec(sql, {clientId}, &r))
        return std::nullopt;
    if (!r.next())
        return Favourite{};
    return Favourite{r.value(1).toString(), r.value(0).toInt()};
}

// %1 takes the text of clientRecords. Visits are grouped by name, so staff members with the same
// name are counted as one; on equal counts the name with the lowest id comes first.
const QString kFavouriteMaster = QStringLiteral(
    "SELECT COUNT(r.id) AS rNum, m.sname FROM %1 INNER JOIN masters m ON r.id_master = m.id "
    "WHERE r.id_client = ? GROUP BY m.sname ORDER BY COUNT(r.id) DESC, MIN(m.id)");
// Counts visit lines, not visits: a service entered twice in one visit counts twice.
const QString kFavouriteService = QStringLiteral(
    "SELECT COUNT(w.id) AS rNum, s.sname FROM %1 INNER JOIN works w ON w.id_record = r.id "
    "INNER JOIN services s ON w.id_service = s.id "
    "WHERE r.id_client = ? GROUP BY s.sname ORDER BY COUNT(w.id) DESC, MIN(s.id)");

// One field of the client's favourite, as a whole routine timed and reported under its name.
template <class T>
std::optional<T> favouriteField(T_DB &db, const QString &routine, const QString &sql, int clientId,
                                T Favourite::*field)
{
    // The caller picks the name or the count by a pointer to member. Asking for both runs the
    // statement twice, once for each call.
    ScopedTimer timer(routine);
    DbQuery q(db, routine);
    const auto f = favourite(q, sql.arg(clientRecords(db)), clientId);
    return f ? std::optional<T>((*f).*field) : std::nullopt;
}

// Whole years lived on `today`: a birthday not yet reached this year counts one less.
int ageOn(const QDate &birthday, const QDate &today)
{
    // Someone born on 20 May 2000 is 23 on 10 May 2024: the years differ by 24, the month is the
    // same, and day 10 comes before day 20. A birthday on 29 February counts as reached on 1 March
    // in a common year.
    int age = today.year() - birthday.year();
    if (today.month() < birthday.month() || (today.month() == birthday.month() && today.day() < birthday.day()))
        --age;
    return age;
}

} // namespace

// ---- Look-ups ----

bool CanSendSMSToClient(T_DB &db, int clientId)
{
    ScopedTimer timer(QStringLiteral("CanSendSMSToClient"));
    DbQuery q(db, QStringLiteral("CanSendSMSToClient"));
    return SqlDialect::boolFromDb(
        firstValue(q, QStringLiteral("SELECT notifysms FROM clients WHERE id = ?"), {clientId}));
}

// An unknown client, an empty phone and a failed read all give an empty text, so the caller cannot
// tell them apart. GetClientName behaves the same way.
QString GetClientPhone(T_DB &db, int clientId)
{
    ScopedTimer timer(QStringLiteral("GetClientPhone"));
    DbQuery q(db, QStringLiteral("GetClientPhone"));
    return firstValue(q, QStringLiteral("SELECT telephone FROM clients WHERE id = ?"), {clientId}).toString();
}

QString GetClientName(T_DB &db, int clientId)
{
    ScopedTimer timer(QStringLiteral("GetClientName"));
    DbQuery q(db, QStringLiteral("GetClientName"));
    return firstValue(q, QStringLiteral("SELECT sname FROM clients WHERE id = ?"), {clientId}).toString();
}

int GetClientDiscount(T_DB &db, int clientId)
{
    ScopedTimer timer(QStringLiteral("GetClientDiscount"));
    DbQuery q(db, QStringLiteral("GetClientDiscount"));
    // An invalid or NULL value converts to 0, so an unknown client or a failed read gives a
    // discount of 0. GetClientBonuses relies on the same conversion.
    return whole(firstValue(q, QStringLiteral("SELECT discount FROM clients WHERE id = ?"), {clientId}).toDouble());
}

int GetClientBonuses(T_DB &db, int clientId)
{
    ScopedTimer timer(QStringLiteral("GetClientBonuses"));
    DbQuery q(db, QStringLiteral("GetClientBonuses"));
    return whole(firstValue(q, QStringLiteral("SELECT bonuses FROM clients WHERE id = ?"), {clientId}).toDouble());
}

// The setting chooses what must match: 0 the name, 2 both the name and the phone, any other value
// the phone alone. The id is written through the pointer just when the answer is true, so the
// caller's variable keeps its value otherwise.
bool ClientExists(T_DB &db, const QString &name, const QString &phone, int *clientId)
{
    ScopedTimer timer(QStringLiteral("ClientExists"));
    DbQuery q(db, QStringLiteral("ClientExists"));
    const int mode = db.context().settings().index(QStringLiteral("cbCheckClientExistsMode"));
    // The first client whose column holds exactly the value; 0 for none, -1 when unreadable.
    // MariaDB's collation compares without case and trailing blanks; the check is the same
    // whole-value match on both engines.
    auto find = [&q](const char *column, const QString &value) {
        QSqlQuery r;
        if (!q.exec(QStringLiteral("SELECT id, %1 FROM clients WHERE %1 = ? ORDER BY id").arg(QLatin1String(column)),
                    {value}, &r))
            return -1;
        // The database may return near matches first, so the rows are compared again here and the
        // first exact one wins. With "anna" under id 3 and "Anna" under id 8, a search for "Anna"
        // on MariaDB skips 3 and returns 8.
        while (r.next())
            if (r.value(1).toString() == value)
                return r.value(0).toInt();
        return 0;
    };
    int found = 0;
    if (mode == 0) {
        found = find("sname", name);
    } else if (mode == 2) {
        // A client of that name and a client of that phone, not necessarily the same one.
        found = find("sname", name);
        // The phone search replaces the id found by name, so in this mode the caller receives the
        // client who has the phone.
        if (found > 0)
            found = find("telephone", phone);
    } else {
        found = find("telephone", phone);
    }
    // Both 0 (no match) and -1 (the search failed) end here as "does not exist".
    if (found <= 0)
        return false;
    if (clientId)
        *clientId = found;
    return true;
}

// ---- Service history ----

QString ClientHistoryTotals::servicesText() const
{
    return QStringLiteral("Всего услуг: ") + QString::number(services);
}

QString ClientHistoryTotals::sumText() const
{
    return QStringLiteral("Сумма: ") + FormatNumber(sum) + QStringLiteral(" руб.");
}

// Adds up the prices that the services have now in their own table, not what was charged at the
// visit, so a later price change alters the sum for old visits too. Visits count whether or not
// they are completed, and a line whose service row is gone is left out by the join.
std::optional<double> GetClientHistorySummPrice(T_DB &db, int clientId)
{
    ScopedTimer timer(QStringLiteral("GetClientHistorySummPrice"));
    DbQuery q(db, QStringLiteral("GetClientHistorySummPrice"));
    bool ok = false;
    const double sum = q.scalarDouble(QStringLiteral("SELECT SUM(s.sprice) AS c FROM ") + clientRecords(db)
                                          + QStringLiteral(" INNER JOIN works w ON w.id_record = r.id "
                                                           "INNER JOIN services s ON w.id_service = s.id "
                                                           "INNER JOIN clients c ON r.id_client = c.id WHERE r.id_client = ?"),
                                      {clientId}, &ok);
    return ok ? std::optional<double>(sum) : std::nullopt;
}

std::optional<ClientHistoryTotals> GetClientHistory(T_DB &db, int clientId, bool advanced)
{
    ScopedTimer timer(QStringLiteral("GetClientHistory"));
    DbQuery q(db, QStringLiteral("GetClientHistory"));
    SqlDataset &history = db.ds(advanced ? QStringLiteral("Q_CLIENT_HISTORY_ADVANCED") : QStringLiteral("Q_CLIENT_HISTORY"));
    // An id of -1 stands for no client chosen: the list is emptied by closing its dataset, and the
    // totals are returned at their defaults with no statement run.
    if (clientId == -1) {
        history.close();
        return ClientHistoryTotals{};
    }
    // The sum is read before the dataset is reopened, so when it fails the list on screen is left
    // as it was.
    const std::optional<double> sum = GetClientHistorySummPrice(db, clientId);
    if (!sum)
        return std::nullopt;
    // The two variants feed different datasets; the advanced one adds the duration and the staff
    // member's name. The line id as second sort key keeps the services of one visit in the order
    // in which they were entered.
    const QString sql = advanced
        ? QStringLiteral("SELECT r.sdate, s.sname, s.sprice, s.duration, m.sname AS master_name FROM ") + clientRecords(db)
            + QStringLiteral(" INNER JOIN works w ON w.id_record = r.id INNER JOIN services s ON w.id_service = s.id "
                             "INNER JOIN clients c ON r.id_client = c.id "
                             "INNER JOIN masters m ON r.id_master = m.id WHERE r.id_client = ? ORDER BY r.sdate, w.id")
        : QStringLiteral("SELECT r.sdate, s.sname, s.sprice FROM ") + clientRecords(db)
            + QStringLiteral(" INNER JOIN works w ON w.id_record = r.id INNER JOIN services s ON w.id_service = s.id "
                             "INNER JOIN clients c ON r.id_client = c.id WHERE r.id_client = ? ORDER BY r.sdate, w.id");
    if (!q.reopen(history, sql, {clientId}))
        return std::nullopt;
    // The count is taken from the reopened dataset, so it equals the number of lines listed.
    return ClientHistoryTotals{history.recordCount(), *sum};
}

// ---- Balance, debt and discount ----

namespace {

// The discount a balance earns and whether the band's notice is due: it tells of a new band, not
// of every payment inside the same one.
struct DiscountDecision {
    int discount = 0;
    bool notice = false;
};

// Nothing means that a read failed. When no band holds the balance, or its band has no discount,
// the old discount stays and no notice is due, so a discount given by hand survives outside the
// bands.
std::optional<DiscountDecision> decideDiscount(DbQuery &q, int oldDiscount, double balance,
                                               std::optional<double> previousBalance)
{
    const auto found = bandHolding(q, balance);
    if (!found)
        return std::nullopt;
    const std::optional<Band> &band = *found;
    if (!band || band->discount.isNull())
        return DiscountDecision{oldDiscount, false};
    DiscountDecision d{whole(band->discount.toDouble()), false};
    // Without a previous balance there is nothing to compare with, so the discount is returned
    // with no notice.
    if (!band->notify || !previousBalance)
        return d;
    const auto before = bandHolding(q, *previousBalance);
    if (!before)
        return std::nullopt;
    // Bands are compared by id, not by percentage. With band A from 0 to 1000 and band B from 1001
    // to 5000, going from 900 to 1500 gives a notice if B asks for one, while going from 1500 to
    // 2000 stays in B and gives none. Coming from a balance that no band held also counts as a new
    // band.
    d.notice = !*before || (*before)->id != band->id;
    return d;
}

// Decides now whether a notice is due and what it says; the send itself waits until the
// caller's transaction is written, so a rolled-back save never tells of a discount the client
// does not have.
void sendDiscountNotice(T_DB &db, int oldDiscount, int newDiscount, const QString &phones, int clientId)
{
    AppContext &ctx = db.context();
    if (!ctx.settings().flag(QStringLiteral("chSendSMSAfterChangeDiscount")))
        return;
    // The client's own consent to messages is checked when an id is given; with an id of 0 or less
    // this check is skipped.
    if (clientId > 0 && !CanSendSMSToClient(db, clientId))
        return;
    QString text = ctx.settings().text(QStringLiteral("eDiscountNotifyMessage"));
    text.replace(QStringLiteral("[СКИДКА СТАРАЯ]"), QString::number(oldDiscount), Qt::CaseInsensitive);
    text.replace(QStringLiteral("[СКИДКА НОВАЯ]"), QString::number(newDiscount), Qt::CaseInsensitive);
    QStringList numbers;
    // The phone field may hold several numbers, one per line. Blank lines are dropped, and if no
    // number or no text remains, nothing is queued.
    for (const QString &line : phones.split(QLatin1Char('\n'))) {
        const QString number = line.trimmed();
        if (!number.isEmpty())
            numbers << number;
    }
    if (text.trimmed().isEmpty() || numbers.isEmpty())
        return;
    // The numbers, the text and the id are copied because the locals are gone when this runs; the
    // context is held by reference and must outlive the queue. The history variables are shared,
    // so they are set right before the send: set at queueing time, they could be overwritten by
    // the next queued message.
    AfterCommit(db.database(), [&ctx, numbers, text, clientId] {
        ctx.vars.SMSHistoryClientId = clientId;
        ctx.vars.SMSHistoryByUser = false;
        ctx.sms().SendSMS(numbers, text, false);
    });
}

} // namespace

// Works out the discount and may queue a notice, but does not write the discount to the client;
// that is left to the caller. Nothing is returned when a band could not be read.
std::optional<int> GetDiscountByBalanceClient(T_DB &db, int oldDiscount, const QString &phones, double balance,
                                              std::optional<double> previousBalance, int clientId)
{
    ScopedTimer timer(QStringLiteral("GetDiscountByBalanceClient"));
    DbQuery q(db, QStringLiteral("GetDiscountByBalanceClient"));
    const auto d = decideDiscount(q, oldDiscount, balance, previousBalance);
    if (!d)
        return std::nullopt;
    if (d->notice)
        sendDiscountNotice(db, oldDiscount, d->discount, phones, clientId);
    return d->discount;
}

namespace {

// The clients one balance change touches, each read once (on MariaDB locked until the
// transaction ends, so that no other session's change in between is lost) and written once.
class ClientRows {
public:
    explicit ClientRows(T_DB &db, DbQuery &q)
        : m_db(db)
        , m_q(q)
    {
    }

    // The fields starting with "old" keep what was read, while balance and debt are the working
    // values that the payment rules change. Their difference is the net move, and the old balance
    // is also what the notice decision compares with.
    struct Row {
        bool exists = false;
        int oldBalance = 0;
        int oldDebt = 0;
        int oldDiscount = 0;
        QString phones;
        int balance = 0;
        int debt = 0;
    };

    // The client's row, read on first use; nullptr when the read failed.
    Row *get(int clientId)
    {
        // A second request for the same client returns the same working row. When the old and the
        // new payer are one person, the undo and the new payment therefore build on each other
        // instead of starting from the database twice.
        auto it = m_rows.find(clientId);
        if (it != m_rows.end())
            return &it->second;
        const QString lock = LockedRead(m_q.database());
        // An id without a client is also kept, with exists false. Callers must test that flag, and
        // write() skips such rows.
        Row row;
        if (!m_q.each(QStringLiteral("SELECT balance, debt, discount, telephone FROM clients WHERE id = ?") + lock,
                      {clientId}, [&row](const QSqlQuery &r) {
                          row.exists = true;
                          row.oldBalance = row.balance = whole(r.value(0).toDouble());
                          row.oldDebt = row.debt = whole(r.value(1).toDouble());
                          row.oldDiscount = whole(r.value(2).toDouble());
                          row.phones = r.value(3).toString();
                      }))
            return nullptr;
        // A std::map does not move its elements on insertion, so a pointer handed out earlier
        // stays valid when another client is read. Another container could break
        // UpdateClientBalance, which may hold two such rows.
        return &m_rows.emplace(clientId, row).first->second;
    }

    // Writes every client read, with the discount re-derived from the new balance; the band's
    // notice is queued when the balance has moved into another band.
    bool write()
    {
        // The discount follows the balance just when both settings are on; otherwise that column
        // is left out of the update and keeps its value.
        SettingsStore &settings = m_db.context().settings();
        const bool autoDiscount = settings.flag(QStringLiteral("gbDiscounts"))
            && settings.flag(QStringLiteral("chAutoChangeDiscount"));
        for (auto &[clientId, row] : m_rows) {
            if (!row.exists)
                continue;
            QVariantMap values{{QStringLiteral("balance"), row.balance}, {QStringLiteral("debt"), row.debt}};
            std::optional<DiscountDecision> discount;
            if (autoDiscount) {
                // A failure to read the bands stops the write and makes the caller's transaction
                // fail, so that a balance is not stored with an outdated discount.
                discount = decideDiscount(m_q, row.oldDiscount, row.balance, double(row.oldBalance));
                if (!discount)
                    return false;
                values.insert(QStringLiteral("discount"), discount->discount);
            }
            // Written through the shared client list, so that its grid shows the new amounts.
            SqlDataset &clients = m_db.ds(QStringLiteral("CLIENTS"));
            if (!clients.update(clientId, values))
                return m_q.fail(clients.lastError());
            // Queued after the row has been updated; the message itself waits for the commit.
            if (discount && discount->notice)
                sendDiscountNotice(m_db, row.oldDiscount, discount->discount, row.phones, clientId);
        }
        return true;
    }

private:
    T_DB &m_db;
    DbQuery &m_q;
    std::map<int, Row> m_rows;
};

// A payment: with the manual debt mode it goes to the balance; otherwise it first pays off an
// open debt and only the excess reaches the balance.
void applyPayment(ClientRows::Row &row, double amount, bool manualDebt)
{
    // With a debt of 300 and a balance of 100, a payment of 200 leaves a debt of 100 and the
    // balance as it was. A payment of 500 gives a rest of -200, so the debt becomes 0 and the
    // balance 300. In the manual mode the same 500 makes the balance 600 and the debt stays at
    // 300.
    if (!manualDebt && row.debt > 0) {
        const int rest = whole(row.debt - amount);
        if (rest < 0) {
            row.debt = 0;
            row.balance = whole(row.balance - double(rest));
        } else {
            row.debt = rest;
        }
    } else {
        row.balance = whole(row.balance + amount);
    }
}

// Part of a payment taken back when what that payment moved is not known: it comes off the
// balance, never below zero, and the debt is left alone, so a take-back never raises the balance
// and never invents a debt.
void applyUnknownTakeBack(ClientRows::Row &row, double amount)
{
    // The amount is negative here, so adding it lowers the balance: 400 with -150 gives 250, and
    // 100 with -250 stops at 0.
    row.balance = whole(std::max(0.0, row.balance + amount));
}

// Undoes a known move. An amount the move raised does not go below zero by the undo (the card may
// have lowered it by hand meanwhile), nor below where it already was.
int undone(int value, int moved)
{
    // After a move of +200, a value of 500 goes back to 300, a value of 100 stops at 0, and a
    // value of -50 stays at -50. A move of -300, such as a debt paid off, is simply added back, so
    // 0 becomes 300.
    return moved > 0 ? std::max(std::min(value, 0), value - moved) : value - moved;
}

void undoMove(ClientRows::Row &row, const BalanceMove &move)
{
    row.balance = undone(row.balance, move.balance);
    row.debt = undone(row.debt, move.debt);
}

// What a record's payment stored about itself.
struct StoredPayment {
    // A missing record leaves everything at its default, with recordFound false. The amount alone
    // tells whether a payment is stored, which is why clearing a payment means writing zeros.
    bool recordFound = false;
    int clientId = 0;
    double amount = 0;
    BalanceMove move;
    bool stored() const { return amount != 0; }
};

// Nothing means that the read failed; a missing record is a normal result. The row is read with
// the locking clause because the values are about to be undone and rewritten in the same
// transaction.
std::optional<StoredPayment> storedPayment(DbQuery &q, int recordId)
{
    const QString lock = LockedRead(q.database());
    StoredPayment p;
    if (!q.each(QStringLiteral("SELECT paid_client_id, paid_amount, paid_balance_moved, paid_debt_moved "
                               "FROM records WHERE id = ?")
                    + lock,
                {recordId}, [&p](const QSqlQuery &r) {
                    p.recordFound = true;
                    p.clientId = r.value(0).toInt();
                    p.amount = roundMoney(r.value(1).toDouble());
                    p.move = {r.value(2).toInt(), r.value(3).toInt()};
                }))
        return std::nullopt;
    return p;
}

// The four columns describe one payment and are written together. A new amount next to an old move
// would make the next undo take back the wrong sums.
bool storePayment(DbQuery &q, int recordId, int clientId, double amount, const BalanceMove &move)
{
    return q.updateRow(QStringLiteral("records"), recordId,
                       {{QStringLiteral("paid_client_id"), clientId},
                        {QStringLiteral("paid_amount"), roundMoney(amount)},
                        {QStringLiteral("paid_balance_moved"), move.balance},
                        {QStringLiteral("paid_debt_moved"), move.debt}});
}

bool clearPayment(DbQuery &q, int recordId)
{
    return storePayment(q, recordId, 0, 0, {});
}

// Measured from the values first read, so it covers the undo of an old payment and the booking of
// the new one together. A client that does not exist has moved by nothing.
BalanceMove netMove(const ClientRows::Row &row)
{
    return row.exists ? BalanceMove{row.balance - row.oldBalance, row.debt - row.oldDebt} : BalanceMove{};
}

} // namespace

// A positive amount is the whole sum now paid for the record, not an addition to what is stored.
// Zero or less takes the stored payment back. With a record id of 0 or less there is no stored
// payment, so the amount is applied directly and nothing is remembered for a later undo. The moved
// value is reset at the start and filled on success, so after a failure it reads as no change.
bool UpdateClientBalance(T_DB &db, int clientId, int /*masterId*/, int recordId, double amount,
                         const QDateTime & /*start*/, const QDateTime & /*end*/, BalanceMove *moved)
{
    ScopedTimer timer(QStringLiteral("UpdateClientBalance"));
    DbQuery q(db, QStringLiteral("UpdateClientBalance"));
    if (moved)
        *moved = {};
    const bool manualDebt = db.context().settings().flag(QStringLiteral("chUseManualDebtMode"));
    BalanceMove net;
    // An amount that is not finite is turned away before the transaction begins, since rounding it
    // to a whole number would have no meaning.
    const bool ok = std::isfinite(amount) && Atomically(q, [&] {
        ClientRows clients(db, q);
        // The default value stands for a change without a record: nothing is stored and no record
        // is found, so the steps below neither undo nor store a payment.
        std::optional<StoredPayment> payment = StoredPayment{};
        if (recordId > 0)
            payment = storedPayment(q, recordId);
        if (!payment)
            return false;

        if (payment->stored()) {
            // The record's payment is known: take it back exactly and, for a positive amount,
            // book the new total, so that a new price moves the amounts by the difference.
            ClientRows::Row *before = clients.get(payment->clientId);
            if (!before)
                return false;
            if (before->exists)
                undoMove(*before, payment->move);
        }
        // If the visit has passed to another client, this is a second row, and both the former
        // payer and the new one are written at the end. If the client is the same, it is the row
        // just undone.
        ClientRows::Row *row = clients.get(clientId);
        if (!row)
            return false;
        if (row->exists) {
            if (amount > 0) {
                // Taken after the undo, so the move stored on the record belongs to the new total
                // alone. If a stored payment of 500 becomes 700 on a balance of 500 with no debt,
                // the undo gives 0 and the booking 700: the record stores +700, while the client's
                // net move is +200.
                const int balance = row->balance;
                const int debt = row->debt;
                applyPayment(*row, amount, manualDebt);
                if (payment->recordFound
                    && !storePayment(q, recordId, clientId, amount, {row->balance - balance, row->debt - debt}))
                    return false;
            } else if (amount < 0 && !payment->stored()) {
                // Reached when the record knows nothing of its payment. Where a payment was
                // stored, the undo above has already taken it back in full, and the negative
                // amount is not subtracted a second time.
                applyUnknownTakeBack(*row, amount);
            }
        }
        // Once undone and not replaced, the payment must be erased from the record, or the next
        // call would take it back again. This also applies when the new client does not exist.
        if (payment->stored() && (amount <= 0 || !row->exists) && !clearPayment(q, recordId))
            return false;
        if (!clients.write())
            return false;
        // Reports the move of the client passed in; a former payer's change is not part of it.
        net = netMove(*row);
        return true;
    });
    if (!ok) {
        // In this case no statement ran that could have reported an error, so the reason is
        // recorded here.
        if (!std::isfinite(amount))
            q.fail(QStringLiteral("сумма не число"));
        tellBalanceFailed(db);
        return false;
    }
    if (moved)
        *moved = net;
    return true;
}

// Takes back what a record's payment moved and clears it from the record. Calling it again does no
// harm: the amount is then 0, and the routine returns true without touching the client.
bool RevertRecordPayment(T_DB &db, int recordId)
{
    ScopedTimer timer(QStringLiteral("RevertRecordPayment"));
    DbQuery q(db, QStringLiteral("RevertRecordPayment"));
    const bool ok = Atomically(q, [&] {
        const std::optional<StoredPayment> payment = storedPayment(q, recordId);
        if (!payment)
            return false;
        if (!payment->stored())
            return true;
        ClientRows clients(db, q);
        ClientRows::Row *row = clients.get(payment->clientId);
        if (!row)
            return false;
        // If the paying client is gone there is nothing to undo, but the payment is still cleared
        // from the record.
        if (row->exists)
            undoMove(*row, payment->move);
        return clearPayment(q, recordId) && clients.write();
    });
    if (!ok)
        tellBalanceFailed(db);
    return ok;
}

// Undoes a move that the caller kept, such as the one UpdateClientBalance hands back. It does not
// touch the payment stored on a visit record; RevertRecordPayment does that. A client that no
// longer exists counts as success.
bool RevertClientBalance(T_DB &db, int clientId, const BalanceMove &move)
{
    ScopedTimer timer(QStringLiteral("RevertClientBalance"));
    DbQuery q(db, QStringLiteral("RevertClientBalance"));
    const bool ok = Atomically(q, [&] {
        ClientRows clients(db, q);
        ClientRows::Row *row = clients.get(clientId);
        if (!row)
            return false;
        if (row->exists)
            undoMove(*row, move);
        return clients.write();
    });
    if (!ok)
        tellBalanceFailed(db);
    return ok;
}

// ---- Statistics ----

QString ClientVisits::middleCheckText() const
{
    return QString::number(middleCheck) + QStringLiteral(" руб.");
}

std::optional<ClientVisits> GetClientVisitCountAndMiddleCheck(T_DB &db, int clientId)
{
    ScopedTimer timer(QStringLiteral("GetClientVisitCountAndMiddleCheck"));
    DbQuery q(db, QStringLiteral("GetClientVisitCountAndMiddleCheck"));
    QSqlQuery r;
    if (!q.exec(QStringLiteral("SELECT COUNT(*), SUM(summprice) FROM ") + clientRecords(db) + QStringLiteral(" WHERE id_client = ? AND completed <> 0"),
                {clientId}, &r)
        || !r.next())
        return std::nullopt;
    ClientVisits v;
    v.visits = r.value(0).toInt();
    // SUM over no rows gives NULL, which is taken as 0 here; the test for visits below avoids a
    // division by zero.
    const double sum = r.value(1).isNull() ? 0 : r.value(1).toDouble();
    // The average is cut, not rounded, and is not allowed below zero: 1999 over 2 visits gives
    // 999.
    if (v.visits > 0)
        v.middleCheck = std::max(0, static_cast<int>(std::trunc(sum / v.visits)));
    return v;
}

std::optional<int> GetClientMiddleCheck(T_DB &db, int clientId)
{
    ScopedTimer timer(QStringLiteral("GetClientMiddleCheck"));
    DbQuery q(db, QStringLiteral("GetClientMiddleCheck"));
    // Rounded, unlike the figure of GetClientVisitCountAndMiddleCheck: 1999 over 2 visits gives
    // 1000 here. AVG also skips visits whose price is NULL, while the other routine counts them as
    // visits.
    return roundedScalar(q, QStringLiteral("SELECT AVG(summprice) AS c FROM ") + clientRecords(db) + QStringLiteral(" WHERE id_client = ? AND completed <> 0"),
                         {clientId});
}

std::optional<int> GetClientSummCheck(T_DB &db, int clientId)
{
    ScopedTimer timer(QStringLiteral("GetClientSummCheck"));
    DbQuery q(db, QStringLiteral("GetClientSummCheck"));
    return roundedScalar(q, QStringLiteral("SELECT SUM(summprice) AS c FROM ") + clientRecords(db) + QStringLiteral(" WHERE id_client = ? AND completed <> 0"),
                         {clientId});
}

std::optional<int> GetClientRecordCount(T_DB &db, int clientId)
{
    ScopedTimer timer(QStringLiteral("GetClientRecordCount"));
    DbQuery q(db, QStringLiteral("GetClientRecordCount"));
    // COUNT over the price leaves out completed visits whose price is NULL, so the result can be
    // lower than the visit count of GetClientVisitCountAndMiddleCheck.
    return scalarOrNothing(
        q, QStringLiteral("SELECT COUNT(summprice) AS c FROM ") + clientRecords(db) + QStringLiteral(" WHERE id_client = ? AND completed <> 0"), {clientId});
}

// An empty name means that the client has no visits to count; nothing means that the read failed.
// The other three favourite routines keep the same distinction.
std::optional<QString> GetLikeMasterName(T_DB &db, int clientId)
{
    return favouriteField(db, QStringLiteral("GetLikeMasterName"), kFavouriteMaster, clientId, &Favourite::name);
}

std::optional<int> GetLikeMasterNameRecordCount(T_DB &db, int clientId)
{
    return favouriteField(db, QStringLiteral("GetLikeMasterNameRecordCount"), kFavouriteMaster, clientId, &Favourite::count);
}

std::optional<QString> GetLikeServiceName(T_DB &db, int clientId)
{
    return favouriteField(db, QStringLiteral("GetLikeServiceName"), kFavouriteService, clientId, &Favourite::name);
}

// The number of visit lines with that service, not the number of visits.
std::optional<int> GetLikeServiceCount(T_DB &db, int clientId)
{
    return favouriteField(db, QStringLiteral("GetLikeServiceCount"), kFavouriteService, clientId, &Favourite::count);
}

std::optional<int> GetClientsCountByGender(T_DB &db, const QString &gender)
{
    ScopedTimer timer(QStringLiteral("GetClientsCountByGender"));
    DbQuery q(db, QStringLiteral("GetClientsCountByGender"));
    // An empty gender asks for the cards that hold neither of the two texts. Cards with a NULL
    // gender are not counted, because a comparison with NULL is not true in SQL, so the three
    // groups need not add up to all clients.
    if (gender.isEmpty())
        return scalarOrNothing(q, QStringLiteral("SELECT COUNT(gender) AS c FROM clients WHERE gender <> ? AND gender <> ?"),
                               {kMale, kFemale});
    return scalarOrNothing(q, QStringLiteral("SELECT COUNT(gender) AS c FROM clients WHERE gender = ?"), {gender});
}

QString ClientsAge::description() const
{
    return QStringLiteral("Средний возраст рассчитан для ") + QString::number(counted) + QStringLiteral(" клиентов");
}

std::optional<ClientsAge> GetClientsMiddleAge(T_DB &db)
{
    ScopedTimer timer(QStringLiteral("GetClientsMiddleAge"));
    DbQuery q(db, QStringLiteral("GetClientsMiddleAge"));
    // The limits below are exclusive. For a day in 2024 the upper one is 1 January 2022, so the
    // youngest clients counted were born in 2021.
    const QDate today = db.context().clock().now().date();
    const QDate placeholder(1950, 1, 1);
    QSqlQuery r;
    // Birthdays up to 1902 and children under about two are left out; 1 January 1950 is what a
    // card without a birthday used to get.
    if (!q.exec(QStringLiteral("SELECT birthday FROM clients WHERE birthday > ? AND birthday < ?"),
                {SqlDialect::dateToDb(QDate(1902, 1, 1)), SqlDialect::dateToDb(QDate(today.year() - 2, 1, 1))}, &r))
        return std::nullopt;
    qint64 years = 0;
    ClientsAge result;
    while (r.next()) {
        const QDate birthday = SqlDialect::dateTimeFromDb(r.value(0)).date();
        // Dates that cannot be read are passed over together with the placeholder, so they add
        // neither years nor a client to the average.
        if (!birthday.isValid() || birthday == placeholder)
            continue;
        years += ageOn(birthday, today);
        ++result.counted;
    }
    // Whole-number division drops the fraction: 100 years over 3 clients gives 33. With no usable
    // birthday the age keeps its default, and dividing by zero is avoided.
    if (result.counted > 0)
        result.middleAge = static_cast<int>(years / result.counted);
    return result;
}

std::optional<int> GetClientsMiddleDiscount(T_DB &db)
{
    ScopedTimer timer(QStringLiteral("GetClientsMiddleDiscount"));
    DbQuery q(db, QStringLiteral("GetClientsMiddleDiscount"));
    return roundedScalar(q, QStringLiteral("SELECT AVG(discount) AS c FROM clients"));
}

// Averages one amount column over the visits of all clients, completed or not.
std::optional<int> GetClientsMiddlePrice(T_DB &db, const QString &column)
{
    ScopedTimer timer(QStringLiteral("GetClientsMiddlePrice"));
    DbQuery q(db, QStringLiteral("GetClientsMiddlePrice"));
    // A column name cannot be bound as a parameter, so it is checked against this list before it
    // goes into the SQL text.
    static const QStringList allowed = {QStringLiteral("summprice"), QStringLiteral("summ_services"),
                                        QStringLiteral("summ_materials")};
    if (!allowed.contains(column)) {
        q.fail(QStringLiteral("неизвестное поле records.%1").arg(column));
        return std::nullopt;
    }
    return roundedScalar(q, QStringLiteral("SELECT AVG(%1) AS c FROM records").arg(q.column(QStringLiteral("records"), column)));
}

std::optional<int> GetSumRecords(T_DB &db, const QString &table)
{
    ScopedTimer timer(QStringLiteral("GetSumRecords"));
    DbQuery q(db, QStringLiteral("GetSumRecords"));
    // The table name also goes into the SQL text, so it is first passed through the query object;
    // an empty result ends the routine with nothing.
    const QString name = q.table(table);
    if (name.isEmpty())
        return std::nullopt;
    return scalarOrNothing(q, QStringLiteral("SELECT COUNT(*) AS c FROM ") + name);
}

// ---- Writes ----

bool SaveClientPhone(T_DB &db, int clientId, const QString &phone)
{
    ScopedTimer timer(QStringLiteral("SaveClientPhone"));
    DbQuery q(db, QStringLiteral("SaveClientPhone"));
    if (!q.updateRow(QStringLiteral("clients"), clientId,
                     {{QStringLiteral("telephone"), TrimIfEnabled(db.context(), phone)}}))
        return false;
    // Re-reads the client list so that it can show the new phone; the row number it returns is not
    // needed here.
    LoadAllClients(db);
    return true;
}

// Writes all five columns at once, so the caller has to fill in the unchanged ones too. Unlike
// SaveClientPhone, it does not reload the client list.
bool UpdateClientInfo(T_DB &db, int clientId, const ClientInfo &info)
{
    ScopedTimer timer(QStringLiteral("UpdateClientInfo"));
    DbQuery q(db, QStringLiteral("UpdateClientInfo"));
    return q.updateRow(QStringLiteral("clients"), clientId,
                       {{QStringLiteral("birthday"), SqlDialect::dateToDb(info.birthday)},
                        {QStringLiteral("gender"), info.gender},
                        {QStringLiteral("discount"), info.discount},
                        {QStringLiteral("adress"), info.address},
                        {QStringLiteral("comment"), info.comment}});
}

// The tags are replaced one after another in the order of the list. A value that itself contains a
// later tag will have that tag replaced too, so the order can matter.
QString FillSmsTemplate(QString text, const QList<std::pair<QString, QString>> &tags)
{
    for (const auto &[tag, value] : tags)
        text.replace(tag, value, Qt::CaseInsensitive);
    return text;
}

// With the programme off, or with no positive value, nothing is moved and the result is still
// true, so a caller's transaction goes on. A caller that must know whether bonuses were credited
// has to check these conditions itself, as SetReferalClient does.
bool AddBonusesToClient(T_DB &db, int clientId, int value, int type, const QString &description)
{
    ScopedTimer timer(QStringLiteral("AddBonusesToClient"));
    if (!db.context().vars.BonusProgrammeOn || value <= 0)
        return true;
    return MoveClientBonuses(db, clientId, value, type, description);
}

// Moves bonuses whether or not the programme is on. The value is positive in both directions and
// the type decides the sign. The journal entry in bonuses and the client's total change in one
// transaction, so the two cannot drift apart through a failure halfway.
bool MoveClientBonuses(T_DB &db, int clientId, int value, int type, const QString &description)
{
    DbQuery q(db, QStringLiteral("AddBonusesToClient"));
    AppContext &ctx = db.context();
    if (value <= 0)
        return true;
    if (type != kBonusAccrual && type != kBonusWriteOff)
        return q.fail(QStringLiteral("неизвестный вид движения бонусов %1").arg(type));
    const bool accrual = type == kBonusAccrual;
    return Atomically(q, [&] {
        // The sign appears in the display text alone: a write-off of 50 is stored as the value 50
        // with the text "-50".
        const QString display = (accrual ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(value);
        if (q.insertRow(QStringLiteral("bonuses"), {{QStringLiteral("client_id"), clientId},
                                                    {QStringLiteral("bonus_value"), value},
                                                    {QStringLiteral("bonus_type"), type},
                                                    {QStringLiteral("bonus_display"), display},
                                                    {QStringLiteral("description"), description},
                                                    {QStringLiteral("sdate"), ctx.clock().now()}})
            < 0)
            return false;
        // In SQL, NULL plus a number stays NULL, so a client without a total would not receive the
        // credit. With this setting on, the total is first set to 0.
        if (ctx.settings().flag(QStringLiteral("chBonusesPrepareDB"))
            && !q.exec(QStringLiteral("UPDATE clients SET bonuses = 0 WHERE id = ? AND bonuses IS NULL"), {clientId}))
            return false;
        // The sum is worked out by the database from the stored total, so no earlier reading of it
        // can overwrite a change made in between.
        return q.exec(accrual ? QStringLiteral("UPDATE clients SET bonuses = bonuses + ? WHERE id = ?")
                              : QStringLiteral("UPDATE clients SET bonuses = bonuses - ? WHERE id = ?"),
                      {value, clientId});
    });
}

// Returns 0 when the client has no referrer, the referrer's row is gone, the referrer has no name,
// or the read failed. The name is cleared first, so it is empty in each of these cases.
int GetReferalClient(T_DB &db, int clientId, QString *referrerName)
{
    ScopedTimer timer(QStringLiteral("GetReferalClient"));
    DbQuery q(db, QStringLiteral("GetReferalClient"));
    if (referrerName)
        referrerName->clear();
    QSqlQuery r;
    if (!q.exec(QStringLiteral("SELECT r.id, r.sname FROM clients c JOIN clients r ON r.id = c.referal_id "
                               "WHERE c.id = ? AND c.referal_id <> 0"),
                {clientId}, &r)
        || !r.next())
        return 0;
    const QString name = r.value(1).toString();
    if (name.isEmpty())
        return 0;
    if (referrerName)
        *referrerName = name;
    return r.value(0).toInt();
}

// An empty fragment lists every client. An empty list means that no name matched, while nothing
// means that the read failed.
std::optional<QList<ReferalListRow>> GetClientsForReferalList(T_DB &db, const QString &nameFragment)
{
    ScopedTimer timer(QStringLiteral("GetClientsForReferalList"));
    DbQuery q(db, QStringLiteral("GetClientsForReferalList"));
    QString sql = QStringLiteral("SELECT id, sname FROM clients");
    QVariantList binds;
    if (!nameFragment.isEmpty()) {
        // The escape character must be the one that LikeContainsPattern uses, or a typed % or _
        // would act as a wildcard.
        sql += QStringLiteral(" WHERE sname LIKE ? ESCAPE '!'");
        binds << LikeContainsPattern(nameFragment);
    }
    sql += QStringLiteral(" ORDER BY sname, id");
    QSqlQuery r;
    if (!q.exec(sql, binds, &r))
        return std::nullopt;
    QList<ReferalListRow> rows;
    while (r.next())
        rows << ReferalListRow{r.value(0).toInt(), r.value(1).toString()};
    return rows;
}

// Links the client to the one who invited them and, depending on the settings, credits the
// referrer and queues a message. These writes share one transaction, so a failed credit also
// removes the link. The result in moved is what UndoReferral needs to take the change back.
bool SetReferalClient(T_DB &db, int clientId, int referrerId, ReferralMove *moved)
{
    ScopedTimer timer(QStringLiteral("SetReferalClient"));
    DbQuery q(db, QStringLiteral("SetReferalClient"));
    if (moved)
        *moved = {};
    // A client cannot be their own referrer, and an id of 0 or less is refused as an error, so
    // this routine cannot be used to remove a link.
    if (referrerId <= 0 || referrerId == clientId)
        return q.fail(QStringLiteral("неверный пригласивший клиент %1").arg(referrerId));
    AppContext &ctx = db.context();
    const SettingsStore &settings = ctx.settings();
    ReferralMove done;
    const bool written = Atomically(q, [&] {
        bool ok = false;
        // On a database that locks the row here, two saves running at once cannot both find the
        // link missing and both pay the reward.
        const qint64 stored = q.scalarInt(QStringLiteral("SELECT referal_id FROM clients WHERE id = ?")
                                              + LockedRead(q.database()),
                                          {clientId}, &ok);
        if (!ok)
            return false;
        // Saving the same visit again, or another visit of the same client, rewards nobody twice.
        if (stored == referrerId)
            return true;
        if (!q.exec(QStringLiteral("UPDATE clients SET referal_id = ? WHERE id = ?"), {referrerId, clientId}))
            return false;
        // The former referrer is remembered so that an undo can restore it. These values sit in a
        // local object and reach the caller after the transaction has succeeded.
        done.linked = true;
        done.before = int(stored);
        if (!settings.flag(QStringLiteral("chReferalAddBonus")))
            return true;
        const int reward = settings.integer(QStringLiteral("eReferalAddBonus"));
        const QString name = GetClientName(db, clientId);
        if (!AddBonusesToClient(db, referrerId, reward,
                                kBonusAccrual, QStringLiteral("Получение бонусов за приглашенного клиента ") + name))
            return false;
        // AddBonusesToClient moves nothing while the programme is off.
        done.bonus = ctx.vars.BonusProgrammeOn ? std::max(0, reward) : 0;
        // The message needs its own setting, a reward that was really credited and the referrer's
        // consent. If one of them is missing, the link and the bonuses stand without it.
        if (!settings.flag(QStringLiteral("chReferalSendSMS")) || !ctx.vars.BonusProgrammeOn || reward <= 0
            || !CanSendSMSToClient(db, referrerId))
            return true;
        QString text = settings.text(QStringLiteral("eReferalSendSMSText"));
        if (text.isEmpty())
            text = QStringLiteral("Вам зачислено [БОНУСЫ] бонусов за приглашение [ПРИГЛАШЕННЫЙ КЛИЕНТ]. "
                                  "Всего бонусов [ВСЕГО БОНУСОВ]");
        // The total is read after the credit, so it includes the reward: with 100 bonuses before
        // and a reward of 50, the message says 150.
        text = FillSmsTemplate(text, {{QStringLiteral("[БОНУСЫ]"), QString::number(reward)},
                                      {QStringLiteral("[ПРИГЛАШЕННЫЙ КЛИЕНТ]"), name},
                                      {QStringLiteral("[ВСЕГО БОНУСОВ]"), QString::number(GetClientBonuses(db, referrerId))}});
        const QString phone = GetClientPhone(db, referrerId);
        // The phone and the text are fixed now and copied into the queued call; the history
        // variables are set at the moment of sending because other messages share them.
        AfterCommit(db.database(), [&ctx, phone, text, referrerId] {
            ctx.vars.SMSHistoryClientId = referrerId;
            ctx.vars.SMSHistoryByUser = false;
            ctx.sms().SendSMS({phone}, text, false);
        });
        return true;
    });
    if (written && moved)
        *moved = done;
    return written;
}

// Takes back what SetReferalClient reported in moved; if that is empty, it returns true at once.
// The bonuses and the link are restored in one transaction.
bool UndoReferral(T_DB &db, int clientId, int referrerId, const ReferralMove &moved)
{
    ScopedTimer timer(QStringLiteral("UndoReferral"));
    DbQuery q(db, QStringLiteral("UndoReferral"));
    if (!moved.linked && moved.bonus <= 0)
        return true;
    return Atomically(q, [&] {
        // Written off even while the programme is off: the credit was made, so it is taken back.
        if (moved.bonus > 0
            && !MoveClientBonuses(db, referrerId, moved.bonus, kBonusWriteOff,
                                  QStringLiteral("Отмена бонусов за приглашенного клиента ") + GetClientName(db, clientId)))
            return false;
        // The link goes back just while it still names this referrer. If the client went from 4 to
        // 7 and has since been given 9, undoing the step to 7 matches no row, leaves 9 in place
        // and still succeeds.
        return !moved.linked
            || q.exec(QStringLiteral("UPDATE clients SET referal_id = ? WHERE id = ? AND referal_id = ?"),
                      {moved.before, clientId, referrerId});
    });
}

// Inserts the default client group and returns true when the new row has a positive id. It does
// not look for an existing one, so each successful call adds a row.
bool AddDefaultGroup(T_DB &db)
{
    ScopedTimer timer(QStringLiteral("AddDefaultGroup"));
    DbQuery q(db, QStringLiteral("AddDefaultGroup"));
    return q.insertRow(QStringLiteral("groups"), DefaultClientGroupRow()) > 0;
}

} // namespace velvena
