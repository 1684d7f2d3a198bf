/*
 * Holds the built-in defaults of the program's settings as three constant tables, and hands them
 * out without copying. kSettings describes values tied to a control, with the kind and limits
 * needed to interpret each default. kFixedKeys and kFinanceKeys hold plain section, key and
 * default triples for values with no such control. Callers walk a whole table through a span, or
 * pass a control name to findSetting to get one row of kSettings. Nothing here reads or writes a
 * file or remembers a current value, so the functions can be called in any order and share only
 * read-only data.
 */
#include "SettingsTable.h"

namespace velvena {

namespace {

// Fields are filled by position, so the optional numbers must keep the order items, minimum,
// maximum. A combo box with fixed items gives only its count: cbPlannerStyle has 12 items, so its
// indexes run from 0 to 11 and the default 10 fits. A track bar needs a 0 in the items place
// first: trSkinHUEOffset reads as no items, range 1 to 600, default 165. The range of trPeriodDay
// is 0 to 5 and still counts as bounded, because only two zeros mean no limit. cbSMSSenderList and
// cbSMSCSenderList leave the count out and start at -1, nothing selected.
const SettingDef kSettings[] = {
    // "Основные"
    {"chTrimSpaces", "tabMain", SettingKind::Check, "1"},
    {"chCanEditedClientsTable", "gbClients", SettingKind::Check, "0"},
    {"chUseManualDebtMode", "gbClients", SettingKind::Check, "0"},
    {"cbCheckClientExistsMode", "gbClients", SettingKind::Index, "1", 3},
    {"chClientsQuickFilter", "gbClients", SettingKind::Check, "0"},
    {"chServicesRowHeight2Lines", "gbServices", SettingKind::Check, "0"},
    {"chServicesFilterForGender", "gbServices", SettingKind::Check, "0"},
    {"chGroupSearchResults", "tabMain", SettingKind::Check, "1"},
    {"chRecordTimeAutoCorrect", "tabMain", SettingKind::Check, "1"},

    // "Время работы"
    {"eWorkTimeStart", "gbWorkTime", SettingKind::Time, "9:00:00"},
    {"eWorkTimeEnd", "gbWorkTime", SettingKind::Time, "21:00:00"},

    // "Описание салона"
    {"eSalonInfo", "gbSalonInfo", SettingKind::Text, ""},
    {"eSalonDescription", "gbSalonInfo", SettingKind::Text, ""},
    {"eSalonNamePredlPadezh", "gbSalonInfo", SettingKind::Text, ""},
    {"eSalonCity", "gbSalonInfo", SettingKind::Text, ""},
    {"eSalonPhone", "gbSalonInfo", SettingKind::Text, ""},
    {"eSalonEmail", "gbSalonInfo", SettingKind::Text, ""},
    {"eSalonSite", "gbSalonInfo", SettingKind::Text, ""},
    {"eSalonAddress", "gbSalonInfo", SettingKind::Text, ""},

    // "Вид записей"
    {"mRecordContent", "gbRecordContent", SettingKind::Memo, "[ТЕЛЕФОН] [СТОИМОСТЬ] р.\n[УСЛУГИ]\n[КОММЕНТАРИЙ]"},
    {"rbRecordContentUseSeparator", "gbRecordContent", SettingKind::Radio, "1"},
    {"rbRecordContentUseNewLine", "gbRecordContent", SettingKind::Radio, "0"},
    {"chAddImagesToRecordDesc", "sTabSheet4", SettingKind::Check, "0"},

    // "Вид планировщика"
    {"chPlannerShowDayProgress", "tabPlannerView", SettingKind::Check, "1"},
    {"chRefreshAfterSaveRecord", "tabPlannerView", SettingKind::Check, "0"},
    {"bColorRecordComplete", "sGroupBox3", SettingKind::Colour, "15654092"},
    {"bColorRecordNonComplete", "sGroupBox3", SettingKind::Colour, "16777215"},
    {"bColorRecordCancel", "sGroupBox3", SettingKind::Colour, "8421631"},
    {"cbPlannerStyle", "sGroupBox3", SettingKind::Index, "10", 12},
    {"chShowColorLegend", "sGroupBox3", SettingKind::Check, "1"},
    {"rbPlannerItemsColorStatus", "sGroupBox3", SettingKind::Radio, "1"},
    {"rbPlannerItemsColorCustom", "sGroupBox3", SettingKind::Radio, "0"},
    {"chChangePlannerDayModeDblClick", "tabPlannerView", SettingKind::Check, "0"},
    {"chShowMastersFilterPanel", "tabPlannerView", SettingKind::Check, "1"},
    {"chRecordDurationAuto", "tabPlannerView", SettingKind::Check, "0"},
    {"chShowQuickPanelForPlanner", "tabPlannerView", SettingKind::Check, "0"},

    // "Настройка цен"
    {"chUsePriceDiscount", "tabSetPrice", SettingKind::Check, "1"},
    {"chChangeCashboxOnEditCostsAndFinances", "tabSetPrice", SettingKind::Check, "1"},
    {"chAutoAddFinanceAfterRecordComplete", "gbFinancesClientRecords", SettingKind::Check, "1"},

    // SMSru page
    {"eSMSAPIid", "tabSMSru", SettingKind::Text, ""},
    {"cbSMSSenderList", "tabSMSru", SettingKind::Index, "-1"},
    {"cbSMSCharset", "tabSMSru", SettingKind::Index, "0", 2},

    // "Программа"
    {"chShowBakExe", "gbAppUpdate", SettingKind::Check, "1"},
    {"chSkipConfirmsAndUpdateApp", "gbAppUpdate", SettingKind::Check, "1"},
    {"chSaveDBBackUp", "gbAppUpdate", SettingKind::Check, "1"},
    {"cbCheckUpdatesMode", "gbAppUpdate", SettingKind::Index, "0", 2},
    {"chDebugPanel", "gbDebug", SettingKind::Check, "0"},
    {"chShowDebugAll", "gbDebug", SettingKind::Check, "0"},
    {"chDebugMode", "gbDebug", SettingKind::Check, "0"},
    {"chUpdateFieldFromTable", "gbDebug", SettingKind::Check, "1"},
    {"chNoPrepareDB", "gbDebug", SettingKind::Check, "0"},
    {"chUpdateTimeBeforeSaveRecord", "gbDebug", SettingKind::Check, "1"},
    {"chQuerySecurePasswordOnMinimize", "gbOther", SettingKind::Check, "1"},
    {"chAutoTrimMemory", "gbOther", SettingKind::Check, "0"},
    {"chDontRunMultipleAppCopies", "gbOther", SettingKind::Check, "1"},

    // "Настройки SMS"
    {"cbCurrentSMSService", "sTabSheet1", SettingKind::Index, "0", 2},
    {"lvSMSTemplates", "sTabSheet1", SettingKind::Templates, ""},
    {"chSMSSaveHistory", "sTabSheet1", SettingKind::Check, "1"},
    {"chShowTelephoneOnPlanner", "sTabSheet1", SettingKind::Check, "1"},
    {"ChSendSMSForClientAfterAddRecord", "sTabSheet1", SettingKind::Check, "0"},
    {"eSMSFoClientAfterAddRecord", "sTabSheet1", SettingKind::Text, "Вы записаны на [ДАТА] в [ВРЕМЯ]"},
    {"chSMSVirtualMode", "sTabSheet1", SettingKind::Check, "0"},

    // SMSC page
    {"eSMSCLogin", "tabSMSCru", SettingKind::Text, ""},
    {"eSMSCPassword", "tabSMSCru", SettingKind::Text, ""},
    {"cbSMSCSenderList", "tabSMSCru", SettingKind::Index, "-1"},
    {"cbSMSCCharset", "tabSMSCru", SettingKind::Index, "0", 2},

    // "Дни рождения"
    {"mSMSBirthday", "sGroupBox1", SettingKind::Memo, ""},
    {"chCheckBirthdayOnStart", "tabBirthday", SettingKind::Check, "1"},
    {"gbBirthdayAutoSendSMS", "tabBirthday", SettingKind::GroupCheck, "1"},
    {"mSMSBirthdayAuto", "gbBirthdayAutoSendSMS", SettingKind::Memo, ""},
    {"eBirthdayCheckDays", "tabBirthday", SettingKind::Integer, "5"},
    {"chShowNotifyBirthdayToday", "tabBirthday", SettingKind::Check, "1"},
    {"chDrawBirthdaysTodayFromClientList", "tabBirthday", SettingKind::Check, "1"},

    // "Уведомления"
    {"chShowQueryOnAddClient", "gbConfirmActions", SettingKind::Check, "1"},
    {"chShowQueryOnDeleteClients", "gbConfirmActions", SettingKind::Check, "1"},
    {"chShowQueryOnDeleteRecords", "gbConfirmActions", SettingKind::Check, "1"},
    {"chAutoHideNotify", "gbNotifyWindow", SettingKind::Check, "1"},
    {"chSoundNotify", "gbNotifyWindow", SettingKind::Check, "1"},
    {"cbNotifyPosition", "gbNotifyWindow", SettingKind::Index, "0", 4},
    {"chNotifyTypeBirthday", "gbNotifyTypes", SettingKind::Check, "1"},
    {"chNotifyTypeLogin", "gbNotifyTypes", SettingKind::Check, "1"},
    {"chNotifyTypeSystem", "gbNotifyTypes", SettingKind::Check, "1"},
    {"chUseReminders", "tabNotify", SettingKind::Check, "1"},

    // "Напоминания"
    {"chSendSMSOnCustomTime", "tabSMSNotifys", SettingKind::Check, "0"},
    {"eTimeSendSMS", "tabSMSNotifys", SettingKind::Time, "19:00:00"},

    // "Скидки"
    {"gbDiscounts", "tabDiscounts", SettingKind::GroupCheck, "1"},
    {"chAutoChangeDiscount", "gbDiscounts", SettingKind::Check, "1"},
    {"chSendSMSAfterChangeDiscount", "gbDiscounts", SettingKind::Check, "1"},
    {"eDiscountNotifyMessage", "gbDiscounts", SettingKind::Text, "Рады сообщить Вам о том, что Ваша скидка теперь [СКИДКА НОВАЯ]%"},

    // "Зарплаты сотрудников"
    {"chAddSalaryAfterCompleteRecord", "sGroupBox2", SettingKind::Check, "1"},
    {"chUseCostPriceOnSalary", "sGroupBox2", SettingKind::Radio, "0"},
    {"sRadioButton2", "sGroupBox2", SettingKind::Radio, "1"},

    // "База данных"
    {"gbDBSourceType", "tabDB", SettingKind::GroupCheck, "0"},
    {"rbDBDestinationLocal", "gbDBSourceType", SettingKind::Radio, "1"},
    {"rbDBDestinationRemote", "gbDBSourceType", SettingKind::Radio, "0"},
    {"eDBRemoteHost", "gbDBRemoteSettings", SettingKind::Text, ""},
    {"eDBRemoteUsername", "gbDBRemoteSettings", SettingKind::Text, ""},
    {"eDBRemoteDBName", "gbDBRemoteSettings", SettingKind::Text, ""},
    {"eDBRemotePassword", "gbDBRemoteSettings", SettingKind::Text, ""},
    {"eDBRemotePort", "gbDBRemoteSettings", SettingKind::Integer, "3306"},
    {"cbDBRemoteType", "gbDBRemoteSettings", SettingKind::Index, "1", 2},
    {"cbDBLocalRunMode", "gbDBLocalSettings", SettingKind::Index, "0", 4},
    {"eDBLocalTimeout", "gbDBLocalSettings", SettingKind::Integer, "15"},
    {"chDBOptimize", "gbDBLocalSettings", SettingKind::Check, "1"},

    // "Источники клиентов"
    {"mClientSources", "tabClientSources", SettingKind::Memo, ""},

    // "Бонусная программа"
    {"gbReferal", "tabBonuses", SettingKind::GroupCheck, "1"},
    {"chReferalAddBonus", "gbReferal", SettingKind::Check, "1"},
    {"eReferalAddBonus", "gbReferal", SettingKind::Integer, "0"},
    {"chReferalSendSMS", "gbReferal", SettingKind::Check, "0"},
    {"eReferalSendSMSText", "gbReferal", SettingKind::Text, "Вам зачислено [БОНУСЫ] бонусов за приглашение [ПРИГЛАШЕННЫЙ КЛИЕНТ]. Всего бонусов [ВСЕГО БОНУСОВ]"},
    {"gbBonusProgram", "tabBonuses", SettingKind::GroupCheck, "1"},
    {"eBonusTax", "gbBonusProgram", SettingKind::Integer, "1"},
    {"chBonusCashback", "gbBonusProgram", SettingKind::Check, "1"},
    {"eBonusCashback", "gbBonusProgram", SettingKind::Integer, "5"},
    {"chBonusSendSMS", "gbBonusProgram", SettingKind::Check, "0"},
    {"eBonusSendSMSText", "gbBonusProgram", SettingKind::Text, "Вам зачислено [БОНУСЫ] бонусов. Всего бонусов [ВСЕГО БОНУСОВ]"},
    {"chBonusPayWithBonuses", "gbBonusProgram", SettingKind::Check, "1"},
    {"eBonusPayWithBonuses", "gbBonusProgram", SettingKind::Integer, "30"},
    {"rbBonusCashbackPercent", "gbBonusProgram", SettingKind::Radio, "1"},
    {"rbBonusCashbackClientDiscount", "gbBonusProgram", SettingKind::Radio, "0"},
    {"chBonusPaySMS", "gbBonusProgram", SettingKind::Check, "0"},
    {"eBonusPaySMSText", "gbBonusProgram", SettingKind::Text, "Списано [БОНУСЫ] бонусов в качестве оплаты визита в салон. Всего бонусов [ВСЕГО БОНУСОВ]"},
    {"chBonusDontUseDiscounts", "tabBonuses", SettingKind::Check, "0"},
    {"chBonusesPrepareDB", "tabBonuses", SettingKind::Check, "1"},

    // "Модули"
    {"gbModuleBonuses", "sScrollBox1", SettingKind::GroupCheck, "0"},
    {"gbModuleBackupCloud", "sScrollBox1", SettingKind::GroupCheck, "0"},

    // "Товары"
    {"chUseRemoveTovarOnCreateRecord", "gbProducts", SettingKind::Check, "0"},
    {"chUseChangeCountOnCancellationRecord", "gbProducts", SettingKind::Check, "0"},
    {"chMaterialsPriceNull", "gbProducts", SettingKind::Check, "1"},
    {"chMaterialsCountAutoUpdate", "gbProducts", SettingKind::Check, "0"},

    // "Интерфейс"
    {"chUseSkin", "gbInterface", SettingKind::Check, "1"},
    {"trSkinHUEOffset", "gbInterface", SettingKind::Integer, "165", 0, 1, 600},
    {"chUseExternalFont", "gbInterface", SettingKind::Check, "0"},
    {"chDisableAnimation", "gbInterface", SettingKind::Check, "0"},
    {"chSkinOptimize", "gbInterface", SettingKind::Check, "0"},
    {"cbSidebarPanelPosition", "gbSideMenu", SettingKind::Index, "0", 2},
    {"chLeftBarCompact", "gbSideMenu", SettingKind::Check, "0"},
    {"cbShowTabOnRun", "tabInterface", SettingKind::Index, "0", 3},
    {"chSplitNotifyBlend", "gbSplitNotify", SettingKind::Check, "1"},
    {"chSplitNotifyAnimation", "gbSplitNotify", SettingKind::Check, "1"},

    // "Резервное копирование"
    {"cbBackupType", "gbBackupSettings", SettingKind::Index, "0", 2},
    {"cbBackupInterval", "gbBackupSettings", SettingKind::Index, "3", 6},
    {"chBackupUploadOnAppStart", "gbBackupSettings", SettingKind::Check, "0"},
    {"eBackupPHPPath", "gbBackupSettings", SettingKind::Text, ""},
    {"chBackupArchive", "gbBackupSettings", SettingKind::Check, "1"},

    // main window
    {"trPeriodDay", "sPanel4", SettingKind::Integer, "2", 0, 0, 5},
};

// Section and key together identify a row here, unlike in kSettings, where the name alone is
// enough. miColID, for example, appears under both SERVICES and CLIENTS, each with its own value,
// so code that handles these rows must pass the section along with the key. The rows carry no
// SettingKind, so the reader of a key has to know whether its text is a flag, a name or something
// else. An empty default, as for AutoGreetingsSentOn, means that nothing has been stored yet. Rows
// of one section need not stand together: MAIN is interrupted by a RECORD row.
const FixedKeyDef kFixedKeys[] = {
    {"MAIN", "miShowDayPlanner", "1"},
    {"MAIN", "miShowFullDay", "1"},
    {"MAIN", "miShowWorkTime", "0"},
    {"MAIN", "chHideCompleteRecords", "0"},
    {"RECORD", "AutoCalculateTime", "0"},
    {"MAIN", "SecurePassword", ""},
    {"MAIN", "ExternalFontName", "As-Nova Regular"},
    {"MAIN", "SplitMainOpened", "0"},
    {"SERVICES", "miColID", "0"},
    {"SERVICES", "miColName", "1"},
    {"SERVICES", "miColDuration", "1"},
    {"SERVICES", "miColPrice", "1"},
    {"SERVICES", "miColPriceMin", "1"},
    {"SERVICES", "miColCategory", "1"},
    {"SERVICES", "miColOrder", "1"},
    {"SERVICES", "miColGender", "0"},
    {"CLIENTS", "miColID", "0"},
    {"CLIENTS", "miColName", "1"},
    {"CLIENTS", "miColPhone", "1"},
    {"CLIENTS", "miColAddress", "1"},
    {"CLIENTS", "miColDiscount", "1"},
    {"CLIENTS", "miColBirthday", "1"},
    {"CLIENTS", "miColLastVisite", "1"},
    {"CLIENTS", "miColComment", "1"},
    {"CLIENTS", "miColBonuses", "1"},
    // The day the automatic birthday greetings last went out, for when no SMS history is kept.
    {"BIRTHDAYS", "AutoGreetingsSentOn", ""},
};

// Two of these sections, gbFinancesClientRecords and gbProducts, also occur in kSettings, so rows
// from both tables meet in the same section of the file. A key added here must therefore differ
// from the control names already listed under that section, or the two would share one stored
// value. The combo box rows default to index 0, the first item, while lastUserID starts at 1 and
// is a user id, not an index. There is no item count to check an index against, so a reader has to
// compare it with the list it fills.
const FixedKeyDef kFinanceKeys[] = {
    {"gbPriceType", "cbPaymentCash", "0"},
    {"gbPriceType", "cbPaymentECash", "0"},
    {"gbPriceType", "cbPaymentCert", "0"},
    {"gbPriceType", "cbPaymentCashbox", "0"},
    {"gbPriceType", "cbPaymentECashbox", "0"},
    {"DB", "lastUserID", "1"},
    {"gbFinancesClientRecords", "cbFinanceSourceForRecords", "0"},
    {"gbFinancesClientRecords", "cbMainCashbox", "0"},
    {"gbProducts", "cbFinanceSourceForCancellations", "0"},
    {"gbProducts", "cbCostCategoryForReciepts", "0"},
};

} // namespace

// The span points straight at the static array and takes its length from the array type, so a new
// row is picked up without a count to update. It stays valid for the whole run, and the caller
// must not free anything.
std::span<const SettingDef> settingsList()
{
    // The rows are built from literals alone, so the table is ready before any code runs,
    // including constructors of global objects.
    return kSettings;
}

// Searches by control name only and ignores the section, so names must stay unique across the
// whole of kSettings, even when they differ just in letter case. A group box can be a setting and
// a section at once: findSetting("gbDiscounts") returns the row stored under tabDiscounts, while
// chAutoChangeDiscount is stored under gbDiscounts. The result points into the static table, so it
// may be kept for as long as the program runs, but it describes the setting and its default, not
// the current value.
const SettingDef *findSetting(const QString &name)
{
    // The scan runs in table order and stops at the first match, so a second row with the same
    // name would never be found. Names are compared as Latin-1, which suits control names in plain
    // ASCII; the Russian text in the default values must not be decoded this way.
    for (const SettingDef &d : kSettings)
        if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0)
            return &d;
    // An empty name ends up here too, since no row has one, and so do the keys of the other two
    // tables: miColID is a stored key but not a setting in this sense. Callers have to test for
    // nullptr before using the row.
    return nullptr;
}

// Gives the same kind of lasting, read-only view as settingsList. The order of the rows is part of
// the contract, because they are written in this order, so moving a row changes the layout of a
// newly written file.
std::span<const FixedKeyDef> fixedKeys()
{
    return kFixedKeys;
}

// Kept apart from fixedKeys because these values are saved and loaded by their own pair of
// routines. A key moved from one table to the other would be handled by the other pair, at other
// moments.
std::span<const FixedKeyDef> financeKeys()
{
    return kFinanceKeys;
}

} // namespace velvena
