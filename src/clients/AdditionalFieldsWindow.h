#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class QStatusBar;
class QTableView;
class QTreeWidget;

namespace velvena {

class AppContext;
class T_DB;

// One definition of add_fields.
struct AdditionalFieldData {
    int id = 0; // 0 for a new field
    QString name, desc;
    bool active = true;
    int type = 1;  // 1 "Строка", 2 "Число"
    int table = 1; // 1 "Клиенты", 2 "Услуги", 3 "Товары"
    int order = 0;
    QString defaultValue; // a number field's as decimal text
    bool operator==(const AdditionalFieldData &) const = default;
};

std::optional<AdditionalFieldData> ReadAdditionalField(T_DB &db, int fieldId);
// Writes through ADDITIONAL_FIELDS (a new row for id 0); the id, or -1.
qint64 SaveAdditionalField(T_DB &db, const AdditionalFieldData &field);
// How many values clients have stored for the field; -1 when it cannot be read.
int CountAdditionalFieldValues(T_DB &db, int fieldId);
QString DeleteAdditionalFieldQuestion(int values);

// "Дополнительное поле: создание" / "...: изменение".
class TAdditionalFieldEditF : public QDialog {
    Q_OBJECT
public:
    explicit TAdditionalFieldEditF(AppContext &ctx, QWidget *parent = nullptr);
    static QString addCaption() { return QStringLiteral("Дополнительное поле: создание"); }
    static QString editCaption() { return QStringLiteral("Дополнительное поле: изменение"); }
    // tableIndex: the item of cbTable (0 "Клиенты").
    void StartNew(int tableIndex);
    bool StartEdit(int fieldId);
    AdditionalFieldData form() const;
    // Checks name, table and type ("Укажите наименование поля", "Выберите таблицу", "Укажите тип
    // данных"), writes and closes; false when nothing was written.
    bool OkClick();
    qint64 savedFieldId() const { return m_savedId; }

    QLineEdit *eName, *eDesc, *eDefault;
    QComboBox *cbTable, *cbType;
    QSpinBox *eDefaultInt, *eSortOrder;
    QCheckBox *chActive;

private:
    void typeChanged();
    AppContext &m_ctx;
    int m_editId = 0;
    qint64 m_savedId = 0;
    QStackedWidget *m_defaults;
};

// "Дополнительные поля": the definitions of the salon's own fields.
class TAdditionalFieldsF : public QDialog {
    Q_OBJECT
public:
    explicit TAdditionalFieldsF(AppContext &ctx, QWidget *parent = nullptr);
    std::function<int(QDialog &)> runModal;
    TAdditionalFieldEditF &editWindow() { return *m_edit; }
    // Selects the tree node: 0 "[ВСЕ]", 1..3 the tables; lists its fields.
    void selectTable(int table);
    int currentFieldId() const;
    bool selectFieldRow(int fieldId);
    QString statusText(int panel) const;

public slots:
    void bAddClick();
    void bEditClick();
    void bDeleteClick();
    void bRefreshClick();

private:
    void reload();
    int selectedTable() const;
    int modal(QDialog &dlg);
    AppContext &m_ctx;
    TAdditionalFieldEditF *m_edit;

public:
    QTreeWidget *tvCategories;
    QTableView *DBAdvGrid1;
    QStatusBar *sStatusBar1;
    QLabel *m_panels[2];
};

} // namespace velvena
