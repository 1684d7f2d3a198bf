/*
 * Builds and runs the client card dialog and the small list from which the client's inviter is
 * picked. StartNew or StartEdit sets the window title, which decides between a new and a stored
 * client, then setForm puts the data into the widgets and showEvent runs FormShow to set rights,
 * tabs and header. OkClick takes the widgets back through form(), validates, writes the row and
 * the additional fields in one transaction, and stores or deletes the photo after that. The row as
 * opened stays in m_loaded as the base for form(), while m_listsClient and m_filledTabs track
 * whose lists are shown and which tabs have been filled. TReferalSelectF writes the picked inviter
 * straight into the card, or hands it to a callback.
 */
#include "ClientCard.h"

#include "AdditionalFieldsControl.h"
#include "core/AppContext.h"
#include "core/ClientPhoto.h"
#include "core/DataModule.h"
#include "core/SafeFiles.h"
#include "core/SettingsStore.h"
#include "core/Utils.h"
#include "core/Users.h"
#include "queries/BonusQueries.h"
#include "queries/ClientQueries.h"
#include "core/database/SqlDialect.h"
#include "widgets/ListCells.h"
#include "widgets/StockGrid.h"
#include <QStyledItemDelegate>
#include "queries/PickLists.h"
#include "core/database/QueryCore.h"
#include "SmsHttp.h"
#include "core/ErrorFile.h"
#include "core/Messages.h"
#include "core/WindowOpeners.h"
#include "widgets/TextLimits.h"

#include <QAction>
#include <QButtonGroup>
#include <QStandardItemModel>
#include <QStyle>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QInputDialog>
#include <QMenu>
#include <QUrl>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace velvena {

namespace {

// Stored date-times shown in the card's fixed Russian form.
class DateTimeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Runs at painting time, so the model keeps the raw value. A value that gives no valid
    // date-time shows as an empty cell.
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        const QDateTime dt = SqlDialect::dateTimeFromDb(value);
        return dt.isValid() ? dt.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString();
    }
};

// The object name is what the grid can be found by from outside. Whole rows are selected and cells
// cannot be typed into. The grid has no model until showDataset gives it one.
QTableView *readOnlyGrid(const QString &name, QWidget *parent)
{
    auto *g = new QTableView(parent);
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// Shows the dataset on the grid with these columns; date columns in the card's form.
void showDataset(QTableView *grid, SqlDataset &ds, const QList<StockGridColumn> &columns, const QStringList &dateFields)
{
    // A closed dataset takes the model off the grid, so rows of an earlier client do not stay on
    // screen. The columns are set up only after the model is in place, because a table view has no
    // columns without one.
    grid->setModel(ds.isOpen() ? ds.viewModel() : nullptr);
    if (!ds.isOpen())
        return;
    ApplyGridColumns(*grid, ds, columns);
    for (const QString &f : dateFields) {
        // The delegate is set by column number, so the field is looked up in the dataset first. A
        // field the dataset lacks gives a negative index and is skipped. The grid is the
        // delegate's parent because a view does not take ownership of its delegates.
        const int c = ds.fieldIndex(f);
        if (c >= 0)
            grid->setItemDelegateForColumn(c, new DateTimeDelegate(grid));
    }
    FitGridColumns(*grid);
}

} // namespace


namespace {

// The date edits show this day as empty: the zero date the card stores for "no date".
const QDate kNoDate(1899, 12, 30);
// Must not be an empty string: Qt takes an empty special value text as "no special text" and would
// then show the minimum date itself.
const QString kEmptyDateText = QStringLiteral("  .  .    ");
// Both photo loaders compare with ">", so a picture of exactly 1200000 bytes is still taken and
// one of 1200001 is refused.
constexpr qint64 kMaxPhotoBytes = 1200000;
constexpr int kPhotoDownloadTimeoutMs = 15000;

// Qt shows the special text only while the value equals the minimum, so the minimum and the
// starting date are both kNoDate. Code that reads such an edit has to turn kNoDate back into an
// invalid date, as form() and FormShow do.
QDateEdit *dateEdit(const QString &name, QWidget *parent)
{
    auto *e = new QDateEdit(parent);
    e->setObjectName(name);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setMinimumDate(kNoDate);
    e->setSpecialValueText(kEmptyDateText);
    e->setCalendarPopup(true);
    e->setDate(kNoDate);
    return e;
}

// A spin box starts with the range 0 to 99 and clamps what setValue gives it, so the range is
// widened here before any client's figures arrive. Negative values are allowed unless the caller
// passes another minimum.
QSpinBox *numberEdit(const QString &name, QWidget *parent, int min = -99999999)
{
    auto *e = new QSpinBox(parent);
    e->setObjectName(name);
    e->setRange(min, 99999999);
    return e;
}

// Whole days from `then` to `now`.
qint64 daysSince(const QDateTime &then, const QDateTime &now)
{
    // Counts full 24-hour spans, not calendar days: 47 hours are 169200 s, and 169200 / 86400
    // gives 1. The division cuts toward zero, so a `then` less than a day ahead of `now` gives 0
    // and one further ahead gives a negative number.
    return then.secsTo(now) / 86400;
}

} // namespace

// buildUi has to come first: the lines after it measure, select and limit widgets that it creates.
// The AddField values are taken from widgets of the card.
TAddClientF::TAddClientF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    AddModuleInfo(ctx, QStringLiteral("Клиенты"), QStringLiteral("2.0"), QStringLiteral("04/09/2018"));
    setObjectName(QStringLiteral("TAddClientF"));
    buildUi();
    AddFieldEditWidth = cbSourceIn->width();
    AddFieldSpinEditWidth = eDiscount->width();
    AddFieldEditLeft = cbSourceIn->x();
    Referal_id = 0;
    pcMain->setCurrentWidget(tabMain);
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

