/*
 * Decides what a signed-in user may do and whether a typed password is right. CheckUserPassword
 * only judges the password; SuccessLogin then puts the id into CurrentUserID, and from that moment
 * CheckAccess answers from that user's row in users. Rights are named by their column, and
 * rightColumn is the gate through which a name becomes one. A hashed password is one text with
 * scheme, iteration count, salt and hash, so that it can be checked with the values it was made
 * with.
 */
#include "Users.h"

#include "AppContext.h"
#include "DataModule.h"
#include "DebugTiming.h"
#include "ErrorFile.h"
#include "Messages.h"
#include "core/database/Schema.h"
#include "SettingsStore.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSqlQuery>

namespace velvena {

namespace {
const QString kHashScheme = QStringLiteral("pbkdf2-sha256");
// Has to be a multiple of four, since HashPassword fills the salt in 32-bit words: 16 bytes are 4
// words.
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// A stored count beyond this is refused rather than run: a damaged or planted value must not
// hang the sign-in.
constexpr int kMaxIterations = 10'000'000;

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// Splits the stored text at '$', which does not occur in base64, so a sound value has exactly four
// parts. On false, out may be half filled and must not be used.
bool parseHash(const QString &stored, ParsedHash &out)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kHashScheme)
        return false;
    bool ok = false;
    out.iterations = parts[1].toInt(&ok);
    if (!ok || out.iterations < 1 || out.iterations > kMaxIterations)
        return false;
    // Decoding stops at a bad character instead of skipping it, which is the default, so a damaged
    // salt or hash is refused rather than shortened unnoticed.
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.isEmpty())
        return false;
    out.salt = salt.decoded;
    out.hash = hash.decoded;
    return true;
}

// The password is hashed as UTF-8 bytes. Creating and checking both come through here, so a change
// to the encoding or the digest would make the stored hashes fail.
QByteArray derive(const QString &password, const QByteArray &salt, int iterations, int length)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, length);
}

// Compares without stopping at the first difference, so the time taken says nothing about
// how much of a guess was right.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // Also catches a derivation that gave no bytes: the loop below would not run for it, and the
    // two would count as equal.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // XOR leaves a bit wherever the bytes differ and OR keeps it, so a single difference anywhere
    // makes diff non-zero.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

RightGroup group(const char *caption, std::initializer_list<std::pair<const char *, const char *>> rights)
{
    RightGroup g{QString::fromUtf8(caption), {}};
    for (const auto &[column, text] : rights)
        g.rights.push_back({QString::fromLatin1(column), QString::fromUtf8(text)});
    return g;
}
} // namespace

