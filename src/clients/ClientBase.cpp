/*
 * Turns the client search box and filter panel into SQL conditions, applies them to the CLIENTS
 * dataset, and reads, checks, saves and deletes single clients. A condition is a text with
 * question marks plus the binds in the same order; the builders grow it through add,
 * JoinConditions merges two, and the statement functions wrap it into a query. Writes go through
 * the CLIENTS dataset and are logged after they succeed. The card and the quick edit in the grid
 * share one convention: a date nobody entered is stored as a placeholder day, not as a real one.
 */
#include "ClientBase.h"

#include "SMSControl.h"
#include "core/AppContext.h"
#include "core/Clock.h"
#include "core/ClientPhoto.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/DebugTiming.h"
#include "core/EventLog.h"
#include "core/database/Schema.h"
#include "core/database/SqlDialect.h"
#include "core/Utils.h"
#include "core/database/QueryCore.h"

#include <QSqlQuery>

namespace velvena {

namespace {

// Stored dates below this day are the placeholders of an empty date (30.12.1899, 1.1.1900).
const QDate kFirstRealDay(1900, 1, 2);
// What older versions stored for a birthday nobody entered.
const QDate kOldNoBirthday(1950, 1, 1);

// Midnight at the start of the day in the database's own form, so that date limits compare with
// stored date and time values.
QVariant dayStart(const QDate &d)
{
    return SqlDialect::dateTimeToDb(QDateTime(d, QTime(0, 0)));
}

// Each part gets its own parentheses, so a part containing OR keeps its meaning once it is joined
// with AND. The binds must be listed in the order of the part's question marks, since they are
// matched by position.
void add(SqlCondition &c, const QString &part, const QVariantList &binds = {})
{
    if (!c.text.isEmpty())
        c.text += QStringLiteral(" AND ");
    c.text += QLatin1Char('(') + part + QLatin1Char(')');
    c.binds += binds;
}

} // namespace

// An explicit criterion wins and the text is not looked at. With Auto the tests run in order and
// the first hit decides, so a text that fits none of them is searched as a name.
QString ChooseClientSearchColumn(const QString &text, ClientSearchCriterion criterion)
{
    switch (criterion) {
    case ClientSearchCriterion::Name: return QStringLiteral("sname");
    case ClientSearchCriterion::Phone: return QStringLiteral("telephone");
    case ClientSearchCriterion::Address: return QStringLiteral("adress");
    case ClientSearchCriterion::Comment: return QStringLiteral("comment");
    case ClientSearchCriterion::Discount: return QStringLiteral("discount");
    case ClientSearchCriterion::Gender: return QStringLiteral("gender");
    case ClientSearchCriterion::Auto: break;
    }
    // Tested before the digits: "10%" contains digits too and would otherwise be searched as a
    // telephone.
    if (text.contains(QLatin1Char('%')))
        return QStringLiteral("discount");
    for (const QChar ch : text)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            return QStringLiteral("telephone");
    const QString lower = text.toLower();
    if (lower.contains(QStringLiteral("мужской")) || lower.contains(QStringLiteral("женский")))
        return QStringLiteral("gender");
    if (lower.contains(QStringLiteral("ул.")))
        return QStringLiteral("adress");
    return QStringLiteral("sname");
}

namespace {
// Accepts only the ASCII digits 0 to 9, which the range built from the last character relies on;
// digits of other scripts and an empty text give false.
bool allDigits(const QString &text)
{
    for (const QChar ch : text)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    return !text.isEmpty();
}
} // namespace

// An empty text adds no search part and a group of 0 or less adds no group part, so both together
// give an empty condition, meaning all clients. A null phoneEndings makes telephones use the plain
// LIKE search.
SqlCondition ClientSearchCondition(const QString &text, const QString &column, int groupId, const SqlDialect *phoneEndings)
{
    SqlCondition c;
    if (!text.isEmpty()) {
        if (column == QLatin1String("discount")) {
            // The percent sign is dropped and the number must match exactly: "10%" and "10" both
            // find clients with a discount of 10, not 100.
            QString number = text;
            number.remove(QLatin1Char('%'));
            bool ok = false;
            const int value = number.trimmed().toInt(&ok);
            if (ok)
                add(c, QStringLiteral("discount = ?"), {value});
            else
                add(c, QStringLiteral("1 = 0")); // no client has a discount that is not a number
        } else {
            // The column name is joined into the statement as text and cannot be a bind, so only
            // names from this list get there; an unknown one falls back to sname.
            static const QStringList searchable = {QStringLiteral("sname"), QStringLiteral("telephone"),
                                                   QStringLiteral("adress"), QStringLiteral("comment"),
                                                   QStringLiteral("gender")};
            const QString col = searchable.contains(column) ? column : QStringLiteral("sname");
            if (col == QLatin1String("telephone") && phoneEndings && text.size() >= kPhoneEndingsFrom && allDigits(text)) {
                // Digits anywhere in a phone are the beginning of one of its endings. SQLite compares
                // the endings byte by byte: the beginning is a range up to the same digits with the
                // last one raised (":" follows "9"). MariaDB's collation puts punctuation before
                // digits, so there its LIKE finds the range along the index itself.
                // The index is named: right after an import its statistics may be those of an
                // empty table, and a walk of every ending is the one plan that must never be chosen.
                const QString endings = QStringLiteral("id IN (SELECT client_id FROM client_phone_endings")
                    + phoneEndings->indexHint(QStringLiteral("ix_client_phone_endings")) + QStringLiteral(" WHERE %1)");
                if (phoneEndings->isSQLite()) {
                    // For the digits 1234569 the upper limit becomes "123456:". The ending
                    // 12345697 lies inside the range and 1234570 outside it.
                    QString upTo = text;
                    upTo.back() = QChar(upTo.back().unicode() + 1);
                    add(c, endings.arg(QStringLiteral("ending >= ? AND ending < ?")), {text, upTo});
                } else {
                    add(c, endings.arg(QStringLiteral("ending LIKE ?")), {text + QLatin1Char('%')});
                }
            } else {
                // The escape character named here has to be the one LikeContainsPattern puts
                // before wildcards, or a typed "_" would match any character.
                add(c, col + QStringLiteral(" LIKE ? ESCAPE '!'"), {LikeContainsPattern(text)});
            }
        }
    }
    if (groupId > 0)
        add(c, QStringLiteral("group_id = ?"), {groupId});
    return c;
}

// Filled fields of the panel add one part each, and all of them must hold. The result is empty
// only for a discount range whose end lies below its start; a panel with nothing filled in gives
// an empty condition, which is valid. The error pointer may be null.
std::optional<SqlCondition> ClientFilterCondition(const ClientFilterPanel &p, const QDate &today, QString *error)
{
    SqlCondition c;
    if (!p.gender.isEmpty())
        add(c, QStringLiteral("gender = ?"), {p.gender});
    // The discount filters only when both ends are given; both limits belong to the range.
    if (p.discountFrom && p.discountTo) {
        if (*p.discountFrom == *p.discountTo) {
            add(c, QStringLiteral("discount = ?"), {*p.discountFrom});
        } else if (*p.discountTo < *p.discountFrom) {
            if (error)
                *error = QStringLiteral("Некорректно указан диапазон скидки!");
            return std::nullopt;
        } else {
            add(c, QStringLiteral("discount >= ? AND discount <= ?"), {*p.discountFrom, *p.discountTo});
        }
    }
    // A month outside 1 to 12 means that no month was chosen.
    const bool needsBirthday = p.ageFrom || p.ageTo || (p.birthdayMonth >= 1 && p.birthdayMonth <= 12);
    // The placeholders of an empty birthday give no age and no month.
    if (needsBirthday)
        add(c, QStringLiteral("birthday >= ? AND birthday <> ?"), {dayStart(kFirstRealDay), dayStart(kOldNoBirthday)});
    // Whole years lived: at least N years old means born on or before today N years ago; at most
    // M years old means born after today M+1 years ago.
    if (p.ageFrom)
        add(c, QStringLiteral("birthday < ?"), {dayStart(today.addYears(-*p.ageFrom).addDays(1))});
    // On 10.05.2024 an age from 30 gives birthday < 11.05.1994, so someone turning 30 today is in.
    // An age up to 40 gives birthday >= 11.05.1983: born that day a client is still 40, born one
    // day earlier already 41.
    if (p.ageTo)
        add(c, QStringLiteral("birthday >= ?"), {dayStart(today.addYears(-(*p.ageTo + 1)).addDays(1))});
    // The month is padded to two digits to match the stored text: 3 becomes "03", as in
    // 1990-03-15.
    if (p.birthdayMonth >= 1 && p.birthdayMonth <= 12) {
        // The stored text and the DATETIME both read as yyyy-MM-dd...: the month is characters 6-7.
        add(c, QStringLiteral("SUBSTR(CAST(birthday AS CHAR), 6, 2) = ?"),
            {QStringLiteral("%1").arg(p.birthdayMonth, 2, 10, QLatin1Char('0'))});
    }
    // A client who never came has no last visit, in no range.
    if (p.lastVisitFrom.isValid() || p.lastVisitTo.isValid())
        add(c, QStringLiteral("lastvisite >= ?"), {dayStart(kFirstRealDay)});
    if (p.lastVisitFrom.isValid())
        add(c, QStringLiteral("lastvisite >= ?"), {dayStart(p.lastVisitFrom)});
    // The last day counts in full. Up to 10.05.2024 means before midnight of 11.05.2024, so a
    // visit at 18:30 on the 10th is found.
    if (p.lastVisitTo.isValid())
        add(c, QStringLiteral("lastvisite < ?"), {dayStart(p.lastVisitTo.addDays(1))});
    // When not set, blocked clients stay in the list along with the others.
    if (p.blocked)
        add(c, QStringLiteral("isblocked <> 0"));
    // NULL is tested separately because NOT IN gives no true result for it. Together with an age
    // or month filter this finds nobody, since those demand a real birthday.
    if (p.emptyProfile) {
        // No gender chosen and no birthday: the card stores an empty gender and the zero date;
        // older rows carry "Не указан"/"Н" and 1.1.1950.
        add(c,
            QStringLiteral("(gender IS NULL OR gender NOT IN (?, ?)) AND "
                           "(birthday IS NULL OR birthday < ? OR birthday = ?)"),
            {QStringLiteral("Мужской"), QStringLiteral("Женский"), dayStart(kFirstRealDay),
             dayStart(kOldNoBirthday)});
    }
    return c;
}

// Both sides are put in parentheses, and the binds of a come before those of b just as their texts
// do. An empty side gives back the other one unchanged.
SqlCondition JoinConditions(const SqlCondition &a, const SqlCondition &b)
{
    if (a.text.isEmpty())
        return b;
    if (b.text.isEmpty())
        return a;
    return SqlCondition{QLatin1Char('(') + a.text + QStringLiteral(") AND (") + b.text + QLatin1Char(')'),
                        a.binds + b.binds};
}

// The id settles the order of clients with the same name, so repeated reads list them alike.
QString ClientListStatement(const SqlCondition &condition)
{
    return QStringLiteral("SELECT * FROM clients") + WhereClause(condition) + QStringLiteral(" ORDER BY sname, id");
}

// MariaDB demands an alias for a subquery in FROM, hence "counted".
QString ClientCountStatement(const SqlCondition &condition)
{
    return QStringLiteral("SELECT COUNT(*) FROM (SELECT * FROM clients") + WhereClause(condition)
        + QStringLiteral(") AS counted");
}

// Takes an empty text, which gives the default order, or exactly a column and a direction in
// either letter case. "sname desc" becomes "sname DESC, id DESC"; a single word, an unknown column
// or another direction gives nullopt.
std::optional<QString> ClientListOrder(const QString &sortText)
{
    const QStringList parts = sortText.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("sname, id");
    const TableDef *clients = findTable(QStringLiteral("clients"));
    if (parts.size() != 2 || !clients)
        return std::nullopt;
    const ColumnDef *column = clients->column(parts.first());
    const bool descending = parts.last().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
    if (!column || (!descending && parts.last().compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0))
        return std::nullopt;
    // Only a name the schema gives reaches the statement.
    const QString way = descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    // The id is unique, so it needs no second sort key.
    if (column->name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("id") + way;
    // The id follows the same direction, which makes the descending list mirror the ascending one
    // even among equal values.
    return column->name + way + QStringLiteral(", id") + way;
}

// An order that ClientListOrder refuses gives an empty string, which the caller must check before
// running it. The caller also has to bind condition.binds. A negative row count becomes LIMIT 0.
QString ClientFirstIdsStatement(const SqlCondition &condition, int rows, const QString &sortText)
{
    const std::optional<QString> order = ClientListOrder(sortText);
    if (!order)
        return QString();
    return QStringLiteral("SELECT id FROM clients") + WhereClause(condition) + QStringLiteral(" ORDER BY ") + *order
        + QStringLiteral(" LIMIT %1").arg(std::max(0, rows));
}

// Left open on purpose of the list: the caller adds the ids and the closing parenthesis.
QString ClientRowsByIdsStatement()
{
    return QStringLiteral("SELECT * FROM clients WHERE clients.id IN (");
}

// Gives the number of rows now in the list, or -1 when the dataset refuses the statement. The
// first ids and the first page are used only together with a known count; without it they are
// ignored.
int ApplyClientCondition(T_DB &db, const SqlCondition &condition, std::optional<int> knownCount,
                         const std::optional<QList<qint64>> &firstIds, const QString &firstIdsOrder,
                         const KnownPage *firstRows)
{
    ScopedTimer timer(QStringLiteral("ApplyClientCondition"));
    SqlDataset &clients = db.ds(QStringLiteral("CLIENTS"));
    const QString sql = condition.text.isEmpty() ? QString::fromLatin1(kAllClientsSql) : ClientListStatement(condition);
    DbQuery q(db, QStringLiteral("ApplyClientCondition"));
    // What is already known has to reach the dataset before replaceSql reads the list again.
    if (knownCount) {
        clients.setKnownRowCount(*knownCount);
        if (firstIds)
            clients.setKnownFirstIds(*firstIds, firstIdsOrder);
        if (firstRows)
            clients.setKnownFirstPage(*firstRows, firstIdsOrder);
    }
    // Read again in place: the grid keeps its columns' layout while the search narrows the list.
    if (!clients.replaceSql(sql, condition.binds)) {
        q.fail(clients.name() + QStringLiteral(": ") + clients.lastError());
        return -1;
    }
    return clients.recordCount();
}

int CountClientVisits(T_DB &db, int clientId)
{
    return CountAs(db, QStringLiteral("CountClientVisits"),
                   QStringLiteral("SELECT COUNT(*) FROM records WHERE id_client = ?"), clientId);
}

// The note about visits appears only for a positive count, so zero or a negative one leaves the
// bare question.
QString DeleteClientQuestion(int visits)
{
    QString text = QStringLiteral("Вы действительно хотите удалить клиента?");
    if (visits > 0)
        text += QStringLiteral("\nЗаписи о визитах клиента (%1) останутся в журнале без клиента.").arg(visits);
    return text;
}

// Runs in a fixed order: read the name, remove the row, remove the photo, write the log. A failure
// at the first two steps returns false with the photo untouched and nothing logged.
bool DeleteClient(T_DB &db, int clientId)
{
    ScopedTimer timer(QStringLiteral("DeleteClient"));
    AppContext &ctx = db.context();
    DbQuery q(db, QStringLiteral("DeleteClient"));
    QSqlQuery r;
    if (!q.exec(QStringLiteral("SELECT sname FROM clients WHERE id = ?"), {clientId}, &r))
        return false;
    if (!r.next())
        return q.fail(QStringLiteral("нет клиента %1").arg(clientId));
    // The name has to be taken now, as the log line is written when the row no longer exists.
    const QString name = r.value(0).toString();
    // Releases the SELECT before the delete; on SQLite a read left open can hold a lock on the
    // database.
    r.finish();
    if (!db.ds(QStringLiteral("CLIENTS")).remove(clientId))
        return false;
    // The photo goes only once the row is gone: a failed delete keeps the client whole.
    DeleteClientPhoto(ctx, clientId);
    WriteLog(ctx, QStringLiteral("Удалил клиента %1 из базы данных").arg(name));
    return true;
}

// An invalid value and any day before 02.01.1900 count as empty, which covers the 30.12.1899 that
// SaveClientCard writes.
bool IsEmptyClientDate(const QDateTime &value)
{
    return !value.isValid() || value.date() < kFirstRealDay;
}

// A failed query and a missing client both give nullopt. The values are read by position, so a
// column added to or moved in the SELECT shifts the indexes below.
std::optional<ClientCardData> ReadClientCard(T_DB &db, int clientId)
{
    ScopedTimer timer(QStringLiteral("ReadClientCard"));
    DbQuery q(db, QStringLiteral("ReadClientCard"));
    QSqlQuery r;
    if (!q.exec(QStringLiteral("SELECT id, sname, telephone, gender, group_id, notifysms, notifyemail, isblocked, "
                               "dont_use_bonuses, discount, balance, debt, bonuses, birthday, lastvisite, adress, "
                               "city, email, contacts, profession, comment, source_in, photo, referal_id, "
                               "added_to_base FROM clients WHERE id = ?"),
                {clientId}, &r)
        || !r.next())
        return std::nullopt;
    ClientCardData d;
    d.id = r.value(0).toInt();
    d.name = r.value(1).toString();
    d.phone = r.value(2).toString();
    d.gender = r.value(3).toString();
    // Other stored texts, such as "Не указан", are cleared, so the card sees either one of the two
    // genders or nothing.
    if (d.gender != QStringLiteral("Мужской") && d.gender != QStringLiteral("Женский"))
        d.gender.clear();
    d.groupId = r.value(4).toInt();
    d.notifySms = SqlDialect::boolFromDb(r.value(5));
    d.notifyEmail = SqlDialect::boolFromDb(r.value(6));
    d.blocked = SqlDialect::boolFromDb(r.value(7));
    d.dontUseBonuses = SqlDialect::boolFromDb(r.value(8));
    d.discount = r.value(9).toInt();
    d.balance = r.value(10).toInt();
    d.debt = r.value(11).toInt();
    d.bonuses = r.value(12).toInt();
    // A placeholder leaves the field at its default instead of showing up as a date from 1899; the
    // last visit and the day of adding are treated alike.
    const QDateTime birthday = SqlDialect::dateTimeFromDb(r.value(13));
    if (!IsEmptyClientDate(birthday))
        d.birthday = birthday.date();
    const QDateTime last = SqlDialect::dateTimeFromDb(r.value(14));
    if (!IsEmptyClientDate(last))
        d.lastVisit = last;
    d.address = r.value(15).toString();
    d.city = r.value(16).toString();
    d.email = r.value(17).toString();
    d.contacts = r.value(18).toString();
    d.profession = r.value(19).toString();
    d.comment = r.value(20).toString();
    d.sourceIn = r.value(21).toString();
    d.photoHint = r.value(22).toString();
    d.referalId = r.value(23).toInt();
    const QDateTime added = SqlDialect::dateTimeFromDb(r.value(24));
    if (!IsEmptyClientDate(added))
        d.addedToBase = added;
    return d;
}

// Gives the message for the first problem found, or an empty string when the card can be saved.
// SaveClientCard does not repeat these checks, so they belong before it.
QString ValidateClientCard(const ClientCardData &data)
{
    if (data.name.trimmed().isEmpty())
        return QStringLiteral("Укажите имя клиента!");
    const QString phone = data.phone.trimmed();
    // The literal is a telephone mask with nothing typed in; text that leaves nothing after
    // cleaning is refused as well.
    if (phone.isEmpty() || phone == QLatin1String("(   )   -") || CleanPhoneNumber(phone).trimmed().isEmpty())
        return QStringLiteral("Укажите телефон клиента!");
    if (data.groupId <= 0)
        return QStringLiteral("Укажите категорию клиента!");
    return QString();
}

// An id above 0 updates that client, otherwise a new row is added. Gives the id of the row, or -1
// when the write fails, in which case nothing is logged.
qint64 SaveClientCard(T_DB &db, const ClientCardData &d)
{
    ScopedTimer timer(QStringLiteral("SaveClientCard"));
    AppContext &ctx = db.context();
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    const QString name = TrimIfEnabled(ctx, d.name);
    QVariantMap v;
    v.insert(QStringLiteral("sname"), name);
    v.insert(QStringLiteral("telephone"), CleanPhoneNumber(d.phone));
    v.insert(QStringLiteral("adress"), TrimIfEnabled(ctx, d.address));
    v.insert(QStringLiteral("gender"), d.gender);
    v.insert(QStringLiteral("comment"), TrimIfEnabled(ctx, d.comment));
    v.insert(QStringLiteral("discount"), d.discount);
    v.insert(QStringLiteral("isblocked"), d.blocked);
    v.insert(QStringLiteral("balance"), d.balance);
    v.insert(QStringLiteral("debt"), d.debt);
    // A missing birthday or last visit is written as the zero date, which ReadClientCard turns
    // back into an empty field.
    v.insert(QStringLiteral("birthday"), d.birthday.isValid() ? QDateTime(d.birthday, QTime(0, 0)) : zero);
    v.insert(QStringLiteral("lastvisite"), d.lastVisit.isValid() ? d.lastVisit : zero);
    v.insert(QStringLiteral("photo"), d.photoHint);
    v.insert(QStringLiteral("email"), d.email);
    v.insert(QStringLiteral("profession"), d.profession);
    v.insert(QStringLiteral("contacts"), d.contacts);
    v.insert(QStringLiteral("city"), TrimIfEnabled(ctx, d.city));
    v.insert(QStringLiteral("referal_id"), d.referalId);
    // Unlike the two dates above, an unknown day of adding is stored as NULL.
    v.insert(QStringLiteral("added_to_base"), d.addedToBase.isValid() ? QVariant(d.addedToBase) : QVariant());
    v.insert(QStringLiteral("notifysms"), d.notifySms);
    v.insert(QStringLiteral("notifyemail"), d.notifyEmail);
    v.insert(QStringLiteral("id_intosalonreason"), 0);
    v.insert(QStringLiteral("group_id"), d.groupId);
    v.insert(QStringLiteral("source_in"), TrimIfEnabled(ctx, d.sourceIn));
    v.insert(QStringLiteral("bonuses"), d.bonuses);
    v.insert(QStringLiteral("dont_use_bonuses"), d.dontUseBonuses);
    SqlDataset &clients = db.ds(QStringLiteral("CLIENTS"));
    qint64 id = d.id;
    if (id > 0) {
        if (!clients.update(id, v))
            return -1;
    } else {
        id = clients.append(v);
        if (id < 0)
            return -1;
    }
    // The wording depends on d.id, not on id, because after an append id already holds the new
    // row's number.
    WriteLog(ctx, (d.id > 0 ? QStringLiteral("Изменил данные клиента %1") : QStringLiteral("Добавил нового клиента %1"))
                      .arg(name));
    return id;
}

// Must stay in step with the branches of QuickEditClientValue: a name added here without a branch
// there is refused on every edit.
QStringList QuickEditClientFields()
{
    return {QStringLiteral("sname"),    QStringLiteral("telephone"), QStringLiteral("adress"),
            QStringLiteral("discount"), QStringLiteral("birthday"),  QStringLiteral("comment")};
}

// Turns what was typed into the value to store, or gives nullopt and puts the reason into error if
// that is not null. It writes nothing itself.
std::optional<QVariant> QuickEditClientValue(AppContext &ctx, const QString &field, const QVariant &typed,
                                             QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<QVariant> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString text = typed.toString();
    if (field == QLatin1String("sname")) {
        const QString name = TrimIfEnabled(ctx, text);
        // Trimming depends on a setting, so the check trims for itself: a name of spaces is
        // refused even with the setting off.
        if (name.trimmed().isEmpty())
            return fail(QStringLiteral("Укажите имя клиента!"));
        return QVariant(name);
    }
    if (field == QLatin1String("telephone")) {
        const QString phone = CleanPhoneNumber(text);
        if (phone.trimmed().isEmpty())
            return fail(QStringLiteral("Укажите телефон клиента!"));
        return QVariant(phone);
    }
    // Address and comment may be left empty.
    if (field == QLatin1String("adress") || field == QLatin1String("comment"))
        return QVariant(TrimIfEnabled(ctx, text));
    if (field == QLatin1String("discount")) {
        bool ok = false;
        // Trimmed again after the percent sign is gone, so "15 %" gives 15. The limits 0 and 100
        // are both accepted.
        const int value = text.trimmed().remove(QLatin1Char('%')).trimmed().toInt(&ok);
        if (!ok || value < 0 || value > 100)
            return fail(QStringLiteral("Скидка указывается целым числом от 0 до 100"));
        return QVariant(value);
    }
    if (field == QLatin1String("birthday")) {
        // Has to come before the text is parsed: a QDate turns into text as yyyy-MM-dd, which the
        // dd.MM.yyyy pattern below would reject.
        if (typed.typeId() == QMetaType::QDate && typed.toDate().isValid())
            return QVariant(QDateTime(typed.toDate(), QTime(0, 0)));
        // Clearing the cell removes the birthday by storing the same zero date as SaveClientCard.
        if (text.trimmed().isEmpty())
            return QVariant(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        const QDate day = QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
        if (!day.isValid() || day > ctx.clock().now().date())
            return fail(QStringLiteral("Дата рождения указывается в виде ДД.ММ.ГГГГ и не позже сегодняшнего дня"));
        return QVariant(QDateTime(day, QTime(0, 0)));
    }
    return fail(QStringLiteral("Это поле меняется только в карточке клиента"));
}

// Gives an empty string on success and otherwise the message to show. The value is checked first,
// then the client id, and only the one edited column is written.
QString QuickEditClientField(T_DB &db, int clientId, const QString &field, const QVariant &typed)
{
    ScopedTimer timer(QStringLiteral("QuickEditClientField"));
    AppContext &ctx = db.context();
    QString error;
    const std::optional<QVariant> value = QuickEditClientValue(ctx, field, typed, &error);
    if (!value)
        return error;
    if (clientId <= 0)
        return QStringLiteral("Клиент не найден");
    SqlDataset &clients = db.ds(QStringLiteral("CLIENTS"));
    if (!clients.update(clientId, {{field, *value}}))
        return QStringLiteral("Не удалось сохранить изменения клиента");
    // Read after the update, so a changed name is logged in its new form. If the card cannot be
    // read the log shows the id; the edit still counts as done.
    const std::optional<ClientCardData> card = ReadClientCard(db, clientId);
    WriteLog(ctx, QStringLiteral("Изменил данные клиента %1").arg(card ? card->name : QString::number(clientId)));
    return QString();
}

} // namespace velvena
