/*
 * Shows the users in a grid over the shared USERS dataset and edits one of them at a time in a
 * modal card. The list prepares the card (empty, loaded or as a copy) before running it; the card
 * reads the user's row straight from the table, checks the input and writes through the dataset.
 * After an accepted card the list reloads and moves to the saved id. Descriptions take a shorter
 * path: the grid's memo editor hands the text to a callback that the list registers on the dataset
 * and withdraws when it is destroyed. The card's caption doubles as its add or edit state, so the
 * caption texts are part of the logic.
 */
#include "shell/UserWindows.h"

#include "core/AppContext.h"
#include "widgets/DialogButtons.h"
#include "core/DataModule.h"
#include "core/ErrorFile.h"
#include "core/EventLog.h"
#include "widgets/GridColumns.h"
#include "core/Users.h"
#include "queries/CatalogQueries.h"
#include "widgets/TextLimits.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStatusBar>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace velvena {

namespace {
// A text cell edited in a multi-line box (Enter makes a new line; leaving the box keeps it).
class MemoDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The type made here is what the other overrides rely on: they cast the editor to
    // QPlainTextEdit without a check, so a different widget has to be changed in all of them. The
    // parent owns the editor.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *editor = new QPlainTextEdit(parent);
        editor->setObjectName(QStringLiteral("memoEditor"));
        LimitPlainText(editor);
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // Takes the edit role, so the box starts from the value to be edited even if the cell
        // displays it differently.
        static_cast<QPlainTextEdit *>(editor)->setPlainText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QPlainTextEdit *>(editor)->toPlainText(), Qt::EditRole);
    }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Drops down below the cell, as tall as a few lines.
        QRect r = option.rect;
        // With the grid's 22-pixel rows this gives 22 * 4 = 88 pixels; a 15-pixel row would give
        // 60 and is raised to 80.
        r.setHeight(std::max(r.height() * 4, 80));
        editor->setGeometry(r);
    }
};
} // namespace

