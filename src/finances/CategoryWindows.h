#pragma once

#include "queries/CategoryQueries.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTableView;

namespace velvena {

class AppContext;

// "Редактирование категории": one row of a category tree. Mode names the table OK writes
// ("CategoryF" service categories, "CostsCategoriesF" cost categories, "FinanceCategoriesF"
// income sources); the caption decides whether OK appends a row ("Добавление категории",
// "Добавление источника") or edits the prepared one ("Редактирование категории",
// "Редактирование источника").
class TCategoryEditF : public QDialog {
    Q_OBJECT
public:
    explicit TCategoryEditF(AppContext &ctx, QWidget *parent = nullptr);

    QString Mode = QStringLiteral("CategoryF");
    // The table of a mode; empty for an unknown one.
    static QString tableOfMode(const QString &mode);

    // A cleared form: no name or description, order 0, active, the parent list with its first
    // item chosen.
    void prepareAdd(const QString &caption);
    // The form filled from the row; false when it cannot be read. A parent that is no longer in
    // the list leaves the parent list without a choice.
    bool prepareEdit(const QString &caption, int id);
    // Refills the parent list from the mode's table and chooses the parent (0: the first item).
    void fillParents(int parentId);
    // The parent the list names: 0 for no choice or "<Корневой уровень>".
    int parentId() const;

    // "OK": checks, writes, logs and closes; false, with the message, while the dialog stays open.
    bool OkClick();
    // The row written by the last OK.
    int savedId() const { return m_savedId; }

    QLineEdit *eName;
    QSpinBox *eOrder;
    QLineEdit *eDescription;
    QCheckBox *chActive;
    QComboBox *cbParent;
    QPushButton *sButton1;
    QPushButton *sButton2;

protected:
    void showEvent(QShowEvent *e) override;

private:
    AppContext &m_ctx;
    int m_editId = 0;
    int m_savedId = 0;
};

// What tells the cost categories and the income sources windows apart.
struct CategoryListTexts {
    QString objectName, caption, table, mode;
    QString countPrefix;               // "Всего категорий: "
    QString addCaption, editCaption;   // the dialog's captions
};

// The list of one category table: "Добавить", "Удалить", "Изменить" (and a double click),
// "Обновить", and the count below the grid.
class TCategoryListF : public QDialog {
    Q_OBJECT
public:
    // Shows a dialog modally; a test puts its own in place.
    std::function<int(QDialog &)> runModal;

    void ToolButton1Click(); // "Добавить"
    void ToolButton2Click(); // "Удалить"
    void ToolButton3Click(); // "Изменить"
    void tbRefreshClick();   // "Обновить"

    // The id of the current row; 0 when none. Selects the row with that id.
    int currentId() const;
    bool selectRow(int id);
    QString countText() const;
    QString table() const { return m_t.table; }
    TCategoryEditF &editor() { return *m_edit; }

protected:
    TCategoryListF(AppContext &ctx, CategoryListTexts texts, QWidget *parent);
    void showEvent(QShowEvent *e) override;

private:
    void setupColumns();
    void showCount();

    AppContext &m_ctx;
    CategoryListTexts m_t;
    TCategoryEditF *m_edit;
    QTableView *DBAdvGrid1;
    QStatusBar *sStatusBar1;
    QLabel *m_count;
};

// "Категории расходов".
class TCostsCategoriesF : public TCategoryListF {
    Q_OBJECT
public:
    explicit TCostsCategoriesF(AppContext &ctx, QWidget *parent = nullptr);
};

// "Источники дохода".
class TFinancesCategoriesF : public TCategoryListF {
    Q_OBJECT
public:
    explicit TFinancesCategoriesF(AppContext &ctx, QWidget *parent = nullptr);
};

} // namespace velvena
