#pragma once

#include "core/database/Database.h"
#include "SettingsTable.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>
#include <functional>
#include <vector>

namespace velvena {

class AppContext;
class IniFile;
class T_DB;

// One entry of the SMS template list of the settings window.
struct SmsTemplate {
    QString fileName;  // "<name>.txt" in Settings/SMS Templates
    QString name;      // as listed
    QString shortText; // SettingsStore::shortTemplateText of the template's text
    bool available = true;

    bool operator==(const SmsTemplate &) const = default;
};

// Layout of the main window's desktop widgets, kept in Settings/widgets.ini.
struct DesktopLayout {
    struct Column {
        QString key;   // "ColumnLeft", "ColumnCenter", "ColumnRight"
        QString panel; // "pWidgetsLeft", "pWidgetsCenter", "pWidgetsRight"
        bool visible = true;
        int width = -1; // pixels; -1 while unknown (the centre column fills what is left)
        bool operator==(const Column &) const = default;
    };
    struct Widget {
        QString section; // "BONUSES", ...
        QString box;     // "gbWidgetBonuses", ...
        bool visible = true;
        QString column;  // the panel that holds it
        bool operator==(const Widget &) const = default;
    };
    std::array<Column, 3> columns;
    std::vector<Widget> widgets; // after a load, in the order of the file

    // The main window as designed.
    static DesktopLayout design();
    bool operator==(const DesktopLayout &) const = default;
};

// The settings of the program, by the objectName of the control that shows each one.
//
// Every setting of settingsList() has a value from the moment the store exists (its default);
// LoadSettings replaces the values that the files hold. A value is kept as the text it came
// with, so a value that cannot be read as what it should be (text in a number field, an index
// beyond the combo box's items) is still written back as it was; the typed getters then give
// the default. A change emits changed(name), and the program-wide copies in Vars follow:
// DBOptimize, DebugMode, BonusProgrammeOn, CurrentSMSService, SMSRuApiId, ProgramPassword.
// DBType is the exception: the database mode chosen here applies at the next start
// (applyToVars), never to the connection that is open.
class SettingsStore : public QObject {
    Q_OBJECT
public:
    explicit SettingsStore(AppContext &ctx, QObject *parent = nullptr);

    static bool isSetting(const QString &name) { return findSetting(name) != nullptr; }

    // Typed reading. A name that is not a setting is a programming error: it is reported as a
    // warning and gives false, 0 or empty.
    bool flag(const QString &name) const;
    QString text(const QString &name) const; // the stored text; a memo's lines joined by '\n'
    // -1 when nothing is selected or the stored index is beyond a fixed combo box's items.
    int index(const QString &name) const;
    int integer(const QString &name) const; // within the track bar's range when it has one
    QTime time(const QString &name) const;
    QColor colour(const QString &name) const;
    QStringList lines(const QString &name) const; // a memo

    // Setting a value that reads the same as the current one changes nothing (an unreadable
    // stored text stays as it was). Ticking a radio button unticks the others of its section.
    // A combo box whose items are filled at run time (the SMS senders) ignores -1: that is an
    // empty list, not a choice, so the saved choice survives until the list is filled.
    void setFlag(const QString &name, bool on);
    void setText(const QString &name, const QString &value);
    void setIndex(const QString &name, int value);
    void setInteger(const QString &name, int value);
    void setTime(const QString &name, const QTime &value);
    void setColour(const QString &name, const QColor &value);
    void setLines(const QString &name, const QStringList &value);

    // Keys of settings.ini that belong to no control (fixedKeys() and financeKeys()).
    QString fixedValue(const QString &section, const QString &key) const;
    bool fixedFlag(const QString &section, const QString &key) const;
    int fixedInt(const QString &section, const QString &key) const;
    void setFixedValue(const QString &section, const QString &key, const QString &value);
    void setFixedFlag(const QString &section, const QString &key, bool on);
    void setFixedInt(const QString &section, const QString &key, int value);

    // The program password, deciphered; empty when none is set or the stored value is unreadable.
    QString programPassword() const;
    void setProgramPassword(const QString &password);
    QString externalFontName() const { return fixedValue(QStringLiteral("MAIN"), QStringLiteral("ExternalFontName")); }
    // The finance combo boxes by name (cbPaymentCash, ..., cbCostCategoryForReciepts).
    int financeIndex(const QString &comboName) const;
    void setFinanceIndex(const QString &comboName, int index);
    int lastUserID() const { return fixedInt(QStringLiteral("DB"), QStringLiteral("lastUserID")); }
    void setLastUserID(int id) { setFixedInt(QStringLiteral("DB"), QStringLiteral("lastUserID"), id); }

