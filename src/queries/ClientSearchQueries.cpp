/*
 * Serves a panel that finds a client from typed text, adds the typed client when there is none,
 * and shows one client's figures. A search first sorts the text into phone or name; that choice
 * picks both the SQL statement and the form of the bound value, so the two must change together.
 * Adding goes from normalising through the duplicate check and an optional question to the insert,
 * and ends with a reload of the client list. Nothing is cached here between calls: the database
 * and its context come in with each one. Reads give an empty optional on failure, while adding
 * reports through its outcome and a message to the user.
 */
#include "ClientSearchQueries.h"

#include "CatalogQueries.h"
#include "ClientQueries.h"
#include "core/database/QueryCore.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/DebugTiming.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "core/Utils.h"

#include <QSqlQuery>
#include <cmath>

namespace velvena {

namespace {

int wholePart(const QVariant &v)
{
    // Truncation goes toward zero, so 1500.90 gives 1500 and -0.5 gives 0; it does not round.
    return v.isNull() ? 0 : int(std::trunc(v.toDouble()));
}

} // namespace

// ---- Search ----

ClientSearchField ClientSearchFieldFor(const QString &text)
{
    // The length counts a leading plus and blanks too: "+12" is long enough and searches phones.
    if (text.size() < kClientSearchMinLength)
        return ClientSearchField::None;
    // Phones are longer than any integer type the field might be read into: digits of any length
    // are a phone.
    qsizetype i = text.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (i == text.size())
        return ClientSearchField::Name;
    // One character outside 0-9 makes the whole text a name: "8916" searches phones, but "8-916"
    // and "8 916" search names. A plus is accepted in first place only.
    for (; i < text.size(); ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return ClientSearchField::Name;
    return ClientSearchField::Telephone;
}

// Both statements return id, name, phone and gender in that order and take exactly two bound
// values, which lets SearchClients bind and read them the same way. Only the numeric limit is put
// into the SQL text; the typed text is always bound.
QString ClientSearchStatement(ClientSearchField field, int limit)
{
    // Digits have no case: a plain substring test is the same match and much cheaper than LIKE,
    // which folds every row's text. Empty contacts are passed over before any matching.
    if (field == ClientSearchField::Telephone)
        // The matching ids come out of the phone index alone; only the rows shown are read whole.
        // (A derived table rather than IN: MariaDB takes no LIMIT inside IN.)
        return QStringLiteral("SELECT c.id, c.sname, c.telephone, c.gender FROM "
                              "(SELECT id FROM clients WHERE (INSTR(telephone, ?) > 0) "
                              "OR (contacts <> '' AND INSTR(contacts, ?) > 0) ORDER BY id LIMIT %1) AS found "
                              "INNER JOIN clients c ON c.id = found.id ORDER BY c.id")
            .arg(limit);
    // The escape character here has to agree with the one LikeContainsPattern puts before
    // wildcards, or a typed % or _ would stop matching literally.
    return QStringLiteral("SELECT id, sname, telephone, gender FROM clients WHERE (sname LIKE ? ESCAPE '!') "
                          "OR (contacts <> '' AND contacts LIKE ? ESCAPE '!') ORDER BY id LIMIT %1")
        .arg(limit);
}

std::optional<QList<ClientSearchRow>> SearchClients(T_DB &db, const QString &text, int limit)
{
    const ClientSearchField field = ClientSearchFieldFor(text);
    // Returns before any query, and as an empty list rather than nullopt, so that callers can tell
    // "nothing to search" from a failed read. The limit test matters because SQLite takes a
    // negative LIMIT as no limit at all.
    if (field == ClientSearchField::None || limit <= 0)
        return QList<ClientSearchRow>();
    ScopedTimer timer(QStringLiteral("SearchClients"));
    DbQuery q(db, QStringLiteral("SearchClients"));
    // INSTR knows no wildcards, so a phone is bound as typed, with its plus if there is one; only
    // a name becomes a LIKE pattern.
    const QString bound = field == ClientSearchField::Telephone ? text : LikeContainsPattern(text);
    const QVariantList binds = {bound, bound};
    QSqlQuery r;
    if (!q.exec(ClientSearchStatement(field, limit), binds, &r))
        return std::nullopt;
    QList<ClientSearchRow> rows;
    while (r.next())
        rows << ClientSearchRow{r.value(0).toInt(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString()};
    return rows;
}

int ClientGenderImage(const QString &gender)
{
    // The comparison is exact, case included; any other text, such as the "Не указан" that
    // QuickAddClient stores, ends at -1.
    if (gender == QStringLiteral("Женский"))
        return 101;
    if (gender == QStringLiteral("Мужской"))
        return 102;
    return -1;
}

int ClientSearchListHeight(int rows)
{
    return rows > 9 ? 268 : 125;
}

// ---- Adding the typed client ----

QuickAddClientResult QuickAddClient(T_DB &db, const QString &name, const QString &phone, const QString &source,
                                    int referrerId)
{
    ScopedTimer timer(QStringLiteral("QuickAddClient"));
    AppContext &ctx = db.context();
    // Name and phone are filled in before the first exit, so every outcome hands back the
    // normalised values.
    QuickAddClientResult result;
    // Capitalised before the check, so that "иванов иван" finds the "Иванов Иван" it would become.
    result.name = TrimIfEnabled(ctx, name);
    if (!result.name.isEmpty())
        result.name = CapitalizeWords(result.name);
    result.phone = TrimIfEnabled(ctx, phone);
    // Blanks alone count as no phone even when trimming is switched off. Only a copy is trimmed
    // for the test; the phone keeps its blanks.
    if (result.phone.trimmed().isEmpty()) {
        ShowMsg(ctx, QStringLiteral("Укажите телефон клиента!"), 4);
        result.outcome = QuickAddClientResult::Refused;
        return result;
    }
    int found = 0;
    // Comes before the question, so the user is never asked about creating a client who is then
    // found.
    if (ClientExists(db, result.name, result.phone, &found)) {
        ShowMsg(ctx, QStringLiteral("Данный клиент уже есть в базе данных!"), 0);
        result.outcome = QuickAddClientResult::AlreadyExists;
        result.clientId = found;
        return result;
    }
    // With the setting off, the question is skipped and the client is added straight away.
    if (ctx.settings().flag(QStringLiteral("chShowQueryOnAddClient"))
        && !AskYesNo(ctx, QStringLiteral("Создать нового клиента?"))) {
        result.outcome = QuickAddClientResult::Declined;
        return result;
    }

    DbQuery q(db, QStringLiteral("QuickAddClient"));
    qint64 id = -1;
    const bool written = Atomically(q, [&] {
        bool ok = false;
        const qint64 rows = q.scalarInt(QStringLiteral("SELECT COUNT(*) FROM clients"), {}, &ok);
        // A failed count must not pass for zero, which would give the new client sort order 1.
        // With 120 clients counted, the new one gets 121.
        if (!ok)
            return false;
        // Read once, so that last visit and added-to-base hold the same moment.
        const QDateTime now = ctx.clock().now();
        // The birthday is a marker for "not given": ReadClientsFigures leaves 1 January 1950 out
        // of the average age, so another date here would be counted as a real one.
        id = q.insertRow(QStringLiteral("clients"),
                         {{QStringLiteral("sname"), result.name},
                          {QStringLiteral("telephone"), result.phone},
                          {QStringLiteral("adress"), QString()},
                          {QStringLiteral("gender"), QStringLiteral("Не указан")},
                          {QStringLiteral("comment"), QString()},
                          {QStringLiteral("discount"), 0},
                          {QStringLiteral("isblocked"), false},
                          {QStringLiteral("balance"), 0},
                          {QStringLiteral("debt"), 0},
                          {QStringLiteral("sortorder"), rows + 1},
                          {QStringLiteral("birthday"), QDateTime(QDate(1950, 1, 1), QTime(0, 0))},
                          {QStringLiteral("lastvisite"), now},
                          {QStringLiteral("added_to_base"), now},
                          {QStringLiteral("city"), ctx.settings().text(QStringLiteral("eSalonCity"))},
                          {QStringLiteral("referal_id"), referrerId},
                          {QStringLiteral("source_in"), source}});
        return id > 0;
    });
    if (!written) {
        // A name or phone too long for its field is named with the limit, as other saves do.
        ShowMsg(ctx, WithDbReason(&db, QStringLiteral("Не удалось добавить клиента в базу данных!")), 4);
        result.outcome = QuickAddClientResult::Failed;
        return result;
    }
    result.outcome = QuickAddClientResult::Added;
    result.clientId = int(id);
    // Runs only after a successful write; the outcome and id are already set, and the reload does
    // not change them.
    LoadAllClients(db);
    return result;
}

// ---- Figures of the client panel ----

QString ClientPanelFigures::balanceText() const
{
    return QString::number(balance) + QStringLiteral(" руб.");
}

QString ClientPanelFigures::middleCheckText() const
{
    return QString::number(middleCheck) + QStringLiteral(" руб.");
}

QString ClientPanelFigures::discountText() const
{
    return QString::number(discount) + QLatin1Char('%');
}

QString ClientPanelFigures::lastVisitText() const
{
    return lastVisit.isValid() ? DisplayText(lastVisit) : QStringLiteral("...");
}

std::optional<ClientPanelFigures> GetClientPanelFigures(T_DB &db, int clientId)
{
    ScopedTimer timer(QStringLiteral("GetClientPanelFigures"));
    DbQuery q(db, QStringLiteral("GetClientPanelFigures"));
    QSqlQuery r;
    // Subqueries instead of a join keep a client without paid records in the result: the count is
    // then 0 and the sum Null. Values are read below by position, so the column order must match.
    if (!q.exec(QStringLiteral("SELECT c.id, c.sname, c.telephone, c.gender, c.comment, c.balance, c.bonuses, "
                               "c.discount, c.lastvisite, c.isblocked, c.dont_use_bonuses, c.referal_id, "
                               "(SELECT COUNT(*) FROM records r WHERE r.id_client = c.id AND r.completed <> 0), "
                               "(SELECT SUM(r.summprice) FROM records r WHERE r.id_client = c.id AND r.completed <> 0) "
                               "FROM clients c WHERE c.id = ?"),
                {clientId}, &r))
        return std::nullopt;
    if (!r.next())
        return std::nullopt;
    ClientPanelFigures f;
    f.clientId = r.value(0).toInt();
    f.name = r.value(1).toString();
    f.phone = r.value(2).toString();
    f.gender = r.value(3).toString();
    f.comment = r.value(4).toString();
    f.balance = wholePart(r.value(5));
    f.bonuses = wholePart(r.value(6));
    f.discount = wholePart(r.value(7));
    // The column's placeholder for "never" is 1 January 1900: no visit to show.
    const QDateTime last = SqlDialect::dateTimeFromDb(r.value(8));
    // Anything dated in 1900 or earlier leaves lastVisit invalid, which lastVisitText shows as
    // "...".
    if (last.isValid() && last.date().year() > 1900)
        f.lastVisit = last;
    f.blackListed = SqlDialect::boolFromDb(r.value(9));
    f.dontUseBonuses = SqlDialect::boolFromDb(r.value(10));
    // A Null referrer reads as 0, the same value QuickAddClient takes by default for none.
    f.referrerId = r.value(11).toInt();
    f.visits = r.value(12).toInt();
    const double sum = r.value(13).isNull() ? 0 : r.value(13).toDouble();
    // Without paid visits the average stays 0 and no division by zero occurs. Kopecks are cut off:
    // 5000 over 3 visits gives 1666. A negative average is raised to 0.
    if (f.visits > 0)
        f.middleCheck = std::max(0, int(std::trunc(sum / f.visits)));
    return f;
}

} // namespace velvena
