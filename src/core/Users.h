#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace velvena {

class AppContext;

// One right as the user card shows it: the `users` column and the caption of its check box.
struct RightBox {
    QString column;
    QString caption;
};

// A group of right boxes on the user card, in the order the card shows them.
struct RightGroup {
    QString caption;
    std::vector<RightBox> rights;
};

// Every right that has a check box, grouped as on the card. canCertificatesBrowse is a column
// without a box: no action tests it.
const std::vector<RightGroup> &rightGroups();

// The right's column name as the table spells it, or empty when `right` names no right.
// Names compare case-insensitively, as both engines compare column names.
QString rightColumn(const QString &right);

// Whether the signed-in user may do what `right` guards. While nobody is signed in
// (CurrentUserID below 1) every right is granted, a name that is not a right too. Such a name is
// written to errors.txt whoever is signed in, so that a misspelt right does not pass unnoticed,
// and refused to a signed-in user.
// With DBOptimize on the database is asked; otherwise the open USERS dataset. Any failure
// refuses the right; nothing is raised or shown.
bool CheckAccess(AppContext &ctx, const QString &right);
// CheckAccess, and the program's no-rights warning when the right is refused.
bool CheckAccessOrWarn(AppContext &ctx, const QString &right);
// What a refused action says: NoRightsMessage, or, when the rights could not be read because the
// server cannot be reached, that (the user may well have the right).
QString RefusedAccessMessage(const AppContext &ctx);
inline const QString kRightsUnknownMessage = QStringLiteral(
    "Нет связи с сервером базы данных, поэтому права пользователя сейчас не проверить. Повторите действие, когда "
    "связь восстановится.");

// Passwords of users are kept as "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
inline constexpr int kPasswordIterations = 100000;

// A new hash with a fresh random salt. An empty password stays empty: it means "no password".
QString HashPassword(const QString &password, int iterations = kPasswordIterations);
QString HashPassword(const QString &password, const QByteArray &salt, int iterations);
// Whether a stored value is in the hash form above (and sane enough to be checked).
bool IsPasswordHash(const QString &stored);
// Whether `password` matches a stored hash; false for anything that is not a hash.
bool VerifyPasswordHash(const QString &password, const QString &stored);

enum class PasswordCheck { Accepted, Wrong, Failed };

// Checks a typed password against the stored one of an active user. A user without a password
// is accepted only with an empty entry. A stored value that is not a hash (a database from the
// time passwords were kept as typed) is compared exactly once and, when it matches, replaced by
// its hash. Failed: the user is unknown or inactive, or the database could not be read.
PasswordCheck CheckUserPassword(AppContext &ctx, int userId, const QString &typed);

// What a successful sign-in changes in the session: the current user and the user preselected
// at the next sign-in. The sign-in window calls it and then tells the main window.
void SuccessLogin(AppContext &ctx, int userId);

// The main window's caption while `userName` is signed in.
QString SignedInCaption(const AppContext &ctx, const QString &userName);

} // namespace velvena
