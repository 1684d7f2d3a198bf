#pragma once

#include "StockDocuments.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTableView;
class QToolButton;
class QTreeWidget;

namespace velvena {

class AppContext;
struct PickedItem;

// What the receipt and the write-off windows share: the staff member, the date, the comment, the
// line editor with its list and total, and the optional money document.
class TStockDocumentF : public QDialog {
    Q_OBJECT
public:
    // The product chosen in the materials window; a test puts its own in place.
    std::function<std::optional<PickedItem>()> pickProduct;

    // The line editor's product, as the picker fills it.
    void setProduct(const PickedItem &item);
    int productId() const { return m_productId; }

    // "Добавить": the line editor's product appended to the list. False with a plain message when
    // the product is missing or already listed.
    bool addItemClick();
    // "Удалить" and the Delete key: the selected lines leave the list.
    void deleteClick();
    // "Очистить".
    void clearClick();
    // The callers' preparation for a new document: staff, today, payment and cash box lists with
    // their first item chosen, and (withClear) the document emptied.
    void prepareNew(bool withClear);
    // The list as it stands.
    QList<DocumentLine> lines() const;
    double total() const;
    // What a save would write.
    StockDocumentData document() const;

    // Saves; a validation message or a failed save gives false and keeps the window as it is.
    virtual bool Save() = 0;
    void saveAndCloseClick();
    void saveAndNewClick();

    // Shows a stored document read-only.
    void showLines(const QList<DocumentLine> &lines);
    void setReadOnly(bool readOnly);

protected:
    TStockDocumentF(AppContext &ctx, bool receipt, QWidget *parent);
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    virtual void updateSaveButtons() {}
    void recalcTotal();
    void fillMoneyLists(bool chooseFirst);
    bool validate();

    AppContext &m_ctx;
    bool m_receipt;
    int m_productId = 0;

public:
    QDateEdit *eDate;
    QComboBox *cbMasters;
    QLineEdit *eComment;
    QLineEdit *eProvider = nullptr;
    QLineEdit *eProductName;
    QToolButton *bProduct;
    QDoubleSpinBox *eProductPrice;
    QDoubleSpinBox *eCount;
    QLabel *lUnit;
    QPushButton *sSpeedButton1;
    QPushButton *bDelete;
    QTreeWidget *lvItems;
    QLabel *sTotalPrice;
    QCheckBox *chMoney; // chAddToCosts or chAddToFinances
    QComboBox *cbPayments;
    QComboBox *cbCashboxes;
    QLabel *lPayments;
    QLabel *lCashboxes;
    QPushButton *sButton2;
    QPushButton *sButton4;
    QPushButton *bClear;
    QPushButton *sButton1;
};

// "Приход товара".
class TItemsInF : public TStockDocumentF {
    Q_OBJECT
public:
    explicit TItemsInF(AppContext &ctx, QWidget *parent = nullptr);
    // 0 for a new receipt; the document id after a save or while a stored receipt is shown.
    int rID = 0;
    bool Save() override;
    // A stored receipt, read-only.
    bool showReceipt(int receiptId);

protected:
    void updateSaveButtons() override;
};

// "Списание товара".
class TItemsOutF : public TStockDocumentF {
    Q_OBJECT
public:
    explicit TItemsOutF(AppContext &ctx, QWidget *parent = nullptr);
    bool Save() override;
    bool showWriteOff(int cancellationId);
};

// What "Печать" of the salary history says before any list was shown.
QString SalaryNothingToPrintText();

// "История начислений": the salary rows of the ticked staff members for one month.
class TSalaryF : public QDialog {
    Q_OBJECT
public:
    explicit TSalaryF(AppContext &ctx, QWidget *parent = nullptr);
    // One unticked item per staff member.
    void fillMasters();
    // The ids of the ticked staff members, in list order.
    QList<int> checkedIds() const;
    void setAllChecked(bool checked);
    // "Показать начисления".
    void sButton1Click();

    QComboBox *cbDateMonth;
    QSpinBox *eDateYear;
    QTreeWidget *lvMasters;
    QPushButton *sButton1;
    QPushButton *sButton2;
    QPushButton *sButton3;
    QPushButton *sButton4;
    QTableView *DBAdvGrid1;
    QLabel *sStatusBar1;

protected:
    void showEvent(QShowEvent *e) override;

private:
    AppContext &m_ctx;
};

// The receipt or the write-off window: one of each lives as long as the program's main window (the
// top of `owner`'s parents) and keeps its list between openings; created when first asked for.
TStockDocumentF &StockDocumentWindow(AppContext &ctx, QWidget *owner, bool receipt);

} // namespace velvena
