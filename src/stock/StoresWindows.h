#pragma once

#include "StockCatalog.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableView;

namespace velvena {

class AppContext;

// What tells the product categories and the storage places apart; both are a short list of
// named rows with an order, a description and an active flag.
struct SimpleCatalogTexts {
    QString table;         // "mcategories" / "stores"
    QString dataset;       // "MCATEGORIES" / "STORES"
    QString caption;       // the list window's caption
    QString nameTitle;     // the name column's title
    QString countPrefix;   // status bar text before the count
    QString addCaption;    // the dialog's captions
    QString editCaption;
    QString activeCaption; // the dialog's check box
    QString emptyName;     // the message for an empty name
    QString logAdded;      // event log texts, followed by the name (and " [id]" when edited)
    QString logEdited;
    QString rightAdd, rightEdit, rightDelete; // empty: no right is tested
};

// The edit dialog of one row. The caption decides what OK does: one that begins with
// "Добавление" appends a row, one that begins with "Редактирование" edits the row prepared.
class TSimpleCatalogEditF : public QDialog {
    Q_OBJECT
public:
    TSimpleCatalogEditF(AppContext &ctx, SimpleCatalogTexts texts, QWidget *parent = nullptr);

    void prepareAdd();
    bool prepareEdit(int id);
    // "OK": false, with the message, when the dialog stays open.
    bool save();
    int rowId() const { return m_id; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    AppContext &m_ctx;
    SimpleCatalogTexts m_t;
    int m_id = 0;
    QLineEdit *eName;
    QSpinBox *eSortOrder;
    QPlainTextEdit *eDescription;
    QCheckBox *chActive;
};

class TMCategoryEditF : public TSimpleCatalogEditF {
    Q_OBJECT
public:
    explicit TMCategoryEditF(AppContext &ctx, QWidget *parent = nullptr);
};

class TStoreEditF : public TSimpleCatalogEditF {
    Q_OBJECT
public:
    explicit TStoreEditF(AppContext &ctx, QWidget *parent = nullptr);
};

// The list window: grid, "Добавить", "Удалить", "Изменить" (and a double-click), "Обновить".
class TSimpleCatalogF : public QDialog {
    Q_OBJECT
public:
    TSimpleCatalogF(AppContext &ctx, SimpleCatalogTexts texts, TSimpleCatalogEditF *editor, QWidget *parent = nullptr);
    ~TSimpleCatalogF() override;

    // Shows a dialog modally; a test puts its own in place.
    std::function<int(QDialog &)> runModal;

    void addClick();
    void editClick();
    void deleteClick();
    // Reloads the list keeping the current row, and shows the count.
    void refresh();
    // The id of the current row; 0 when none.
    int currentId() const;
    TSimpleCatalogEditF &editor() { return *m_editor; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void setupColumns();
    bool allowed(const QString &right);

    AppContext &m_ctx;
    SimpleCatalogTexts m_t;
    TSimpleCatalogEditF *m_editor;
    bool m_openedHere = false;
    QTableView *m_grid;
    QLabel *m_status;
};

// "Категории товаров".
class TMCategoryF : public TSimpleCatalogF {
    Q_OBJECT
public:
    explicit TMCategoryF(AppContext &ctx, QWidget *parent = nullptr);
};

// "Места хранения".
class TStoresF : public TSimpleCatalogF {
    Q_OBJECT
public:
    explicit TStoresF(AppContext &ctx, QWidget *parent = nullptr);
};

} // namespace velvena