// Built on the first call and kept for the life of the program, so the reference may be held. A
// column listed here must also be in userRightColumns(), or CheckAccess treats it as an unknown
// name and refuses it to a signed-in user.
const std::vector<RightGroup> &rightGroups()
{
    static const std::vector<RightGroup> groups = {
        group("Программа", {{"canAppUpdate", "Обновление программы"},
                            {"canAppManageDB", "Управление базой данных"},
                            {"canAppBrowseLogs", "Просмотр действий пользователей"},
                            {"canAppChangeSettings", "Изменение настроек программы"}}),
        group("Услуги", {{"canCatServicesEdit", "Изменение категории"},
                         {"canCatServicesDelete", "Удаление категории"},
                         {"canCatServicesBrowse", "Просмотр списка категорий"},
                         {"canCatServicesAdd", "Добавление категории"},
                         {"canServicesBrowse", "Просмотр списка услуг"},
                         {"canServicesAdd", "Добавление услуг"},
                         {"canServicesDelete", "Удаление услуг"},
                         {"canServicesEdit", "Изменение услуг"}}),
        group("Товары", {{"canCatMaterialsEdit", "Изменение категории"},
                         {"canCatMaterialsDelete", "Удаление категории"},
                         {"canCatMaterialsBrowse", "Просмотр списка категорий"},
                         {"canCatMaterialsAdd", "Добавление категории"},
                         {"canMaterialsBrowse", "Просмотр списка товаров"},
                         {"canMaterialsAdd", "Добавление товаров"},
                         {"canMaterialsDelete", "Удаление товаров"},
                         {"canMaterialsEdit", "Изменение товаров"},
                         {"canMaterialsBrowseJournal", "Просмотр журнала"},
                         {"canMaterialsManageIn", "Приход товара"},
                         {"canMaterialsManageOut", "Списание товара"}}),
        group("Клиенты", {{"canClientsEdit", "Изменение данных клиента"},
                          {"canClientsDelete", "Удаление клиента из базы"},
                          {"canClientsBrowse", "Просмотр списка и карточки клиента"},
                          {"canClientsAdd", "Добавление нового клиента"},
                          {"canClientsGroupBrowse", "Просмотр списка категорий"},
                          {"canClientsGroupAdd", "Добавление категории"},
                          {"canClientsGroupDelete", "Удаление категории"},
                          {"canClientsGroupEdit", "Изменение категории"}}),
        group("Сотрудники", {{"canMastersEdit", "Изменение данных"},
                             {"canMastersDelete", "Удаление"},
                             {"canMastersBrowse", "Просмотр списка"},
                             {"canMastersAdd", "Добавление"},
                             {"canMastersGroupBrowse", "Просмотр списка должностей"},
                             {"canMastersGroupAdd", "Добавление должности"},
                             {"canMastersGroupDelete", "Удаление должности"},
                             {"canMastersGroupEdit", "Изменение данных должности"},
                             {"canMastersSalaryManage", "Начисление зарплат"},
                             {"canMastersSalaryBrowse", "Просмотр начисления зарплат"}}),
        group("Прочее", {{"canOtherEditPayments", "Управление типами платежей"},
                         {"canOtherEditDiscounts", "Управление скидками"},
                         {"canOtherChangePassword", "Изменение пароля к программе"},
                         {"canOtherBrowseReports", "Просмотр отчетов"},
                         {"canOtherEditScheduler", "Управление графиком работы"},
                         {"canOtherEditStores", "Управление местами хранения"},
                         {"canOtherSendSMS", "Отправка SMS"},
                         {"canFinancesManage", "Управление финансами"},
                         {"canFinancesBrowse", "Просмотр финансов"}}),
        group("Записи", {{"canRecordsPrint", "Печать записи"},
                         {"canRecordsBlock", "Блокировка времени под запись"},
                         {"canRecordsBrowse", "Просмотр списка"},
                         {"canRecordsEdit", "Редактирование записи"},
                         {"canRecordsAdd", "Добавление записи"},
                         {"canRecordsDelete", "Удаление записи"}}),
        group("Справочник телефонов", {{"canContactsEdit", "Изменение данных контакта"},
                                       {"canContactsDelete", "Удаление контакта из базы"},
                                       {"canContactsBrowse", "Просмотр списка и карточки контакта"},
                                       {"canContactsAdd", "Добавление нового контакта"}}),
        group("Абонементы", {{"canSubscriptionsEdit", "Изменение"},
                             {"canSubscriptionsDelete", "Удаление"},
                             {"canSubscriptionsBrowse", "Просмотр списка"},
                             {"canSubscriptionsAdd", "Добавление"}}),
    };
    return groups;
}

// Gives back the table's spelling and not the caller's, so only names from userRightColumns()
// reach the SQL text that CheckAccess builds.
QString rightColumn(const QString &right)
{
    for (const QString &column : userRightColumns())
        if (column.compare(right, Qt::CaseInsensitive) == 0)
            return column;
    return QString();
}

// Looks at the connection as it is now, not as it was during the check, so it belongs right after
// the CheckAccess that refused.
QString RefusedAccessMessage(const AppContext &ctx)
{
    const T_DB *db = ctx.db();
    if (db && db->database().connectionLost())
        return kRightsUnknownMessage;
    return ctx.vars.NoRightsMessage;
}

bool CheckAccessOrWarn(AppContext &ctx, const QString &right)
{
    if (CheckAccess(ctx, right))
        return true;
    ShowMsg(ctx, RefusedAccessMessage(ctx), MsgWarning);
    return false;
}

