#include "VisitQueries.h"

#include "PaymentSplit.h"

#include "CatalogQueries.h"
#include "ClientQueries.h"
#include "MoneyQueries.h"
#include "PickLists.h"
#include "core/database/QueryCore.h"
#include "StaffQueries.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/DebugTiming.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDataset.h"
#include "core/database/SqlDialect.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <cmath>
#include <map>

namespace velvena {

namespace {

const QString kSaveFailed = QStringLiteral("Не удалось сохранить запись: %1");

// Half to even at the kopeck, with the representation error of the scaled value taken for an
// exact half, so that 0.125 becomes 0.12 and 0.135 becomes 0.14.
double roundKopecksHalfEven(double v)
{
    const double scaled = v * 100.0;
    const double floor = std::floor(scaled);
    const double frac = scaled - floor;
    double r;
    if (std::fabs(frac - 0.5) < 1e-7)
        r = std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
    else
        r = std::round(scaled);
    return r / 100.0 + 0.0; // no negative zero
}

bool nearlyZero(double v)
{
    return std::fabs(v) < 1e-9;
}

// Where each kind of line is stored.
struct LineTable {
    QString table;
    QString itemColumn;
    QString countColumn;
    QString discountColumn; // empty: the table keeps no discount
    QString priceColumn;
    bool movesStock;
};

const LineTable &lineTable(VisitLineKind kind)
{
    static const LineTable services{QStringLiteral("works"), QStringLiteral("id_service"),
                                    QStringLiteral("service_count"), QStringLiteral("service_discount"),
                                    QStringLiteral("sell_price"), false};
    static const LineTable products{QStringLiteral("usematerials"), QStringLiteral("id_material"),
                                    QStringLiteral("material_count"), QStringLiteral("material_discount"),
                                    QStringLiteral("sell_price"), true};
    static const LineTable materials{QStringLiteral("itemsout"), QStringLiteral("id_material"),
                                     QStringLiteral("scount"), QString(), QStringLiteral("price"), true};
    switch (kind) {
    case VisitLineKind::Service:
        return services;
    case VisitLineKind::Product:
        return products;
    case VisitLineKind::Material:
        break;
    }
    return materials;
}

QString kindText(VisitLineKind kind)
{
    switch (kind) {
    case VisitLineKind::Service:
        return QStringLiteral("услуг");
    case VisitLineKind::Product:
        return QStringLiteral("товаров");
    case VisitLineKind::Material:
        break;
    }
    return QStringLiteral("расходных материалов");
}

// A stored line of a record as its stock sees it.
struct StoredLine {
    int materialId = 0;
    double count = 0;
    double moved = 0;      // what the line has moved
    bool movedKnown = false; // stock_moved holds a value (not a line from before it was kept)
};

// The stored lines of a record in one table, by line id, read locked (see LockedRead). For a table
// that moves stock, a line whose moved count is not kept counts as having moved its whole count
// when `assumeMoved` (the record is stored paid and such lines move stock by the settings).
std::optional<QHash<int, StoredLine>> readStoredLines(DbQuery &q, const LineTable &t, int recordId, bool assumeMoved)
{
    const QString sql = (t.movesStock
        ? QStringLiteral("SELECT id, %1, %2, stock_moved FROM %3 WHERE id_record = ?").arg(t.itemColumn, t.countColumn, t.table)
        : QStringLiteral("SELECT id, %1, %2 FROM %3 WHERE id_record = ?").arg(t.itemColumn, t.countColumn, t.table))
        + LockedRead(q.database());
    QHash<int, StoredLine> lines;
    if (!q.each(sql, {recordId}, [&](const QSqlQuery &r) {
            StoredLine l;
            l.materialId = r.value(1).toInt();
            l.count = r.value(2).isNull() ? 1.0 : r.value(2).toDouble();
            if (t.movesStock) {
                l.movedKnown = !r.value(3).isNull();
                l.moved = l.movedKnown ? r.value(3).toDouble() : (assumeMoved ? l.count : 0.0);
            }
            lines.insert(r.value(0).toInt(), l);
        }))
        return std::nullopt;
    return lines;
}

// What the stored record row says, read before anything of the visit is written. The read locks
// the row on MariaDB (SQLite's write transaction holds the whole file), so every change of one
// visit, from whichever workstation, takes its turn behind the others and sees what they wrote.
struct StoredRecord {
    int clientId = 0;
    bool completed = false;
    double summprice = 0;
    int bonusAccrued = 0;
    int bonusPaid = 0;
    int referralId = 0;
    ReferralMove referral; // what the paid mark did about the referral
};

std::optional<StoredRecord> readRecord(DbQuery &q, int recordId, QString &why)
{
    std::optional<StoredRecord> stored;
    if (!q.each(QStringLiteral("SELECT id_client, completed, summprice, bonus_accrued, bonus_paid, referral_id, "
                               "referral_set, referral_before, referral_bonus FROM records WHERE id = ?")
                    + LockedRead(q.database()),
                {recordId}, [&stored](const QSqlQuery &r) {
                    StoredRecord s;
                    s.clientId = r.value(0).toInt();
                    s.completed = SqlDialect::boolFromDb(r.value(1));
                    s.summprice = roundMoney(r.value(2).toDouble());
                    s.bonusAccrued = r.value(3).toInt();
                    s.bonusPaid = r.value(4).toInt();
                    s.referralId = r.value(5).toInt();
                    s.referral.linked = SqlDialect::boolFromDb(r.value(6));
                    s.referral.before = r.value(7).toInt();
                    s.referral.bonus = r.value(8).toInt();
                    stored = s;
                })) {
        why = QStringLiteral("не удалось прочитать запись");
        return std::nullopt;
    }
    if (!stored) {
        why = QStringLiteral("запись №%1 не найдена").arg(recordId);
        q.fail(why);
    }
    return stored;
}

// ---- A record's lines as the window shows them ----
//
// The loaders of the window and the save read the lines the same way, so that what the save adds
// up is what a window opened now would show. `lock` is appended to each read (empty, or
// SharedLockedRead inside a save).

std::optional<QList<VisitLine>> readWorks(DbQuery &q, int recordId, const QString &lock)
{
    const bool noDiscounts = q.context().settings().flag(QStringLiteral("chBonusDontUseDiscounts"));
    QSqlQuery r;
    if (!q.exec(QStringLiteral("SELECT s.sname, s.sprice, s.pricemin, s.id, w.id, w.service_count, w.service_discount, "
                               "w.sell_price, s.duration, s.no_bonus "
                               "FROM works w INNER JOIN services s ON w.id_service = s.id "
                               "WHERE w.id_record = ? ORDER BY w.id")
                    + lock,
                {recordId}, &r))
        return std::nullopt;
    QList<VisitLine> lines;
    while (r.next()) {
        VisitLine l;
        l.kind = VisitLineKind::Service;
        l.name = r.value(0).toString();
        l.price = r.value(7).isNull() ? r.value(1).toDouble() : r.value(7).toDouble();
        l.count = r.value(5).isNull() ? 1.0 : r.value(5).toDouble();
        l.unit = kServiceUnit;
        l.discount = noDiscounts ? 0 : r.value(6).toInt();
        l.itemId = r.value(3).toInt();
        l.priceMin = r.value(2).toDouble();
        l.lineId = r.value(4).toInt();
        l.duration = r.value(8).toInt();
        l.noBonus = SqlDialect::boolFromDb(r.value(9));
        lines.append(l);
    }
    return lines;
}

std::optional<QList<VisitLine>> readGoods(DbQuery &q, int recordId, bool paid, int clientDiscount, const QString &lock)
{
    const bool noDiscounts = q.context().settings().flag(QStringLiteral("chBonusDontUseDiscounts"));
    QSqlQuery r;
    if (!q.exec(QStringLiteral("SELECT m.sname, m.price, m.id, m.unit_sell, u.id, u.material_count, "
                               "u.material_discount, u.sell_price "
                               "FROM usematerials u INNER JOIN materials m ON u.id_material = m.id "
                               "WHERE u.id_record = ? ORDER BY u.id")
                    + lock,
                {recordId}, &r))
        return std::nullopt;
    QList<VisitLine> lines;
    while (r.next()) {
        VisitLine l;
        l.kind = VisitLineKind::Product;
        l.name = r.value(0).toString();
        l.price = roundKopecksHalfEven(r.value(7).isNull() ? r.value(1).toDouble() : r.value(7).toDouble());
        l.count = roundKopecksHalfEven(r.value(5).isNull() ? 1.0 : r.value(5).toDouble());
        l.unit = r.value(3).toString();
        l.discount = noDiscounts ? 0 : (r.value(6).isNull() ? clientDiscount : r.value(6).toInt());
        l.itemId = r.value(2).toInt();
        l.lineId = r.value(4).toInt();
        l.mark = paid ? kLineMarkMoved : QString();
        lines.append(l);
    }
    return lines;
}

std::optional<QList<VisitLine>> readConsumables(DbQuery &q, int recordId, bool paid, const QString &lock)
{
    const bool zeroPrice = q.context().settings().flag(QStringLiteral("chMaterialsPriceNull"));
    QSqlQuery r;
    if (!q.exec(QStringLiteral("SELECT m.sname, m.price, m.id, m.unit, i.id, i.scount "
                               "FROM itemsout i INNER JOIN materials m ON i.id_material = m.id "
                               "WHERE i.id_record = ? ORDER BY i.id")
                    + lock,
                {recordId}, &r))
        return std::nullopt;
    QList<VisitLine> lines;
    while (r.next()) {
        VisitLine l;
        l.kind = VisitLineKind::Material;
        l.name = r.value(0).toString();
        l.price = zeroPrice ? 0.0 : roundKopecksHalfEven(r.value(1).toDouble());
        l.count = roundKopecksHalfEven(r.value(5).isNull() ? 1.0 : r.value(5).toDouble());
        l.unit = r.value(3).toString();
        l.discount = 0;
        l.itemId = r.value(2).toInt();
        l.lineId = r.value(4).toInt();
        l.mark = paid ? kLineMarkMoved : QString();
        lines.append(l);
    }
    return lines;
}

// The three kinds of lines of a record, in the order of VisitLineKind.
using RecordLines = std::array<QList<VisitLine>, 3>;

// The lines a record holds now, as the last committed values plus this transaction's own writes.
std::optional<RecordLines> readRecordLines(DbQuery &q, int recordId, bool paid, int clientDiscount)
{
    const QString lock = SharedLockedRead(q.database());
    std::optional<QList<VisitLine>> works = readWorks(q, recordId, lock);
    std::optional<QList<VisitLine>> goods = works ? readGoods(q, recordId, paid, clientDiscount, lock) : std::nullopt;
    std::optional<QList<VisitLine>> used = goods ? readConsumables(q, recordId, paid, lock) : std::nullopt;
    if (!used)
        return std::nullopt;
    return RecordLines{*works, *goods, *used};
}

// The visit with its lines and every figure that follows from them taken from what the record
// stores: the sums, the bonus base, and payment 1 where it stood for the whole amount due (the
// window makes it the amount due while payments 2 and 3 are empty).
VisitData withStoredLines(const VisitData &visit, const RecordLines &lines)
{
    VisitData v = visit;
    v.services = lines[0];
    v.products = lines[1];
    v.materials = lines[2];
    const VisitSums sums = SumVisitLines(v.services, v.products, v.materials);
    const bool totalMoved = !nearlyZero(roundMoney(visit.priceTotal) - sums.priceTotal);
    v.priceServices = sums.priceServices;
    v.priceProducts = sums.priceProducts;
    v.priceTotal = sums.priceTotal;
    v.bonusesBase = sums.bonusesTotal;
    if (totalMoved && nearlyZero(v.payments[1].amount) && nearlyZero(v.payments[2].amount))
        v.payments[0].amount = roundMoney(std::max(0.0, sums.priceTotal - std::max(0, v.bonusesSpent)));
    // The planner text names the lines and the sums: rebuilt when they are not the window's own.
    auto items = [](const VisitData &d) {
        QList<std::pair<int, int>> out;
        for (const QList<VisitLine> *lines : {&d.services, &d.products})
            for (const VisitLine &l : *lines)
                out.append({int(l.kind), l.itemId});
        std::sort(out.begin(), out.end());
        return out;
    };
    if (visit.textsFor && (totalMoved || items(visit) != items(v)))
        visit.textsFor(v);
    return v;
}

// Whether the lines stored before this save are still those the window opened: none added, none
// gone, and every line the window did not change stored as the window shows it. A line the window
// changed ("*") is the window's to overwrite.
bool linesAsOpened(const VisitData &visit, const RecordLines &stored)
{
    const QList<VisitLine> *shown[3] = {&visit.services, &visit.products, &visit.materials};
    for (int k = 0; k < 3; ++k) {
        QHash<int, const VisitLine *> known;
        for (const VisitLine &l : *shown[k])
            if (l.lineId != 0 && l.mark != kLineMarkNew)
                known.insert(l.lineId, &l);
        QSet<int> deleted;
        for (const VisitLine &l : visit.deletedLines)
            if (int(l.kind) == k)
                deleted.insert(l.lineId);
        if (stored[size_t(k)].size() != known.size() + deleted.size())
            return false;
        for (const VisitLine &now : stored[size_t(k)]) {
            if (deleted.contains(now.lineId))
                continue;
            const VisitLine *was = known.value(now.lineId);
            if (!was)
                return false;
            if (was->mark == kLineMarkChanged)
                continue;
            if (was->itemId != now.itemId || was->discount != now.discount || !nearlyZero(was->count - now.count)
                || !nearlyZero(roundMoney(was->price) - roundMoney(now.price)))
                return false;
        }
    }
    return true;
}

// Why a save of an out-of-date window that changes or deletes a line deleted meanwhile is refused.
QString goneElsewhere(VisitLineKind kind, const QString &name)
{
    return QStringLiteral("запись изменили на другом рабочем месте: строки %1 «%2» в ней уже нет. "
                          "Ничего не записано")
        .arg(kindText(kind), name);
}

QVariantMap lineValues(const LineTable &t, const VisitLine &line, int recordId)
{
    QVariantMap v{{QStringLiteral("id_record"), recordId},
                  {t.itemColumn, line.itemId},
                  {t.countColumn, line.count},
                  {t.priceColumn, roundMoney(line.price)}};
    if (!t.discountColumn.isEmpty())
        v.insert(t.discountColumn, line.discount);
    if (t.table == QLatin1String("itemsout"))
        v.insert(QStringLiteral("id_cancellation"), 0);
    return v;
}

// Inserts the new lines and rewrites the changed ones; `out` gets the lines as stored.
// A changed line must be a stored line of this record. When it is not and the window is out of
// date (`outdated`), another workstation deleted it meanwhile: the save is refused saying so.
bool writeLines(DbQuery &q, VisitLineKind kind, const QList<VisitLine> &lines, int recordId,
                const QSet<int> &storedIds, bool paid, bool outdated, QList<VisitLine> &out, QString &why)
{
    const LineTable &t = lineTable(kind);
    for (VisitLine line : lines) {
        if (!std::isfinite(line.count) || !std::isfinite(line.price)) {
            why = QStringLiteral("количество или цена в строке %1 «%2» не число").arg(kindText(kind), line.name);
            return q.fail(why);
        }
        if (line.mark == kLineMarkNew) {
            QVariantMap v = lineValues(t, line, recordId);
            if (t.movesStock)
                v.insert(QStringLiteral("stock_moved"), 0);
            const qint64 id = q.insertRow(t.table, v);
            if (id < 0) {
                why = QStringLiteral("не удалось добавить строку %1 «%2»").arg(kindText(kind), line.name);
                return false;
            }
            line.lineId = int(id);
        } else if (line.mark == kLineMarkChanged) {
            if (!storedIds.contains(line.lineId)) {
                why = outdated ? goneElsewhere(kind, line.name)
                               : QStringLiteral("строка %1 №%2 не найдена в записи").arg(kindText(kind)).arg(line.lineId);
                return q.fail(why);
            }
            if (!q.updateRow(t.table, line.lineId, lineValues(t, line, recordId))) {
                why = QStringLiteral("не удалось изменить строку %1 «%2»").arg(kindText(kind), line.name);
                return false;
            }
        }
        line.kind = kind;
        line.mark = (t.movesStock && paid) ? kLineMarkMoved : QString();
        out.append(line);
    }
    return true;
}

// Whether consumables move stock by the settings; goods always move their sold count.
bool consumablesMoveStock(const SettingsStore &settings)
{
    return settings.flag(QStringLiteral("chUseChangeCountOnCancellationRecord"));
}

// Brings the sale and stock of every stored line of one table to what the visit now asks for:
// its count when paid, nothing when not. `before` is what the lines had moved before the save;
// lines no longer stored give back what they had moved. While consumables move no stock by the
// settings, a paid visit leaves what they moved as it is, and an unpaid one gives it back.
bool settleStock(DbQuery &q, T_DB &db, VisitLineKind kind, int recordId, bool paid, bool recordWasPaid,
                 const QHash<int, StoredLine> &before, QString &why)
{
    const SettingsStore &settings = db.context().settings();
    const bool goods = kind == VisitLineKind::Product;
    const bool moves = goods || consumablesMoveStock(settings);
    const bool takeStock = !goods || settings.flag(QStringLiteral("chUseRemoveTovarOnCreateRecord"));
    const LineTable &t = lineTable(kind);
    const std::optional<QHash<int, StoredLine>> after = readStoredLines(q, t, recordId, recordWasPaid && moves);
    if (!after) {
        why = QStringLiteral("не удалось прочитать строки %1").arg(kindText(kind));
        return false;
    }

    // Material id -> count to sell / take out of stock, in id order: every writer of stock locks
    // the materials' rows in the same order, so two of them never wait for each other in a circle.
    std::map<int, double> delta;
    for (auto it = after->cbegin(); it != after->cend(); ++it) {
        const StoredLine &now = it.value();
        const auto was = before.constFind(it.key());
        const double target = !paid ? 0.0 : (moves ? now.count : now.moved);
        if (was != before.cend())
            delta[was->materialId] -= was->moved;
        else
            delta[now.materialId] -= now.moved;
        delta[now.materialId] += target;
        if ((!now.movedKnown && moves) || !nearlyZero(target - now.moved)) {
            if (!q.exec(QStringLiteral("UPDATE %1 SET stock_moved = ? WHERE id = ?").arg(t.table), {target, it.key()})) {
                why = QStringLiteral("не удалось сохранить строки %1").arg(kindText(kind));
                return false;
            }
        }
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after->contains(it.key()))
            delta[it->materialId] -= it->moved;

    for (const auto &[materialId, count] : delta) {
        if (nearlyZero(count) || materialId == 0)
            continue;
        bool ok = true;
        if (goods)
            ok = SellProduct(db, materialId, count);
        if (ok && takeStock)
            ok = ChangeProductCount(db, materialId, -count);
        if (!ok) {
            why = QStringLiteral("не удалось изменить остаток товара №%1").arg(materialId);
            return false;
        }
    }
    return true;
}

// A line to delete must be a stored line of this record (see writeLines).
bool deleteLines(DbQuery &q, const QList<VisitLine> &lines, int recordId, const QSet<int> &services,
                 const QHash<int, StoredLine> &products, const QHash<int, StoredLine> &materials, bool outdated,
                 QString &why)
{
    for (const VisitLine &line : lines) {
        const bool known = line.kind == VisitLineKind::Service   ? services.contains(line.lineId)
                         : line.kind == VisitLineKind::Product ? products.contains(line.lineId)
                                                                 : materials.contains(line.lineId);
        if (!known) {
            why = outdated ? goneElsewhere(line.kind, line.name) : QStringLiteral("удаляемая строка %1 №%2 не найдена в записи").arg(kindText(line.kind)).arg(line.lineId);
            return q.fail(why);
        }
        if (!q.exec(QStringLiteral("DELETE FROM %1 WHERE id = ? AND id_record = ?").arg(lineTable(line.kind).table),
                    {line.lineId, recordId})) {
            why = QStringLiteral("не удалось удалить строку %1 «%2»").arg(kindText(line.kind), line.name);
            return false;
        }
    }
    return true;
}

// The whole part of a bonus amount, without losing a whole bonus to the representation error.
int wholeBonuses(double v)
{
    return v <= 0 ? 0 : int(std::floor(v + 1e-9));
}

// The cashback a paid visit earns by the settings.
int cashbackFor(const SettingsStore &settings, const VisitData &visit)
{
    if (settings.flag(QStringLiteral("rbBonusCashbackClientDiscount")) && visit.clientDiscount > 0)
        return wholeBonuses(visit.bonusesBase / 100.0 * visit.clientDiscount);
    return wholeBonuses(settings.integer(QStringLiteral("eBonusCashback")) * visit.bonusesBase / 100.0);
}

void queueBonusSms(T_DB &db, int clientId, const QString &templ, const QString &fallback, int bonuses)
{
    AppContext &ctx = db.context();
    if (!CanSendSMSToClient(db, clientId))
        return;
    const QString text = FillSmsTemplate(templ.isEmpty() ? fallback : templ,
                                         {{QStringLiteral("[БОНУСЫ]"), QString::number(bonuses)},
                                          {QStringLiteral("[ВСЕГО БОНУСОВ]"),
                                           QString::number(GetClientBonuses(db, clientId))}});
    const QString phone = GetClientPhone(db, clientId);
    AfterCommit(db.database(), [&ctx, clientId, phone, text] {
        ctx.vars.SMSHistoryClientId = clientId;
        ctx.vars.SMSHistoryByUser = false;
        ctx.sms().SendSMS({phone}, text, false);
    });
}

// Moves the client's bonuses so that the visit's cashback and bonus payment stand at what the
// visit now asks for, from what the record says they moved before. An unpaid visit gives both
// back, also while the programme is off; while it is off a paid visit keeps what it has.
bool settleBonuses(DbQuery &q, T_DB &db, const VisitData &visit, const StoredRecord &stored, QString &why)
{
    AppContext &ctx = db.context();
    const SettingsStore &settings = ctx.settings();
    const bool paid = visit.completed;
    int accrue = 0, pay = 0;
    if (paid && !ctx.vars.BonusProgrammeOn) {
        accrue = stored.bonusAccrued;
        pay = stored.bonusPaid;
    } else if (paid) {
        accrue = (settings.flag(QStringLiteral("chBonusCashback")) && visit.clientUsesBonuses) ? cashbackFor(settings, visit)
                                                                                              : 0;
        pay = visit.clientUsesBonuses ? std::max(0, visit.bonusesSpent) : 0;
    }
    const int accrueDiff = accrue - stored.bonusAccrued;
    const int payDiff = pay - stored.bonusPaid;
    // The bonuses belong to the client the record had when they moved.
    const int clientId = stored.clientId != 0 ? stored.clientId : visit.clientId;

    bool ok = true;
    if (accrueDiff > 0)
        ok = MoveClientBonuses(db, visit.clientId, accrueDiff, kBonusAccrual,
                               QStringLiteral("Зачисление бонусов за визит в салон"));
    else if (accrueDiff < 0)
        ok = MoveClientBonuses(db, clientId, -accrueDiff, kBonusWriteOff,
                               QStringLiteral("Отмена зачисления бонусов за визит в салон"));
    if (ok && accrueDiff > 0 && settings.flag(QStringLiteral("chBonusSendSMS")))
        queueBonusSms(db, visit.clientId, settings.text(QStringLiteral("eBonusSendSMSText")),
                      QStringLiteral("Вам зачислено [БОНУСЫ] бонусов. Всего бонусов [ВСЕГО БОНУСОВ]"), accrueDiff);
    if (ok && payDiff > 0)
        ok = MoveClientBonuses(db, visit.clientId, payDiff, kBonusWriteOff,
                               QStringLiteral("Списание бонусов как часть оплаты визита в салон"));
    else if (ok && payDiff < 0)
        ok = MoveClientBonuses(db, clientId, -payDiff, kBonusAccrual,
                               QStringLiteral("Возврат бонусов, списанных в оплату визита в салон"));
    if (ok && payDiff > 0 && settings.flag(QStringLiteral("chBonusPaySMS")))
        queueBonusSms(db, visit.clientId, settings.text(QStringLiteral("eBonusPaySMSText")),
                      QStringLiteral("Списано [БОНУСЫ] бонусов в качестве оплаты визита в салон. "
                                     "Всего бонусов [ВСЕГО БОНУСОВ]"),
                      payDiff);
    if (ok && (accrueDiff != 0 || payDiff != 0))
        ok = q.updateRow(QStringLiteral("records"), visit.recordId,
                         {{QStringLiteral("bonus_accrued"), accrue}, {QStringLiteral("bonus_paid"), pay}});
    if (!ok)
        why = QStringLiteral("не удалось изменить бонусы клиента");
    return ok;
}

// The referral a paid visit names: the referrer is linked to the client and rewarded once
// (SetReferalClient), and the record keeps what that did. An unpaid visit, or a paid one that names
// another referrer now, takes it back first (UndoReferral). With the referral programme off, or no
// referrer named, a paid visit keeps what it has done. While nothing is in place the record just
// remembers the referrer the visit names, so that marking it paid again from the planner rewards
// that referrer again.
bool settleReferral(DbQuery &q, T_DB &db, const VisitData &visit, const StoredRecord &stored, QString &why)
{
    const bool programme = db.context().settings().flag(QStringLiteral("gbReferal"));
    const bool wanted = visit.completed && programme && visit.referrerId != 0;
    // A referral done by an earlier save and not taken back keeps the referrer it was done for:
    // taking it back needs it.
    bool kept = stored.referral.linked || stored.referral.bonus > 0;
    QVariantMap values;
    if (kept && (!visit.completed || (wanted && stored.referralId != visit.referrerId))) {
        if (!UndoReferral(db, stored.clientId, stored.referralId, stored.referral)) {
            why = QStringLiteral("не удалось отменить бонусы пригласившему клиенту");
            return false;
        }
        kept = false;
        values.insert(QStringLiteral("referral_set"), false);
        values.insert(QStringLiteral("referral_before"), 0);
        values.insert(QStringLiteral("referral_bonus"), 0);
    }
    if (wanted && !kept) {
        ReferralMove moved;
        if (!SetReferalClient(db, visit.clientId, visit.referrerId, &moved)) {
            why = QStringLiteral("не удалось сохранить пригласившего клиента");
            return false;
        }
        values.insert(QStringLiteral("referral_set"), moved.linked);
        values.insert(QStringLiteral("referral_before"), moved.before);
        values.insert(QStringLiteral("referral_bonus"), moved.bonus);
    }
    if (!kept && visit.referrerId != stored.referralId)
        values.insert(QStringLiteral("referral_id"), visit.referrerId);
    if (!values.isEmpty() && !q.updateRow(QStringLiteral("records"), visit.recordId, values)) {
        why = QStringLiteral("не удалось сохранить пригласившего клиента");
        return false;
    }
    return true;
}

// The parts of a paid visit's own income: each payment type's part of the money as the day's
// figures count it (PaidParts), and what is left of the price (paid with bonuses, or still to
// pay) under no payment type, so that the visit's incomes add up to its price as before.
QList<IncomePart> visitIncomeParts(const VisitData &visit, double total)
{
    VisitPayments paid{true, total, {}, {}, double(visit.bonusesSpent)};
    for (size_t i = 0; i < visit.payments.size(); ++i) {
        paid.paymentIds[i] = visit.payments[i].paymentId;
        paid.amounts[i] = visit.payments[i].amount;
    }
    QList<IncomePart> parts;
    qint64 rest = toKopecks(total);
    auto add = [&parts](int paymentId, qint64 kopecks) {
        for (IncomePart &p : parts)
            if (p.paymentId == paymentId) {
                p.amount = double(toKopecks(p.amount) + kopecks) / 100.0;
                return;
            }
        parts.append({paymentId, double(kopecks) / 100.0});
    };
    for (const PaidPart &part : PaidParts(paid)) {
        add(part.paymentId, part.kopecks);
        rest -= part.kopecks;
    }
    if (rest > 0)
        add(0, rest);
    return parts;
}

// Everything the paid mark does on the client's and the salon's money: the client's balance, the
// visit's own income (chAutoAddFinanceAfterRecordComplete), the staff member's accrual and the
// client's last visit when paid; when not paid, the balance a stored payment moved, the accrual
// and the income go (also what an earlier version left behind after an un-marking).
bool settlePaidEffects(DbQuery &q, T_DB &db, const VisitData &visit, const StoredRecord &stored, QString &why)
{
    AppContext &ctx = db.context();
    const SettingsStore &settings = ctx.settings();
    auto failed = [&](const QString &text) {
        why = text;
        return false;
    };
    const double total = roundMoney(visit.priceTotal);
    const bool changeCashbox = settings.flag(QStringLiteral("chChangeCashboxOnEditCostsAndFinances"));
    if (!visit.completed) {
        // What the payment moved goes back exactly (a payment stored by no one: the price as it
        // was stored), and its accrual and income go.
        const bool balance = stored.completed
            ? UpdateClientBalance(db, stored.clientId, visit.masterId, visit.recordId, -stored.summprice, visit.start,
                                  visit.end)
            : RevertRecordPayment(db, visit.recordId);
        if (!balance)
            return failed(QStringLiteral("не удалось изменить баланс клиента"));
        if (!RemoveRecordSalary(db, visit.recordId))
            return failed(QStringLiteral("не удалось отменить начисление мастеру"));
        if (!DeleteVisitIncome(db, visit.recordId, changeCashbox))
            return failed(QStringLiteral("не удалось удалить доход по записи"));
        return true;
    }

    if (!UpdateClientBalance(db, visit.clientId, visit.masterId, visit.recordId, total, visit.start, visit.end))
        return failed(QStringLiteral("не удалось изменить баланс клиента"));

    if (settings.flag(QStringLiteral("chAutoAddFinanceAfterRecordComplete"))) {
        const std::optional<QStringList> sources = GetFinancesCategoryList(db, false);
        const int sourceId = sources
            ? PickListIdAtIndex(*sources, settings.financeIndex(QStringLiteral("cbFinanceSourceForRecords"))).value_or(0)
            : 0;
        FinanceData income;
        income.title = VisitIncomeTitle(visit.recordId, visit.start.time(), visit.end.time());
        income.sourceId = sourceId;
        income.comment = QStringLiteral("ID клиента: %1\r\n").arg(visit.clientId);
        income.date = ctx.clock().now();
        income.amount = total;
        income.cashboxId = 0;
        income.paymentId = visit.payments[0].paymentId;
        income.active = true;
        income.responsible = visit.masterName;
        income.kind = kVisitIncomeKind;
        income.orderNum = QString::number(visit.recordId);
        income.subject = visit.title;
        if (!BookVisitIncome(db, visit.recordId, income, visitIncomeParts(visit, total), changeCashbox).ok)
            return failed(QStringLiteral("не удалось записать доход по записи"));
    }

    double salaryBase = total;
    if (settings.flag(QStringLiteral("chUseCostPriceOnSalary"))) {
        QHash<int, double> costs;
        for (const VisitLine &line : visit.services) {
            if (!costs.contains(line.itemId))
                costs.insert(line.itemId, GetServiceCostPriceFromId(db, line.itemId));
            salaryBase -= costs.value(line.itemId);
        }
    }
    if (UpdateMasterBalance(db, visit.clientId, visit.masterId, visit.recordId, roundMoney(salaryBase), visit.start,
                            visit.end)
        == SalaryAccrual::Failed)
        return failed(QStringLiteral("не удалось начислить зарплату мастеру"));

    // The last visit is a one-field update: written only while chUpdateFieldFromTable is on. A
    // visit without a client updates no one (id 0 would mean every client to that update).
    if (visit.clientId > 0 && settings.flag(QStringLiteral("chUpdateFieldFromTable"))
        && !UpdateFieldFromTable(db, QStringLiteral("clients"), QStringLiteral("lastvisite"), visit.start,
                                 visit.clientId))
        return failed(QStringLiteral("не удалось записать последний визит клиента"));
    return true;
}

// The stock of the lines, the money, the referral and the bonuses of the visit, from what the
// record and its lines (`products`, `materials`: as read before anything was written) had moved
// to what the visit now asks for.
bool settleVisit(DbQuery &q, T_DB &db, const VisitData &visit, const StoredRecord &stored,
                 const QHash<int, StoredLine> &products, const QHash<int, StoredLine> &materials, QString &why)
{
    return settleStock(q, db, VisitLineKind::Product, visit.recordId, visit.completed, stored.completed, products, why)
        && settleStock(q, db, VisitLineKind::Material, visit.recordId, visit.completed, stored.completed, materials, why)
        && settlePaidEffects(q, db, visit, stored, why) && settleReferral(q, db, visit, stored, why)
        && settleBonuses(q, db, visit, stored, why);
}

// The text a failed change of a visit shows after "Не удалось сохранить запись: ".
QString failureText(T_DB &db, const QString &why)
{
    if (db.database().conflicted())
        return kWriteConflictText;
    // The database's own reason, when the user can act on it: the server cannot be reached, or
    // a text is too long for its field.
    const QString reason = db.database().userReason();
    const QString cause = why.isEmpty() ? reason : (reason.isEmpty() ? why : why + QStringLiteral(": ") + reason);
    return cause.isEmpty() ? QStringLiteral("ошибка базы данных") : cause;
}

} // namespace

// ---- Stock counters ----

bool SellProduct(T_DB &db, int materialId, double count)
{
    ScopedTimer timer(QStringLiteral("SellProduct"));
    DbQuery q(db, QStringLiteral("SellProduct"));
    if (!std::isfinite(count))
        return q.fail(QStringLiteral("количество не число"));
    return q.exec(QStringLiteral("UPDATE materials SET sellcount = COALESCE(sellcount, 0) + ? WHERE id = ?"),
                  {count, materialId});
}

bool ChangeProductCount(T_DB &db, int materialId, double delta)
{
    ScopedTimer timer(QStringLiteral("ChangeProductCount"));
    DbQuery q(db, QStringLiteral("ChangeProductCount"));
    if (!std::isfinite(delta))
        return q.fail(QStringLiteral("количество не число"));
    if (!q.exec(QStringLiteral("UPDATE materials SET icount = COALESCE(icount, 0) + ? WHERE id = ?"), {delta, materialId}))
        return false;
    // Said only once the change is really written: a save that rolls back changed no stock.
    AppContext &ctx = db.context();
    AfterCommit(db.database(), [&ctx] { ctx.vars.StockChanged = true; });
    return true;
}

// ---- The record row ----

double GetServiceCostPriceFromId(T_DB &db, int serviceId)
{
    ScopedTimer timer(QStringLiteral("GetServiceCostPriceFromId"));
    DbQuery q(db, QStringLiteral("GetServiceCostPriceFromId"));
    return q.scalarDouble(QStringLiteral("SELECT cost_price FROM services WHERE id = ?"), {serviceId});
}

QString BookingSmsText(const QString &templ, const QDateTime &start)
{
    const QString date = start.toString(QStringLiteral("dd.MM.yyyy"));
    const QString time = start.toString(QStringLiteral("HH:mm"));
    if (templ.isEmpty())
        return QStringLiteral("Вы записаны на ") + date + QStringLiteral(" в ") + time;
    QString text = templ;
    return text.replace(QStringLiteral("[ДАТА]"), date).replace(QStringLiteral("[ВРЕМЯ]"), time);
}

namespace {

// The booking notice of a visit just made, sent once the save has committed: only at the first
// save of a visit booked in the window (the setting speaks of making a record), never for a visit
// marked "Клиент не пришел" nor to a client who declined SMS.
void queueBookingSms(T_DB &db, const VisitData &visit)
{
    AppContext &ctx = db.context();
    const SettingsStore &settings = ctx.settings();
    if (!visit.newRecord || visit.status == kStatusNoShow
        || !settings.flag(QStringLiteral("ChSendSMSForClientAfterAddRecord")))
        return;
    QString phone;
    for (const QChar c : visit.phone)
        if (c != QLatin1Char('(') && c != QLatin1Char(')') && c != QLatin1Char('-') && c != QLatin1Char('+'))
            phone += c;
    phone = phone.trimmed();
    if (phone.isEmpty() || !CanSendSMSToClient(db, visit.clientId))
        return;
    const QString text = BookingSmsText(settings.text(QStringLiteral("eSMSFoClientAfterAddRecord")), visit.start);
    const int clientId = visit.clientId;
    AfterCommit(db.database(), [&ctx, clientId, phone, text] {
        ctx.vars.SMSHistoryClientId = clientId;
        ctx.vars.SMSHistoryByUser = false;
        ctx.sms().SendSMS({phone}, text, false);
    });
}

} // namespace

void UpdatePriceForClient()
{
    ScopedTimer timer(QStringLiteral("UpdatePriceForClient"));
}

bool EditRecord(T_DB &db, const VisitData &given, QString *why)
{
    ScopedTimer timer(QStringLiteral("EditRecord"));
    DbQuery q(db, QStringLiteral("EditRecord"));
    AppContext &ctx = db.context();
    QString reason;
    auto failed = [&](const QString &text) {
        if (why)
            *why = text;
        return false;
    };

    WriteTransaction tx(db.database());
    if (!tx.active()) {
        q.fail(tx.error());
        return failed(QStringLiteral("не удалось начать запись в базу данных"));
    }
    const std::optional<StoredRecord> stored = readRecord(q, given.recordId, reason);
    if (!stored)
        return failed(reason);
    // The sums, the income, the accrual and the bonuses follow the lines the record stores, not
    // the window's idea of them: another workstation may have added lines since it opened.
    const std::optional<RecordLines> lines = readRecordLines(q, given.recordId, given.completed, given.clientDiscount);
    if (!lines)
        return failed(QStringLiteral("не удалось прочитать строки записи"));
    const VisitData visit = withStoredLines(given, *lines);

    const QString colour = visit.color.isEmpty() ? kDefaultRecordColour : visit.color;
    const double total = roundMoney(visit.priceTotal);
    const QVariantMap row{
        {QStringLiteral("id_master"), visit.masterId},
        {QStringLiteral("id_client"), visit.clientId},
        {QStringLiteral("id_payment"), visit.payments[0].paymentId},
        {QStringLiteral("summ_services"), roundMoney(visit.priceServices)},
        {QStringLiteral("summ_materials"), roundMoney(visit.priceProducts)},
        {QStringLiteral("summprice"), total},
        {QStringLiteral("sdate"), visit.start},
        {QStringLiteral("sdate2"), visit.end},
        {QStringLiteral("title"), visit.title},
        {QStringLiteral("comment"), visit.comment},
        {QStringLiteral("description"), EncodeQuotes(visit.plannerText)},
        {QStringLiteral("completed"), visit.completed},
        // The window offers no cash box: the record and its income carry none.
        {QStringLiteral("cashbox_id"), 0},
        {QStringLiteral("status_id"), visit.status},
        {QStringLiteral("summ_bonuses"), visit.bonusesSpent},
        {QStringLiteral("date_update"), ctx.clock().now()},
        {QStringLiteral("color"), colour},
        {QStringLiteral("id_payment2"), visit.payments[1].paymentId},
        {QStringLiteral("id_payment3"), visit.payments[2].paymentId},
        {QStringLiteral("summprice_p1"), roundMoney(visit.payments[0].amount)},
        {QStringLiteral("summprice_p2"), roundMoney(visit.payments[1].amount)},
        {QStringLiteral("summprice_p3"), roundMoney(visit.payments[2].amount)},
    };
    if (!q.updateRow(QStringLiteral("records"), visit.recordId, row))
        return failed(QStringLiteral("не удалось записать запись №%1").arg(visit.recordId));
    if (!settlePaidEffects(q, db, visit, *stored, reason))
        return failed(reason);

    ClientRecord saved;
    saved.ID = visit.recordId;
    saved.clientID = visit.clientId;
    saved.masterID = visit.masterId;
    saved.dStart = visit.start;
    saved.dEnd = visit.end;
    saved.SummPrice = total;
    saved.SummServices = visit.priceServices;
    saved.SummMaterials = visit.priceProducts;
    saved.Title = visit.title;
    saved.Description = visit.templateText;
    saved.Comment = visit.comment;
    saved.Completed = visit.completed;
    saved.paymentID = visit.payments[0].paymentId;
    saved.statusID = 1;
    saved.num = 1;
    AfterCommit(db.database(), [&ctx, saved] { ctx.vars.LastSavedRecord = saved; });
    queueBookingSms(db, visit);

    if (!tx.commit()) {
        q.fail(tx.error());
        return failed(QStringLiteral("не удалось завершить запись в базу данных"));
    }
    return true;
}

// ---- The save ----

namespace {

// The save itself, in its transaction, which is rolled back by the time a failure returns.
SaveVisitResult saveVisitOnce(T_DB &db, const VisitData &visit)
{
    DbQuery q(db, QStringLiteral("SaveVisit"));
    AppContext &ctx = db.context();
    SaveVisitResult result;
    QString why;
    bool outdated = false;
    auto failed = [&]() {
        result = SaveVisitResult{};
        result.error = kSaveFailed.arg(failureText(db, why));
        result.changedElsewhere = outdated;
        return result;
    };

    WriteTransaction tx(db.database());
    if (!tx.active()) {
        q.fail(tx.error());
        why = QStringLiteral("не удалось начать запись в базу данных");
        return failed();
    }
    // The record row first: on MariaDB its lock makes a second workstation saving the same visit
    // wait here until this save has committed, and then read what this one wrote.
    const std::optional<StoredRecord> stored = readRecord(q, visit.recordId, why);
    if (!stored)
        return failed();

    // What the record's lines hold, and have moved, before anything is written.
    const bool consumablesMove = consumablesMoveStock(ctx.settings());
    const std::optional<QHash<int, StoredLine>> services =
        readStoredLines(q, lineTable(VisitLineKind::Service), visit.recordId, stored->completed);
    const std::optional<QHash<int, StoredLine>> products =
        readStoredLines(q, lineTable(VisitLineKind::Product), visit.recordId, stored->completed);
    const std::optional<QHash<int, StoredLine>> materials = readStoredLines(
        q, lineTable(VisitLineKind::Material), visit.recordId, stored->completed && consumablesMove);
    if (!services || !products || !materials) {
        why = QStringLiteral("не удалось прочитать строки записи");
        return failed();
    }
    auto ids = [](const QHash<int, StoredLine> &lines) {
        QSet<int> s;
        for (auto it = lines.cbegin(); it != lines.cend(); ++it)
            s.insert(it.key());
        return s;
    };

    // Whether another workstation changed the lines since this window opened them.
    const std::optional<RecordLines> opened =
        readRecordLines(q, visit.recordId, stored->completed, visit.clientDiscount);
    if (!opened) {
        why = QStringLiteral("не удалось прочитать строки записи");
        return failed();
    }
    outdated = !linesAsOpened(visit, *opened);

    const bool paid = visit.completed;
    if (!writeLines(q, VisitLineKind::Service, visit.services, visit.recordId, ids(*services), paid, outdated,
                    result.services, why)
        || !writeLines(q, VisitLineKind::Product, visit.products, visit.recordId, ids(*products), paid, outdated,
                       result.products, why)
        || !writeLines(q, VisitLineKind::Material, visit.materials, visit.recordId, ids(*materials), paid, outdated,
                       result.materials, why)
        || !deleteLines(q, visit.deletedLines, visit.recordId, ids(*services), *products, *materials, outdated, why)
        || !settleStock(q, db, VisitLineKind::Product, visit.recordId, paid, stored->completed, *products, why)
        || !settleStock(q, db, VisitLineKind::Material, visit.recordId, paid, stored->completed, *materials, why))
        return failed();

    // From here on the visit is what its stored lines say: this window's lines together with any
    // another workstation stored meanwhile, and the sums, income, accrual and bonuses of them all.
    const std::optional<RecordLines> lines = readRecordLines(q, visit.recordId, paid, visit.clientDiscount);
    if (!lines) {
        why = QStringLiteral("не удалось прочитать строки записи");
        return failed();
    }
    const VisitData stands = withStoredLines(visit, *lines);
    if (!EditRecord(db, stands, &why))
        return failed();

    if (!settleReferral(q, db, stands, *stored, why) || !settleBonuses(q, db, stands, *stored, why))
        return failed();

    if (!ctx.vars.LogSuppressed && !WriteLog(ctx, QStringLiteral("Изменение записи №%1").arg(visit.recordId))) {
        why = QStringLiteral("не удалось записать событие в журнал");
        return failed();
    }
    if (!tx.commit()) {
        q.fail(tx.error());
        why = QStringLiteral("не удалось завершить запись в базу данных");
        return failed();
    }
    result.ok = true;
    result.changedElsewhere = outdated;
    result.plannerText = stands.plannerText;
    result.priceTotal = stands.priceTotal;
    if (outdated) {
        result.services = stands.services;
        result.products = stands.products;
        result.materials = stands.materials;
    }
    return result;
}

} // namespace

SaveVisitResult SaveVisit(T_DB &db, const VisitData &visit)
{
    ScopedTimer timer(QStringLiteral("SaveVisit"));
    const SaveVisitResult result = saveVisitOnce(db, visit);
    if (!result.ok) {
        // The client list may show amounts that the failed save had written into it: read again
        // now that the save is rolled back, never while its transaction still held them.
        SqlDataset &clients = db.ds(QStringLiteral("CLIENTS"));
        if (clients.isOpen())
            clients.requery();
    }
    return result;
}

// ---- The paid mark of a stored visit ----

namespace {

// The visit as stored, as the window would hand it to the save after opening it: its row, its
// lines as the loaders give them, and the client's discount and bonus choice.
std::optional<VisitData> storedVisit(DbQuery &q, T_DB &db, int recordId, const StoredRecord &stored, QString &why)
{
    QSqlQuery r;
    if (!q.exec(QStringLiteral("SELECT r.id_master, r.sdate, r.sdate2, r.title, r.comment, r.status_id, r.summ_bonuses, "
                               "r.id_payment, r.id_payment2, r.id_payment3, r.summprice_p1, r.summprice_p2, "
                               "r.summprice_p3, r.summ_services, r.summ_materials, m.sname, c.discount, "
                               "c.dont_use_bonuses, c.bonuses "
                               "FROM records r LEFT JOIN masters m ON m.id = r.id_master "
                               "LEFT JOIN clients c ON c.id = r.id_client WHERE r.id = ?"),
                {recordId}, &r)
        || !r.next()) {
        why = QStringLiteral("не удалось прочитать запись");
        return std::nullopt;
    }
    VisitData v;
    v.recordId = recordId;
    v.clientId = stored.clientId;
    v.masterId = r.value(0).toInt();
    v.start = SqlDialect::dateTimeFromDb(r.value(1));
    v.end = SqlDialect::dateTimeFromDb(r.value(2));
    v.title = r.value(3).toString();
    v.comment = r.value(4).toString();
    v.status = r.value(5).isNull() ? kStatusVisited : r.value(5).toInt();
    v.bonusesSpent = r.value(6).toInt();
    v.summBonusesAtLoad = v.bonusesSpent;
    for (int i = 0; i < 3; ++i)
        v.payments[size_t(i)] = {r.value(7 + i).toInt(), roundMoney(r.value(10 + i).toDouble())};
    v.priceServices = roundMoney(r.value(13).toDouble());
    v.priceProducts = roundMoney(r.value(14).toDouble());
    v.priceTotal = stored.summprice;
    v.masterName = r.value(15).toString();
    v.clientDiscount = r.value(16).toInt();
    v.clientUsesBonuses = !SqlDialect::boolFromDb(r.value(17));
    v.clientBonuses = r.value(18).toInt();
    v.referrerId = stored.referralId;

    // The paid mark changes no line: the figures stay as the last save of the visit left them.
    // The lines are read as last committed all the same (the accrual on cost prices names them).
    const std::optional<RecordLines> lines = readRecordLines(q, recordId, stored.completed, v.clientDiscount);
    if (!lines) {
        why = QStringLiteral("не удалось прочитать строки записи");
        return std::nullopt;
    }
    v.services = (*lines)[0];
    v.products = (*lines)[1];
    v.materials = (*lines)[2];
    for (const VisitLine &line : v.services)
        if (!line.noBonus)
            v.bonusesBase += line.total();
    v.bonusesBase = roundMoney(v.bonusesBase);
    return v;
}

} // namespace

bool SetVisitPaid(T_DB &db, int recordId, bool paid, QString *why)
{
    ScopedTimer timer(QStringLiteral("SetVisitPaid"));
    DbQuery q(db, QStringLiteral("SetVisitPaid"));
    QString reason;
    auto failed = [&]() {
        if (why)
            *why = failureText(db, reason);
        return false;
    };
    WriteTransaction tx(db.database());
    if (!tx.active()) {
        q.fail(tx.error());
        reason = QStringLiteral("не удалось начать запись в базу данных");
        return failed();
    }
    const std::optional<StoredRecord> stored = readRecord(q, recordId, reason);
    if (!stored)
        return failed();
    std::optional<VisitData> visit = storedVisit(q, db, recordId, *stored, reason);
    if (!visit)
        return failed();
    visit->completed = paid;
    const bool consumablesMove = consumablesMoveStock(db.context().settings());
    const std::optional<QHash<int, StoredLine>> products =
        readStoredLines(q, lineTable(VisitLineKind::Product), recordId, stored->completed);
    const std::optional<QHash<int, StoredLine>> materials =
        readStoredLines(q, lineTable(VisitLineKind::Material), recordId, stored->completed && consumablesMove);
    if (!products || !materials) {
        reason = QStringLiteral("не удалось прочитать строки записи");
        return failed();
    }
    // A visit marked paid has come: it is no longer one the client missed.
    QVariantMap row{{QStringLiteral("completed"), paid}};
    if (paid)
        row.insert(QStringLiteral("status_id"), kStatusVisited);
    if (!q.updateRow(QStringLiteral("records"), recordId, row)) {
        reason = QStringLiteral("не удалось записать запись №%1").arg(recordId);
        return failed();
    }
    if (!settleVisit(q, db, *visit, *stored, *products, *materials, reason))
        return failed();
    if (!tx.commit()) {
        q.fail(tx.error());
        reason = QStringLiteral("не удалось завершить запись в базу данных");
        return failed();
    }
    return true;
}

// ---- Loaders ----

std::optional<QList<VisitLine>> GetWorksForClient(T_DB &db, int recordId)
{
    ScopedTimer timer(QStringLiteral("GetWorksForClient"));
    DbQuery q(db, QStringLiteral("GetWorksForClient"));
    return readWorks(q, recordId, QString());
}

std::optional<QList<VisitLine>> GetMaterialsForClient(T_DB &db, int recordId, bool paid, int clientDiscount)
{
    ScopedTimer timer(QStringLiteral("GetMaterialsForClient"));
    DbQuery q(db, QStringLiteral("GetMaterialsForClient"));
    return readGoods(q, recordId, paid, clientDiscount, QString());
}

std::optional<QList<VisitLine>> GetMaterials2ForClient(T_DB &db, int recordId, bool paid)
{
    ScopedTimer timer(QStringLiteral("GetMaterials2ForClient"));
    DbQuery q(db, QStringLiteral("GetMaterials2ForClient"));
    return readConsumables(q, recordId, paid, QString());
}

// ---- Immediate line deletes ----

bool DeleteWork(T_DB &db, int lineId)
{
    return DeleteRowAs(db, QStringLiteral("DeleteWork"), QStringLiteral("works"), lineId);
}

bool DeleteUMaterial(T_DB &db, int lineId)
{
    return DeleteRowAs(db, QStringLiteral("DeleteUMaterial"), QStringLiteral("usematerials"), lineId);
}

bool DeleteCancellationMaterialFromRecord(T_DB &db, int lineId)
{
    return DeleteRowAs(db, QStringLiteral("DeleteCancellationMaterialFromRecord"), QStringLiteral("itemsout"), lineId);
}

// ---- Write-off document ----

qint64 CancellationMaterial(T_DB &db, const QString &comment, int masterId, int cashboxId, int paymentId,
                            const QDateTime &date, double price, const QList<WriteOffItem> &items)
{
    ScopedTimer timer(QStringLiteral("CancellationMaterial"));
    DbQuery q(db, QStringLiteral("CancellationMaterial"));
    AppContext &ctx = db.context();
    qint64 documentId = -1;
    const bool ok = Atomically(q, [&] {
        documentId = q.insertRow(QStringLiteral("cancellation"), {{QStringLiteral("sdate"), date},
                                                                  {QStringLiteral("price"), roundMoney(price)},
                                                                  {QStringLiteral("comment"), comment},
                                                                  {QStringLiteral("id_master"), masterId},
                                                                  {QStringLiteral("cashbox_id"), cashboxId},
                                                                  {QStringLiteral("payment_id"), paymentId}});
        if (documentId < 0)
            return false;
        std::map<int, double> out; // in material id order, as every writer of stock locks them
        for (const WriteOffItem &item : items) {
            if (!std::isfinite(item.count) || !std::isfinite(item.price))
                return q.fail(QStringLiteral("количество или цена не число"));
            // Linked by the document's own id at once: a visit's consumables (document 0) stay theirs.
            if (q.insertRow(QStringLiteral("itemsout"), {{QStringLiteral("id_material"), item.materialId},
                                                         {QStringLiteral("id_cancellation"), documentId},
                                                         {QStringLiteral("scount"), item.count},
                                                         {QStringLiteral("price"), roundMoney(item.price)},
                                                         {QStringLiteral("id_record"), 0}})
                < 0)
                return false;
            out[item.materialId] += item.count;
        }
        for (const auto &[material, count] : out)
            if (!ChangeProductCount(db, material, -count))
                return false;
        return true;
    });
    if (!ok) {
        ShowWriteFailure(db, QStringLiteral("Не удалось списать товар"));
        return -1;
    }
    AfterCommit(db.database(), [&ctx] { ShowMsg(ctx, QStringLiteral("Товар успешно списан"), MsgInfo); });
    return documentId;
}

} // namespace velvena