// Creates the widgets and their connections once, without client data. setForm fills in the values
// later, and FormShow decides which tabs and buttons the user gets. The signals are connected near
// the end, when the widgets their handlers touch exist.
void TAddClientF::buildUi()
{
    resize(720, 560);
    auto *outer = new QVBoxLayout(this);

    // Header: photo, name, phone, when the client came.
    auto *header = new QHBoxLayout;
    pPhoto = new QLabel(NoPhotoCaption(), this);
    pPhoto->setObjectName(QStringLiteral("pPhoto"));
    pPhoto->setFixedSize(96, 96);
    pPhoto->setAlignment(Qt::AlignCenter);
    pPhoto->setFrameShape(QFrame::StyledPanel);
    pPhoto->setWordWrap(true);
    // The picture label is a child of the caption label and covers it completely. While it has no
    // pixmap the caption shows through, so showPhoto has to switch the two together.
    iPhoto = new QLabel(pPhoto);
    iPhoto->setObjectName(QStringLiteral("iPhoto"));
    iPhoto->setGeometry(0, 0, 96, 96);
    iPhoto->setScaledContents(true);
    // The photo's buttons show while the pointer is over the photo.
    auto *photoArea = new QWidget(this);
    photoArea->setObjectName(QStringLiteral("pPhotoArea"));
    // Two widgets are watched for one effect: entering the photo shows the buttons, leaving the
    // whole area hides them. The buttons stand beside the photo, so hiding them on leaving the
    // photo alone would take them away just as the pointer moves to them.
    photoArea->installEventFilter(this);
    pPhoto->setParent(photoArea);
    pPhoto->installEventFilter(this);
    bLoadImage = new QToolButton(this);
    bLoadImage->setObjectName(QStringLiteral("bLoadImage"));
    bLoadImage->setToolTip(QStringLiteral("Открыть файл"));
    bLoadImage->setText(QStringLiteral("…"));
    // With this mode a click on the button's face emits clicked(), which opens the file dialog,
    // and only the arrow beside it opens the menu with the two sources.
    bLoadImage->setPopupMode(QToolButton::MenuButtonPopup);
    pmLoadPhoto = new QMenu(bLoadImage);
    pmLoadPhoto->setObjectName(QStringLiteral("pmLoadPhoto"));
    QAction *fromFile = pmLoadPhoto->addAction(QStringLiteral("Загрузить с компьютера..."));
    fromFile->setObjectName(QStringLiteral("N1"));
    QAction *fromLink = pmLoadPhoto->addAction(QStringLiteral("Загрузить по ссылке..."));
    fromLink->setObjectName(QStringLiteral("N2"));
    bLoadImage->setMenu(pmLoadPhoto);
    connect(fromFile, &QAction::triggered, this, [this] { bLoadImageClick(); });
    connect(fromLink, &QAction::triggered, this, [this] { N2Click(); });
    bClearImage = new QToolButton(this);
    bClearImage->setObjectName(QStringLiteral("bClearImage"));
    bClearImage->setToolTip(QStringLiteral("Убрать фото"));
    bClearImage->setText(QStringLiteral("×"));
    connect(bClearImage, &QToolButton::clicked, this, &TAddClientF::bClearImageClick);
    auto *photoButtons = new QVBoxLayout;
    photoButtons->addWidget(bLoadImage);
    photoButtons->addWidget(bClearImage);
    photoButtons->addStretch();
    auto *photoLayout = new QHBoxLayout(photoArea);
    photoLayout->setContentsMargins(0, 0, 0, 0);
    photoLayout->addWidget(pPhoto);
    photoLayout->addLayout(photoButtons);
    // Room for the buttons whether they show or not, so that the names beside do not jump.
    photoArea->setFixedWidth(96 + 6 + bLoadImage->sizeHint().width() + 12);
    bLoadImage->hide();
    bClearImage->hide();
    header->addWidget(photoArea);
    auto *names = new QVBoxLayout;
    lClientName = new QLabel(this);
    lClientName->setObjectName(QStringLiteral("lClientName"));
    // The text is read as HTML, so a client's name must go through toHtmlEscaped() before it is
    // set. Otherwise a name holding "<" or "&" would be taken for markup.
    lClientName->setTextFormat(Qt::RichText);
    QFont big = lClientName->font();
    big.setPointSize(big.pointSize() + 4);
    lClientName->setFont(big);
    lClientPhone = new QLabel(this);
    lClientPhone->setObjectName(QStringLiteral("lClientPhone"));
    lAddToBase = new QLabel(this);
    lAddToBase->setObjectName(QStringLiteral("lAddToBase"));
    lAddToBase->setTextFormat(Qt::RichText);
    lBirthday = new QLabel(QStringLiteral("Сегодня День Рождения!"), this);
    lBirthday->setObjectName(QStringLiteral("lBirthday"));
    lBirthday->setStyleSheet(QStringLiteral("color: #30ce09; font-weight: bold;"));
    lBirthday->setCursor(Qt::PointingHandCursor);
    lBirthday->hide();
    // A label has no click signal. The greeting is sent from eventFilter when the mouse button is
    // released over it.
    lBirthday->installEventFilter(this);
    names->addWidget(lClientName);
    names->addWidget(lClientPhone);
    names->addWidget(lAddToBase);
    names->addWidget(lBirthday);
    names->addStretch();
    header->addLayout(names, 1);
    outer->addLayout(header);

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    // Every tab stays in sight (the developer preview adds two): the card widens rather than
    // hiding tabs behind scroll arrows.
    pcMain->setUsesScrollButtons(false);
    outer->addWidget(pcMain, 1);

    // ---- Общая информация ----
    tabMain = new QWidget;
    tabMain->setObjectName(QStringLiteral("tabMain"));
    auto *mainGrid = new QGridLayout(tabMain);
    auto *form = new QFormLayout;
    eName = new QLineEdit(tabMain);
    eName->setObjectName(QStringLiteral("eName"));
    ePhone = new QLineEdit(tabMain);
    ePhone->setObjectName(QStringLiteral("ePhone"));
    // Holds back typing and pasting only. setText is not stopped by a validator, so a stored phone
    // with other characters still appears as it was read.
    ePhone->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ePhone));
    form->addRow(QStringLiteral("ФИО *"), eName);
    form->addRow(QStringLiteral("Телефон *"), ePhone);
    auto *genders = new QHBoxLayout;
    // A button group is exclusive by default: checking one button unchecks the others. setForm
    // therefore only checks the right one.
    auto *genderGroup = new QButtonGroup(this);
    auto genderButton = [&](const QString &name, const QString &text) {
        auto *b = new QToolButton(tabMain);
        b->setObjectName(name);
        b->setText(text);
        b->setCheckable(true);
        genderGroup->addButton(b);
        genders->addWidget(b);
        return b;
    };
    bGenderMale = genderButton(QStringLiteral("bGenderMale"), QStringLiteral("Мужской"));
    bGenderFemale = genderButton(QStringLiteral("bGenderFemale"), QStringLiteral("Женский"));
    // Stands for "no gender". In an exclusive group the user cannot uncheck the last button and
    // code cannot simply clear it, so setForm checks this hidden one instead, and form() then
    // returns an empty gender.
    bGenderNone = genderButton(QStringLiteral("bGenderNone"), QStringLiteral("Не указан"));
    bGenderNone->hide();
    genders->addStretch();
    form->addRow(QStringLiteral("Пол"), genders);
    cbGroup = new QComboBox(tabMain);
    cbGroup->setObjectName(QStringLiteral("cbGroup"));
    form->addRow(QStringLiteral("Категория *"), cbGroup);
    eBirthday = dateEdit(QStringLiteral("eBirthday"), tabMain);
    form->addRow(QStringLiteral("Дата рождения"), eBirthday);
    eAdress = new QLineEdit(tabMain);
    eAdress->setObjectName(QStringLiteral("eAdress"));
    form->addRow(QStringLiteral("Адрес"), eAdress);
    eCity = new QLineEdit(tabMain);
    eCity->setObjectName(QStringLiteral("eCity"));
    form->addRow(QStringLiteral("Город"), eCity);
    eEmail = new QLineEdit(tabMain);
    eEmail->setObjectName(QStringLiteral("eEmail"));
    form->addRow(QStringLiteral("Электронная почта"), eEmail);
    eContacts = new QLineEdit(tabMain);
    eContacts->setObjectName(QStringLiteral("eContacts"));
    form->addRow(QStringLiteral("Прочие контакты"), eContacts);
    mainGrid->addLayout(form, 0, 0, 2, 1);

    auto *mailing = new QGroupBox(QStringLiteral("РАССЫЛКИ"), tabMain);
    auto *mailingLayout = new QVBoxLayout(mailing);
    chNotifySMS = new QCheckBox(QStringLiteral("SMS"), mailing);
    chNotifySMS->setObjectName(QStringLiteral("chNotifySMS"));
    chNotifyEmail = new QCheckBox(QStringLiteral("E-mail"), mailing);
    chNotifyEmail->setObjectName(QStringLiteral("chNotifyEmail"));
    chIsBlocked = new QCheckBox(QStringLiteral("В черном списке"), mailing);
    chIsBlocked->setObjectName(QStringLiteral("chIsBlocked"));
    mailingLayout->addWidget(chNotifySMS);
    mailingLayout->addWidget(chNotifyEmail);
    mailingLayout->addWidget(chIsBlocked);
    mainGrid->addWidget(mailing, 0, 1);

    auto *balance = new QGroupBox(QStringLiteral("БАЛАНС КЛИЕНТА"), tabMain);
    auto *balanceForm = new QFormLayout(balance);
    // The minimum comes from the last argument and the maximum is lowered right after, which gives
    // 0 to 100, the range that editing in the list accepts for a discount.
    eDiscount = numberEdit(QStringLiteral("eDiscount"), balance, 0);
    eDiscount->setMaximum(100);
    eBalance = numberEdit(QStringLiteral("eBalance"), balance);
    eDebt = numberEdit(QStringLiteral("eDebt"), balance);
    eBonuses = numberEdit(QStringLiteral("eBonuses"), balance);
    chDontUseBonuses = new QCheckBox(QStringLiteral("Не начислять"), balance);
    chDontUseBonuses->setObjectName(QStringLiteral("chDontUseBonuses"));
    chDontUseBonuses->setToolTip(QStringLiteral("Не начислять бонусы"));
    balanceForm->addRow(QStringLiteral("Скидка, %"), eDiscount);
    balanceForm->addRow(QStringLiteral("Баланс, руб"), eBalance);
    balanceForm->addRow(QStringLiteral("Долг, руб"), eDebt);
    auto *bonusRow = new QHBoxLayout;
    bonusRow->addWidget(eBonuses);
    bonusRow->addWidget(chDontUseBonuses);
    balanceForm->addRow(QStringLiteral("Бонусы"), bonusRow);
    mainGrid->addWidget(balance, 1, 1);
    // The pages are created without a parent. addTab makes the tab widget their owner, which is
    // why nothing here deletes them.
    pcMain->addTab(tabMain, QStringLiteral("Общая информация"));

    // ---- Дополнительно ----
    tabAdditional = new QWidget;
    tabAdditional->setObjectName(QStringLiteral("tabAdditional"));
    auto *addForm = new QFormLayout(tabAdditional);
    cbSourceIn = new QComboBox(tabAdditional);
    cbSourceIn->setObjectName(QStringLiteral("cbSourceIn"));
    // Lets a source be typed that is not in the settings' list. It also lets setForm show a stored
    // source that has since left the list, as setCurrentText on a box that is not editable ignores
    // unknown texts.
    cbSourceIn->setEditable(true);
    addForm->addRow(QStringLiteral("Источник клиента"), cbSourceIn);
    eReferal = new QLineEdit(tabAdditional);
    eReferal->setObjectName(QStringLiteral("eReferal"));
    // The inviter is never typed. The id in Referal_id is what gets saved, and this field only
    // shows the name that goes with it, so free text would have no id behind it.
    eReferal->setReadOnly(true);
    QAction *pickReferal = eReferal->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                               QLineEdit::TrailingPosition);
    pickReferal->setObjectName(QStringLiteral("bPickReferal"));
    connect(pickReferal, &QAction::triggered, this, [this] {
        // The picker is modal and lives on the stack for one choice. Mode and card must be set
        // before exec(), since a double click writes the result into the card directly.
        // eFindChange is called by hand because no text has changed yet and the list would open
        // empty.
        TReferalSelectF picker(m_ctx, this);
        picker.Mode = QStringLiteral("AddClientF");
        picker.card = this;
        picker.eFindChange();
        picker.exec();
    });
    eReferal->setToolTip(QStringLiteral("Вы можете указать того, кто пригласил клиента в Ваш салон"));
    addForm->addRow(QStringLiteral("Пригласивший"), eReferal);
    eProfession = new QLineEdit(tabAdditional);
    eProfession->setObjectName(QStringLiteral("eProfession"));
    addForm->addRow(QStringLiteral("Предпочтения"), eProfession);
    eComment = new QLineEdit(tabAdditional);
    eComment->setObjectName(QStringLiteral("eComment"));
    addForm->addRow(QStringLiteral("Комментарий"), eComment);
    auto *lastRow = new QHBoxLayout;
    eLastVisite = dateEdit(QStringLiteral("eLastVisite"), tabAdditional);
    // Locked until the pencil button is pressed, so that the date is not changed by accident. The
    // button stays down while editing is on, and pressing it again locks the field.
    eLastVisite->setEnabled(false);
    bLastVisiteEdit = new QToolButton(tabAdditional);
    bLastVisiteEdit->setObjectName(QStringLiteral("bLastVisiteEdit"));
    bLastVisiteEdit->setText(QStringLiteral("✎"));
    bLastVisiteEdit->setCheckable(true);
    connect(bLastVisiteEdit, &QToolButton::toggled, eLastVisite, &QWidget::setEnabled);
    lastRow->addWidget(eLastVisite, 1);
    lastRow->addWidget(bLastVisiteEdit);
    addForm->addRow(QStringLiteral("Последний визит"), lastRow);
    ScrollBoxAddFields = new QScrollArea(tabAdditional);
    ScrollBoxAddFields->setObjectName(QStringLiteral("ScrollBoxAddFields"));
    ScrollBoxAddFields->setWidgetResizable(true);
    ScrollBoxAddFields->setVisible(m_ctx.vars.AdditionalFieldsEnabled);
    addForm->addRow(ScrollBoxAddFields);
    pcMain->addTab(tabAdditional, QStringLiteral("Дополнительно"));

    tabSubsriptions = new QWidget;
    tabSubsriptions->setObjectName(QStringLiteral("tabSubsriptions"));
    GridSubscriptions = readOnlyGrid(QStringLiteral("GridSubscriptions"), tabSubsriptions);
    (new QVBoxLayout(tabSubsriptions))->addWidget(GridSubscriptions);
    pcMain->addTab(tabSubsriptions, QStringLiteral("Абонементы"));

    // ---- История визитов ----
    tabVisits = new QWidget;
    tabVisits->setObjectName(QStringLiteral("tabVisits"));
    auto *visits = new QVBoxLayout(tabVisits);
    GridWorks = new QTableView(tabVisits);
    GridWorks->setObjectName(QStringLiteral("GridWorks"));
    GridWorks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridWorks->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridWorks->horizontalHeader()->setStretchLastSection(true);
    sbVisits = new QStatusBar(tabVisits);
    sbVisits->setObjectName(QStringLiteral("sbVisits"));
    sbVisits->setSizeGripEnabled(false);
    visits->addWidget(GridWorks);
    visits->addWidget(sbVisits);
    pcMain->addTab(tabVisits, QStringLiteral("История визитов"));

    // ---- Статистика ----
    tabStat = new QWidget;
    tabStat->setObjectName(QStringLiteral("tabStat"));
    auto *stat = new QFormLayout(tabStat);
    auto statLabel = [&](const QString &name, const QString &caption) {
        auto *l = new QLabel(tabStat);
        l->setObjectName(name);
        stat->addRow(caption, l);
        return l;
    };
    lStatLastVisit = statLabel(QStringLiteral("lStatLastVisit"), QStringLiteral("Последний визит"));
    lStatVisits = statLabel(QStringLiteral("lStatVisits"), QStringLiteral("Количество визитов"));
    lStatMiddleCheck = statLabel(QStringLiteral("lStatMiddleCheck"), QStringLiteral("Средний чек"));
    lStatSummCheck = statLabel(QStringLiteral("lStatSummCheck"), QStringLiteral("Общий чек"));
    lStatBonusesGet = statLabel(QStringLiteral("lStatBonusesGet"), QStringLiteral("Бонусов получено"));
    lStatBonusesSpent = statLabel(QStringLiteral("lStatBonusesSpent"), QStringLiteral("Бонусов потрачено"));
    lStatLikeMaster = statLabel(QStringLiteral("lStatLikeMaster"), QStringLiteral("Любимый мастер"));
    lStatLikeService = statLabel(QStringLiteral("lStatLikeService"), QStringLiteral("Любимая услуга"));
    pcMain->addTab(tabStat, QStringLiteral("Статистика"));

    tabReferals = new QWidget;
    tabReferals->setObjectName(QStringLiteral("tabReferals"));
    auto *ref = new QVBoxLayout(tabReferals);
    lNoReferals = new QLabel(QStringLiteral("Приглашенных клиентов нет"), tabReferals);
    lNoReferals->setObjectName(QStringLiteral("lNoReferals"));
    ref->addWidget(lNoReferals);
    GridReferals = readOnlyGrid(QStringLiteral("GridReferals"), tabReferals);
    GridReferals->hide();
    ref->addWidget(GridReferals, 1);
    pcMain->addTab(tabReferals, QStringLiteral("Приглашенные клиенты"));
    tabBonuses = new QWidget;
    tabBonuses->setObjectName(QStringLiteral("tabBonuses"));
    GridBonuses = readOnlyGrid(QStringLiteral("GridBonuses"), tabBonuses);
    (new QVBoxLayout(tabBonuses))->addWidget(GridBonuses);
    pcMain->addTab(tabBonuses, QStringLiteral("История бонусов"));
    // This page is added like the others and hidden or shown by FormShow. Tabs are hidden rather
    // than removed, so their order stays fixed and indexOf() keeps finding them.
    tabNoneAccess = new QWidget;
    tabNoneAccess->setObjectName(QStringLiteral("tabNoneAccess"));
    auto *none = new QVBoxLayout(tabNoneAccess);
    none->addWidget(new QLabel(QStringLiteral("У вас нет прав на редактирование данных клиента"), tabNoneAccess));
    pcMain->addTab(tabNoneAccess, QStringLiteral("Нет доступа"));

    // ---- Buttons ----
    auto *buttons = new QHBoxLayout;
    chSaveAndNewRecord = new QCheckBox(QStringLiteral("Сохранить данные и создать новую запись с этим клиентом"), this);
    chSaveAndNewRecord->setObjectName(QStringLiteral("chSaveAndNewRecord"));
    bSendSMS = new QPushButton(QStringLiteral("Отправить SMS"), this);
    bSendSMS->setObjectName(QStringLiteral("bSendSMS"));
    bFullClientHistory = new QPushButton(QStringLiteral("Подробная история посещений"), this);
    bFullClientHistory->setObjectName(QStringLiteral("bFullClientHistory"));
    bOk = new QPushButton(QStringLiteral("OK"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    // Pressing Enter in a one-line field of the dialog triggers this button, as long as it is
    // enabled.
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    buttons->addWidget(chSaveAndNewRecord);
    buttons->addStretch();
    buttons->addWidget(bSendSMS);
    buttons->addWidget(bFullClientHistory);
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    outer->addLayout(buttons);

    // textChanged also fires for setText, so filling the form runs eNameChange too. That handler
    // asks isNewClient(), and for this reason the window title has to be set before setForm is
    // called.
    connect(eName, &QLineEdit::textChanged, this, &TAddClientF::eNameChange);
    connect(ePhone, &QLineEdit::textChanged, this, &TAddClientF::eNameChange);
    connect(bOk, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bSendSMS, &QPushButton::clicked, this, [this] {
        // The card does not send anything itself. Without a handler the button does nothing, and
        // the empty second argument means no prepared text.
        if (onSendSMS)
            onSendSMS({ePhone->text()}, QString());
    });
    connect(bFullClientHistory, &QPushButton::clicked, this, [this] {
        if (onFullHistory && m_loaded.id > 0 && !isNewClient())
            onFullHistory(m_loaded.id);
    });
    connect(bLoadImage, &QToolButton::clicked, this, [this] { bLoadImageClick(); });
    connect(GridWorks, &QTableView::doubleClicked, this, [this] { GridWorksDblClick(); });
    // The page with the client's figures is worked out only when it is looked at, and so are the
    // lists of a stored client: a regular's history alone is thousands of rows.
    connect(pcMain, &QTabWidget::currentChanged, this, [this](int) {
        // The figures are worked out again each time this page comes to the front, while the list
        // tabs are filled once per client. A new client or a copy has no stored id and gets no
        // figures.
        if (pcMain->currentWidget() == tabStat && m_loaded.id > 0 && !isNewClient())
            fillStatistics(m_loaded.id);
        // Called for whichever page is now in front. Pages without a list are ignored there.
        fillListTab(pcMain->currentWidget());
    });
}

// The window title is the card's only mark of a new client, and a copy carries it as well. form()
// sets the id to 0 on the strength of it, so changing the title of a stored client's card would
// make OK add a second row instead of changing the first.
bool TAddClientF::isNewClient() const
{
    return windowTitle() == addCaption();
}

void TAddClientF::fillGroups(int groupId)
{
    cbGroup->clear();
    if (T_DB *db = m_ctx.db())
        cbGroup->addItems(GetStoresList(*db, QStringLiteral("groups"), false));
    // A combo box selects its first item by itself once items are added. Clearing that keeps an
    // unknown or missing category visibly empty, and form() then reports group 0, which validation
    // can turn down, instead of silently taking the first one.
    cbGroup->setCurrentIndex(-1);
    for (int i = 0; i < cbGroup->count(); ++i)
        if (PickListId(cbGroup->itemText(i)) == groupId) {
            // Reached only on a real match: an item from which PickListId reads no id never equals
            // groupId.
            cbGroup->setCurrentIndex(i);
            break;
        }
}

// Puts a row into the widgets, and form() is its mirror. A field added to one has to be added to
// the other, otherwise it keeps the value it had when the card was opened.
void TAddClientF::setForm(const ClientCardData &d)
{
    // Kept whole because some fields have no widget, such as the date the client was added, and
    // because form() needs the original time of the last visit.
    m_loaded = d;
    eName->setText(d.name);
    ePhone->setText(d.phone);
    (d.gender == QStringLiteral("Мужской")   ? bGenderMale
     : d.gender == QStringLiteral("Женский") ? bGenderFemale
                                            : bGenderNone)
        ->setChecked(true);
    fillGroups(d.groupId);
    chNotifySMS->setChecked(d.notifySms);
    chNotifyEmail->setChecked(d.notifyEmail);
    chIsBlocked->setChecked(d.blocked);
    chDontUseBonuses->setChecked(d.dontUseBonuses);
    eDiscount->setValue(d.discount);
    eBalance->setValue(d.balance);
    eDebt->setValue(d.debt);
    eBonuses->setValue(d.bonuses);
    // An invalid date has to be replaced by kNoDate: setDate ignores invalid dates, so the field
    // would keep the day of the client shown before.
    eBirthday->setDate(d.birthday.isValid() ? d.birthday : kNoDate);
    eLastVisite->setDate(d.lastVisit.isValid() ? d.lastVisit.date() : kNoDate);
    eAdress->setText(d.address);
    eCity->setText(d.city);
    eEmail->setText(d.email);
    eContacts->setText(d.contacts);
    eProfession->setText(d.profession);
    eComment->setText(d.comment);
    cbSourceIn->clear();
    // Adding items selects the first source, so the text is set after the list. With an empty
    // source this also clears the field.
    cbSourceIn->addItems(m_ctx.settings().lines(QStringLiteral("mClientSources")));
    cbSourceIn->setCurrentText(d.sourceIn);
    // The tooltip is the only place where the hint is kept while the card is open, and form()
    // reads it back from there.
    iPhoto->setToolTip(d.photoHint);
    Referal_id = d.referalId;
    // Cleared first, so that a client without an inviter does not show the previous client's. The
    // name is looked up only for an id above 0 and an open database.
    eReferal->clear();
    if (d.referalId > 0 && m_ctx.db())
        eReferal->setText(GetClientName(*m_ctx.db(), d.referalId));
}

ClientCardData TAddClientF::form() const
{
    // Starting from the row as opened carries over whatever the card has no widget for. The lines
    // below overwrite the rest with what the widgets show.
    ClientCardData d = m_loaded;
    if (isNewClient())
        d.id = 0;
    d.name = eName->text();
    d.phone = ePhone->text();
    d.gender = bGenderMale->isChecked() ? QStringLiteral("Мужской")
               : bGenderFemale->isChecked() ? QStringLiteral("Женский")
                                            : QString();
    // With nothing selected the text holds no id, and 0 stands for "no category".
    d.groupId = PickListId(cbGroup->currentText()).value_or(0);
    d.notifySms = chNotifySMS->isChecked();
    d.notifyEmail = chNotifyEmail->isChecked();
    d.blocked = chIsBlocked->isChecked();
    d.dontUseBonuses = chDontUseBonuses->isChecked();
    d.discount = eDiscount->value();
    d.balance = eBalance->value();
    d.debt = eDebt->value();
    d.bonuses = eBonuses->value();
    // The reverse of setForm: the day that shows as empty becomes an invalid date again, so the
    // placeholder day does not get out of the card as a birthday.
    d.birthday = eBirthday->date() == kNoDate ? QDate() : eBirthday->date();
    // A last visit changed by hand keeps no time of day; an untouched one keeps its own.
    const QDate lastDay = eLastVisite->date() == kNoDate ? QDate() : eLastVisite->date();
    // When neither branch applies, the day is unchanged and d still holds the original value. A
    // visit of 05.03 at 14:30 left alone stays 14:30; moved to 06.03 it becomes 06.03 at 00:00.
    if (!lastDay.isValid())
        d.lastVisit = QDateTime();
    else if (!m_loaded.lastVisit.isValid() || m_loaded.lastVisit.date() != lastDay)
        d.lastVisit = QDateTime(lastDay, QTime(0, 0));
    d.address = eAdress->text();
    d.city = eCity->text();
    d.email = eEmail->text();
    d.contacts = eContacts->text();
    d.profession = eProfession->text();
    d.comment = eComment->text();
    d.sourceIn = cbSourceIn->currentText();
    d.photoHint = iPhoto->toolTip();
    d.referalId = Referal_id;
    return d;
}

void TAddClientF::StartNew(int groupId)
{
    // Comes before setForm, because the name and phone handlers that run while the form is filled
    // already ask whether the client is new.
    setWindowTitle(addCaption());
    ClientCardData blank;
    // A client joins the base when the card is first saved.
    const QDateTime now = m_ctx.clock().now();
    // Rebuilt from hour, minute and second to drop the milliseconds: 14:05:09.731 becomes
    // 14:05:09.000.
    blank.addedToBase = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    setForm(blank);
    // setForm has just filled the list for group 0, which leaves it unselected. This second call
    // selects the category the caller asked for.
    fillGroups(groupId);
    showClientLists(0);
    // Drops the photo of a card opened earlier. OkClick saves whatever m_photo holds, so a
    // leftover would be stored for the new client.
    m_photo = QImage();
    showPhoto();
    chSaveAndNewRecord->setVisible(true);
    chSaveAndNewRecord->setChecked(false);
    if (T_DB *db = m_ctx.db())
        GetClientHistory(*db, -1, false);
    // For client 0 fillListTab leaves the visits grid as it is, so a model from an earlier client
    // has to be taken off here.
    GridWorks->setModel(nullptr);
    prepareAdditionalFields(0);
}

// The id says whose values to load, and 0 leaves the controls as they were created. StartEdit
// passes the source client's id for a copy too.
void TAddClientF::prepareAdditionalFields(int clientId)
{
    ScrollBoxAddFields->setVisible(m_ctx.vars.AdditionalFieldsEnabled);
    if (!m_ctx.vars.AdditionalFieldsEnabled)
        return;
    // The old controls go before new ones are made. The card object can be filled more than once,
    // and without this the fields would appear twice.
    RemoveAdditionalFieldsForClient(*this);
    CreateAdditionalFieldsForClient(*this);
    if (clientId > 0)
        GetAdditionalFieldsForClient(*this, clientId);
}

// The row is read before anything on the card changes, so a false result (no database, no such
// client) leaves the card as it was and the caller should not show it.
bool TAddClientF::StartEdit(int clientId, bool copy)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    const std::optional<ClientCardData> d = ReadClientCard(*db, clientId);
    if (!d)
        return false;
    ClientCardData data = *d;
    if (copy) {
        // A copy keeps the rest of the row, including category, balance, bonuses and last visit.
        // Only the id, the photo hint, the inviter and the joining date are reset, and the name
        // gets a suffix: "Анна" becomes "Анна (копия)".
        data.id = 0;
        data.name += QStringLiteral(" (копия)");
        data.photoHint.clear();
        data.referalId = 0;
        const QDateTime now = m_ctx.clock().now();
        data.addedToBase = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    }
    setWindowTitle(copy ? addCaption() : editCaption());
    setForm(data);
    // A copy starts without a photo. For a stored client the photo has to be loaded here even if
    // nobody changes it, because OkClick deletes the stored one when m_photo is empty.
    m_photo = copy ? QImage() : LoadClientPhoto(m_ctx, clientId);
    showPhoto();
    lAddToBase->clear();
    if (!copy) {
        // Each line is added only when its date is known, so the separator never stands alone. The
        // label is rich text, hence the tags.
        QStringList parts;
        if (m_loaded.addedToBase.isValid())
            parts << QStringLiteral("Добавлен в базу: <b>%1</b>")
                         .arg(m_loaded.addedToBase.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        if (m_loaded.lastVisit.isValid())
            parts << QStringLiteral("Последнее посещение: <b>%1 назад</b>")
                         .arg(DaysText(daysSince(m_loaded.lastVisit, m_ctx.clock().now())));
        lAddToBase->setText(parts.join(QStringLiteral("<br>")));
        showClientLists(clientId);
    } else {
        GridWorks->setModel(nullptr);
        showClientLists(0);
    }
    eReferal->setEnabled(m_ctx.settingFlag(QStringLiteral("gbReferal")));
    // Hidden as well as unchecked: following a save with a new record is offered only on a card
    // opened by StartNew. OkClick checks both states.
    chSaveAndNewRecord->setVisible(false);
    chSaveAndNewRecord->setChecked(false);
    // A copy starts with the values of the client it copies.
    prepareAdditionalFields(clientId);
    return true;
}

void TAddClientF::fillHistory(int clientId)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    // The query goes first, since the grid then shows its dataset by name. The totals come from
    // the same call and go to the status bar, which is left alone when there are none.
    const std::optional<ClientHistoryTotals> totals = GetClientHistory(*db, clientId, false);
    showDataset(GridWorks, db->ds(QStringLiteral("Q_CLIENT_HISTORY")),
                {{QStringLiteral("sdate"), QStringLiteral("Дата")},
                 {QStringLiteral("sname"), QStringLiteral("Услуга")},
                 {QStringLiteral("sprice"), QStringLiteral("Стоимость, руб."), true, true}},
                {QStringLiteral("sdate")});
    // The service's name takes the spare width, the price keeps to the right edge of its figures.
    GridWorks->horizontalHeader()->setStretchLastSection(false);
    // The column is found by field name because the resize mode is set by column number. A field
    // that is not there gives a negative number, and no column is stretched.
    if (const int name = db->ds(QStringLiteral("Q_CLIENT_HISTORY")).fieldIndex(QStringLiteral("sname")); name >= 0)
        GridWorks->horizontalHeader()->setSectionResizeMode(name, QHeaderView::Stretch);
    if (totals)
        sbVisits->showMessage(totals->servicesText() + QStringLiteral("    ") + totals->sumText());
}

