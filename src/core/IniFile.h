#pragma once

#include "SafeFiles.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace velvena {

// The program's INI files. Sections and keys match case-insensitively, values are kept exactly as
// written (no list splitting, no escapes), keys nobody asked for survive a save, and the file is
// written UTF-8 in one piece. A file that is not valid UTF-8 is read as Windows-1251.
// Hand-written files keep what we do not understand: comment lines, lines without "=", lines
// before the first section and a comment after a section header are written back in place.
// A key given twice in a section reads as its first occurrence (as the system's profile
// functions always did), and both lines are kept. Keys are trimmed of blanks; a value is
// everything after the first "=" up to the line end, blanks included.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QString &path) { load(path); }

    // False when the file does not exist or cannot be read (the contents are then empty).
    bool load(const QString &path);
    void parse(const QString &text);
    // Written through WriteFileAtomically: readable and writable by its owner alone unless
    // `ownerOnly` is false, whatever mode an older copy had.
    bool save(const QString &path, QString *error = nullptr, bool ownerOnly = true) const;
    QString toText() const;

    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &defaultValue = QString()) const;
    int intValue(const QString &section, const QString &key, int defaultValue) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    void removeKey(const QString &section, const QString &key);
    // Drops the section with everything in it.
    void removeSection(const QString &section);
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // Decodes bytes as UTF-8 when they are valid UTF-8, else as Windows-1251.
    static QString decode(const QByteArray &bytes);
    // Windows-1251 bytes as text, byte by byte (so a file may be decoded in pieces).
    static QString decodeCp1251(QByteArrayView bytes);
    // The text in Windows-1251; a character that code page lacks becomes '?'.
    static QByteArray encodeCp1251(const QString &text);

private:
    struct Entry {
        QString key; // empty for a line kept as it was
        QString value; // the value, or the whole kept line
        bool kept() const { return key.isEmpty(); }
    };
    struct Section {
        QString name;
        QString headerTail; // what followed "]" on the header line (a comment)
        std::vector<Entry> entries;
    };
    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;

    QStringList m_preamble; // lines before the first section
    std::vector<Section> m_sections;
};

} // namespace velvena