namespace {
// save() recognises adding by the first word of this caption, so rewording it means changing the
// test there too. The edit caption must not begin with that word.
const QString kAddCaption = QStringLiteral("Добавление нового пользователя");
const QString kEditCaption = QStringLiteral("Редактирование пользователя");
const QString kUsers = QStringLiteral("USERS");

QLineEdit *lineEdit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Starts from the full list of right columns and strikes out those that have a box. With columns
// A, B, C and boxes for A and C, the result is B. A newly added right therefore lands here by
// itself until it is given a box.
QStringList unboxedRightColumns()
{
    QStringList columns = userRightColumns();
    for (const RightGroup &g : rightGroups())
        for (const RightBox &r : g.rights)
            columns.removeAll(r.column);
    return columns;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The card

TUserEditF::TUserEditF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    // WindowPlacement uses the object name as the ini section for a window's position and size, so
    // a renamed window no longer finds its remembered place.
    setObjectName(QStringLiteral("TUserEditF"));
    setModal(true);
    resize(640, 520);

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));

    auto *personal = new QWidget;
    personal->setObjectName(QStringLiteral("tsPersonal"));
    eName = lineEdit("eName", personal);
    eDescription = lineEdit("eDescription", personal);
    eLogin = lineEdit("eLogin", personal);
    ePassword = lineEdit("ePassword", personal);
    ePassword->setEchoMode(QLineEdit::Password);
    ePassword->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    eHint = lineEdit("eHint", personal);
    chClearPassword = new QCheckBox(QStringLiteral("Удалить пароль"), personal);
    chClearPassword->setObjectName(QStringLiteral("chClearPassword"));
    chActive = new QCheckBox(QStringLiteral("Пользователь активен"), personal);
    chActive->setObjectName(QStringLiteral("chActive"));
    auto *top = new QFormLayout;
    top->addRow(QStringLiteral("Имя:"), eName);
    top->addRow(QStringLiteral("Описание:"), eDescription);
    auto *account = new QGroupBox(QStringLiteral("Учетные данные"), personal);
    auto *accountForm = new QFormLayout(account);
    accountForm->addRow(QStringLiteral("Логин:"), eLogin);
    accountForm->addRow(QStringLiteral("Пароль:"), ePassword);
    accountForm->addRow(QString(), chClearPassword);
    accountForm->addRow(QStringLiteral("Подсказка к паролю:"), eHint);
    auto *personalLayout = new QVBoxLayout(personal);
    personalLayout->addLayout(top);
    personalLayout->addWidget(account);
    personalLayout->addWidget(chActive);
    personalLayout->addStretch();
    pcMain->addTab(personal, QStringLiteral("Личные данные"));

    // One box per right of the table, named after its column, so the card can go from a box
    // to its column and back without a list of its own to keep in step.
    auto *rights = new QWidget;
    rights->setObjectName(QStringLiteral("tsRights"));
    auto *groupsHost = new QWidget;
    auto *groupsGrid = new QGridLayout(groupsHost);
    int n = 0;
    for (const RightGroup &g : rightGroups()) {
        auto *box = new QGroupBox(g.caption, groupsHost);
        auto *boxLayout = new QVBoxLayout(box);
        for (const RightBox &r : g.rights) {
            auto *check = new QCheckBox(r.caption, box);
            check->setObjectName(r.column);
            boxLayout->addWidget(check);
            // The list is just for lookup and looping; the boxes belong to their group boxes and
            // are destroyed with them.
            m_rightBoxes << check;
        }
        // Keeps the boxes at the top of the group when a neighbour in the same grid row is taller.
        boxLayout->addStretch();
        // Three groups to a row: the fifth group has n = 4 and goes to row 1, column 1.
        groupsGrid->addWidget(box, n / 3, n % 3);
        ++n;
    }
    auto *scroll = new QScrollArea(rights);
    // Lets the groups widen with the dialog; otherwise the host would stay at its own preferred
    // size inside the scroll area.
    scroll->setWidgetResizable(true);
    scroll->setWidget(groupsHost);
    auto *bSelectAll = new QPushButton(QStringLiteral("Выбрать все"), rights);
    bSelectAll->setObjectName(QStringLiteral("bSelectAll"));
    auto *bUnselectAll = new QPushButton(QStringLiteral("Убрать все"), rights);
    bUnselectAll->setObjectName(QStringLiteral("bUnselectAll"));
    auto *rightsButtons = new QHBoxLayout;
    rightsButtons->addWidget(bSelectAll);
    rightsButtons->addWidget(bUnselectAll);
    rightsButtons->addStretch();
    auto *rightsLayout = new QVBoxLayout(rights);
    rightsLayout->addWidget(scroll);
    rightsLayout->addLayout(rightsButtons);
    pcMain->addTab(rights, QStringLiteral("Права доступа"));

    QPushButton *bOk = nullptr;
    QPushButton *bCancel = nullptr;
    // Both pointers have to be set by this call, as the connections below use them.
    auto *buttons = MakeOkCancelRow(this, bOk, bCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcMain);
    layout->addLayout(buttons);

    connect(bSelectAll, &QPushButton::clicked, this, [this] { CheckUncheckAll(true); });
    connect(bUnselectAll, &QPushButton::clicked, this, [this] { CheckUncheckAll(false); });
    // Connected to toggled and not to clicked, so that unticking from code, as prepareNew() and
    // fill() do, also enables the password field again.
    connect(chClearPassword, &QCheckBox::toggled, this, &TUserEditF::clearPasswordToggled);
    // The dialog closes only after a successful save; a refusal leaves it open with the input
    // intact.
    connect(bOk, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

// Compares the exact column name and returns null for a right that has no box, so callers must be
// ready for that.
QCheckBox *TUserEditF::rightBox(const QString &column) const
{
    for (QCheckBox *box : m_rightBoxes)
        if (box->objectName() == column)
            return box;
    return nullptr;
}

// Works on the boxes alone. Rights held in m_unboxedRights are not touched, so a copied user keeps
// them whichever button is pressed.
void TUserEditF::CheckUncheckAll(bool ticked)
{
    for (QCheckBox *box : m_rightBoxes)
        box->setChecked(ticked);
}

void TUserEditF::clearPasswordToggled(bool on)
{
    // Typed text is dropped, so unticking the box again leaves an empty field, which for a loaded
    // user means that the password stays as it is.
    if (on)
        ePassword->clear();
    ePassword->setEnabled(!on);
}

// The list reuses one card for all its openings, so whatever the previous user left behind has to
// be reset here.
void TUserEditF::prepareNew()
{
    setWindowTitle(kAddCaption);
    // Zero stands for a user with no row yet; save() replaces it with the new id.
    m_userId = 0;
    for (QLineEdit *e : {eName, eLogin, eDescription, ePassword, eHint})
        e->clear();
    chActive->setChecked(true);
    CheckUncheckAll(false);
    // save() writes these rights when adding. Left over from an earlier copy or edit, they would
    // be granted to the new user without being visible on the card.
    m_unboxedRights.clear();
    chClearPassword->setChecked(false);
    chClearPassword->setEnabled(false);
    ePassword->setPlaceholderText(QStringLiteral("без пароля"));
    pcMain->setCurrentIndex(0);
    eName->setFocus();
}

bool TUserEditF::prepareEdit(int userId)
{
    return fill(userId, false);
}

bool TUserEditF::prepareCopy(int userId)
{
    return fill(userId, true);
}

// Shared by editing and copying. The card is changed only once the row has been read, and on false
// the callers do not open it.
bool TUserEditF::fill(int userId, bool asCopy)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    Database &d = db->database();
    QSqlQuery q;
    // The query may succeed and still find nothing, for instance when the user was deleted
    // meanwhile; next() is what tells that apart and moves to the row.
    if (!d.exec(QStringLiteral("SELECT * FROM users WHERE id = ?"), {userId}, &q) || !q.next())
        return false;
    const QSqlRecord row = q.record();
    // Only the fact that a password exists is carried on; the stored value itself is not put in
    // any field.
    const bool hasPassword = !row.value(QStringLiteral("password")).toString().isEmpty();

    setWindowTitle(asCopy ? kAddCaption : kEditCaption);
    // A copy has no id of its own, and together with the adding caption this makes save() append a
    // row and leave the source user alone.
    m_userId = asCopy ? 0 : userId;
    // A user "Анна" is offered as "Анна (копия)" when copied and as "Анна" when edited.
    eName->setText(row.value(QStringLiteral("sname")).toString() + (asCopy ? QStringLiteral(" (копия)") : QString()));
    eDescription->setText(row.value(QStringLiteral("description")).toString());
    eLogin->setText(row.value(QStringLiteral("login")).toString());
    eHint->setText(row.value(QStringLiteral("hint")).toString());
    chActive->setChecked(SqlDialect::boolFromDb(row.value(QStringLiteral("active"))));
    for (QCheckBox *box : m_rightBoxes)
        box->setChecked(SqlDialect::boolFromDb(row.value(box->objectName())));
    // Filled for an edit as well, but save() uses it just for adding.
    m_unboxedRights.clear();
    for (const QString &column : unboxedRightColumns())
        m_unboxedRights.insert(column, SqlDialect::boolFromDb(row.value(column)));

    ePassword->clear();
    chClearPassword->setChecked(false);
    chClearPassword->setEnabled(!asCopy && hasPassword);
    // The placeholder says what an empty field will do: keep the password of an edited user, or
    // leave the user without one.
    ePassword->setPlaceholderText(!asCopy && hasPassword ? QStringLiteral("без изменений")
                                                         : QStringLiteral("без пароля"));
    pcMain->setCurrentIndex(0);
    eName->setFocus();
    return true;
}