// Has to be called whenever the card changes its client. It sets whose lists the tabs show and
// starts them afresh.
void TAddClientF::showClientLists(int clientId)
{
    m_listsClient = clientId;
    // Without this the tabs already visited would count as filled and go on showing the former
    // client's rows.
    m_filledTabs.clear();
    // A new client or a copy has no lists: they are shown empty at once. A stored client's are
    // read when their tab is first looked at (the one in front, now).
    if (clientId <= 0) {
        // No client means nothing to read, so filling these at once costs no list query: the fill
        // methods take the models off their grids and show the "no invited clients" label.
        for (QWidget *tab : {tabVisits, tabReferals, tabBonuses, tabSubsriptions})
            fillListTab(tab);
        return;
    }
    fillListTab(pcMain->currentWidget());
}

// Fills a list tab at most once per client. It is called both when the client changes and when a
// tab comes to the front, so it has to put up with any page, including none.
void TAddClientF::fillListTab(QWidget *tab)
{
    if (!tab || m_filledTabs.contains(tab))
        return;
    if (tab != tabVisits && tab != tabReferals && tab != tabBonuses && tab != tabSubsriptions)
        return;
    // Marked before the reading starts, so a failed query is not repeated each time the tab is
    // clicked. The next showClientLists gives it another chance.
    m_filledTabs.insert(tab);
    if (tab == tabVisits) {
        if (m_listsClient > 0)
            fillHistory(m_listsClient);
        return;
    }
    T_DB *db = m_ctx.db();
    const int clientId = m_listsClient;
    // The fill methods below take a null database as "show nothing", so a missing connection and a
    // missing client end the same way.
    const bool stored = db && clientId > 0;
    if (tab == tabReferals)
        fillReferals(stored ? db : nullptr, clientId);
    else if (tab == tabBonuses)
        fillBonuses(stored ? db : nullptr, clientId);
    else
        fillSubscriptions(stored ? db : nullptr, clientId);
}

