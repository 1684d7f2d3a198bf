/*
 * Holds the rules and the SQL behind the staff windows without touching a widget: it turns staff
 * cards and positions into column maps and back, checks a card before a save, words the delete
 * questions and works out salary amounts. Reading and writing mirror each other, so a field
 * handled in only one direction would not survive loading a card and saving it again. The database
 * functions get their T_DB from the caller, and the others depend on their arguments alone;
 * nothing here keeps state between calls.
 */
#include "StaffLogic.h"

#include "core/DataModule.h"
#include "core/database/SqlDialect.h"
#include "core/Utils.h"
#include "queries/CatalogQueries.h"
#include "core/database/QueryCore.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace velvena {

namespace {

QString textOf(const QVariant &v)
{
    // A Null column becomes an empty string, so a card field cannot tell Null from empty text.
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// The checks run in the order name, phone, position and stop at the first failure, so a card
// lacking all three asks for the name only.
QString ValidateStaffCard(const StaffCardData &card)
{
    if (card.name.trimmed().isEmpty())
        return QStringLiteral("Укажите имя сотрудника!");
    if (!PhoneGiven(card.phone))
        return QStringLiteral("Укажите телефон сотрудника!");
    if (!card.statusId)
        return QStringLiteral("Укажите должность сотрудника!");
    return {};
}

bool PhoneGiven(const QString &phoneText)
{
    // The raw text is compared with the mask because the mask ends in spaces and a trimmed copy
    // would no longer match it. Trimming alone is not enough either: the brackets and the dash
    // survive it and would count as a phone.
    return !phoneText.trimmed().isEmpty() && phoneText != kEmptyPhoneMask;
}

QVariantMap StaffCardValues(const StaffCardData &card)
{
    // A missing position is written as 0, which ReadStaffCard turns back into no position. A date
    // that is not valid goes out as an empty QVariant rather than as an invalid QDate.
    return {
        {QStringLiteral("sname"), card.name},
        {QStringLiteral("phone"), card.phone},
        {QStringLiteral("adress"), card.address},
        {QStringLiteral("salary"), card.salary},
        {QStringLiteral("percent"), card.percent},
        {QStringLiteral("percentsales"), card.percentSales},
        {QStringLiteral("comment"), card.comment},
        {QStringLiteral("sdateworkstart"), card.workStart.isValid() ? QVariant(card.workStart) : QVariant()},
        {QStringLiteral("cansalary"), false},
        {QStringLiteral("canpercent"), false},
        {QStringLiteral("id_status"), card.statusId.value_or(0)},
        {QStringLiteral("color"), ColorToText(card.color)},
        {QStringLiteral("birthday"), card.birthday.isValid() ? QVariant(card.birthday) : QVariant()},
        {QStringLiteral("email"), card.email},
        {QStringLiteral("active"), card.active},
        {QStringLiteral("sortorder"), card.order},
        {QStringLiteral("photo"), QString()},
    };
}

std::optional<StaffCardData> ReadStaffCard(T_DB &db, int masterId)
{
    DbQuery q(db, QStringLiteral("ShowMasterEdit"));
    QSqlQuery row;
    // A failed query and a missing row give the caller the same empty result.
    if (!q.exec(QStringLiteral("SELECT * FROM masters WHERE id = ?"), {masterId}, &row) || !row.next())
        return std::nullopt;
    const QSqlRecord r = row.record();
    auto v = [&](const char *field) { return r.value(QString::fromLatin1(field)); };
    StaffCardData c;
    c.name = textOf(v("sname"));
    c.phone = textOf(v("phone"));
    c.address = textOf(v("adress"));
    c.email = textOf(v("email"));
    c.comment = textOf(v("comment"));
    c.birthday = SqlDialect::dateTimeFromDb(v("birthday")).date();
    c.workStart = SqlDialect::dateTimeFromDb(v("sdateworkstart")).date();
    // Null counts as working, so rows that never had the mark set stay active.
    c.active = v("active").isNull() || SqlDialect::boolFromDb(v("active"));
    c.order = v("sortorder").toInt();
    const QColor color = ColorFromText(textOf(v("color")));
    c.color = color.isValid() ? color : QColor(Qt::white);
    if (const int status = v("id_status").toInt(); status > 0)
        c.statusId = status;
    c.salary = v("salary").toInt();
    c.percent = v("percent").toInt();
    c.percentSales = v("percentsales").toInt();
    return c;
}

int CountMasterRecords(T_DB &db, int masterId)
{
    DbQuery q(db, QStringLiteral("CountMasterRecords"));
    return int(q.scalarInt(QStringLiteral("SELECT COUNT(*) FROM records WHERE id_master = ?"), {masterId}));
}

int CountStatusHolders(T_DB &db, int statusId)
{
    DbQuery q(db, QStringLiteral("CountStatusHolders"));
    return int(q.scalarInt(QStringLiteral("SELECT COUNT(*) FROM masters WHERE id_status = ?"), {statusId}));
}

QString DeleteMasterQuestion(int records)
{
    QString question =
        QStringLiteral("Вы действительно хотите удалить мастера из базы и все его записи в графике работы?");
    if (records > 0)
        question += QStringLiteral("\nЗаписи клиентов к этому мастеру (%1) останутся в базе, "
                                   "но в расписании мастер у них показан не будет.")
                        .arg(records);
    return question;
}

QString DeleteStatusQuestion(int holders)
{
    QString question = QStringLiteral("Вы действительно хотите удалить должность из списка?");
    if (holders > 0)
        question += QStringLiteral("\nЭту должность занимают сотрудники (%1); у них должность останется "
                                   "не указанной.")
                        .arg(holders);
    return question;
}

bool SetCommonMasterPercent(T_DB &db, int percent)
{
    DbQuery q(db, QStringLiteral("SetCommonMasterPercent"));
    // A percentage set without its switch would not be applied: both or neither.
    return Atomically(q, [&] {
        // The && skips the switch when the percentage could not be written, and the false it
        // yields is what the block reports to Atomically.
        return UpdateFieldFromTable(db, QStringLiteral("masters"), QStringLiteral("masters.percent"), percent, 0)
            && UpdateFieldFromTable(db, QStringLiteral("masters"), QStringLiteral("masters.canpercent"), true, 0);
    });
}

PositionData ReadPosition(T_DB &db, int statusId)
{
    // These defaults are also the answer for a failed query or a missing row.
    PositionData p;
    DbQuery q(db, QStringLiteral("ReadPosition"));
    QSqlQuery row;
    if (!q.exec(QStringLiteral("SELECT sname, description, sortorder, salarymin, active FROM statuses WHERE id = ?"),
                {statusId}, &row)
        || !row.next())
        return p;
    // Values are taken by index, so this order must stay that of the SELECT list.
    p.name = textOf(row.value(0));
    p.description = textOf(row.value(1));
    p.order = row.value(2).toInt();
    p.salary = row.value(3).toInt();
    p.active = row.value(4).isNull() || SqlDialect::boolFromDb(row.value(4));
    return p;
}

QVariantMap PositionValues(const PositionData &p)
{
    return {{QStringLiteral("sname"), p.name},
            {QStringLiteral("sortorder"), p.order},
            {QStringLiteral("salarymin"), p.salary},
            {QStringLiteral("description"), p.description},
            {QStringLiteral("active"), p.active}};
}

// For services of 10000 at 40 % and goods of 2000 at 10 %, the parts are 4000 and 200. With
// goodsOn false, goods becomes 0 and total() gives 4000, while priceOutputSales still holds 200
// for display. Dividing by 100.0 matters: with whole numbers 40 / 100 would be 0.
SalaryParts CalculateSalaryParts(double servicesSum, double goodsSum, int servicesPercent, int goodsPercent,
                                 bool servicesOn, bool goodsOn)
{
    SalaryParts s;
    s.priceOutput = servicesPercent / 100.0 * servicesSum;
    s.priceOutputSales = goodsPercent / 100.0 * goodsSum;
    s.services = servicesOn ? s.priceOutput : 0;
    s.goods = goodsOn ? s.priceOutputSales : 0;
    return s;
}

QString SalaryPartText(const QString &label, double amount)
{
    // Rounding is done for the text only; CalculateSalaryParts leaves its amounts unrounded.
    return label + FormatNumber(roundMoney(amount)) + QStringLiteral(" руб.");
}

QString SalaryInfoHtml(double servicesSum, double goodsSum)
{
    return QStringLiteral("Продано товаров на сумму: <b>") + FormatNumber(goodsSum) + QStringLiteral(" руб.</b><br>")
        + QStringLiteral("Оказано услуг на сумму: <b>") + FormatNumber(servicesSum) + QStringLiteral(" руб.</b><br>")
        + QStringLiteral("Всего: <b>") + FormatNumber(roundMoney(servicesSum + goodsSum))
        + QStringLiteral(" руб.</b>");
}

} // namespace velvena
