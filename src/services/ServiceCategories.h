#pragma once

#include "queries/CatalogQueries.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStatusBar;
class QTableView;

namespace velvena {

class AppContext;
class T_DB;

// The dialog of one service category ("Добавление категории" / "Редактирование категории").
class ServiceCategoryEditDialog : public QDialog {
    Q_OBJECT
public:
    explicit ServiceCategoryEditDialog(AppContext &ctx, QWidget *parent = nullptr);

    // A blank category (active, order 0, root).
    void StartNew();
    // The stored category; false when it cannot be read.
    bool StartEdit(int id);

    ServiceCategoryData formData() const;
    void setFormData(const ServiceCategoryData &data);
    // "OK": an empty name is refused with "Вы не указали наименование" (kind 4); otherwise the
    // category is written, the event log told, and the dialog closes.
    bool OkClick();
    int savedId() const { return m_savedId; }

private:
    void fillParents(int selectedParent);

    AppContext &m_ctx;
    int m_editId = 0;
    int m_savedId = 0;
    QLineEdit *eName;
    QSpinBox *eOrder;
    QLineEdit *eDescription;
    QCheckBox *chActive;
    QComboBox *cbParent;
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
