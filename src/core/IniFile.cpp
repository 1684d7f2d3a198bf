/*
 * Reads INI text into an ordered list of sections and entries, answers lookups from it and writes
 * it back out. load() turns the bytes into text with decode() and hands it to parse(); toText()
 * rebuilds the text and save() stores it. Non-blank lines that are not key=value pairs, such as
 * comments, travel as entries with an empty key, or in the preamble when they stand before the
 * first section, so a save keeps them. Section and key names match without regard to case, and the
 * first match is the one read.
 */
#include "IniFile.h"

#include "SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace velvena {

namespace {
// Windows-1251, bytes 0x80..0xFF.
const char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C,
    0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A,
    0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9,
    0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415,
    0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431,
    0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D,
    0x044E, 0x044F};
} // namespace

// Tries UTF-8 first, because Windows-1251 text with Cyrillic letters is rarely valid UTF-8, while
// the one-byte decoder accepts any input and could not tell the two apart. Plain ASCII reads the
// same either way.
QString IniFile::decode(const QByteArray &bytes)
{
    QByteArray b = bytes;
    // Removed before both attempts: in the Windows-1251 fallback the three mark bytes would become
    // three characters in front of the first line.
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    // Stateless makes a sequence cut off at the end of the data an error instead of holding it
    // back for a next call, so such a file still reaches the fallback.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = utf8.decode(b);
    if (!utf8.hasError())
        return s;
    return decodeCp1251(b);
}

QString IniFile::decodeCp1251(QByteArrayView bytes)
{
    // One byte gives exactly one character, so the loop fills every position of the uninitialized
    // string.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *to = out.data();
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        *to++ = u < 0x80 ? QChar(u) : QChar(kCp1251High[u - 0x80]);
    }
    return out;
}

// Works on UTF-16 units and gives one byte for each. A unit that the table lacks becomes "?", so a
// character outside the basic plane becomes two of them.
QByteArray IniFile::encodeCp1251(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out += char(u);
            continue;
        }
        char byte = '?';
        for (int i = 0; i < 128; ++i) {
            // 0xFFFD marks the byte without a character (0x98, entry 24); without this test a
            // replacement character in the text would be written as that byte.
            if (kCp1251High[i] == u && u != 0xFFFD) {
                byte = char(0x80 + i);
                break;
            }
        }
        out += byte;
    }
    return out;
}

// The old sections go before the file is opened, so a failed load leaves none behind.
bool IniFile::load(const QString &path)
{
    m_sections.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    parse(decode(f.readAll()));
    return true;
}

// Replaces the whole content. Blank lines are dropped; toText() puts its own after the preamble
// and after each section.
void IniFile::parse(const QString &text)
{
    m_sections.clear();
    m_preamble.clear();
    Section *current = nullptr;
    auto keep = [&](const QString &line) {
        if (current)
            current->entries.push_back({QString(), line});
        else
            m_preamble << line;
    };
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // A line ends at its line feed with whatever carriage returns stand before it (files that
        // went through two conversions end lines with "\r\r\n"); a carriage return inside a line
        // reads as the blank that a save writes in its place. What is read is what a save writes,
        // so a value comes back the same after any number of saves.
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line.replace(QLatin1Char('\r'), QLatin1Char(' '));
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(QLatin1Char(';'))) {
            keep(line);
            continue;
        }
        if (trimmed.startsWith(QLatin1Char('['))) {
            // "[Name]", optionally followed by a comment: "[Name] ; note".
            const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
            // Any other text after the bracket means this is no header: "[A] x=1" falls through
            // and is read as the key "[A] x".
            const QString tail = close < 0 ? QString() : trimmed.mid(close + 1).trimmed();
            if (close > 0 && (tail.isEmpty() || tail.startsWith(QLatin1Char(';')))) {
                const QString name = trimmed.mid(1, close - 1).trimmed();
                // A repeated header continues the earlier section, so its entries are appended
                // there and its trailing comment is dropped.
                current = findSection(name);
                if (!current) {
                    m_sections.push_back({name, tail, {}});
                    current = &m_sections.back();
                }
                continue;
            }
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? QString() : line.left(eq).trimmed();
        // A pair before the first section has nowhere to belong, so it is kept as a plain line and
        // lookups do not find it.
        if (key.isEmpty() || !current) {
            keep(line);
            continue;
        }
        // The value is everything after the first "=", blanks included: a password that begins or
        // ends with a space must come back as it was typed.
        current->entries.push_back({key, line.mid(eq + 1)});
    }
}

