#pragma once

#include "queries/VisitLines.h"
#include "money/StockCatalog.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QToolButton;

namespace velvena {

class AppContext;
class TMCategoryF;
class TStoresF;

// "Добавление материала" / "Редактирование материала". The caption decides what OK does.
class TAddMaterialF : public QDialog {
    Q_OBJECT
public:
    explicit TAddMaterialF(AppContext &ctx, QWidget *parent = nullptr);

    // A cleared form for a new material; the category item with that text is chosen when given.
    void prepareAdd(const QString &categoryItem = QString());
    // The form filled from a material: to edit it, or (copy) to add a copy of it.
    void prepareEdit(const MaterialRow &row, bool copy);
    // "OK": checks, then adds or edits; false, with the message, while the dialog stays open.
    bool save();

    // The material the form was filled from (0 for a new one); after an add, the new material.
    int materialId() const { return m_id; }
    // What the form holds, as it would be written.
    MaterialData formData() const;

    // Shows a dialog modally; a test puts its own in place.
    std::function<int(QDialog &)> runModal;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void fillCategories();
    void fillStores();
    void storesClick();
    void reset();

    AppContext &m_ctx;
    int m_id = 0;
    TStoresF *m_stores = nullptr;
    QTabWidget *sPageControl1;
    QComboBox *cbCategory;
    QCheckBox *chActive;
    QLineEdit *eName;
    QLineEdit *eArticle;
    QLineEdit *ePrice;
    QSpinBox *eDiscount;
    QLineEdit *eCount;
    QLineEdit *ePricePurchase;
    QLineEdit *eUnit;
    QLineEdit *eUnitSell;
    QPlainTextEdit *eDescription;
    QComboBox *cbStore;
    QSpinBox *eCode;
    QLineEdit *eManufacturer;
    QLineEdit *eSellCount;
};

// "Расходные материалы и товары": the catalogue, and the picker of the visit, receipt and
// write-off windows. The caller sets Mode (and, for a visit, ClientDiscount) before showing it.
class TMaterialsF : public QDialog {
    Q_OBJECT
public:
    explicit TMaterialsF(AppContext &ctx, QWidget *parent = nullptr);

    // "SelectMaterial", "SelectProduct", "ItemsInF", "ItemsOutF"; "Show" or empty to browse.
    QString Mode;
    // The visit's client discount, percent, for goods picked into a visit.
    int ClientDiscount = 0;
    // Every visit line picked while this window lived; the caller takes and clears them.
    QList<VisitLine> PickedLines;
    // The product last picked for a receipt or a write-off.
    std::optional<PickedItem> LastPickedItem;

    // Shows a dialog modally, and asks for a file to write (save) or read; a test puts its own
    // in place.
    std::function<int(QDialog &)> runModal;
    std::function<QString(bool save)> chooseFile;

    // The filter in force: the category chosen in the list and the search text.
    MaterialsFilter filter() const;
    // The list reloaded with that filter ("Обновить").
    void refresh();
    // "Обновить" of the stock notice: reload and forget that stock changed.
    void bInfoOkClick();
    // The category list refilled, keeping the chosen category when it is still there.
    void fillCategoryList();

    void bSelectClick();
    void addClick();
    void editClick();
    void copyClick();
    void deleteClick();
    void receiptClick();
    void writeOffClick();
    void categoriesClick();
    void lowStockClick();
    void exportClick();
    void importClick();

    // The goods of the current list to a file, and goods from a file into the catalogue.
    bool exportTo(const QString &path);
    bool importFrom(const QString &path);

    // The material of the current grid row; 0 when none.
    int currentMaterialId() const;
    int rowCount() const;
    bool selectMaterial(int id);

    TAddMaterialF &materialDialog() { return *m_dialog; }

signals:
    // A good or consumable chosen for a visit ("SelectProduct" / "SelectMaterial").
    void visitLinePicked(const velvena::VisitLine &line);
    // A product chosen for a receipt ("ItemsInF") or a write-off ("ItemsOutF").
    void itemPicked(const velvena::PickedItem &item);
    // "Приход" and "Списание": the window has closed; the receipt or write-off window opens.
    void receiptRequested();
    void writeOffRequested();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void setupColumns();
    void showCount();
    void applyMode();
    void openDialog(bool copy);
    bool allowed(const QString &right);

    AppContext &m_ctx;
    TAddMaterialF *m_dialog;
    TMCategoryF *m_categories = nullptr;
    QTableView *DBAdvGrid1;
    QListWidget *cbCategoryList;
    QLineEdit *eFind;
    QLabel *m_count;
    QFrame *pInfo;
    QToolButton *bSelect;
    QToolButton *ToolButton8;
    QToolButton *ToolButton5;
};

// "Товарные остатки": the materials of one unit whose stock is at most a limit.
class TProductRemindersF : public QDialog {
    Q_OBJECT
public:
    explicit TProductRemindersF(AppContext &ctx, QWidget *parent = nullptr);
    // "Смотреть остатки"; the number of rows.
    int showRemainders();

private:
    AppContext &m_ctx;
    QDoubleSpinBox *sDecimalSpinEdit1;
    QComboBox *sComboBox1;
    QRadioButton *sRadioButton1;
    QRadioButton *sRadioButton2;
    QPushButton *bPrint;
    QTableView *m_grid;
    QLabel *m_status;
};

} // namespace velvena
