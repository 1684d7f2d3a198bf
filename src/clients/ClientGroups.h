#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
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

// ---- Client categories (table groups) ----

struct ClientGroupData {
    int id = 0; // 0 for a new category
    QString name, fullName, description;
    int order = 0;
    bool active = true;
    int groupInt = 0, needBalance = 0, discount = 0;
    int parentId = 0; // 0: top level
    bool operator==(const ClientGroupData &) const = default;
};

// The first item of the parent list.
inline const QString kRootLevelItem = QStringLiteral("<Корневой уровень>");

std::optional<ClientGroupData> ReadClientGroup(T_DB &db, int groupId);
// "<Корневой уровень>", then "<id>: <name>" of every category in id order. For a category being
// edited, neither it nor a category below it is offered: a category inside itself would drop out
// of the client base's tree with everything under it.
QStringList ClientGroupParentList(T_DB &db, int editedGroupId = 0);
// Writes the category through GROUPS (a new one for id 0) and logs "Добавил категорию клиентов
// <name>" or "Изменил категорию клиентов <name> [<id>]". Its id, or -1 when it was not written.
qint64 SaveClientGroup(T_DB &db, const ClientGroupData &data);
// How many clients the category holds; -1 when it cannot be read.
int CountClientsInGroup(T_DB &db, int groupId);
QString DeleteClientGroupQuestion(int clients);
// Deletes the category by id. Its clients stay, with the id of the category that is gone.
bool DeleteClientGroup(T_DB &db, int groupId);

// "Добавление категории" / "Редактирование категории": one category; the caption decides what OK does.
class TClientGroupEditF : public QDialog {
    Q_OBJECT
public:
    explicit TClientGroupEditF(AppContext &ctx, QWidget *parent = nullptr);
    void StartNew();
    bool StartEdit(int groupId);
    ClientGroupData form() const;
    // "OK": a name is needed ("Вы не указали наименование"); writes and closes. False when nothing
    // was written.
    bool OkClick();
    qint64 savedGroupId() const { return m_savedId; }

    QLineEdit *eName, *eFullName, *eDescription;
    QSpinBox *eOrder, *eNeedBalance, *eDiscount, *eGroupInt;
    QCheckBox *chActive;
    QComboBox *cbParent;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    AppContext &m_ctx;
    int m_editId = 0;
    qint64 m_savedId = 0;
};

// "Категории": the client categories.
class TClientGroupF : public QDialog {
    Q_OBJECT
public:
    explicit TClientGroupF(AppContext &ctx, QWidget *parent = nullptr);
    ~TClientGroupF() override;

    std::function<int(QDialog &)> runModal;
    TClientGroupEditF &editWindow() { return *m_edit; }
    int currentGroupId() const;
    bool selectGroupRow(int groupId);
    QString statusText() const;

public slots:
    void bAddClick();
    void bEditClick();
    void bDeleteClick();
    void bRefreshClick();

private:
    void reload();
    int modal(QDialog &dlg);

    AppContext &m_ctx;
    TClientGroupEditF *m_edit;

public:
    QTableView *DBAdvGrid1;
    QStatusBar *sStatusBar1;
    QLabel *m_status;
};

} // namespace velvena
