#pragma once

// The client programmes' small catalogue windows: cumulative discount bands, subscription types,
// gift certificates and the salon's phone book, each with its card.

#include "queries/BonusQueries.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableView;
class QToolButton;

namespace velvena {

class AppContext;
class SqlDataset;

// A list window over one shared dataset: a toolbar, the grid (a title click sorts), a status line
// with the row count.
class TDatasetListF : public QDialog {
    Q_OBJECT
public:
    TDatasetListF(AppContext &ctx, const QString &dataset, const QString &countPrefix, QWidget *parent);
    ~TDatasetListF() override;

    // Shows a card modally; tests replace it to fill and confirm the card.
    std::function<int(QDialog &)> runModal;

    QString statusText() const;
    int rowCount() const;
    bool selectRow(int row);
    // Makes the row of that id current; false when the list does not show it.
    bool selectId(int id);
    // The shared dataset's row behind the grid's current row (-1 when none).
    int currentRow() const;
    QVariant currentValue(const QString &field) const;
    SqlDataset *dataset() const;

    QTableView *Grid;
    QToolButton *tbAdd, *tbDelete, *tbEdit, *tbRefresh;

protected:
    QToolButton *addTool(const QString &name, const QString &text);
    // Opens the dataset when the database is optimised and it is closed; closed again by the
    // destructor.
    void openOwnDataset();
    // The grid's columns after every reopen, and the count.
    virtual void setupColumns() = 0;
    void updateCount();
    bool allowed(const QString &right);

    AppContext &m_ctx;
    QString m_dataset;
    QString m_countPrefix;
    QHBoxLayout *m_toolbar;
    QLabel *m_status;
    bool m_openedHere = false;
};

// "Изменение скидки" / "Добавление скидки": one band of the cumulative discounts.
class TDiscountEditF : public QDialog {
    Q_OBJECT
public:
    explicit TDiscountEditF(AppContext &ctx, QWidget *parent = nullptr);
    void prepareAdd();
    bool prepareEdit(int id);
    // "OK": checks the fields (a plain message and false when one is empty or the table is
    // closed), writes the band and closes.
    bool OkClick();
    int savedId() const { return m_id; }

    QLineEdit *eDiscount, *eSumm, *eSummTo, *eComment;
    QCheckBox *chActive, *chNotify;

private:
    AppContext &m_ctx;
    int m_id = 0;
};

// "Накопительные скидки": the discount bands.
class TDiscountF : public TDatasetListF {
    Q_OBJECT
public:
    explicit TDiscountF(AppContext &ctx, QWidget *parent = nullptr);
    void tbAddClick();
    void tbEditClick();
    void tbDeleteClick();
    void tbRefreshClick();
    TDiscountEditF &editor() { return *m_editor; }

protected:
    void setupColumns() override;
    void showEvent(QShowEvent *e) override;

private:
    TDiscountEditF *m_editor;
};

// "Добавление абонемента" / "Редактирование абонемента".
class TSubscriptionEditF : public QDialog {
    Q_OBJECT
public:
    explicit TSubscriptionEditF(AppContext &ctx, QWidget *parent = nullptr);
    void prepareAdd();
    bool prepareEdit(int id);
    SubscriptionType form() const;
    bool OkClick();
    int savedId() const { return m_id; }

    QLineEdit *eName;
    QPlainTextEdit *eDesc;
    QCheckBox *chActive, *chCanUseAnother;
    QSpinBox *ePrice, *eValidity;
    QComboBox *cbValidity, *cbValidatyStart;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void setForm(const SubscriptionType &s);
    AppContext &m_ctx;
    int m_id = 0;
};

// "Абонементы": the subscription types the salon sells.
class TSubscriptionsF : public TDatasetListF {
    Q_OBJECT
public:
    explicit TSubscriptionsF(AppContext &ctx, QWidget *parent = nullptr);
    void tbAddClick();
    void tbEditClick();
    void tbDeleteClick();
    void tbRefreshClick();

protected:
    void setupColumns() override;
};

// "Сертификаты": the gift certificates, read only.
class TCertificatesF : public TDatasetListF {
    Q_OBJECT
public:
    explicit TCertificatesF(AppContext &ctx, QWidget *parent = nullptr);

protected:
    void setupColumns() override;
};

// "Добавление контакта" / "Редактирование контакта".
class TContactEditF : public QDialog {
    Q_OBJECT
public:
    explicit TContactEditF(AppContext &ctx, QWidget *parent = nullptr);
    void prepareAdd();
    bool prepareEdit(int id);
    ContactData form() const;
    bool OkClick();
    int savedId() const { return m_id; }
    // Opens a "mailto:" or web address; tests replace it.
    std::function<void(const QString &url)> openUrl;

    QLineEdit *eName, *ePhone, *eEmail, *eSite, *eCity, *eAddress, *ePerson, *eOther;
    QSpinBox *eOrder;
    QPlainTextEdit *eDescription;
    QCheckBox *chActive;

protected:
    void showEvent(QShowEvent *e) override;

private:
    AppContext &m_ctx;
    int m_id = 0;
};

// "Справочник телефонов": the salon's contacts that are not clients.
class TContactsF : public TDatasetListF {
    Q_OBJECT
public:
    explicit TContactsF(AppContext &ctx, QWidget *parent = nullptr);
    void tbAddClick();
    void tbEditClick();
    void tbDeleteClick();
    void tbRefreshClick();
    void tbSendSMSClick();
    void chShowImportantOnlyClick();
    void copyCells();

    // "Отпр. SMS": the send window for the phones with a text.
    std::function<void(const QStringList &phones, const QString &text)> onShowSMSSendForm;

    QCheckBox *chShowImportantOnly;
    QToolButton *tbSendSMS;

protected:
    void setupColumns() override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};


} // namespace velvena