void TAddClientF::fillReferals(T_DB *db, int clientId)
{
    // Stays false without a database, when the query fails and when it finds nobody. In these
    // cases the label takes the grid's place, and the two are never shown together.
    bool referals = false;
    if (db && GetReferalClients(*db, clientId)) {
        SqlDataset &ds = db->ds(QStringLiteral("Q_REFERALS"));
        showDataset(GridReferals, ds,
                    {{QStringLiteral("sname"), QStringLiteral("ФИО")},
                     {QStringLiteral("added_to_base"), QStringLiteral("Добавлен в базу")},
                     {QStringLiteral("balance"), QStringLiteral("Баланс"), true}},
                    {QStringLiteral("added_to_base")});
        referals = ds.recordCount() > 0;
    }
    GridReferals->setVisible(referals);
    lNoReferals->setVisible(!referals);
}

void TAddClientF::fillBonuses(T_DB *db, int clientId)
{
    // Without a database or a successful query the model is taken off, so the grid does not keep
    // bonuses of the client shown before.
    if (db && GetBonusesHistory(*db, clientId))
        showDataset(GridBonuses, db->ds(QStringLiteral("Q_BONUSES")),
                    {{QStringLiteral("sdate"), QStringLiteral("Дата")},
                     {QStringLiteral("bonus_display"), QStringLiteral("Бонусы")},
                     {QStringLiteral("description"), QStringLiteral("Описание")}},
                    {QStringLiteral("sdate")});
    else
        GridBonuses->setModel(nullptr);
}

