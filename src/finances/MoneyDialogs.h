#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace velvena {

class AppContext;

// The cost and income windows share one layout; `Kind` says which document they write.
// The title decides what OK does: "Добавление ..." adds a document, "Редактирование ..." rewrites
// the document opened with openForEdit.
class TMoneyDocEditF : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Cost, Income };
    TMoneyDocEditF(AppContext &ctx, Kind kind, QWidget *parent = nullptr);

    // The category (income source) preselected when adding: the tree node's id and text.
    void openForAdd(std::optional<int> categoryId = std::nullopt, const QString &categoryName = QString());
    // Reads the document from the row of Q_COSTS (Q_FINANCES) with this id; false when it is not there.
    bool openForEdit(int id);
    // "OK": true when the document was written and the window closes.
    bool save();
    // Draws the labels of missing fields red.
    void markMissing();
    // The id of the document written by the last successful save.
    qint64 savedId() const { return m_savedId; }
    double amountAtOpening() const { return m_amountAtOpening; }
    // Whether a field's label is drawn as missing, by the field's control name.
    bool isMarkedMissing(const QString &control) const;

    QLineEdit *eTitle, *eDesc, *eSumm, *eSummPay = nullptr, *eOrderNum, *eSubject, *eResponsible, *eType = nullptr;
    QComboBox *cbCategory, *cbPayment, *cbCashboxes;
    QDateEdit *eDate;
    QCheckBox *chActive;
    QPushButton *sButton1, *sButton2;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void fillLists();
    void addRow(QFormLayout *form, QWidget *field, const QString &caption, QWidget *extra = nullptr);
    QString addTitle() const;
    QString editTitle() const;

    AppContext &m_ctx;
    Kind m_kind;
    int m_id = 0;
    double m_amountAtOpening = 0;
    qint64 m_savedId = 0;
    QHash<QWidget *, QLabel *> m_labels;
};

class TCostEditF : public TMoneyDocEditF {
    Q_OBJECT
public:
    explicit TCostEditF(AppContext &ctx, QWidget *parent = nullptr);
};

class TFinanceEditF : public TMoneyDocEditF {
    Q_OBJECT
public:
    explicit TFinanceEditF(AppContext &ctx, QWidget *parent = nullptr);
};

// "Перемещение средств": a transfer between two cash boxes, or a stored one shown read-only.
class TMovementEditF : public QDialog {
    Q_OBJECT
public:
    explicit TMovementEditF(AppContext &ctx, QWidget *parent = nullptr);

    void openForAdd();
    // Shows the transfer of the Q_MOVEMENTS row with this id; false when it is not there.
    bool openStored(int id);
    bool save();
    // The swap button.
    void swap();

    int CashboxFromId = 0;
    int CashboxToId = 0;
    qint64 savedId() const { return m_savedId; }

    QComboBox *cbCashboxFrom, *cbCashboxTo;
    QLabel *lCashboxFrom, *lCashboxTo;
    QToolButton *sSpeedButton1;
    QLineEdit *eSumm, *eComment, *eResposible;
    QCheckBox *chActive;
    QPushButton *bCancel, *bSave;

private:
    void fromChanged();
    void toChanged();
    void amountChanged();
    void fillLists();
    void setLocked(bool locked);
    double sourceBalance() const;

    AppContext &m_ctx;
    qint64 m_savedId = 0;
};

// "Редактирование счета" / "Добавление счета".
class TCashboxEditF : public QDialog {
    Q_OBJECT
public:
    explicit TCashboxEditF(AppContext &ctx, QWidget *parent = nullptr);

    void openForAdd();
    // From the CASHBOXES row with this id; false when it is not there.
    bool openForEdit(int id);
    bool save();
    qint64 savedId() const { return m_id; }

    QLineEdit *eName, *eDesc, *eSumm;
    QSpinBox *eOrder;
    QCheckBox *chActive, *chShowInCommonBalance;
    QLabel *lSumm;
    QPushButton *sButton1, *sButton2;

protected:
    void showEvent(QShowEvent *e) override;

private:
    AppContext &m_ctx;
    qint64 m_id = 0;
};

// "Типы платежей": the payment kinds, named in the grid itself.
class TPaymentsF : public QDialog {
    Q_OBJECT
public:
    explicit TPaymentsF(AppContext &ctx, QWidget *parent = nullptr);
    ~TPaymentsF() override;

    void reload();
    // "Добавить": a new kind with an empty name, which the user types into the grid.
    void addClick();
    // "Удалить": after the question, the current kind goes; documents keep its id.
    void deleteClick();
    int currentId() const;

    QTableView *DBAdvGrid1;
    QToolButton *ToolButton1, *ToolButton2;
    QPushButton *sButton1;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void setupColumns();
    AppContext &m_ctx;
};

} // namespace velvena