    // "LOCAL" or "REMOTE", as chosen with rbDBDestinationLocal / rbDBDestinationRemote.
    QString databaseMode() const;
    // The remote account: the built-in one for cbDBRemoteType 0, the typed fields for 1.
    RemoteDbParams remoteParams() const;
    // eDBLocalTimeout in seconds; 15 when it holds no positive number.
    int localTimeoutSeconds() const;
    bool noPrepareDB() const { return flag(QStringLiteral("chNoPrepareDB")); }
    // Gives the data module the remote account, the local time-out and chNoPrepareDB, and keeps
    // the last two following the settings.
    void connectDataModule(T_DB &db);

    // Copies the settings into Vars, DBType included ("REMOTE" when forceRemote, the
    // "-db_type_remote" switch). Start-up calls it once, after LoadSettings and before the
    // database opens.
    void applyToVars(bool forceRemote = false);

    // The SMS template list (lvSMSTemplates).
    QList<SmsTemplate> smsTemplates() const { return m_templates; }
    void setSmsTemplates(const QList<SmsTemplate> &templates);
    // Rewrites Settings/SMSTemplates.txt, the template file names one a line.
    bool saveTemplateFileList();
    // The text of one template in Settings/SMS Templates; empty when missing.
    QString templateText(const QString &fileName) const;
    bool saveTemplateText(const QString &fileName, const QString &text);
    // A plain file name that stays inside the templates folder.
    static bool isValidTemplateFileName(const QString &fileName);
    // At most 30 characters; a longer text is cut to 30 and "..." added.
    static QString shortTemplateText(const QString &text);

    DesktopLayout desktopLayout() const { return m_layout; }
    void setDesktopLayout(const DesktopLayout &layout) { m_layout = layout; }

    // Reads settings.ini (controls, fixed keys, [DB] DBType), the memo files, SMSTemplates.dat
    // and widgets.ini. What a file does not hold keeps its current value.
    void LoadSettings();
    // Writes the same files. Keys and sections of settings.ini that the store does not know
    // are kept. Each file is replaced whole or not at all; a failure is reported to the user
    // and to the error file, and the result is false.
    bool SaveSettings();
    // The finance indexes and [DB] lastUserID.
    void LoadFinanceSettings();
    bool SaveFinanceSettings();
    // "Сброс настроек по умолчанию": after the user agrees, every value of settings.ini returns
    // to its default and the file is rewritten at once, so that no later save brings the old
    // values back. Kept: [DB] Path (where the database is) and the program password (it has
    // its own right to change). Memos, templates and the widget layout are not in that file
    // and stay. True when the settings were reset.
    bool ResetSettings();

    // What the last failed save said; empty after a successful one.
    QString lastError() const { return m_lastError; }

    QString memoFile(const QString &name) const;

signals:
    void changed(const QString &name);
    void fixedChanged(const QString &section, const QString &key);

private:
    struct Value {
        const SettingDef *def;
        QString raw;
        QStringList lines; // memos
    };
    const Value *valueOf(const QString &name) const;
    Value *valueOf(const QString &name);
    void assign(Value &v, const QString &raw);
    void assignLines(Value &v, const QStringList &lines);
    void assignFixed(const QString &section, const QString &key, const QString &raw);
    static QString fixedId(const QString &section, const QString &key);
    void syncVars();
    void resolveRadioGroups();
    void writeSettingsKeys(IniFile &ini) const;
    void writeFinanceKeys(IniFile &ini) const;
    bool writeIni(const QString &path, const IniFile &ini, QStringList &errors) const;
    bool readForUpdate(const QString &path, IniFile &ini, QStringList &errors) const;
    // Reads the file again, lets `write` set its keys and writes it back; false when either failed.
    bool updateIni(const QString &path, const std::function<void(IniFile &)> &write, QStringList &errors) const;
    // The settings folder, made when missing; false with the reason in `errors` when it cannot be.
    bool makeSettingsDir(QStringList &errors) const;
    bool writeLines(const QString &path, const QStringList &lines, QStringList &errors) const;
    void loadTemplates();
    QStringList templateLines() const;
    void loadLayout();
    bool saveLayout(QStringList &errors) const;
    bool finishSave(const QStringList &errors);

    AppContext &m_ctx;
    std::vector<Value> m_values;
    QHash<QString, int> m_byName; // lower-case name -> index in m_values
    QHash<QString, QString> m_fixed; // fixedId -> stored text
    QList<SmsTemplate> m_templates;
    DesktopLayout m_layout;
    QString m_lastError;
};

} // namespace velvena