void TAddClientF::fillSubscriptions(T_DB *db, int clientId)
{
    // Works like fillBonuses, with two date columns. The grid receives the dataset's own model, so
    // it shows whatever the named dataset was last opened for.
    if (db && GetClientSubscriptions(*db, clientId))
        showDataset(GridSubscriptions, db->ds(QStringLiteral("Q_CLIENT_SUBSCRIPTIONS")),
                    {{QStringLiteral("num"), QStringLiteral("Номер")},
                     {QStringLiteral("sname"), QStringLiteral("Абонемент")},
                     {QStringLiteral("svalue"), QStringLiteral("Остаток"), true},
                     {QStringLiteral("sdate_buy"), QStringLiteral("Куплен")},
                     {QStringLiteral("sdate_until"), QStringLiteral("Действует до")}},
                    {QStringLiteral("sdate_buy"), QStringLiteral("sdate_until")});
    else
        GridSubscriptions->setModel(nullptr);
}

// Mixes two sources: the last visit comes from the row as read when the card opened, the other
// figures are queried now. A figure that cannot be had is shown as 0 and a missing name as an
// empty text, without a message.
void TAddClientF::fillStatistics(int clientId)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    const QDateTime now = m_ctx.clock().now();
    QString last;
    if (m_loaded.lastVisit.isValid()) {
        last = m_loaded.lastVisit.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
        const qint64 n = daysSince(m_loaded.lastVisit, now);
        // A visit less than a full day old gets no "ago" part, and neither does one dated in the
        // future. After 20 hours n is 0 and only the date shows; after 50 hours n is 2.
        if (n > 0)
            last += QStringLiteral(" (%1 назад)").arg(DaysText(n));
    }
    lStatLastVisit->setText(last);
    lStatVisits->setText(QString::number(GetClientRecordCount(*db, clientId).value_or(0)));
    lStatMiddleCheck->setText(QString::number(GetClientMiddleCheck(*db, clientId).value_or(0)) + QStringLiteral(" руб."));
    lStatSummCheck->setText(QString::number(GetClientSummCheck(*db, clientId).value_or(0)) + QStringLiteral(" руб."));
    lStatBonusesGet->setText(QString::number(GetBonusesFromClient(*db, clientId, kBonusAccrual)));
    lStatBonusesSpent->setText(QString::number(GetBonusesFromClient(*db, clientId, kBonusWriteOff)));
    lStatLikeMaster->setText(QStringLiteral("%1   Визитов: %2")
                                 .arg(GetLikeMasterName(*db, clientId).value_or(QString()))
                                 .arg(GetLikeMasterNameRecordCount(*db, clientId).value_or(0)));
    lStatLikeService->setText(QStringLiteral("%1   Количество: %2")
                                  .arg(GetLikeServiceName(*db, clientId).value_or(QString()))
                                  .arg(GetLikeServiceCount(*db, clientId).value_or(0)));
}

