#pragma once

#include <QDateTime>
#include <QString>

namespace velvena {

// The three payment kinds a visit is paid by, as the visit window's payment lines offer them; the
// settings map each to a payment type (cbPaymentCash, cbPaymentECash, cbPaymentCert).
inline const QString kPaymentKindCash = QStringLiteral("Наличные");
inline const QString kPaymentKindECash = QStringLiteral("Банковская карта");
inline const QString kPaymentKindCert = QStringLiteral("Подарочный сертификат");

// One visit record held in memory.
struct ClientRecord {
    qint32 ID = 0;
    qint32 clientID = 0;
    qint32 masterID = 0;
    QDateTime dStart;
    QDateTime dEnd;
    double SummPrice = 0;
    double SummServices = 0;
    double SummMaterials = 0;
    QString Title;
    QString Description;
    QString Comment;
    bool Completed = false;
    qint32 paymentID = 0;
    qint32 statusID = 0;
    qint32 num = 0;
};

// The account of the remote database that is used when the settings choose the built-in server.
// It has no values until someone sets them; connecting with it then fails plainly.
struct BuiltInRemoteAccount {
    QString host;
    int port = 3306;
    QString user;
    QString password;
    QString database;
};

// Program-wide values read across the program. One instance lives in AppContext.
struct Vars {
    QString ProgramName = QStringLiteral("Velvena");
    QString AppVersion = QStringLiteral("1.9.1.1");
    int AppBuild = 764;
    QString VersionCodeName = QStringLiteral("Бархат");

    QString DBType = QStringLiteral("LOCAL");
    QString DBFileName = QStringLiteral("DB.mdb");
    QString DBPath;
    BuiltInRemoteAccount builtInRemote;

    int DBErrorCount = 0;
    bool IgnoreDBErrors = false;

    QString SettingsDir = QStringLiteral("Settings");
    QString SettingsFileName = QStringLiteral("settings.ini");
    QString WidgetsFileName = QStringLiteral("widgets.ini");

    bool DebugMode = false;
    QString LastErrorMessage;
    bool DeveloperPreview = false;
    // The additional fields of the client card; the main window sets it with DeveloperPreview.
    bool AdditionalFieldsEnabled = false;
    bool DBOptimize = true;
    bool UpdateAborted = false;
    QString ProgramPassword;
    // Follow the settings gbModuleBonuses, cbCurrentSMSService ("SMSru" or "SMSC") and eSMSAPIid.
    bool BonusProgrammeOn = false;
    QString CurrentSMSService = QStringLiteral("SMSru");
    QString SMSRuApiId;
    bool LogSuppressed = false;
    int CurrentUserID = 0;
    QString NoRightsMessage = QStringLiteral("Недостаточно прав для выполнения данного действия");
    ClientRecord LastSavedRecord;

    // What the next sms_history row takes; the gateway code resets both after each row.
    int SMSHistoryClientId = 0;
    bool SMSHistoryByUser = true;

    // Set whenever a stock count changes; the materials window offers to reload its list while
    // it is set and clears it when it reloads.
    bool StockChanged = false;

    // The record colour used when a record has none of its own.
    QString DefaultRecordColor = QStringLiteral("edf4fb");
};

} // namespace velvena
