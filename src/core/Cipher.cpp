/*
 * Turns a text into printable symbols and back. EncryptText enciphers the UTF-8 bytes and then
 * packs them into six-bit symbols; DecryptText unpacks and checks the symbols before it deciphers
 * anything. Both advance the running key through nextKey with the enciphered byte, not the plain
 * one, and that keeps the two directions in step.
 */
#include "Cipher.h"

#include "IniFile.h"

#include <QByteArray>

namespace velvena {

namespace {

// The cipher's own constants. Changing any of them makes every saved password unreadable.
constexpr quint16 kStreamConstant = 0x3A95;
constexpr quint16 kStreamMultiplier = 0x1F4D;
// 64 symbols that need no quoting in an INI value: no spaces, quotes, '=' or ';'.
constexpr char kSymbols[] = "Qm7Kx2LpZ9aTfR4vNc0HwE8jYbU5sGd1XqP6nVk3MhJtB-_oAeCiDgFlIrOyWuSz";
static_assert(sizeof(kSymbols) == 65, "the symbol table holds 64 symbols");

quint16 nextKey(quint16 key, quint8 enciphered)
{
    // The sum is cut to 16 bits before the multiplication, so the product stays below 2^29 and
    // fits an int; the result wraps modulo 65536.
    return static_cast<quint16>(kStreamConstant - static_cast<quint16>(key + enciphered) * kStreamMultiplier);
}

int symbolValue(QChar c)
{
    if (c.unicode() > 0x7F)
        return -1;
    // Stops at 64 so that the table's closing null is not matched.
    for (int i = 0; i < 64; ++i)
        if (kSymbols[i] == c.toLatin1())
            return i;
    return -1;
}

} // namespace

QString EncryptText(const QString &text, quint16 key)
{
    QByteArray bytes = text.toUtf8();
    for (char &b : bytes) {
        // With key 0x0100 the byte 0x41 becomes 0x40, which the packing below splits into the
        // values 0 and 1 (0 + 1 * 64).
        const auto enciphered = static_cast<quint8>(static_cast<quint8>(b) ^ (key >> 8));
        b = static_cast<char>(enciphered);
        key = nextKey(key, enciphered);
    }

    QString out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const qsizetype n = qMin<qsizetype>(3, bytes.size() - i);
        quint32 group = 0;
        for (qsizetype j = 0; j < n; ++j)
            group |= quint32(static_cast<quint8>(bytes[i + j])) << (8 * j);
        for (qsizetype s = 0; s < n + 1; ++s) {
            out += QLatin1Char(kSymbols[group & 0x3F]);
            group >>= 6;
        }
    }
    return out;
}

QString DecryptText(const QString &text, quint16 key, bool *ok)
{
    if (ok)
        *ok = false;
    // A lone last symbol carries six bits, less than a byte.
    if (text.size() % 4 == 1)
        return QString();

    QByteArray bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    for (qsizetype i = 0; i < text.size(); i += 4) {
        const qsizetype symbols = qMin<qsizetype>(4, text.size() - i);
        quint32 group = 0;
        for (qsizetype s = 0; s < symbols; ++s) {
            const int v = symbolValue(text[i + s]);
            if (v < 0)
                return QString();
            group |= quint32(v) << (6 * s);
        }
        const qsizetype n = symbols - 1;
        // Two symbols carry 12 bits for one byte: the values 0 and 4 make 256, which leaves 1
        // after the shift and is refused.
        if (group >> (8 * n)) // bits beyond the last byte: not something EncryptText wrote
            return QString();
        for (qsizetype j = 0; j < n; ++j)
            bytes += static_cast<char>((group >> (8 * j)) & 0xFF);
    }

    for (char &b : bytes) {
        const auto enciphered = static_cast<quint8>(b);
        b = static_cast<char>(enciphered ^ (key >> 8));
        key = nextKey(key, enciphered);
    }
    if (ok)
        *ok = true;
    return IniFile::decode(bytes);
}

} // namespace velvena
