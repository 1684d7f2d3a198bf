/*
 * Gives one open SQLite connection its own text matching and case functions. Registration takes
 * the raw handle out of the Qt driver and hands SQLite the callbacks. A callback turns its
 * arguments into QString, and LIKE then folds both sides, cuts the pattern into tokens and walks
 * them along the text. Nothing is kept between calls, and each new connection needs its own
 * registration.
 */
#include "SqliteFunctions.h"

#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

#include <vector>

namespace velvena {

namespace {

struct LikeToken {
    enum Kind { Literal, One, Any } kind;
    QChar ch;
};

std::vector<LikeToken> tokenize(const QString &p, QChar esc)
{
    std::vector<LikeToken> out;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p.at(i);
        // With '!' as escape, 10!%% becomes the literals 1, 0 and %, then Any. An escape at the
        // very end has nothing to protect and goes through the branches below like other
        // characters.
        if (!esc.isNull() && c == esc && i + 1 < p.size())
            out.push_back({LikeToken::Literal, p.at(++i)});
        else if (c == QLatin1Char('%'))
            out.push_back({LikeToken::Any, c});
        else if (c == QLatin1Char('_'))
            out.push_back({LikeToken::One, c});
        else
            out.push_back({LikeToken::Literal, c});
    }
    return out;
}

// Wildcard match that backtracks only to the last '%': linear in practice, never exponential.
bool matchTokens(const std::vector<LikeToken> &p, const QString &t)
{
    // star is the index of the last '%' met, SIZE_MAX while there is none; mark is where the text
    // after that '%' is tried from.
    size_t pi = 0, star = SIZE_MAX;
    qsizetype ti = 0, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi].kind == LikeToken::Any) {
            star = pi++;
            mark = ti;
        } else if (pi < p.size() && (p[pi].kind == LikeToken::One || p[pi].ch == t.at(ti))) {
            ++pi;
            ++ti;
        } else if (star != SIZE_MAX) {
            // Let the last '%' swallow one more character and retry what follows it: for %ab
            // against aab, the b fails at the second a, so mark moves to 1 and ab matches from
            // there.
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi].kind == LikeToken::Any)
        ++pi;
    return pi == p.size();
}

QString argText(sqlite3_value *v)
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(v));
    // The length is asked for after the text, because the conversion to UTF-8 can change it.
    return bytes ? QString::fromUtf8(bytes, sqlite3_value_bytes(v)) : QString();
}

void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QChar esc;
    if (argc == 3) {
        const QString e = argText(argv[2]);
        // Counted in UTF-16 units, so a character outside the basic plane is refused; a NULL
        // escape reads as empty and is refused too.
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        esc = e.at(0);
    }
    // like(X, Y) is "Y LIKE X"
    sqlite3_result_int(ctx, unicodeLike(argText(argv[0]), argText(argv[1]), esc) ? 1 : 0);
}

void caseFunction(sqlite3_context *ctx, int, sqlite3_value **argv, bool upper)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = argText(argv[0]);
    const QByteArray out = (upper ? s.toUpper() : s.toLower()).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, as out dies on return.
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void lowerFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) { caseFunction(ctx, argc, argv, false); }
void upperFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) { caseFunction(ctx, argc, argv, true); }

} // namespace

// Case folding for LIKE. Ё and Е are one letter here, as MariaDB's unicode collation has them,
// so that a search finds the same clients on either engine.
QString foldForLike(const QString &s)
{
    QString f = s.toCaseFolded();
    f.replace(QChar(0x0451), QChar(0x0435));
    return f;
}

bool unicodeLike(const QString &pattern, const QString &text, QChar escape)
{
    // The escape is folded like the pattern, or an escape of X would not be found in a pattern
    // already turned to x.
    const QString esc = escape.isNull() ? QString() : foldForLike(QString(escape));
    return matchTokens(tokenize(foldForLike(pattern), esc.isEmpty() ? QChar() : esc.at(0)), foldForLike(text));
}

bool registerSqliteUnicodeFunctions(QSqlDatabase &db, QString *error)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) {
        if (error)
            *error = QStringLiteral("нет доступа к соединению SQLite");
        return false;
    }
    sqlite3 *h = *static_cast<sqlite3 *const *>(v.data());
    if (!h) {
        if (error)
            *error = QStringLiteral("соединение SQLite не открыто");
        return false;
    }
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // SQLite keeps a function per argument count, so LIKE with and without ESCAPE is registered
    // separately. The first failure skips the rest, but what was registered before it stays.
    int rc = sqlite3_create_function_v2(h, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(h, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(h, "lower", 1, flags, nullptr, lowerFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(h, "upper", 1, flags, nullptr, upperFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(h));
        return false;
    }
    return true;
}

} // namespace velvena