QString IniFile::toText() const
{
    QString out;
    for (const QString &line : m_preamble)
        out += line + QLatin1Char('\n');
    if (!m_preamble.isEmpty())
        out += QLatin1Char('\n');
    for (const Section &s : m_sections) {
        out += QLatin1Char('[') + s.name + QLatin1Char(']');
        if (!s.headerTail.isEmpty())
            out += QLatin1Char(' ') + s.headerTail;
        out += QLatin1Char('\n');
        for (const Entry &e : s.entries) {
            if (e.kept()) {
                out += e.value + QLatin1Char('\n');
                continue;
            }
            // A line break inside a value would end it early and could start a forged section.
            QString v = e.value;
            // The pair goes first so that it becomes one blank, not two. The stored value keeps
            // its breaks; just the written text is flattened.
            v.replace(QLatin1String("\r\n"), QLatin1String(" "));
            v.replace(QLatin1Char('\r'), QLatin1Char(' '));
            v.replace(QLatin1Char('\n'), QLatin1Char(' '));
            out += e.key + QLatin1Char('=') + v + QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    return out;
}

// The output is UTF-8 whatever the encoding read, so a Windows-1251 file changes encoding with its
// first save.
bool IniFile::save(const QString &path, QString *error, bool ownerOnly) const
{
    return WriteFileAtomically(path, toText().toUtf8(), error, ownerOnly);
}

// The pointer leads into m_sections, so use it before sections are added or removed.
IniFile::Section *IniFile::findSection(const QString &name)
{
    for (Section &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (const Section &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

bool IniFile::hasSection(const QString &section) const
{
    return findSection(section) != nullptr;
}

// A key with nothing after its "=" counts as present.
bool IniFile::hasKey(const QString &section, const QString &key) const
{
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            if (!e.kept() && e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QString IniFile::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            if (!e.kept() && e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return defaultValue;
}

// The blanks that value() preserves are trimmed here, so "n = 5" gives 5. Text that is no decimal
// number, such as "5px", or one too large for int gives defaultValue.
int IniFile::intValue(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    const int v = value(section, key).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

// Creates the section and the key when they are missing. An existing key keeps its spelling and
// its place among the entries.
void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    Section *s = findSection(section);
    if (!s) {
        m_sections.push_back({section, {}, {}});
        s = &m_sections.back();
    }
    // The first occurrence is the one that is read, so it is the one that changes.
    for (Entry &e : s->entries)
        if (!e.kept() && e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            return;
        }
    s->entries.push_back({key, value});
}

// Removes every occurrence, since a duplicate left behind would become the first match and be read
// in its place. Comment lines stay.
void IniFile::removeKey(const QString &section, const QString &key)
{
    if (Section *s = findSection(section))
        std::erase_if(s->entries,
                      [&](const Entry &e) { return !e.kept() && e.key.compare(key, Qt::CaseInsensitive) == 0; });
}

// The comments kept inside the section go with it.
void IniFile::removeSection(const QString &section)
{
    std::erase_if(m_sections, [&](const Section &s) { return s.name.compare(section, Qt::CaseInsensitive) == 0; });
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section &s : m_sections)
        out << s.name;
    return out;
}

// Names come in file order; of duplicates that differ in case, the first spelling is listed.
QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            if (!e.kept() && !out.contains(e.key, Qt::CaseInsensitive))
                out << e.key;
    return out;
}

} // namespace velvena