// Runs in a fixed order: input checks, the guard against locking everybody out, collecting the
// values, one write, then the event log. Nothing is written before the checks have passed.
bool TUserEditF::save()
{
    // Trimming serves this test only, so a name of blanks is refused while an accepted one is
    // stored as typed.
    if (eName->text().trimmed().isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Вы не указали имя пользователя"), MsgPlain);
        // The user may be on the rights tab; the field has to be on the visible page before it can
        // take the focus.
        pcMain->setCurrentIndex(0);
        eName->setFocus();
        return false;
    }
    if (eLogin->text().trimmed().isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Вы не указали логин пользователя"), MsgPlain);
        pcMain->setCurrentIndex(0);
        eLogin->setFocus();
        return false;
    }
    T_DB *db = m_ctx.db();
    if (!db)
        return false;

    // Read once, before the caption is changed further down, because the later steps still need to
    // know which kind of save this was.
    const bool adding = windowTitle().startsWith(QStringLiteral("Добавление"));
    // Adding is exempt: a new user saved as inactive takes nobody's access away.
    if (!adding && !chActive->isChecked()) {
        // A switched-off user cannot sign in: switching off oneself or the last active user
        // would lock everybody out at the next start.
        if (m_userId == m_ctx.vars.CurrentUserID) {
            ShowMsg(m_ctx, QStringLiteral("Нельзя отключить пользователя, под которым выполнен вход в программу"),
                    MsgWarning);
            return false;
        }
        // Tells a failed count from a real zero. Without it a database error would convert to 0
        // and be reported as the last active user.
        bool counted = false;
        const int others = db->database()
                               .scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE active <> 0 AND id <> ?"),
                                       {m_userId}, &counted)
                               .toInt();
        if (!counted) {
            LogError(m_ctx, db->database().lastError(), QStringLiteral("TUserEditF"));
            ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить пользователя"), MsgError);
            return false;
        }
        // With users 1 and 2 active, switching off 2 counts 1 other and is allowed; if 1 was
        // already inactive, the count is 0 and it is refused.
        if (others == 0) {
            ShowMsg(m_ctx, QStringLiteral("Нельзя отключить последнего активного пользователя"), MsgWarning);
            return false;
        }
    }
    const QString name = eName->text();
    QVariantMap values = {{QStringLiteral("sname"), name},
                          {QStringLiteral("description"), eDescription->text()},
                          {QStringLiteral("login"), eLogin->text()},
                          {QStringLiteral("hint"), eHint->text()},
                          {QStringLiteral("active"), chActive->isChecked()}};
    // Unticked boxes are written too, as false; otherwise a right could be granted but not taken
    // away.
    for (QCheckBox *box : m_rightBoxes)
        values.insert(box->objectName(), box->isChecked());
    // An edit leaves these columns out of the update, so rights that the card cannot show keep
    // their values.
    if (adding)
        for (auto it = m_unboxedRights.cbegin(); it != m_unboxedRights.cend(); ++it)
            values.insert(it.key(), it.value());
    // The order decides: the tick wins, then a typed password is stored hashed, then a new user
    // gets an empty one. An edit with the field left empty falls through all branches, so the
    // column is not part of the update.
    if (chClearPassword->isChecked())
        values.insert(QStringLiteral("password"), QString());
    else if (!ePassword->text().isEmpty())
        values.insert(QStringLiteral("password"), HashPassword(ePassword->text()));
    else if (adding)
        values.insert(QStringLiteral("password"), QString());

    SqlDataset &users = db->ds(kUsers);
    int id = m_userId;
    bool ok;
    if (adding) {
        const qint64 newId = users.append(values);
        // A positive id is the sign of success here; zero or less goes to the common error branch
        // below.
        ok = newId > 0;
        id = int(newId);
    } else {
        // An edit without a loaded user has id 0 and fails here before anything is sent to the
        // dataset.
        ok = m_userId > 0 && users.update(m_userId, values);
    }
    if (!ok) {
        LogError(m_ctx, users.lastError(), QStringLiteral("TUserEditF"));
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить пользователя"), MsgError);
        return false;
    }
    // The list reads this after the card closes, to find the row it should select.
    m_savedId = id;
    if (adding) {
        // After a user is added with id 17, the next save sees the edit caption and updates row
        // 17.
        m_userId = id;
        // Saving again from the same card must not add the user a second time.
        setWindowTitle(kEditCaption);
        WriteLog(m_ctx, QStringLiteral("Добавил нового пользователя ") + name);
    } else {
        WriteLog(m_ctx, QStringLiteral("Изменил данные пользователя %1 [%2]").arg(name).arg(id));
    }
    // The card lives on after closing, so the typed password is not kept in it, and a further save
    // without new input leaves the password alone.
    ePassword->clear();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The list

