/*
 * Gives SQLite connections case-insensitive LIKE, lower() and upper() that work beyond ASCII, and
 * lets C++ code run the same LIKE without a database. A pattern is folded and cut into tokens
 * once, then each text is folded by the same rule and compared by substring search or wildcard
 * matching. Both routes to LIKE share that compile and match code, so a change to folding or
 * matching reaches both. Registration needs an open connection and applies to that connection
 * alone, while the library setting must be made before SQLite is first used.
 */
#include "SqliteFunctions.h"

#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velvena {

namespace {

// LIKE runs once per row a search looks at, so it must be cheap: the pattern is compiled once per
// statement (kept by SQLite as the function's auxiliary data while the bound pattern stays the
// same), and each row's text is folded code point by code point into a reused buffer, without a
// QString in between.

char32_t foldCodePoint(char32_t c)
{
    // ASCII and the Russian alphabet, which make up nearly every name and phone, without the
    // table look-up.
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    // The capitals lie 0x20 below their small letters: П (0x041F) becomes п (0x043F).
    if (c >= 0x0410 && c <= 0x042F)
        return c + 0x20;
    if (c >= 0x0430 && c <= 0x044F)
        return c;
    // Ё and Е are one letter here, as MariaDB's unicode collation has them, so that a search finds
    // the same clients on either engine.
    if (c == 0x0401 || c == 0x0451)
        return 0x0435;
    c = QChar::toCaseFolded(c);
    return c == 0x0451 ? char32_t(0x0435) : c;
}

// One step of a pattern. The character counts for matching only in a Literal; One takes exactly
// one code point and Any takes zero or more.
struct LikeToken {
    enum Kind { Literal, One, Any } kind;
    char32_t ch;
};

struct CompiledLike {
    // Kept folded, because likeFunction compares it with the folded escape of the current row.
    char32_t escape = 0; // 0: none
    std::vector<LikeToken> tokens;
    // "%text%" (no '_' and no '%' inside): a plain substring search.
    bool substringOnly = false;
    // Meaningful only while substringOnly is true: a '_' or an inner '%' stops the filling part
    // way.
    std::u32string needle;
};

CompiledLike compileLike(const std::u32string &rawPattern, char32_t rawEscape)
{
    CompiledLike c;
    // The pattern is folded before it is scanned, so the escape must be folded too: after ESCAPE
    // 'X', the 'X' in the pattern has already become 'x'.
    c.escape = rawEscape ? foldCodePoint(rawEscape) : 0;
    std::u32string p(rawPattern);
    for (char32_t &ch : p)
        ch = foldCodePoint(ch);
    for (size_t i = 0; i < p.size(); ++i) {
        const char32_t ch = p[i];
        // Tested before the wildcards, so that an escaped '%' or '_' becomes a Literal. An escape
        // at the very end has nothing to protect and stands for itself.
        if (c.escape && ch == c.escape && i + 1 < p.size())
            c.tokens.push_back({LikeToken::Literal, p[++i]});
        else if (ch == U'%')
            c.tokens.push_back({LikeToken::Any, ch});
        else if (ch == U'_')
            c.tokens.push_back({LikeToken::One, ch});
        else
            c.tokens.push_back({LikeToken::Literal, ch});
    }
    // Strips the outer '%' tokens. "%анна%" has 6 tokens and leaves first = 1, last = 5: a '%' on
    // both sides, so a substring search. "анна%" leaves first = 0, and a lone "%" leaves last at
    // the token count; both go to matchTokens.
    size_t first = 0, last = c.tokens.size();
    while (first < last && c.tokens[first].kind == LikeToken::Any)
        ++first;
    while (last > first && c.tokens[last - 1].kind == LikeToken::Any)
        --last;
    if (first > 0 && last < c.tokens.size()) {
        c.substringOnly = true;
        for (size_t i = first; i < last && c.substringOnly; ++i) {
            if (c.tokens[i].kind != LikeToken::Literal)
                c.substringOnly = false;
            else
                c.needle += c.tokens[i].ch;
        }
    }
    return c;
}

// Wildcard match that backtracks only to the last '%': linear in practice, never exponential.
bool matchTokens(const std::vector<LikeToken> &p, std::u32string_view t)
{
    size_t pi = 0, star = SIZE_MAX;
    size_t ti = 0, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi].kind == LikeToken::Any) {
            star = pi++;
            mark = ti;
        } else if (pi < p.size() && (p[pi].kind == LikeToken::One || p[pi].ch == t[ti])) {
            ++pi;
            ++ti;
        } else if (star != SIZE_MAX) {
            // Lets the last '%' swallow one more character and retries what follows it. "%ab" on
            // "aab" first takes 'a' at 0, fails on 'b' at 1, restarts with mark = 1 and then
            // matches to the end.
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, so only '%' tokens, which can match nothing, may remain.
    while (pi < p.size() && p[pi].kind == LikeToken::Any)
        ++pi;
    return pi == p.size();
}

// The text must already have gone through foldCodePoint, since the pattern's characters are
// folded.
bool matchCompiled(const CompiledLike &c, std::u32string_view folded)
{
    if (c.substringOnly)
        return folded.find(c.needle) != std::u32string_view::npos;
    return matchTokens(c.tokens, folded);
}

