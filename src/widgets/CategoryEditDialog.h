#pragma once

#include "queries/CategoryQueries.h"

#include <QDialog>
#include <climits>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace velvena {

class AppContext;

// Where the services window's category dialog and the finances windows' one have always parted.
// The defaults are the finances windows' dialog.
struct CategoryEditOptions {
    // Listed under the program's modules ("Категории услуг") when made.
    bool listedAsModule = true;
    // Modal even when shown without exec().
    bool modal = false;
    int orderMinimum = INT_MIN;
    int orderMaximum = INT_MAX;
    // The parent list at least this many characters wide (0: as wide as its items).
    int parentMinimumChars = 24;
    // Opened at 440×220 with the buttons kept at the bottom; otherwise as small as the fields allow.
    bool roomy = true;
    // The name field takes the focus each time the dialog shows.
    bool focusNameOnShow = true;
    // A name of blanks only counts as no name.
    bool blankNameIsEmpty = false;
    // Only the row itself is refused as its parent ("Категория не может быть родительской для самой
    // себя"); otherwise its subcategories are too.
    bool refuseOnlySelfAsParent = false;
    // A failed write names the row ("Не удалось сохранить: <name>"); otherwise it names the kind
    // ("Не удалось сохранить категорию").
    bool failureNamesRow = true;
    // OK adds a row unless a stored row was prepared for editing; otherwise OK needs a caption
    // that starts "Добавление" or "Редактирование" and does nothing without one.
    bool addUnlessEditing = false;
};

// "Редактирование категории": one row of a category tree. Mode names the table OK writes
// ("CategoryF" service categories, "CostsCategoriesF" cost categories, "FinanceCategoriesF"
// income sources); the caption decides whether OK appends a row ("Добавление категории",
// "Добавление источника") or edits the prepared one ("Редактирование категории",
// "Редактирование источника").
class TCategoryEditF : public QDialog {
    Q_OBJECT
public:
    explicit TCategoryEditF(AppContext &ctx, QWidget *parent = nullptr, const CategoryEditOptions &options = {});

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

    CategoryData formData() const;
    // Fills the fields and refills the parent list.
    void setFormData(const CategoryData &data);

    // "OK": checks, writes, logs and closes; false, with the message, while the dialog stays open.
    // An empty name is refused with "Вы не указали наименование" (kind 4).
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
    CategoryEditOptions m_options;
    int m_editId = 0;
    int m_savedId = 0;
};

} // namespace velvena