TUserGroupF::TUserGroupF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    AddModuleInfo(ctx, QStringLiteral("Список пользователей"), ctx.vars.AppVersion);
    setObjectName(QStringLiteral("TUserGroupF"));
    setWindowTitle(QStringLiteral("Список пользователей"));
    setModal(true);
    resize(560, 420);

    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("tbMain"));
    // The toolbar and the menu get separate actions bound to the same methods, so both routes
    // behave alike. The host widget owns each action and displays it.
    auto addAction = [this](QWidget *host, const char *name, const char *text, void (TUserGroupF::*slot)()) {
        auto *a = new QAction(QString::fromUtf8(text), host);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        host->addAction(a);
        return a;
    };
    addAction(tools, "tbAdd", "Добавить", &TUserGroupF::addUser);
    addAction(tools, "tbDelete", "Удалить", &TUserGroupF::deleteUser);
    addAction(tools, "tbEdit", "Изменить", &TUserGroupF::editUser);
    addAction(tools, "tbRefresh", "Обновить", &TUserGroupF::reload);

    pmUsers = new QMenu(this);
    pmUsers->setObjectName(QStringLiteral("pmUsers"));
    QAction *miEdit = addAction(pmUsers, "miEdit", "Изменить", &TUserGroupF::editUser);
    QFont bold = miEdit->font();
    bold.setBold(true);
    miEdit->setFont(bold);
    // Marks the entry that does the same as double-clicking a cell that cannot be edited in place.
    pmUsers->setDefaultAction(miEdit);
    addAction(pmUsers, "miCopy", "Создать копию", &TUserGroupF::copyUser);
    addAction(pmUsers, "miRefresh", "Обновить", &TUserGroupF::reload);
    addAction(pmUsers, "miDelete", "Удалить", &TUserGroupF::deleteUser);

    DBAdvGrid1 = new QTableView(this);
    DBAdvGrid1->setObjectName(QStringLiteral("DBAdvGrid1"));
    DBAdvGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBAdvGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without this policy the grid does not emit customContextMenuRequested, and the menu would
    // not appear.
    DBAdvGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    DBAdvGrid1->verticalHeader()->setDefaultSectionSize(22);
    DBAdvGrid1->horizontalHeader()->setStretchLastSection(true);
    sbMain = new QStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    layout->addWidget(DBAdvGrid1);
    layout->addWidget(sbMain);

    // Double-clicking an editable cell starts the editor in the grid, so the card is opened just
    // for the other cells; otherwise both would start at once.
    connect(DBAdvGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!(index.flags() & Qt::ItemIsEditable))
            editUser();
    });
    // For a scrolling view the position is relative to the viewport; mapping it from the grid
    // itself would shift the menu by the size of the headers.
    connect(DBAdvGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmUsers->popup(DBAdvGrid1->viewport()->mapToGlobal(at)); });
    // The description is edited in the grid, in a multi-line editor.
    m_memoDelegate = new MemoDelegate(DBAdvGrid1);
    DBAdvGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                | QAbstractItemView::SelectedClicked);
    // Without a database the window still opens, with an empty grid; the methods below test for it
    // themselves.
    if (T_DB *db = ctx.db()) {
        SqlDataset &users = db->ds(kUsers);
        // The callback holds a pointer to this window, which is why the destructor has to take it
        // off the dataset again.
        users.setFieldEditor(QStringLiteral("description"),
                             [this](int row, const QVariant &value) { return writeDescription(row, value); });
        DBAdvGrid1->setModel(users.viewModel());
        // Every reopening (also after a row is written) gives the grid a new model: lay it out again.
        connect(&users, &SqlDataset::opened, this, &TUserGroupF::layoutGrid);
        // The section is a logical index, so it matches the field position in the query even if
        // columns were moved on screen: with fields id, sname, a click on section 1 sorts by
        // sname. A section beyond the record is ignored.
        connect(DBAdvGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [db](int section) {
            SqlDataset &ds = db->ds(kUsers);
            if (ds.model() && section >= 0 && section < ds.model()->record().count())
                db->ADOSort(kUsers, ds.model()->record().fieldName(section));
        });
    }
}

