#pragma once

#include <QString>

namespace velvena {

// The key the program password is enciphered with in settings.ini. It must never change:
// every saved password depends on it.
inline constexpr quint16 kSettingsCipherKey = 0x6B2D;

// The settings cipher: an XOR stream over the text's UTF-8 bytes whose running key is advanced
// by every enciphered byte, written as printable symbols (3 bytes give 4 symbols, a tail of
// 2 gives 3, a tail of 1 gives 2). It hides a value from a casual look at the file; it is not
// meant to withstand an attack. An empty text stays empty.
QString EncryptText(const QString &text, quint16 key = kSettingsCipherKey);

// Reverses EncryptText. A text with a symbol outside the table or an impossible length gives an
// empty result and `ok` false. Deciphered bytes that are not UTF-8 are read as Windows-1251.
QString DecryptText(const QString &text, quint16 key = kSettingsCipherKey, bool *ok = nullptr);

} // namespace velvena