// UTF-8 to code points; a malformed sequence gives U+FFFD for its first byte.
void decodeUtf8(const unsigned char *s, int n, std::u32string &out, bool fold)
{
    out.clear();
    for (int i = 0; i < n;) {
        const unsigned char b = s[i];
        char32_t cp;
        int len;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            len = 4;
        } else {
            cp = 0xFFFD;
            len = 1;
        }
        if (len > 1) {
            // Checked before the continuation bytes are read, so a sequence cut off by the end of
            // the text is not followed past n. A whole one, D0 9F, gives 0x10 << 6 | 0x1F =
            // 0x041F, П.
            bool ok = i + len <= n;
            for (int k = 1; ok && k < len; ++k) {
                if ((s[i + k] & 0xC0) != 0x80)
                    ok = false;
                else
                    cp = (cp << 6) | (s[i + k] & 0x3F);
            }
            // Moving on by one byte only lets the bytes after a bad lead be decoded afresh: D0 41
            // gives U+FFFD and then 'A'.
            if (!ok) {
                cp = 0xFFFD;
                len = 1;
            }
        }
        if (fold)
            cp = foldCodePoint(cp);
        out.push_back(cp);
        i += len;
    }
}

void decodeValue(sqlite3_value *v, std::u32string &out, bool fold)
{
    // The text is asked for first because that call may convert the value to UTF-8, and the byte
    // count must be that of the converted form. A null pointer leaves the output empty.
    const auto *bytes = sqlite3_value_text(v);
    decodeUtf8(bytes, bytes ? sqlite3_value_bytes(v) : 0, out, fold);
}

QString argText(sqlite3_value *v)
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return bytes ? QString::fromUtf8(bytes, sqlite3_value_bytes(v)) : QString();
}

void deleteCompiled(void *p)
{
    delete static_cast<CompiledLike *>(p);
}

void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Holds the escape, the pattern and the row's text in turn, so each must be used or copied
    // before the next decode overwrites it.
    thread_local std::u32string buffer;
    char32_t esc = 0;
    if (argc == 3) {
        decodeValue(argv[2], buffer, false);
        // Counts code points, not bytes, so a Cyrillic escape is accepted; an empty or NULL one
        // ends here as an error.
        if (buffer.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        esc = buffer[0];
    }
    // like(X, Y) is "Y LIKE X"
    auto *compiled = static_cast<CompiledLike *>(sqlite3_get_auxdata(ctx, 0));
    // Owns a newly compiled pattern until it is handed to SQLite, which later frees it through
    // deleteCompiled.
    std::unique_ptr<CompiledLike> fresh;
    // The cached data is tied to the pattern argument alone, so a different escape on a later row
    // has to force a new compile.
    if (!compiled || compiled->escape != (esc ? foldCodePoint(esc) : 0)) {
        decodeValue(argv[0], buffer, false);
        fresh = std::make_unique<CompiledLike>(compileLike(buffer, esc));
        compiled = fresh.get();
    }
    decodeValue(argv[1], buffer, true);
    sqlite3_result_int(ctx, matchCompiled(*compiled, buffer) ? 1 : 0);
    // SQLite may drop the data at once: nothing is used after handing it over.
    if (fresh)
        sqlite3_set_auxdata(ctx, 0, fresh.release(), deleteCompiled);
}

// Unlike LIKE's folding, this keeps Ё and Е apart, and the result may differ in length from the
// input.
void caseFunction(sqlite3_context *ctx, int, sqlite3_value **argv, bool upper)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = argText(argv[0]);
    const QByteArray out = (upper ? s.toUpper() : s.toLower()).toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, as the byte array dies on return.
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void lowerFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) { caseFunction(ctx, argc, argv, false); }
void upperFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) { caseFunction(ctx, argc, argv, true); }

} // namespace

bool unicodeLike(const QString &pattern, const QString &text, QChar escape)
{
    // Whole code points rather than UTF-16 units, so that '_' matches a character stored as a
    // surrogate pair once, as it does in SQL.
    const QList<uint> p = pattern.toUcs4();
    const CompiledLike c = compileLike(std::u32string(p.cbegin(), p.cend()), escape.isNull() ? 0 : escape.unicode());
    const QList<uint> t = text.toUcs4();
    std::u32string folded;
    folded.reserve(t.size());
    for (uint cp : t)
        folded.push_back(foldCodePoint(cp));
    return matchCompiled(c, folded);
}

bool configureSqliteLibrary()
{
    // Runs once per process; later calls return the first answer, even if it was false.
    static const bool done = [] {
        constexpr int kStatementJournalInMemory = 128 * 1024;
        return sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, kStatementJournalInMemory) == SQLITE_OK;
    }();
    return done;
}

bool registerSqliteUnicodeFunctions(QSqlDatabase &db, QString *error)
{
    // The type name is checked because the cast below is untyped: another driver's handle would be
    // read as a SQLite pointer.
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
    // Deterministic means equal arguments must give equal results, which SQLite relies on when it
    // reuses a result or indexes an expression.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int rc = sqlite3_create_function_v2(h, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(h, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(h, "lower", 1, flags, nullptr, lowerFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(h, "upper", 1, flags, nullptr, upperFunction, nullptr, nullptr, nullptr);
    // The first failure skips the remaining registrations, but functions already replaced stay
    // replaced on the connection.
    if (rc != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(h));
        return false;
    }
    return true;
}

} // namespace velvena