TUserGroupF::~TUserGroupF()
{
    // USERS outlives the window: its grid cells are editable only while the window is there.
    if (T_DB *db = m_ctx.db())
        db->ds(kUsers).setFieldEditor(QStringLiteral("description"), {});
}

// Runs after each opening of the dataset. Columns are located by field name, so the layout does
// not depend on the order in which the query returns them.
void TUserGroupF::layoutGrid()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    SqlDataset &users = db->ds(kUsers);
    if (!users.model())
        return;
    static const QList<GridColumn> columns = {{QString(), QStringLiteral("№"), QString(), 30},
                                              {QStringLiteral("id"), QStringLiteral("ID"), QStringLiteral("id"), 50},
                                              {QStringLiteral("sname"), QStringLiteral("Пользователь"),
                                               QStringLiteral("sname"), 200},
                                              {QStringLiteral("description"), QStringLiteral("Описание"),
                                               QStringLiteral("description"), 240}};
    ApplyGridColumns(*DBAdvGrid1, columns, [&users](const QString &field) { return users.fieldIndex(field); });
    const int description = users.fieldIndex(QStringLiteral("description"));
    // Set again each time because the delegate is tied to a column number, not to a field; a query
    // without this field gives -1 and is skipped.
    if (description >= 0)
        DBAdvGrid1->setItemDelegateForColumn(description, m_memoDelegate);
}