// To be called after each change of m_photo. Clearing the picture brings the caption back, and
// setting one blanks the caption so that it does not show through transparent parts.
void TAddClientF::showPhoto()
{
    if (m_photo.isNull()) {
        iPhoto->clear();
        pPhoto->setText(NoPhotoCaption());
    } else {
        iPhoto->setPixmap(QPixmap::fromImage(m_photo));
        pPhoto->setText(QString());
    }
    // Repeats the last known state of the buttons, because whether the clear button may show
    // depends on the photo that has just changed.
    showPhotoButtons(m_photoButtonsShown);
}

// Remembers whether the pointer is over the photo, so that showPhoto can refresh the buttons
// without a mouse event. The clear button needs a photo to clear.
void TAddClientF::showPhotoButtons(bool shown)
{
    m_photoButtonsShown = shown;
    bLoadImage->setVisible(shown);
    bClearImage->setVisible(shown && !m_photo.isNull());
}

void TAddClientF::bLoadImageClick()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть файл"), QString(),
                                                      QStringLiteral("Изображения (*.jpg *.jpeg *.png *.bmp)"));
    if (!path.isEmpty())
        loadPhotoFile(path);
}

void TAddClientF::N2Click()
{
    // Asks until a link is given or the user cancels. A blank answer confirmed with OK brings a
    // message and the question again, while a link that fails to load ends the loop after its own
    // message.
    for (;;) {
        bool ok = false;
        // A handler set from outside replaces the input box. It has to set `ok`, since a false
        // value is the only way out of the loop without a link.
        const QString link = askPhotoLink ? askPhotoLink(&ok)
                                          : QInputDialog::getText(this, QStringLiteral("Загрузка фото по ссылке"),
                                                                  QStringLiteral("Пожалуйста, введите URL:"),
                                                                  QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return;
        if (!link.trimmed().isEmpty()) {
            loadPhotoFromLink(link.trimmed());
            return;
        }
        ShowMsg(m_ctx, QStringLiteral("Вы не указали ссылку"), MsgPlain);
    }
}

// The photo on the card changes only after the last check has passed. On a failure the user gets a
// message and the earlier photo stays.
bool TAddClientF::loadPhotoFromLink(const QString &link)
{
    // Without a scheme the address is taken as HTTPS.
    QString text = link;
    // QUrl would read a bare address as a path with no host, and the host check below would then
    // turn it down.
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("https://"));
    const QUrl url(text);
    // One message for the failures the user can do nothing about. It returns false, so callers can
    // write "return failed()".
    const auto failed = [this] {
        ShowMsg(m_ctx, QStringLiteral("Не удалось загрузить фото!"), MsgPlain);
        return false;
    };
    if (!url.isValid() || url.host().isEmpty())
        return failed();
    // The query goes separately and still percent-encoded, so that an "&" or "=" inside a value is
    // not taken for a separator.
    const HttpAnswer answer = HttpGet(url, QString(), url.query(QUrl::FullyEncoded), kPhotoDownloadTimeoutMs);
    if (!answer.reached || answer.status != 200 || answer.body.isEmpty()) {
        LogError(m_ctx, QStringLiteral("Не удалось загрузить фото клиента: %1 (%2)")
                            .arg(SafeAddress(url, QString()), answer.failure),
                 QStringLiteral("TAddClientF"));
        return failed();
    }
    // Checked on what actually arrived, after the download. The user is told about the size here,
    // so the general message is not shown as well.
    if (answer.body.size() > kMaxPhotoBytes) {
        ShowMsg(m_ctx, QStringLiteral("Размер изображения не должен превышать 1 Мб"), MsgPlain);
        return false;
    }
    // The file name is fixed, so each download replaces the one before. The content is written
    // before it is known to be a picture, and being unable to write it counts as a failed load.
    const QString path = m_ctx.paths.file(QStringLiteral("Temp/DownloadPhoto.jpg"));
    if (!WriteFileAtomically(path, answer.body))
        return failed();
    QImage image;
    // Decoded from memory with the format recognised from the bytes, so a PNG is accepted although
    // the file's name ends in .jpg.
    if (!image.loadFromData(answer.body))
        return failed();
    m_photo = image;
    showPhoto();
    return true;
}

