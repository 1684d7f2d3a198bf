#pragma once

#include "queries/VisitLines.h"
#include "StockCatalog.h"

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

    // The add and edit form, made when first wanted.
    TAddMaterialF &materialDialog();
    // Before the window is shown for a caller: the mode it asks for, with no pick of an earlier
    // caller left over. The chosen category and the search text stay as the user left them.
    void prepareFor(const QString &mode);
    // The window has closed to open the receipt or the write-off from its buttons, and that
    // window has not closed yet: it cannot be shown again meanwhile.
    bool busy() const { return m_openingDocument; }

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
    TAddMaterialF *m_dialog = nullptr;
    TMCategoryF *m_categories = nullptr;
    QTableView *DBAdvGrid1;
    QListWidget *cbCategoryList;
    QLineEdit *eFind;
    QLabel *m_count;
    QFrame *pInfo;
    QToolButton *bSelect;
    QToolButton *ToolButton8;
    QToolButton *ToolButton5;
    // Whether the shared goods list holds what this window's category and search chose: another
    // window (the low-stock check) may have filled it differently since.
    bool m_listIsOwn = false;
    bool m_refreshing = false;
    bool m_openingDocument = false;
};

// "Товарные остатки": the materials of one unit whose stock is at most a limit.
class TProductRemindersF : public QDialog {
    Q_OBJECT
public:
    explicit TProductRemindersF(AppContext &ctx, QWidget *parent = nullptr);
    // "Смотреть остатки"; the number of rows.
    int showRemainders();
    // "Распечатать": the print settings over the list, which prints it when confirmed; true when
    // it was printed.
    bool bPrintClick();
    // Before each opening: the last check run again with the choices it was left with, so that
    // the grid shows its own list again.
    void prepareShow();
    // Shows a dialog modally (the print settings); a test puts its own in place.
    std::function<int(QDialog &)> runModal;

private:
    AppContext &m_ctx;
    QDoubleSpinBox *sDecimalSpinEdit1;
    QComboBox *sComboBox1;
    QRadioButton *sRadioButton1;
    QRadioButton *sRadioButton2;
    QPushButton *bPrint;
    QTableView *m_grid;
    QLabel *m_status;
    bool m_checked = false; // "Смотреть остатки" has run
};

// The materials window and the low-stock window: one of each lives as long as the program's main
// window (the top of `owner`'s parents), made when first asked for, so that what they hold (the
// materials window's category, search and mode, the low-stock check's limit, unit and kind) is
// there again at the next opening, whoever opens them.
TMaterialsF &MaterialsWindow(AppContext &ctx, QWidget *owner);
TProductRemindersF &ProductRemindersWindow(AppContext &ctx, QWidget *owner);

} // namespace velvena
