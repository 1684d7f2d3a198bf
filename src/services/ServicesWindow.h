#pragma once

#include "ServiceCatalog.h"
#include "queries/VisitLines.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <optional>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTableView;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velvena {

class AppContext;
class T_DB;
class TCategoryF;

// "Добавление услуги" / "Редактирование услуги": one service. The caption decides what OK does:
// "Добавление..." adds a service, "Редактирование..." changes the one StartEdit was given.
class TAddServiceF : public QDialog {
    Q_OBJECT
public:
    explicit TAddServiceF(AppContext &ctx, QWidget *parent = nullptr);

    // A blank form for a new service, the category preselected when given. The duration keeps
    // what the window last held.
    void StartNew(std::optional<int> categoryId);
    // The form filled from a stored service: to change it, or (copy) to add a copy of it with
    // " (копия)" after its name. False when the service cannot be read.
    bool StartEdit(int serviceId, bool copy);

    ServiceForm form() const;
    void setForm(const ServiceForm &form);

    // "OK": checks the form (a message of kind 4 and false when something is missing), writes
    // the service, resets the form and closes. False, with the form kept, when the write failed.
    bool OkClick();
    // The id of the service the last OK wrote.
    int savedServiceId() const { return m_savedId; }

    // Quick duration buttons "15", "30", "60", "90", "120" add their minutes.
    void addDuration(int minutes);
    // Whether the text tools and quick duration buttons are shown (the toggle sBitBtn1).
    bool extrasShown() const { return m_extrasShown; }
    void setExtrasShown(bool shown);

private:
    void fillCategories();
    void updatePriceMinLook();
    void resetForm();
    QToolButton *makeToolsButton(const QString &name, QLineEdit *target);
    bool eventFilter(QObject *watched, QEvent *event) override;

    AppContext &m_ctx;
    int m_editId = 0;
    bool m_editActive = true;
    int m_savedId = 0;
    bool m_extrasShown = true;

    QLineEdit *eName;
    QLineEdit *eDesc;
    QLineEdit *ePrice;
    QSpinBox *ePriceMin;
    QSpinBox *eCostPrice;
    QSpinBox *eDuration;
    QSpinBox *eOrder;
    QComboBox *cbCategory;
    QComboBox *cbGenderService;
    QCheckBox *chShowInReport;
    QCheckBox *chDontAddBonuses;
    QLabel *lPrice;
    QLabel *lPriceMin;
    QLabel *lPriceMinUnit;
    QToolButton *bNameTools;
    QToolButton *bDescTools;
    QToolButton *sBitBtn1;
    QList<QPushButton *> m_durationButtons;
};

// Row heights of the services grid: one line, or two with chServicesRowHeight2Lines.
inline constexpr int kServicesRowHeight = 22;
inline constexpr int kServicesRowHeight2Lines = 36;

// "Услуги": the services catalogue. Browses, searches and filters the services by category and
// gender, adds, edits, copies and deletes them, and in the mode "SelectService" picks one for a
// visit.
class TServiceF : public QDialog {
    Q_OBJECT
public:
    explicit TServiceF(AppContext &ctx, QWidget *parent = nullptr);
    ~TServiceF() override;

    // "SelectService" when the visit window picks a service, "Show" from the main menu, empty
    // from the global search. Only "SelectService" shows "Выбрать" and makes a double click pick.
    QString Mode;
    // The gender condition in force; set it through setGenderFilter so the buttons follow.
    ServiceGenderFilter genderFilter = ServiceGenderFilter::None;
    // Set by the visit window before it shows this window to pick: the client's discount in
    // percent, and the client's gender ("Мужской", "Женский" or anything else).
    int ClientDiscount = 0;
    QString ClientGender;
    // The lines picked since the last StartSelect, oldest first, for a caller that reads them
    // after the window closed.
    QList<VisitLine> PickedLines;

    // What the visit window does before showing this window modally: pick mode, the client's
    // discount and gender, the gender filter from the client when the setting
    // chServicesFilterForGender is on (else no gender filter), and no lines picked yet.
    void StartSelect(int clientDiscount, const QString &clientGender);

    // Presses the gender button and re-lists.
    void setGenderFilter(ServiceGenderFilter gender);
    // Rebuilds the category tree, keeping the selected category when it is still there.
    void RebuildCategoryTree();
    // Selects the category node (0 for "[ВСЕ]") and lists its services; false when no such node.
    bool selectCategory(int categoryId);
    // Re-lists the services with the category, gender and search text in force; the status bar
    // then says "Всего услуг: N". A category click and a gender button re-list the same way but
    // say "Услуг: N".
    void applyFilter();

    int shownCount() const;
    // The status bar panels: 0 the count, 1 the category, 2 the gender filter.
    QString statusText(int panel) const;
    // The service of the grid's current row.
    std::optional<int> currentServiceId() const;
    bool selectServiceRow(int serviceId);
    std::optional<int> selectedCategoryId() const;

    TAddServiceF &serviceWindow() { return *m_addF; }
    TCategoryF &categoriesWindow();

    // Prepare the service window for "Добавить", "Изменить" and "Создать копию"; false when the
    // right is refused (the message is shown) or there is no current service.
    bool prepareAdd();
    bool prepareEdit(bool copy);

public slots:
    void bSelectClick();
    void tbAddClick();
    void tbEditClick();
    void miDuplicateClick();
    // Asks first; deletes the one service of the current row by its id.
    void tbDeleteClick();
    void tbRefreshClick();
    void tbCategoriesClick();

signals:
    // A service was picked in the mode "SelectService": the line for the visit's services grid.
    void servicePicked(const velvena::VisitLine &line);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onCategoryClicked(QTreeWidgetItem *item);
    void relist(QString (*countText)(int));
    void afterReload(int count, QString (*countText)(int));
    void refreshGridColumns();
    void showCount(int count);
    T_DB *db() const;
    bool allowed(const char *right);

    AppContext &m_ctx;
    std::optional<int> m_categoryId; // nothing for "[ВСЕ]"
    TAddServiceF *m_addF;
    TCategoryF *m_categoryF = nullptr;

    QTreeWidget *tvCategories;
    QTableView *DBAdvGrid1;
    QLineEdit *eFind;
    QGroupBox *pFilter;
    QButtonGroup *m_genderButtons;
    QToolButton *bFilterGenderFemale;
    QToolButton *bFilterGenderMale;
    QToolButton *bFilterGenderFemaleAndMale;
    QToolButton *bFilterGenderNone;
    QToolButton *bSelect;
    QAction *m_selectAction;
    QMenu *m_columnsMenu;
    QStatusBar *sStatusBar1;
    QLabel *m_panels[3];
};

} // namespace velvena
