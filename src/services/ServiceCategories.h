#pragma once

#include "widgets/CategoryEditDialog.h"

#include <QDialog>
#include <optional>

class QLabel;
class QStatusBar;
class QTableView;

namespace velvena {

class AppContext;
class T_DB;

// The category dialog as the services window has always shown it: modal, as small as its fields,
// a blank name refused, only the category itself refused as its own parent.
class ServiceCategoryEditDialog : public TCategoryEditF {
    Q_OBJECT
public:
    explicit ServiceCategoryEditDialog(AppContext &ctx, QWidget *parent = nullptr);
};

// "Категории": the service categories.
class TCategoryF : public QDialog {
    Q_OBJECT
public:
    explicit TCategoryF(AppContext &ctx, QWidget *parent = nullptr);

    int shownCount() const;
    QString statusText() const;
    std::optional<int> currentCategoryId() const;
    bool selectCategoryRow(int id);
    ServiceCategoryEditDialog &editDialog() { return *m_edit; }

    bool prepareAdd();
    bool prepareEdit();

public slots:
    void tbAddClick();
    void tbEditClick();
    // Asks first, saying what becomes of the category's services; deletes the one row by id.
    void tbDeleteClick();
    void tbRefreshClick();

signals:
    // The window closed: category trees elsewhere should be rebuilt.
    void categoriesChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void showCount();
    bool allowed(const char *right);

    AppContext &m_ctx;
    ServiceCategoryEditDialog *m_edit;
    QTableView *DBAdvGrid1;
    QStatusBar *sStatusBar1;
    QLabel *m_count;
};

} // namespace velvena