// Called with the new text of a description cell. It saves that one column at once, without the
// card, and logs the change in the same words as the card does.
bool TUserGroupF::writeDescription(int row, const QVariant &value)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    SqlDataset &users = db->ds(kUsers);
    // The id and name are taken before the update: writing reopens the dataset, after which the
    // same row number may belong to another user.
    const int id = users.value(row, QStringLiteral("id")).toInt();
    const QString name = users.value(row, QStringLiteral("sname")).toString();
    if (id <= 0)
        return false;
    if (!users.update(id, {{QStringLiteral("description"), value.toString()}})) {
        LogError(m_ctx, users.lastError(), QStringLiteral("TUserGroupF"));
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить пользователя"), MsgError);
        return false;
    }
    WriteLog(m_ctx, QStringLiteral("Изменил данные пользователя %1 [%2]").arg(name).arg(id));
    // The reopened dataset brings a new model and the grid loses its current row, so the edited
    // user is found again by id.
    selectUser(id);
    return true;
}

// Loading happens here and not in the constructor, so a window that is created but not shown reads
// no users.
void TUserGroupF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    reload();
}

void TUserGroupF::reload()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    // Passes the current row number, or 0 when nothing is selected, and gets back the row to make
    // current; a negative result selects none.
    const int row = LoadAllUsers(*db, DBAdvGrid1->currentIndex().isValid() ? DBAdvGrid1->currentIndex().row() : 0);
    SqlDataset &users = db->ds(kUsers);
    // The name column receives the cursor; if the field is missing, -1 is raised to 0 and the
    // first column is used.
    if (row >= 0 && users.viewModel())
        DBAdvGrid1->setCurrentIndex(users.viewModel()->index(row, std::max(0, users.fieldIndex(QStringLiteral("sname")))));
    sbMain->showMessage(QStringLiteral("Всего: %1").arg(shownCount()));
}

int TUserGroupF::shownCount() const
{
    T_DB *db = m_ctx.db();
    return db ? db->ds(kUsers).recordCount() : 0;
}

QString TUserGroupF::statusText() const
{
    return sbMain->currentMessage();
}