// Opens the planner on the day of the visit under the cursor. False means that nothing was done
// and the card stays open: no database, no current row, or a row without a valid date.
bool TAddClientF::GridWorksDblClick()
{
    T_DB *db = m_ctx.db();
    const int row = CurrentDatasetRow(*GridWorks);
    if (!db || row < 0)
        return false;
    const QDateTime day = SqlDialect::dateTimeFromDb(db->ds(QStringLiteral("Q_CLIENT_HISTORY")).value(row, QStringLiteral("sdate")));
    if (!day.isValid())
        return false;
    if (m_ctx.openers().showPlannerDay)
        m_ctx.openers().showPlannerDay(day.date());
    // Closes the card as Cancel does, so unsaved changes in it are dropped. This happens even when
    // no planner opener is set.
    reject();
    return true;
}

bool TAddClientF::loadPhotoFile(const QString &path)
{
    // Checked before decoding, so a huge file is not read. A missing file has size 0 and passes,
    // then fails as an empty image below, which gives false without a message.
    if (QFileInfo(path).size() > kMaxPhotoBytes) {
        ShowMsg(m_ctx, QStringLiteral("Размер изображения не должен превышать 1 Мб"), 4);
        return false;
    }
    QImage image(path);
    if (image.isNull())
        return false;
    m_photo = image;
    showPhoto();
    return true;
}

void TAddClientF::bClearImageClick()
{
    // Only the card's copy is dropped. The stored photo is deleted by OkClick, so Cancel still
    // leaves it in place.
    m_photo = QImage();
    showPhoto();
}

void TAddClientF::eNameChange()
{
    const QString phone = ePhone->text().trimmed();
    // A name or a phone is enough to enable OK; the full check of required fields comes in
    // OkClick. A phone consisting only of the empty mask "(   )   -" counts as none.
    bOk->setEnabled(m_editable && (!eName->text().isEmpty() || (!phone.isEmpty() && phone != QLatin1String("(   )   -"))));
    bFullClientHistory->setEnabled(!isNewClient());
    // The header follows the typing only for a new client. For a stored one it keeps the name, age
    // and phone that FormShow put there.
    if (isNewClient()) {
        lClientName->setText(QStringLiteral("<b>%1</b>").arg(eName->text().toHtmlEscaped()));
        lClientPhone->setText(ePhone->text());
        lClientPhone->setVisible(!ePhone->text().isEmpty());
    }
}

// Expects StartNew or StartEdit to have run, since it reads the title and the filled widgets.
// Nothing of the client's data is loaded here.
void TAddClientF::FormShow()
{
    const bool isNew = isNewClient();
    // The right to edit is asked for only on a stored client's card. m_editable then governs the
    // buttons, the pages and OkClick.
    m_editable = isNew || CheckAccess(m_ctx, QStringLiteral("canClientsEdit"));
    bOk->setVisible(m_editable);
    bLoadImage->setEnabled(m_editable);
    bClearImage->setEnabled(m_editable);
    const bool bonuses = m_ctx.vars.BonusProgrammeOn;
    eBonuses->setEnabled(bonuses);
    pcMain->setTabVisible(pcMain->indexOf(tabBonuses), bonuses && !isNew);
    pcMain->setTabVisible(pcMain->indexOf(tabSubsriptions), m_ctx.vars.DeveloperPreview);
    pcMain->setTabVisible(pcMain->indexOf(tabNoneAccess), !m_editable);
    for (QWidget *tab : {tabStat, tabReferals, tabVisits})
        pcMain->setTabVisible(pcMain->indexOf(tab), !isNew);
    lAddToBase->setVisible(!isNew);
    bSendSMS->setEnabled(!isNew);
    bFullClientHistory->setEnabled(!isNew);
    if (isNew) {
        lClientName->setText(QStringLiteral("<b>&lt;Новый клиент&gt;</b>"));
        lClientPhone->setText(QStringLiteral("<телефон не указан>"));
        lClientPhone->show();
        lBirthday->hide();
    } else {
        const QString name = eName->text().toHtmlEscaped();
        const QDate birthday = eBirthday->date() == kNoDate ? QDate() : eBirthday->date();
        const QDate today = m_ctx.clock().now().date();
        int age = 0;
        if (birthday.isValid()) {
            // The year difference is one too high until this year's birthday: born 20.06.1990, on
            // 10.06.2024 it gives 34, the month is equal and 10 < 20, so the age is 33.
            age = today.year() - birthday.year();
            if (today.month() < birthday.month() || (today.month() == birthday.month() && today.day() < birthday.day()))
                --age;
        }
        // An unknown birthday and an age below one year both leave 0, and the name then stands
        // alone.
        lClientName->setText(age > 0 ? QStringLiteral("<b>%1</b>, %2").arg(name, YearsText(age))
                                     : QStringLiteral("<b>%1</b>").arg(name));
        lClientPhone->setText(ePhone->text());
        lClientPhone->setVisible(!ePhone->text().isEmpty());
        lBirthday->setVisible(birthday.isValid() && birthday.month() == today.month() && birthday.day() == today.day());
    }
    bCancel->setText(m_editable ? QStringLiteral("Отмена") : QStringLiteral("Закрыть"));
    // With a single category there is nothing to choose, so it is selected and the required field
    // is already met.
    if (m_editable && cbGroup->count() == 1)
        cbGroup->setCurrentIndex(0);
    for (int i = 0; i < pcMain->count(); ++i)
        if (pcMain->widget(i) != tabNoneAccess)
            pcMain->widget(i)->setEnabled(m_editable);
    pcMain->setCurrentWidget(m_editable ? tabMain : tabNoneAccess);
    if (m_editable)
        eName->setFocus();
    // Needed at the end because m_editable may have changed while no text did, so no signal has
    // brought the OK button up to date.
    eNameChange();
}

