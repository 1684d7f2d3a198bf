#pragma once

#include "widgets/CategoryEditDialog.h"

#include <QDialog>
#include <functional>

class QLabel;
class QStatusBar;
class QTableView;

namespace velvena {

class AppContext;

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