// Looks the id up in the row the grid shows. Zero works as "no user" because the actions go on
// only with an id above 0.
int TUserGroupF::currentUserId() const
{
    T_DB *db = m_ctx.db();
    const QModelIndex current = DBAdvGrid1->currentIndex();
    if (!db || !current.isValid())
        return 0;
    SqlDataset &users = db->ds(kUsers);
    const int c = users.fieldIndex(QStringLiteral("id"));
    return c < 0 ? 0 : users.viewModel()->index(current.row(), c).data().toInt();
}

// Searches the loaded rows from the top. If the id is not among them, the current row stays where
// it was and the result is false.
bool TUserGroupF::selectUser(int userId)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    SqlDataset &users = db->ds(kUsers);
    QAbstractItemModel *model = users.viewModel();
    const int c = users.fieldIndex(QStringLiteral("id"));
    if (!model || c < 0)
        return false;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, c).data().toInt() == userId) {
            DBAdvGrid1->setCurrentIndex(model->index(row, std::max(0, users.fieldIndex(QStringLiteral("sname")))));
            return true;
        }
    return false;
}

// The window is the card's parent and destroys it. As the same card comes back each time, one of
// its prepare methods has to be called before it is shown.
TUserEditF *TUserGroupF::card()
{
    if (!m_card)
        m_card = new TUserEditF(m_ctx, this);
    return m_card;
}

void TUserGroupF::runCard()
{
    if (card()->exec() == QDialog::Accepted) {
        // Reload comes first, since a new user is not in the grid before it. Reloading keeps the
        // row number only, so with the cursor on row 2 and the new user on row 5 it is
        // selectUser() that moves to the right one.
        reload();
        selectUser(card()->savedUserId());
    }
}

void TUserGroupF::addUser()
{
    card()->prepareNew();
    runCard();
}

void TUserGroupF::editUser()
{
    const int id = currentUserId();
    // When the row can no longer be read the card is not opened, so it cannot show one user's data
    // under another's id.
    if (id > 0 && card()->prepareEdit(id))
        runCard();
}

void TUserGroupF::copyUser()
{
    const int id = currentUserId();
    if (id > 0 && card()->prepareCopy(id))
        runCard();
}

void TUserGroupF::deleteUser()
{
    T_DB *db = m_ctx.db();
    if (!db || shownCount() == 0)
        return;
    const int id = currentUserId();
    if (id <= 0)
        return;
    // Deleting oneself would leave the session with a user that no longer exists and so
    // without any right at all.
    if (id == m_ctx.vars.CurrentUserID) {
        ShowMsg(m_ctx, QStringLiteral("Нельзя удалить пользователя, под которым выполнен вход в программу"), MsgWarning);
        return;
    }
    Database &d = db->database();
    // The two counts serve the wording of the question; they do not prevent the deletion.
    const int logs = d.scalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE user_id = ?"), {id}).toInt();
    // One condition with OR counts a task once even if the user is both author and responsible: 3
    // authored and 2 assigned, with 1 in common, give 4.
    const int tasks =
        d.scalar(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE responsible_id = ? OR author_id = ?"), {id, id}).toInt();
    QString question = QStringLiteral("Вы действительно хотите удалить данного пользователя?");
    if (logs > 0 || tasks > 0)
        question += QStringLiteral("\nЗаписи истории событий (%1) и задачи (%2) этого пользователя останутся без "
                                   "пользователя.")
                        .arg(logs)
                        .arg(tasks);
    if (!AskYesNo(m_ctx, question))
        return;
    SqlDataset &users = db->ds(kUsers);
    if (!users.remove(id)) {
        LogError(m_ctx, users.lastError(), QStringLiteral("TUserGroupF"));
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить пользователя"), MsgError);
    }
    // Done after a failure too, so that the grid and the total show what the table holds now.
    reload();
}

void OpenUsersWindow(AppContext &ctx, QWidget *owner)
{
    if (!CheckAccessOrWarn(ctx, QStringLiteral("canAppChangeSettings")))
        return;
    // The window lives on the stack for the length of exec(). Leaving the function runs its
    // destructor, which ends description editing on USERS, and the next opening starts with a new
    // card.
    TUserGroupF window(ctx, owner);
    window.exec();
}

} // namespace velvena
