#pragma once

// The settings window's own helpers, shared by the files it is written in; not for other windows.

#include "core/SettingsTable.h"

#include <QColor>
#include <QPushButton>
#include <QString>

namespace velvena {

// The main window keeps its own control of this kind; the window has none.
inline bool isMainWindowSetting(const SettingDef &d)
{
    return qstrcmp(d.section, "sPanel4") == 0;
}

// The finance combo boxes: (name, caption, container).
struct FinanceComboDef {
    const char *name;
    const char *caption;
    const char *container;
};

const FinanceComboDef kFinanceCombos[] = {
    {"cbPaymentCash", "Наличными:", "gbPriceType"},
    {"cbPaymentCashbox", "На счет:", "gbPriceType"},
    {"cbPaymentECash", "Безналичный расчет:", "gbPriceType"},
    {"cbPaymentECashbox", "На счет:", "gbPriceType"},
    {"cbPaymentCert", "Подарочный сертификат:", "gbPriceType"},
    {"cbFinanceSourceForRecords", "Источник дохода:", "gbFinancesClientRecords"},
    {"cbMainCashbox", "Основная касса:", "gbFinancesClientRecords"},
    {"cbFinanceSourceForCancellations", "Источник дохода при списывании:", "gbProducts"},
    {"cbCostCategoryForReciepts", "Категория расходов при приходе:", "gbProducts"},
};

const char *const kColourProperty = "colour";

// Whether a finance combo box shows a choice to keep: a stored index or one the user picked.
const char *const kStoredChoiceProperty = "storedChoice";

inline void showColour(QPushButton *b, const QColor &c)
{
    b->setProperty(kColourProperty, c);
    b->setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name()));
}

} // namespace velvena