// Tests the name, then whether anyone is signed in, and only then the user's row. The row comes
// from a query when DBOptimize is on and from the open USERS dataset otherwise. A missing database
// object, a closed dataset and a missing row all end in a refusal.
bool CheckAccess(AppContext &ctx, const QString &right)
{
    ScopedTimer timer(QStringLiteral("CheckAccess: ") + right);
    const QString column = rightColumn(right);
    // A name that is no right is a slip of the program's own: it is written down, and refused
    // to a signed-in user. While nobody is signed in every right is granted, that one too.
    if (column.isEmpty())
        LogError(ctx, QStringLiteral("Неизвестное право доступа \"%1\"").arg(right), QStringLiteral("CheckAccess"));
    const int userId = ctx.vars.CurrentUserID;
    // Has to come before the refusal of unknown names and before the database is touched: with
    // nobody signed in, rights are granted even without a connection.
    if (userId < 1)
        return true;
    if (column.isEmpty())
        return false;
    T_DB *db = ctx.db();
    if (!db)
        return false;

    if (ctx.vars.DBOptimize) {
        Database &d = db->database();
        // A server that went away is asked again by the read itself.
        if (!d.isOpen() && !d.connectionLost())
            return false;
        bool ok = false;
        // A column name cannot be bound as a parameter, so it goes into the text quoted, while the
        // id is bound. ok tells a failed read, which is logged, from a missing row, which is
        // refused without an entry.
        const QVariant v = d.scalar(
            QStringLiteral("SELECT %1 FROM users WHERE id = ?").arg(d.dialect().quote(column)), {userId}, &ok);
        if (!ok) {
            LogError(ctx, d.lastError(), QStringLiteral("CheckAccess"));
            return false;
        }
        return SqlDialect::boolFromDb(v); // no row and Null both refuse
    }

    const SqlDataset *users = db->dataset(QStringLiteral("USERS"));
    if (!users || !users->isOpen())
        return false;
    // A negative row means the user is not in the dataset, so it is tested before any value is
    // read.
    const int row = users->locate(QStringLiteral("id"), userId);
    return row >= 0 && SqlDialect::boolFromDb(users->value(row, column));
}

// The same password, salt and count give the same text. The salt must not be empty and the count
// must lie between 1 and kMaxIterations, or parseHash will later refuse what was made here.
QString HashPassword(const QString &password, const QByteArray &salt, int iterations)
{
    if (password.isEmpty())
        return QString();
    const QByteArray hash = derive(password, salt, iterations, kHashBytes);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kHashScheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(hash.toBase64()));
}

QString HashPassword(const QString &password, int iterations)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / sizeof(quint32));
    return HashPassword(password, salt, iterations);
}

bool IsPasswordHash(const QString &stored)
{
    ParsedHash h;
    return parseHash(stored, h);
}

bool VerifyPasswordHash(const QString &password, const QString &stored)
{
    ParsedHash h;
    if (!parseHash(stored, h))
        return false;
    // Count, salt and length come from the stored text, so older hashes keep working after
    // kPasswordIterations changes.
    return sameBytes(derive(password, h.salt, h.iterations, int(h.hash.size())), h.hash);
}

PasswordCheck CheckUserPassword(AppContext &ctx, int userId, const QString &typed)
{
    T_DB *db = ctx.db();
    if (!db || !db->database().isOpen())
        return PasswordCheck::Failed;
    Database &d = db->database();
    QSqlQuery q;
    // An unknown id and an inactive user both give no row, hence the same Failed below; neither is
    // logged, unlike a failed query.
    if (!d.exec(QStringLiteral("SELECT password FROM users WHERE id = ? AND active <> 0"), {userId}, &q)) {
        LogError(ctx, d.lastError(), QStringLiteral("TLoginF"));
        return PasswordCheck::Failed;
    }
    if (!q.next())
        return PasswordCheck::Failed;
    const QString stored = q.value(0).toString();
    if (stored.isEmpty())
        return typed.isEmpty() ? PasswordCheck::Accepted : PasswordCheck::Wrong;
    // Tested before the plain comparison: otherwise typing the stored hash text itself would count
    // as the right password.
    if (IsPasswordHash(stored))
        return VerifyPasswordHash(typed, stored) ? PasswordCheck::Accepted : PasswordCheck::Wrong;

    // A password from before hashing: it works this once and is never kept as typed again.
    if (typed != stored)
        return PasswordCheck::Wrong;
    // A failed replacement is only logged: the password was right, so the user gets in, and the
    // next sign-in tries again. After a successful one the open dataset is reloaded, so that it
    // does not go on holding the old text.
    if (!d.updateRow(QStringLiteral("users"), userId, {{QStringLiteral("password"), HashPassword(typed)}}))
        LogError(ctx, QStringLiteral("Пароль пользователя [%1] не удалось заменить хешем: %2").arg(userId).arg(d.lastError()),
                 QStringLiteral("TLoginF"));
    else if (SqlDataset *users = db->dataset(QStringLiteral("USERS")); users && users->isOpen())
        users->requery();
    return PasswordCheck::Accepted;
}

// Does not check the password itself. The id has to be 1 or more: CheckAccess takes a smaller one
// as nobody signed in and grants every right.
void SuccessLogin(AppContext &ctx, int userId)
{
    ctx.vars.CurrentUserID = userId;
    ctx.settings().setLastUserID(userId);
}

QString SignedInCaption(const AppContext &ctx, const QString &userName)
{
    return ctx.vars.ProgramName + QLatin1Char(' ') + ctx.vars.AppVersion + QStringLiteral(" [") + userName
        + QLatin1Char(']');
}

} // namespace velvena
