#pragma once

#include "StaffLogic.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QStyledItemDelegate;

namespace velvena {

class AppContext;
class WindowedGrid;

// "Объем выполненных работ": the visits of one staff member, or of all, in a period, with the
// value of their services and goods and, for one staff member, the salary to book.
class TMasterWorkCountF : public QDialog {
    Q_OBJECT
public:
    explicit TMasterWorkCountF(AppContext &ctx, QWidget *parent = nullptr);

    int MasterSalaryPercent = 0;
    int MasterSalaryPercentSales = 0;
    double MasterSellPriceServices = 0;
    double MasterSellPriceMaterials = 0;
    double price_output = 0;
    double price_output_sales = 0;
    double SalaryForMaster = 0;

    // Shows the window on that staff member's works (the staff list's "Выполненные работы").
    // With `modal` it is shown through it instead: over a modal window one shown without it
    // would take no click.
    void ShowForMaster(int masterId, const std::function<int(QDialog &)> &modal = {});

    // The report for the staff choice, period and check boxes in force.
    void tbApplyClick();
    void CalculateSalary();
    void UpdateSalary();
    // "Начислить зарплату". True when a salary row was written.
    bool sButton1Click();
    // "Добавить комментарий".
    void sWebLabel1Click();

    // The staff member chosen (nothing for "[ВСЕ]").
    std::optional<int> chosenMasterId() const;
    bool selectMaster(int masterId); // false when the combo has no such staff member
    void selectAll();

    // Opens a visit of the list in the visit record window.
    std::function<void(int recordId)> onOpenRecord;
    // Shows a dialog modally (the print settings); a test puts its own in place.
    std::function<int(QDialog &)> runModal;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void applyColumns();
    void showComment(bool editing);

    AppContext &m_ctx;
    std::optional<int> m_rememberedMaster; // staff id, 0 for "[ВСЕ]"
    std::optional<int> m_wantedMaster;
    bool m_columnsApplied = false; // since the last read began

    QComboBox *cbMaster;
    QCheckBox *chDate;
    QDateEdit *eDate1;
    QDateEdit *eDate2;
    QCheckBox *chUseNonActiveMasters;
    WindowedGrid *GridRecords;
    QStatusBar *sbMain;
    QLabel *m_works;
    QLabel *m_sum;
    QGroupBox *sGroupBox2;
    QLabel *lSalaryInfo;
    QCheckBox *chSalaryPercentServices;
    QSpinBox *eSalaryPercentServices;
    QCheckBox *chSalaryPercentSell;
    QSpinBox *eSalaryPercentSell;
    QLabel *sLabel2;
    QLabel *sLabel3;
    QLabel *sLabel4;
    QLabel *sWebLabel1;
    QLineEdit *eComment;
    QPushButton *sButton1;
    QStyledItemDelegate *m_timeDelegate;
    QStyledItemDelegate *m_amountDelegate;
};

} // namespace velvena
