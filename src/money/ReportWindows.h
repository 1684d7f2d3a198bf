#pragma once

namespace velvena {

class AppContext;
class TMainF;

// Creates the report preview window once and puts the printed reports behind their entries: the
// main menu's "Итог выполненных работ выбранного дня" (N63Click), "Оказанные услуги за день
// (только отчетные)" (N65Click) and "Анкета клиента" (N36Click), and the visit's printed record
// (TMainF::onPrintRecord). Each fills its data first, then shows its template in the preview.
void registerReportWindows(TMainF &main, AppContext &ctx);

} // namespace velvena