void TAddClientF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs on showing rather than in StartNew or StartEdit, so rights and settings are taken as
    // they are at that moment.
    FormShow();
}

bool TAddClientF::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pPhoto && event->type() == QEvent::Enter)
        showPhotoButtons(true);
    else if (watched->objectName() == QLatin1String("pPhotoArea") && event->type() == QEvent::Leave)
        showPhotoButtons(false);
    // The greeting goes to the phone in the header with the text from the settings. Returning true
    // ends the event here; without a handler it passes on like an ordinary one.
    if (watched == lBirthday && event->type() == QEvent::MouseButtonRelease && onSendSMS) {
        onSendSMS({lClientPhone->text()}, m_ctx.settings().text(QStringLiteral("mSMSBirthday")));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAddClientF::closeEvent(QCloseEvent *event)
{
    lBirthday->hide();
    QDialog::closeEvent(event);
}

// The required fields are all on the main tab, so it is brought to the front before the focus is
// set, otherwise the cursor would go to a field on a hidden page.
void TAddClientF::failField(const QString &text, QWidget *field)
{
    ShowMsg(m_ctx, text, 4);
    pcMain->setCurrentWidget(tabMain);
    if (field)
        field->setFocus();
}

// False means that the card stays open with the user's input intact. m_editable is tested again
// because the method can be called without the button, which is hidden for read-only users.
bool TAddClientF::OkClick()
{
    T_DB *db = m_ctx.db();
    if (!db || !m_editable)
        return false;
    const ClientCardData d = form();
    const QString problem = ValidateClientCard(d);
    if (!problem.isEmpty()) {
        // The field is chosen by a word in the message, so these words have to match the texts of
        // ValidateClientCard. A message with neither word is taken to be about the category.
        failField(problem, problem.contains(QStringLiteral("имя"))       ? static_cast<QWidget *>(eName)
                           : problem.contains(QStringLiteral("телефон")) ? static_cast<QWidget *>(ePhone)
                                                                          : static_cast<QWidget *>(cbGroup));
        return false;
    }
    // The client's row and its own fields are saved together or not at all.
    WriteTransaction tx(db->database());
    // Without an active transaction nothing is written at all. From here on -1 stands for failure
    // at either step, which leaves a single test before the commit.
    qint64 id = tx.active() ? SaveClientCard(*db, d) : -1;
    // Has to follow the row, because a new client's id is known only once the row is written.
    if (id >= 0 && m_ctx.vars.AdditionalFieldsEnabled && !SetAdditionalFieldsForClient(*this, *db, int(id)))
        id = -1;
    if (id < 0 || !tx.commit()) {
        ShowMsg(m_ctx, WithDbReason(db, QStringLiteral("Не удалось сохранить данные клиента")), 1);
        return false;
    }
    // Lets the caller find out the client's id after the dialog has closed, for a new client above
    // all.
    m_savedId = id;
    // The photo is stored outside the transaction, so it waits for the commit: a failed save
    // leaves the old photo alone, and a new client has an id by now. An empty m_photo means the
    // client is to have none.
    if (m_photo.isNull())
        DeleteClientPhoto(m_ctx, id);
    else
        SaveClientPhoto(m_ctx, id, m_photo);
    // Worked out before accept() closes the dialog. isHidden() tells whether the box itself was
    // hidden, whereas isVisible() would also be false when only the dialog is not on screen.
    const bool newRecord = d.id == 0 && !chSaveAndNewRecord->isHidden() && chSaveAndNewRecord->isChecked();
    Referal_id = 0;
    accept();
    // Called after accept(), so the window for the new record does not open on top of a card that
    // is still running.
    if (newRecord && onNewRecordForClient)
        onNewRecordForClient(int(id));
    return true;
}

// ---------------------------------------------------------------------------------------------

TReferalSelectF::TReferalSelectF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("TReferalSelectF"));
    setWindowTitle(QStringLiteral("Выберите пригласившего из списка"));
    resize(420, 480);
    auto *layout = new QVBoxLayout(this);
    eFind = new QLineEdit(this);
    eFind->setObjectName(QStringLiteral("eFind"));
    eFind->setPlaceholderText(QStringLiteral("Поиск..."));
    eFind->setClearButtonEnabled(true);
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(m_model);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setSortingEnabled(true);
    Grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(eFind);
    layout->addWidget(Grid, 1);
    connect(eFind, &QLineEdit::textChanged, this, &TReferalSelectF::eFindChange);
    connect(Grid, &QTableView::doubleClicked, this, &TReferalSelectF::GridDblClick);
}

void TReferalSelectF::eFindChange()
{
    // clear() removes the headers and columns together with the rows, so the headers are set again
    // here and the column width at the end. Without a database, or when the query fails, an empty
    // list with its headings remains.
    m_model->clear();
    m_model->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("ФИО")});
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    const std::optional<QList<ReferalListRow>> rows = GetClientsForReferalList(*db, eFind->text());
    if (!rows)
        return;
    for (const ReferalListRow &row : *rows) {
        auto *number = new QStandardItem;
        // Stored as a number rather than a text, so sorting by this column puts 9 before 10.
        number->setData(row.id, Qt::DisplayRole);
        m_model->appendRow({number, new QStandardItem(row.name)});
    }
    Grid->setColumnWidth(0, 60);
}

int TReferalSelectF::rowCount() const
{
    return m_model->rowCount();
}

bool TReferalSelectF::selectRow(int row)
{
    // An index outside the list gives false and leaves the selection alone. Selecting a row also
    // makes it current, and the current row is what GridDblClick reads.
    if (row < 0 || row >= m_model->rowCount())
        return false;
    Grid->selectRow(row);
    return true;
}

void TReferalSelectF::GridDblClick()
{
    // Without a current row nothing is picked and the picker stays open.
    const QModelIndex index = Grid->currentIndex();
    if (!index.isValid())
        return;
    // Sorting reorders the model itself, with no proxy in between, so the view's row number is
    // valid in the model as it stands.
    const int id = m_model->item(index.row(), 0)->data(Qt::DisplayRole).toInt();
    const QString name = m_model->item(index.row(), 1)->text();
    if (Mode == QLatin1String("AddClientF") && card) {
        // A client cannot have invited themselves.
        if (id != card->form().id || card->isNewClient()) {
            // The id and the name have to change together: form() saves the id, and the field
            // shows the name. On a new card any client may be picked, as it has no stored id to
            // match. Picking the client's own row changes nothing, and the earlier inviter stays.
            card->Referal_id = id;
            card->eReferal->setText(name);
        }
    } else if (onPicked) {
        onPicked(id, name);
    }
    accept();
}

void TReferalSelectF::closeEvent(QCloseEvent *event)
{
    // Clearing the text would fire eFindChange and query the whole list for a window that is
    // closing. With the signals blocked the field is emptied without a query.
    eFind->blockSignals(true);
    eFind->clear();
    eFind->blockSignals(false);
    QDialog::closeEvent(event);
}

} // namespace velvena
