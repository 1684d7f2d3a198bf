/*
 * Drives the panel where a visit's client, the person who invited them and the staff member are
 * picked. Typing in either field searches by the text of the name field and fills a floating list;
 * a chosen row is loaded from the database into the fields and figures. A typed client without a
 * duplicate can be added and then completed on a card that takes the place of the figures. Code
 * that fills the fields itself raises m_quiet, so no search starts. Signals report the client
 * shown or chosen, and a picked referrer is held in memory. A small modal dialog is the fallback
 * for picking that referrer.
 */
#include "ClientPanel.h"

#include "core/AppContext.h"
#include "core/WindowOpeners.h"
#include "core/ClientPhoto.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/Utils.h"
#include "queries/ClientQueries.h"
#include "queries/ClientSearchQueries.h"
#include "queries/PickLists.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velvena {

namespace {

const QString kNoPhoto = QStringLiteral("Нет фото");
const QString kNoReferrer = QStringLiteral("Указать пригласившего");
// Stored as the gender when the card's empty choice is left in place, so the text is data as well
// as wording.
const QString kUnknownGender = QStringLiteral("Не указан");
// The birthday field's lowest date stands for "no birthday".
const QDate kNoBirthday(1900, 1, 1);
// Side of the square thumbnail in pixels. The frame around it is built 2 larger, which leaves the
// 1-pixel margin on each side that its layout asks for.
constexpr int kPhotoSize = 64;
constexpr int kPhotoPreviewWidth = 265;
// Which picture of the program's image list an item carries.
constexpr int kImageRole = Qt::UserRole + 1;

// Draws the ring shown before a name in the search list. A negative image number gives a fully
// transparent picture of the same 14x14 size, not a null one, so the row still reserves room for
// an icon.
QPixmap genderPixmap(int image)
{
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    if (image < 0)
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Of the non-negative numbers, 101 alone gets the pink ring; the rest fall through to blue.
    p.setBrush(image == 101 ? QColor(0xe2, 0x5b, 0x9c) : QColor(0x3b, 0x7d, 0xc4));
    p.drawEllipse(QRectF(1, 1, 12, 12));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(4.5, 4.5, 5, 5));
    return pm;
}

// The picture for a client without a photo: a grey silhouette.
QPixmap noPhotoPixmap(int size)
{
    QPixmap pm(size, size);
    pm.fill(QColor(0xee, 0xf1, 0xf5));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xb8, 0xc2, 0xcf));
    // All shapes are fractions of the side, so the silhouette scales with it. At 64 the head is a
    // circle about 20.5 across starting at y 10.2, and the body runs from y 34.6 to 66.6, so its
    // lower end is cut off by the picture's edge.
    const qreal s = size;
    p.drawEllipse(QRectF(s * 0.34, s * 0.16, s * 0.32, s * 0.32));
    QPainterPath body;
    body.addRoundedRect(QRectF(s * 0.18, s * 0.54, s * 0.64, s * 0.5), s * 0.25, s * 0.25);
    p.drawPath(body);
    return pm;
}

QPixmap blackListPixmap()
{
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xc6, 0x28, 0x28), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2, 2, 14, 14));
    p.drawLine(QPointF(4.5, 13.5), QPointF(13.5, 4.5));
    return pm;
}

QPixmap envelopePixmap()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x4a, 0x5a, 0x6e), 1.3));
    p.setBrush(QColor(0xff, 0xff, 0xff));
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
    p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
    return pm;
}

QPixmap dotsPixmap()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x5a, 0x6e));
    // The dots start at x 2, 6.5 and 11 and are 3 wide, so the last ends at 14 and the row keeps a
    // margin of 2 on both sides of the 16-pixel picture.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QRectF(2 + i * 4.5, 7, 3, 3));
    return pm;
}

// QLabel has no clicked signal, so a label made here does nothing by itself: the caller must
// install the panel's event filter on it, and eventFilter must have a branch for it. The grey
// disabled style matches that filter, which ignores clicks on a disabled link.
QLabel *linkLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setCursor(Qt::PointingHandCursor);
    l->setStyleSheet(QStringLiteral("QLabel { color: #1f6fb2; text-decoration: underline; }"
                                    "QLabel:disabled { color: #9aa5b1; }"));
    return l;
}

// "<id>: <name>" -> "<name>".
QString pickItemName(const QString &item)
{
    // Only the first colon separates: "7: A: B" gives "A: B". An item with no colon comes back
    // whole and untrimmed.
    const int colon = item.indexOf(QLatin1Char(':'));
    return colon < 0 ? item : item.mid(colon + 1).trimmed();
}

} // namespace

// ---- Construction ----

TClientPanel::TClientPanel(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    // The widgets must exist before anything else runs, since the later calls write straight into
    // them. The clientShown(0) that clear() emits here reaches no outside listener, because nobody
    // can have connected to the panel yet.
    setObjectName(QStringLiteral("pClientPanel"));
    buildUi();
    reloadMasters();
    clear();
    rebuildSourcesMenu();
    lReferalClient->setVisible(m_ctx.settings().flag(QStringLiteral("gbReferal")));
    setMastersEditable(false);
}

// A list that is still a child of the panel is deleted by QWidget together with the other
// children, so just the moved one needs deleting by hand.
TClientPanel::~TClientPanel()
{
    // The list may have moved onto the window, which outlives the panel.
    if (lLookupClients && lLookupClients->parentWidget() != this)
        delete lLookupClients.data();
}

// Creates the widgets and makes the connections; called once, from the constructor. Widgets shown
// in turn, such as the two group boxes or the staff label and combo, all sit in the layout and are
// switched by visibility.
void TClientPanel::buildUi()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(8, 6, 8, 6);
    root->setSpacing(6);

    // Name and phone.
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(4);
    auto *lName = new QLabel(QStringLiteral("ФИО:"), this);
    eClientName = new QLineEdit(this);
    eClientName->setObjectName(QStringLiteral("eClientName"));
    eClientName->setPlaceholderText(QStringLiteral("Введите имя, либо выберите из списка"));
    eClientName->setMinimumWidth(260);
    lName->setBuddy(eClientName);
    QAction *pickAction = eClientName->addAction(QIcon(dotsPixmap()), QLineEdit::TrailingPosition);
    pickAction->setObjectName(QStringLiteral("eClientNameButton"));
    pickAction->setToolTip(QStringLiteral("Выбрать из базы клиентов"));
    connect(pickAction, &QAction::triggered, this, &TClientPanel::clientsWindowRequested);

    bAccepClient = new QToolButton(this);
    bAccepClient->setObjectName(QStringLiteral("bAccepClient"));
    bAccepClient->setText(QStringLiteral("Добавить в базу"));
    // This mode splits the button: its main part adds the client with an empty source, while the
    // arrow opens the menu, whose entries add with a named source.
    bAccepClient->setPopupMode(QToolButton::MenuButtonPopup);
    bAccepClient->setToolButtonStyle(Qt::ToolButtonTextOnly);
    pmClientSources = new QMenu(bAccepClient);
    pmClientSources->setObjectName(QStringLiteral("pmClientSources"));
    bAccepClient->setMenu(pmClientSources);
    connect(bAccepClient, &QToolButton::clicked, this, [this] { addTypedClient(); });

    auto *lPhone = new QLabel(QStringLiteral("Телефон:"), this);
    ePhone = new QLineEdit(this);
    ePhone->setObjectName(QStringLiteral("ePhone"));
    ePhone->setPlaceholderText(QStringLiteral("(только цифры)"));
    lPhone->setBuddy(ePhone);
    QAction *smsAction = ePhone->addAction(QIcon(envelopePixmap()), QLineEdit::TrailingPosition);
    smsAction->setObjectName(QStringLiteral("ePhoneButton"));
    smsAction->setToolTip(QStringLiteral("Отправить SMS клиенту"));
    // The number goes out exactly as it stands in the field, without trimming or checking.
    connect(smsAction, &QAction::triggered, this, [this] { emit smsRequested(ePhone->text()); });

    lReferalClient = linkLabel(QStringLiteral("lReferalClient"), kNoReferrer, this);
    fields->addWidget(lName, 0, 0);
    fields->addWidget(eClientName, 0, 1);
    fields->addWidget(bAccepClient, 0, 2);
    fields->addWidget(lPhone, 1, 0);
    fields->addWidget(ePhone, 1, 1);
    fields->addWidget(lReferalClient, 1, 2);
    fields->setColumnStretch(1, 1);
    root->addLayout(fields);

    // The chosen client's figures, and in their place the new client's card.
    pClientInfo = new QGroupBox(QStringLiteral("Сведения о клиенте"), this);
    pClientInfo->setObjectName(QStringLiteral("pClientInfo"));
    auto *info = new QHBoxLayout(pClientInfo);
    info->setContentsMargins(8, 4, 8, 6);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    // Puts a caption in the given column and its value label in the next one, and returns the
    // value label. Callers therefore pass columns 0 and 2, which leaves 1 and 3 to the values.
    auto figure = [&](const QString &caption, const QString &name, int row, int col) {
        auto *c = new QLabel(caption, pClientInfo);
        c->setStyleSheet(QStringLiteral("color: #5b6775;"));
        auto *v = new QLabel(pClientInfo);
        v->setObjectName(name);
        v->setStyleSheet(QStringLiteral("font-weight: bold;"));
        grid->addWidget(c, row, col);
        grid->addWidget(v, row, col + 1);
        return v;
    };
    lBalance = figure(QStringLiteral("Баланс:"), QStringLiteral("lBalance"), 0, 0);
    lBonuses = figure(QStringLiteral("Бонусы:"), QStringLiteral("lBonuses"), 1, 0);
    lDiscount = figure(QStringLiteral("Скидка:"), QStringLiteral("lDiscount"), 2, 0);
    lVisits = figure(QStringLiteral("Визиты:"), QStringLiteral("lVisits"), 0, 2);
    lMiddleCheck = figure(QStringLiteral("Средний чек:"), QStringLiteral("lMiddleCheck"), 1, 2);
    lLastVisite = figure(QStringLiteral("Последний визит:"), QStringLiteral("lLastVisite"), 2, 2);
    lShowAllVisites = linkLabel(QStringLiteral("lShowAllVisites"), QStringLiteral("История"), pClientInfo);
    auto *visitsRow = new QHBoxLayout;
    visitsRow->setSpacing(10);
    // figure() has already put the visits label into row 0, column 3. It is taken out again so
    // that a row holding both the number and the history link can fill that cell.
    grid->removeWidget(lVisits);
    visitsRow->addWidget(lVisits);
    visitsRow->addWidget(lShowAllVisites);
    visitsRow->addStretch();
    grid->addLayout(visitsRow, 0, 3);
    grid->setColumnMinimumWidth(1, 70);
    grid->setColumnStretch(3, 1);
    iBlackList = new QLabel(pClientInfo);
    iBlackList->setObjectName(QStringLiteral("iBlackList"));
    iBlackList->setPixmap(blackListPixmap());
    iBlackList->setToolTip(QStringLiteral("Клиент находится в черном списке"));
    lClientComment = new QLabel(pClientInfo);
    lClientComment->setObjectName(QStringLiteral("lClientComment"));
    lClientComment->setWordWrap(true);
    lClientComment->setStyleSheet(QStringLiteral("color: #6b4e16; background: #fff6dc; padding: 2px 4px;"));
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    left->addLayout(grid);
    left->addWidget(lClientComment);
    info->addLayout(left, 1);
    auto *markColumn = new QVBoxLayout;
    markColumn->addWidget(iBlackList, 0, Qt::AlignTop | Qt::AlignHCenter);
    markColumn->addStretch();
    info->addLayout(markColumn);
    pClientPhoto = new QFrame(pClientInfo);
    pClientPhoto->setObjectName(QStringLiteral("pClientPhoto"));
    pClientPhoto->setFrameShape(QFrame::StyledPanel);
    pClientPhoto->setFixedSize(kPhotoSize + 2, kPhotoSize + 2);
    auto *photoLayout = new QVBoxLayout(pClientPhoto);
    photoLayout->setContentsMargins(1, 1, 1, 1);
    iClientPhoto = new QLabel(pClientPhoto);
    iClientPhoto->setObjectName(QStringLiteral("iClientPhoto"));
    iClientPhoto->setFixedSize(kPhotoSize, kPhotoSize);
    iClientPhoto->setAlignment(Qt::AlignCenter);
    photoLayout->addWidget(iClientPhoto);
    info->addWidget(pClientPhoto, 0, Qt::AlignTop);
    // The pointer entering and leaving the frame arrives in eventFilter, which shows and hides the
    // enlarged photo.
    pClientPhoto->installEventFilter(this);
    root->addWidget(pClientInfo);

    pNewClientInfo = new QGroupBox(QStringLiteral("Дополните анкету нового клиента"), this);
    pNewClientInfo->setObjectName(QStringLiteral("pNewClientInfo"));
    auto *card = new QGridLayout(pNewClientInfo);
    card->setContentsMargins(8, 4, 8, 6);
    card->setHorizontalSpacing(6);
    card->setVerticalSpacing(3);
    eNewClientBirthday = new QDateEdit(pNewClientInfo);
    eNewClientBirthday->setObjectName(QStringLiteral("eNewClientBirthday"));
    eNewClientBirthday->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // Qt shows the special value text when the date equals the minimum, so the minimum and
    // kNoBirthday must stay the same date. Otherwise an unset birthday would appear as a real one.
    eNewClientBirthday->setMinimumDate(kNoBirthday);
    eNewClientBirthday->setSpecialValueText(QStringLiteral("  .  .    "));
    eNewClientBirthday->setCalendarPopup(true);
    cbNewClientGender = new QComboBox(pNewClientInfo);
    cbNewClientGender->setObjectName(QStringLiteral("cbNewClientGender"));
    // Index 0 must stay the empty choice: resetNewClientCard selects it, and saveNewClientInfo
    // tests for its empty text. The other texts are stored as they are written here.
    cbNewClientGender->addItems({QString(), QStringLiteral("Мужской"), QStringLiteral("Женский")});
    eNewClientDiscount = new QSpinBox(pNewClientInfo);
    eNewClientDiscount->setObjectName(QStringLiteral("eNewClientDiscount"));
    eNewClientDiscount->setRange(0, 100);
    eNewClientDiscount->setSuffix(QStringLiteral("%"));
    eNewClientAddress = new QLineEdit(pNewClientInfo);
    eNewClientAddress->setObjectName(QStringLiteral("eNewClientAddress"));
    eNewClientComment = new QLineEdit(pNewClientInfo);
    eNewClientComment->setObjectName(QStringLiteral("eNewClientComment"));
    bNewClientInfoSave = new QPushButton(QStringLiteral("Сохранить изменения"), pNewClientInfo);
    bNewClientInfoSave->setObjectName(QStringLiteral("bNewClientInfoSave"));
    card->addWidget(new QLabel(QStringLiteral("Дата рождения:"), pNewClientInfo), 0, 0);
    card->addWidget(eNewClientBirthday, 0, 1);
    card->addWidget(new QLabel(QStringLiteral("Пол:"), pNewClientInfo), 0, 2);
    card->addWidget(cbNewClientGender, 0, 3);
    card->addWidget(new QLabel(QStringLiteral("Скидка:"), pNewClientInfo), 0, 4);
    card->addWidget(eNewClientDiscount, 0, 5);
    card->addWidget(new QLabel(QStringLiteral("Адрес:"), pNewClientInfo), 1, 0);
    card->addWidget(eNewClientAddress, 1, 1, 1, 5);
    card->addWidget(new QLabel(QStringLiteral("Комментарий:"), pNewClientInfo), 2, 0);
    card->addWidget(eNewClientComment, 2, 1, 1, 4);
    card->addWidget(bNewClientInfoSave, 2, 5);
    card->setColumnStretch(1, 1);
    card->setColumnStretch(3, 1);
    root->addWidget(pNewClientInfo);
    // Any edit on the card unlocks the save button. The signals used also fire for values set by
    // code, which is why resetNewClientCard blocks them.
    auto enableSave = [this] { bNewClientInfoSave->setEnabled(true); };
    connect(eNewClientBirthday, &QDateEdit::dateChanged, this, enableSave);
    connect(cbNewClientGender, &QComboBox::currentIndexChanged, this, enableSave);
    connect(eNewClientDiscount, &QSpinBox::valueChanged, this, enableSave);
    connect(eNewClientAddress, &QLineEdit::textChanged, this, enableSave);
    connect(eNewClientComment, &QLineEdit::textChanged, this, enableSave);
    connect(bNewClientInfoSave, &QPushButton::clicked, this, [this] { saveNewClientInfo(); });

    // The staff row.
    auto *staff = new QHBoxLayout;
    staff->setSpacing(6);
    lMaster = linkLabel(QStringLiteral("lMaster"), QStringLiteral("Мастер: ..."), this);
    cbMaster = new QComboBox(this);
    cbMaster->setObjectName(QStringLiteral("cbMaster"));
    cbMaster->setMinimumWidth(220);
    bMasterSelect = new QToolButton(this);
    bMasterSelect->setObjectName(QStringLiteral("bMasterSelect"));
    bMasterSelect->setText(QStringLiteral("..."));
    staff->addWidget(lMaster);
    staff->addWidget(cbMaster);
    staff->addWidget(bMasterSelect);
    staff->addStretch();
    root->addLayout(staff);
    root->addStretch(1);
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // masterChanged is not emitted here when the list is reloaded or a staff member is set by
    // code.
    connect(cbMaster, &QComboBox::activated, this, [this] {
        showMasterLabel();
        emit masterChanged(masterId());
    });
    // Directly connected slots finish before the emit returns, so the list is read again after the
    // staff window's handler is done. The id is then reported even if it is unchanged, since the
    // reload may have altered the entry.
    connect(bMasterSelect, &QToolButton::clicked, this, [this] {
        emit mastersWindowRequested();
        reloadMasters();
        showMasterLabel();
        emit masterChanged(masterId());
    });

    // The search list; it moves onto the window when first shown.
    lLookupClients = new QTreeWidget(this);
    lLookupClients->setObjectName(QStringLiteral("lLookupClients"));
    lLookupClients->setColumnCount(2);
    lLookupClients->setHeaderHidden(true);
    lLookupClients->setRootIsDecorated(false);
    lLookupClients->setUniformRowHeights(true);
    lLookupClients->setAlternatingRowColors(true);
    lLookupClients->setSelectionMode(QAbstractItemView::SingleSelection);
    lLookupClients->setFrameShape(QFrame::Box);
    lLookupClients->setStyleSheet(QStringLiteral("QTreeWidget#lLookupClients { border: 1px solid #8aa4c2; background: white; }"
                                                  "QTreeWidget#lLookupClients::item { padding: 1px 6px 1px 2px; }"));
    // The last section must not stretch, or the phone column would take the spare width. The name
    // column takes it instead and the phone column stays as wide as its contents.
    lLookupClients->header()->setStretchLastSection(false);
    lLookupClients->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lLookupClients->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    lLookupClients->hide();
    // A double click or Enter chooses; a single click only points at the row.
    connect(lLookupClients, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { chooseClient(item); });

    // One filter serves all these widgets; eventFilter tells them apart by address. Together with
    // the photo frame above, this is the full set it has to handle.
    eClientName->installEventFilter(this);
    ePhone->installEventFilter(this);
    lLookupClients->installEventFilter(this);
    lReferalClient->installEventFilter(this);
    lShowAllVisites->installEventFilter(this);
    lMaster->installEventFilter(this);

    // textChanged fires for typed text and for setText alike. The m_quiet check is what keeps
    // loading a client into the fields from opening the search list.
    connect(eClientName, &QLineEdit::textChanged, this, [this] {
        if (!m_quiet)
            searchClients();
    });
    connect(ePhone, &QLineEdit::textChanged, this, [this] {
        // The phone takes part in the duplicate check of the typed client.
        if (!m_quiet)
            searchClients();
    });
    // textEdited fires for input by the user alone, so setPhone does not send the number back to
    // whoever supplied it.
    connect(ePhone, &QLineEdit::textEdited, this, &TClientPanel::phoneChanged);
}

// ---- Fields ----

QString TClientPanel::clientName() const
{
    return eClientName->text();
}

QString TClientPanel::phone() const
{
    return ePhone->text();
}

// Takes a number from outside without opening the search list. The add button still has to be
// checked again, because the duplicate test uses the phone as well as the name.
void TClientPanel::setPhone(const QString &phone)
{
    setPhoneQuietly(phone);
    updateAddButton();
}

// The previous flag value is restored instead of simply cleared, so a call made while the panel is
// already quiet does not end the outer quiet section early.
void TClientPanel::setNameQuietly(const QString &name)
{
    const bool was = m_quiet;
    m_quiet = true;
    eClientName->setText(name);
    m_quiet = was;
}

void TClientPanel::setPhoneQuietly(const QString &phone)
{
    const bool was = m_quiet;
    m_quiet = true;
    ePhone->setText(phone);
    m_quiet = was;
}

// ---- Referrer ----

void TClientPanel::setReferrerId(int id)
{
    // An id of 0 or less, or one for which no name is found, leaves no referrer at all: the number
    // and the link text are reset together so that they cannot disagree.
    QString name;
    if (id > 0)
        name = GetClientName(*m_ctx.db(), id);
    if (name.isEmpty()) {
        m_referrerId = 0;
        lReferalClient->setText(kNoReferrer);
        return;
    }
    m_referrerId = id;
    lReferalClient->setText(QStringLiteral("Пригласивший: ") + name);
}

// Takes the referrer already recorded for this client, in contrast to setReferrerId, which is
// handed one. The link is enabled whether or not there is a referrer, and the return value is 0
// when there is none.
int TClientPanel::showStoredReferrer(int clientId)
{
    QString name;
    const int id = GetReferalClient(*m_ctx.db(), clientId, &name);
    m_referrerId = id;
    lReferalClient->setText(id ? QStringLiteral("Пригласивший: ") + name : kNoReferrer);
    lReferalClient->setEnabled(true);
    return id;
}

// Picks the referrer through the program's picker if one is registered, and otherwise through the
// modal dialog in this file. Either way a cancelled or non-positive choice leaves the present
// referrer alone, and an accepted one changes m_referrerId and the link text but writes nothing to
// the database.
void TClientPanel::chooseReferrer()
{
    // The client base's referrer picker, where the program has one.
    if (m_ctx.openers().pickReferrer) {
        // The answer comes through a callback that captures the panel, so the panel must still
        // exist when the picker calls it.
        m_ctx.openers().pickReferrer([this](int id, const QString &name) {
            if (id <= 0)
                return;
            m_referrerId = id;
            lReferalClient->setText(QStringLiteral("Пригласивший: ") + name);
        });
        return;
    }
    TReferrerChooser chooser(m_ctx, window());
    if (chooser.exec() != QDialog::Accepted || chooser.chosenId() <= 0)
        return;
    m_referrerId = chooser.chosenId();
    lReferalClient->setText(QStringLiteral("Пригласивший: ") + chooser.chosenName());
}

// ---- Showing a client ----

bool TClientPanel::showClient(int clientId)
{
    // Loads everything in one query before touching any field, so when no figures come back the
    // panel keeps what it showed and the caller gets false.
    const std::optional<ClientPanelFigures> figures = GetClientPanelFigures(*m_ctx.db(), clientId);
    if (!figures)
        return false;
    m_clientId = figures->clientId;
    setNameQuietly(figures->name);
    setPhoneQuietly(figures->phone);
    fillFigures(*figures);
    showLookupList(false);
    bAccepClient->setEnabled(false);
    // Both the new-client flag and the card are reset on each successful load. A caller that wants
    // the card open, such as addTypedClient, has to set them after this method has run.
    m_isNewClient = false;
    showNewClientCard(false);
    // Reports that the panel shows another client; clientChosen is a separate signal, which
    // callers emit themselves when the visit should take the client over.
    emit clientShown(m_clientId);
    return true;
}

// Copies the figures both into members and into the labels. The comment, the black list mark and
// the history link are hidden when they do not apply, so nothing remains from the client shown
// before.
void TClientPanel::fillFigures(const ClientPanelFigures &f)
{
    m_discount = f.discount;
    m_gender = f.gender;
    m_bonuses = f.bonuses;
    m_dontUseBonuses = f.dontUseBonuses;
    lBalance->setText(f.balanceText());
    lBonuses->setText(QString::number(f.bonuses));
    lDiscount->setText(f.discountText());
    lVisits->setText(QString::number(f.visits));
    lMiddleCheck->setText(f.middleCheckText());
    lLastVisite->setText(f.lastVisitText());
    lShowAllVisites->setVisible(f.historyShown());
    lClientComment->setText(f.comment);
    lClientComment->setVisible(!f.comment.isEmpty());
    iBlackList->setVisible(f.blackListed);
    showPhoto(f.clientId);
}

void TClientPanel::showPhoto(int clientId)
{
    // An id of 0 or less skips loading, and a null image from the loader ends the same way: the
    // silhouette is shown.
    const QImage photo = clientId > 0 ? LoadClientPhoto(m_ctx, clientId) : QImage();
    if (photo.isNull()) {
        showNoPhoto();
        return;
    }
    // The thumbnail is stretched to fill the square, so a photo that is not square looks distorted
    // here; the enlarged preview keeps its proportions.
    iClientPhoto->setPixmap(QPixmap::fromImage(photo).scaled(iClientPhoto->size(), Qt::IgnoreAspectRatio,
                                                             Qt::SmoothTransformation));
    // The unscaled photo is kept as a property on the label, because the preview is scaled from
    // it. Scaling up the 64-pixel thumbnail would give a blurred picture.
    iClientPhoto->setProperty("photo", QPixmap::fromImage(photo));
    pClientPhoto->setToolTip(QString());
    m_hasPhoto = true;
    // Tells showNoPhoto that the silhouette has been replaced and must be set again next time.
    m_noPhotoShown = false;
}

void TClientPanel::showNoPhoto()
{
    // The preview may still be open for the previous client, so it is closed before the photo
    // behind it goes away.
    setPhotoEnlarged(false);
    // Every close of the visit window clears the panel: the picture is drawn once, and set again
    // only when a photo took its place.
    if (!m_noPhotoShown) {
        if (m_noPhoto.isNull())
            m_noPhoto = noPhotoPixmap(kPhotoSize);
        iClientPhoto->setPixmap(m_noPhoto);
        m_noPhotoShown = true;
    }
    // An invalid QVariant removes the property, after which setPhotoEnlarged finds a null picture
    // and shows nothing.
    iClientPhoto->setProperty("photo", QVariant());
    pClientPhoto->setToolTip(kNoPhoto);
    m_hasPhoto = false;
}

void TClientPanel::setPhotoEnlarged(bool enlarged)
{
    // The preview floats over the window beside the figures, as large as the figures panel.
    QLabel *preview = m_photoPreview;
    if (!enlarged) {
        if (preview)
            preview->hide();
        return;
    }
    // A missing property converts to a null pixmap, so a call without a photo ends here before a
    // preview label is created.
    const QPixmap photo = iClientPhoto->property("photo").value<QPixmap>();
    if (photo.isNull())
        return;
    if (!preview) {
        // The label belongs to the window, not the panel, so it can extend past the panel's edges.
        // It is created on first use and reused afterwards.
        preview = new QLabel(window());
        preview->setObjectName(QStringLiteral("iClientPhotoPreview"));
        preview->setFrameShape(QFrame::Box);
        // Without this the preview, wherever it came under the pointer, would take the mouse from
        // the photo frame. The frame would get a Leave, hide the preview, get an Enter again, and
        // the picture would flicker.
        preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_photoPreview = preview;
    }
    // Recomputed on every showing, since the panel may have been moved or resized. The position is
    // in window coordinates because the window is the label's parent.
    const QPoint topLeft = pClientInfo->mapTo(window(), QPoint(16, 0));
    const QSize size(kPhotoPreviewWidth, pClientInfo->height() + 5);
    preview->setGeometry(QRect(topLeft, size));
    preview->setPixmap(photo.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    preview->setAlignment(Qt::AlignCenter);
    preview->setStyleSheet(QStringLiteral("background: white;"));
    preview->raise();
    preview->show();
}

// Brings the panel to the state with no client: fields, figures, referrer and card are emptied and
// the add button and referrer link disabled. The staff choice is left as it is. Listeners get
// clientShown with 0, last, when everything is already reset.
void TClientPanel::clear()
{
    m_clientId = 0;
    m_discount = 0;
    m_gender.clear();
    m_bonuses = 0;
    m_dontUseBonuses = false;
    m_referrerId = 0;
    m_isNewClient = false;
    setNameQuietly(QString());
    setPhoneQuietly(QString());
    // These texts are written by hand and stand in for the ones that fillFigures takes from a
    // loaded client.
    lBalance->setText(QStringLiteral("0 руб."));
    lBonuses->setText(QStringLiteral("0"));
    lDiscount->setText(QStringLiteral("0%"));
    lVisits->setText(QStringLiteral("0"));
    lMiddleCheck->setText(QStringLiteral("0 руб."));
    lLastVisite->setText(QStringLiteral("..."));
    lShowAllVisites->hide();
    iBlackList->hide();
    lClientComment->clear();
    lClientComment->hide();
    showNoPhoto();
    resetNewClientCard();
    showNewClientCard(false);
    showLookupList(false);
    bAccepClient->setEnabled(false);
    lReferalClient->setText(kNoReferrer);
    lReferalClient->setEnabled(false);
    emit clientShown(0);
}

// Reads again what the settings may have changed since the panel was built: whether the referrer
// link is visible and which sources the menu offers. The client shown is not touched.
void TClientPanel::prepareShow()
{
    showLookupList(false);
    lReferalClient->setVisible(m_ctx.settings().flag(QStringLiteral("gbReferal")));
    rebuildSourcesMenu();
}

// ---- Search ----

void TClientPanel::searchClients()
{
    // Runs on each change of the name or phone. If the name text does not qualify for a search,
    // the list is closed and adding is switched off; otherwise the list is refilled and the add
    // button checked anew. The client already loaded, m_clientId, stays as it is while the user
    // types.
    const QString text = eClientName->text();
    if (ClientSearchFieldFor(text) == ClientSearchField::None) {
        bAccepClient->setEnabled(false);
        lReferalClient->setEnabled(false);
        showLookupList(false);
        return;
    }
    // Cleared before the query, so a failed query leaves no rows and the list is hidden below,
    // instead of old matches staying on offer.
    lLookupClients->clear();
    const std::optional<QList<ClientSearchRow>> rows = SearchClients(*m_ctx.db(), text);
    if (rows) {
        QList<QTreeWidgetItem *> items;
        for (const ClientSearchRow &row : *rows) {
            auto *item = new QTreeWidgetItem({row.name, row.phone});
            // chooseClient reads the id back from this role of column 0, so the two places must
            // use the same one.
            item->setData(0, Qt::UserRole, row.id);
            const int image = ClientGenderImage(row.gender);
            item->setData(0, kImageRole, image);
            // An empty picture of the same size keeps the names of all rows in one column.
            item->setIcon(0, QIcon(genderPixmap(image)));
            items << item;
        }
        // Added in one batch, which spares the view an update per row. The tree owns the items
        // from here on.
        lLookupClients->addTopLevelItems(items);
    }
    showLookupList(lLookupClients->topLevelItemCount() > 0);
    updateAddButton();
}

// Decides whether the typed name and phone may become a new client. The referrer link follows the
// button: it is open for a client who would be new and closed for one found as a duplicate.
void TClientPanel::updateAddButton()
{
    if (ClientSearchFieldFor(eClientName->text()) == ClientSearchField::None) {
        bAccepClient->setEnabled(false);
        lReferalClient->setEnabled(false);
        return;
    }
    // Checked as the add would store it, so that the button never offers what the add refuses.
    QString name = TrimIfEnabled(m_ctx, eClientName->text());
    if (!name.isEmpty())
        name = CapitalizeWords(name);
    // The phone is trimmed under the same setting as the name, so a stray space at its end does
    // not hide a duplicate when trimming is on.
    const bool exists = ClientExists(*m_ctx.db(), name, TrimIfEnabled(m_ctx, ePhone->text()));
    bAccepClient->setEnabled(!exists);
    // With no referrer held, the caption is put back to the invitation to choose one, which
    // removes a name left over from earlier.
    if (!m_referrerId)
        lReferalClient->setText(kNoReferrer);
    lReferalClient->setEnabled(!exists);
}

void TClientPanel::showLookupList(bool show)
{
    if (!lLookupClients)
        return;
    if (!show) {
        lLookupClients->hide();
        return;
    }
    // Placing comes first: it may give the list a new parent, and raise() orders a widget among
    // the children of its present parent.
    placeLookupList();
    lLookupClients->raise();
    lLookupClients->show();
}

void TClientPanel::placeLookupList()
{
    QWidget *host = window();
    // As a child of the panel the list would be clipped at the panel's edges. The parent is
    // checked on each showing, so the list also follows if the panel is put into another window.
    if (lLookupClients->parentWidget() != host) {
        lLookupClients->setParent(host);
        lLookupClients->hide();
    }
    // Starts one pixel below the name field, converted to window coordinates.
    const QPoint below = eClientName->mapTo(host, QPoint(0, eClientName->height() + 1));
    // As wide as the name field and the add button with the 6-pixel gap between them, but at least
    // 420. With widths of 260 and 120 the sum is 386 and 420 is used; with 400 and 120 it is 526.
    const int width = std::max(eClientName->width() + bAccepClient->width() + 6, 420);
    lLookupClients->setGeometry(below.x(), below.y(), width,
                                ClientSearchListHeight(lLookupClients->topLevelItemCount()));
}

// Takes a row from the list into the panel; reached by Enter through eventFilter and by activation
// of a row. A null item, as when no row is current, is ignored.
void TClientPanel::chooseClient(QTreeWidgetItem *item)
{
    if (!item)
        return;
    showLookupList(false);
    bAccepClient->setEnabled(false);
    const int id = item->data(0, Qt::UserRole).toInt();
    // No reload and no clientChosen for the client already shown, so the visit is not made to take
    // the same client twice. The name is still set, because the user may have typed over it.
    if (id == m_clientId && id != 0) {
        // The client already shown: only the name as listed.
        setNameQuietly(item->text(0));
        eClientName->setFocus();
        return;
    }
    // If the client cannot be loaded the panel keeps its previous one and nothing is announced.
    if (!showClient(id))
        return;
    eClientName->setFocus();
    emit clientChosen(m_clientId, eClientName->text(), ePhone->text());
}

// ---- Adding the typed client ----

bool TClientPanel::quickAddClient(const QString &source)
{
    // The referrer is stored by the visit's save, which also rewards them; stored here already,
    // the save would take the invitation as rewarded.
    const QuickAddClientResult result = QuickAddClient(*m_ctx.db(), eClientName->text(), ePhone->text(), source, 0);
    // A refusal moves the focus to the phone field, where the user can change the number and try
    // again. The other unsuccessful outcomes return without moving it.
    if (result.outcome == QuickAddClientResult::Refused) {
        ePhone->setFocus();
        return false;
    }
    if (result.outcome != QuickAddClientResult::Added)
        return false;
    // Held in a local because showClient and clientChosen both run outside handlers, which may
    // replace the referrer picked before the client was added. It is put back once they are done.
    const int referrer = m_referrerId;
    if (!showClient(result.clientId)) {
        // Written but not read back: still the typed values, so that the visit can go on.
        m_clientId = result.clientId;
        setNameQuietly(result.name);
        setPhoneQuietly(result.phone);
    }
    emit clientChosen(m_clientId, eClientName->text(), ePhone->text());
    // After the visit has taken the client (which runs the duplicate check that disables it):
    // the client just added may still be given the one who invited them.
    setReferrerId(referrer);
    lReferalClient->setEnabled(true);
    return true;
}

// The plain add: stores the client without a source and then opens the card for further details.
// The flag and the card come after quickAddClient because showClient, called inside it, turns both
// off. Adds from the sources menu go straight to quickAddClient and so leave the card closed.
bool TClientPanel::addTypedClient()
{
    if (!quickAddClient(QString()))
        return false;
    m_isNewClient = true;
    resetNewClientCard();
    showNewClientCard(true);
    return true;
}

// Fills the menu with one entry per non-blank line of the setting, in the setting's order,
// followed by the entry for editing. Clearing first makes repeated calls harmless.
void TClientPanel::rebuildSourcesMenu()
{
    pmClientSources->clear();
    QStringList sources;
    for (const QString &line : m_ctx.settings().lines(QStringLiteral("mClientSources")))
        if (!line.trimmed().isEmpty())
            sources << line;
    for (const QString &source : sources) {
        QAction *a = pmClientSources->addAction(QStringLiteral("Добавить с источником: ") + source);
        a->setToolTip(source);
        a->setData(source);
        // The source is captured by value, since the loop's reference and the list are gone by the
        // time the entry is clicked.
        connect(a, &QAction::triggered, this, [this, source] { quickAddClient(source); });
    }
    // Without sources the edit entry stands alone and needs no separator above it.
    if (!sources.isEmpty())
        pmClientSources->addSeparator();
    QAction *edit = pmClientSources->addAction(QStringLiteral("Редактировать источники"));
    edit->setObjectName(QStringLiteral("miEditClientSources"));
    // The window opens the settings and rebuilds this menu afterwards.
    connect(edit, &QAction::triggered, this, &TClientPanel::clientSourcesEditRequested);
}

// ---- New client's card ----

void TClientPanel::showNewClientCard(bool show)
{
    // The two boxes are always switched as a pair, so exactly one of them is set to be visible in
    // their shared place.
    pNewClientInfo->setVisible(show);
    pClientInfo->setVisible(!show);
}

void TClientPanel::resetNewClientCard()
{
    // The blockers last until the end of the method. Without them, putting back the empty values
    // would count as an edit and enable the save button.
    const QSignalBlocker b1(eNewClientBirthday), b2(cbNewClientGender), b3(eNewClientDiscount),
        b4(eNewClientAddress), b5(eNewClientComment);
    eNewClientBirthday->setDate(kNoBirthday);
    cbNewClientGender->setCurrentIndex(0);
    eNewClientDiscount->setValue(0);
    eNewClientAddress->clear();
    eNewClientComment->clear();
    bNewClientInfoSave->setEnabled(false);
}

// Writes the card to the client added before. On failure the card stays open with its values and
// the save button stays enabled, so the user can try again.
bool TClientPanel::saveNewClientInfo()
{
    // Without a stored client there is no record to update.
    if (m_clientId <= 0)
        return false;
    ClientInfo info;
    // The empty choice keeps the mark the new client was stored with.
    info.gender = cbNewClientGender->currentText().isEmpty() ? kUnknownGender : cbNewClientGender->currentText();
    info.discount = eNewClientDiscount->value();
    // The placeholder date becomes a null QDate, so 01.01.1900 is not passed on as a real
    // birthday.
    info.birthday = eNewClientBirthday->date() == kNoBirthday ? QDate() : eNewClientBirthday->date();
    info.address = eNewClientAddress->text();
    info.comment = eNewClientComment->text();
    if (!UpdateClientInfo(*m_ctx.db(), m_clientId, info)) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить изменения в анкете клиента!"), MsgPlain);
        return false;
    }
    // Kept across showClient, whose clientShown signal runs outside handlers that may change the
    // referrer, and then put back.
    const int referrer = m_referrerId;
    // Reads the stored values back into the figures and closes the card, so the discount and
    // gender held in the members are the saved ones.
    showClient(m_clientId);
    m_referrerId = referrer;
    resetNewClientCard();
    // The discount and gender may have changed: the window takes the client again.
    emit clientChosen(m_clientId, eClientName->text(), ePhone->text());
    return true;
}

// ---- Staff ----

void TClientPanel::reloadMasters()
{
    // Taken before the combo is emptied, so the same person can be selected again by id even if
    // their position in the list has changed.
    const int current = masterId();
    const QSignalBlocker block(cbMaster);
    cbMaster->clear();
    if (const std::optional<QStringList> list = GetMastersList(*m_ctx.db()))
        cbMaster->addItems(*list);
    // QComboBox selects its first entry by itself when items are added to an empty one. Without
    // this line a staff member nobody chose would appear as selected.
    cbMaster->setCurrentIndex(-1);
    if (current)
        setMasterId(current);
    else
        showMasterLabel();
}

// Gives 0 both when nothing is selected and when no id can be read from the selected text, so
// callers have one value to test for.
int TClientPanel::masterId() const
{
    if (cbMaster->currentIndex() < 0)
        return 0;
    return PickListId(cbMaster->currentText()).value_or(0);
}

QString TClientPanel::masterName() const
{
    return cbMaster->currentIndex() < 0 ? QString() : pickItemName(cbMaster->currentText());
}

// Selects by id without emitting masterChanged. With "3: A" and "7: B" in the list, 7 selects
// index 1, while 9 clears the selection. The text of the label is updated, but whether the label
// or the combo is visible stays as it was.
void TClientPanel::setMasterId(int masterId, MasterLabel label)
{
    int index = -1;
    for (int i = 0; i < cbMaster->count(); ++i)
        if (PickListId(cbMaster->itemText(i)) == masterId) {
            index = i;
            break;
        }
    // A single staff member is the only choice there is.
    if (index < 0 && cbMaster->count() == 1)
        index = 0;
    const QSignalBlocker block(cbMaster);
    cbMaster->setCurrentIndex(index);
    showMasterText(label);
}

// Swaps the clickable label for the combo and its button, or back. Neither the selection nor the
// label's text changes here.
void TClientPanel::setMastersEditable(bool editable)
{
    lMaster->setVisible(!editable);
    cbMaster->setVisible(editable);
    bMasterSelect->setVisible(editable);
}

// The label repeats the whole entry with its id, and FromRecord puts two spaces after the colon
// instead of one. With nothing selected only the caption remains.
void TClientPanel::showMasterText(MasterLabel label)
{
    const QString item = cbMaster->currentIndex() < 0 ? QString() : cbMaster->currentText();
    lMaster->setText((label == MasterLabel::FromRecord ? QStringLiteral("Мастер:  ") : QStringLiteral("Мастер: ")) + item);
}

// Ends the choosing of staff: writes the current entry into the label and hides the combo again.
void TClientPanel::showMasterLabel(MasterLabel label)
{
    showMasterText(label);
    setMastersEditable(false);
}

bool TClientPanel::canAddTypedClient() const
{
    // isEnabledTo ignores the state of the panel itself and of the widgets above it. The answer is
    // therefore what the last check of the button decided, even while the whole window is
    // disabled.
    return bAccepClient->isEnabledTo(this);
}

// ---- Mouse and keys ----

bool TClientPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows an event; all others continue to the widget through the call at the
    // end, so an observed click or focus change still has its normal effect.
    const QEvent::Type type = event->type();
    if (watched == eClientName) {
        if (type == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Down moves from the name into the open list and puts the cursor on its first row.
            // With the list closed the key goes to the field as usual.
            if (key->key() == Qt::Key_Down && lLookupClients->isVisible() && lLookupClients->topLevelItemCount() > 0) {
                lLookupClients->setFocus();
                lLookupClients->setCurrentItem(lLookupClients->topLevelItem(0));
                return true;
            }
            // Swallowed while the list is open, so the first Escape closes just the list. Passed
            // on, the key could travel up to a surrounding dialog, where Qt treats it as cancel.
            if (key->key() == Qt::Key_Escape && lLookupClients->isVisible()) {
                showLookupList(false);
                return true;
            }
        } else if (type == QEvent::MouseButtonPress) {
            showLookupList(false);
        } else if (type == QEvent::MouseButtonDblClick) {
            // With text in the field a double click keeps its ordinary meaning of selecting a
            // word.
            if (eClientName->text().isEmpty())
                emit clientsWindowRequested();
        } else if (type == QEvent::FocusOut) {
            // The name is put into capitalised form when the user leaves the field. This is done
            // quietly, since a normal text change would start a search and open the list as the
            // focus goes away.
            const QString name = eClientName->text();
            if (!name.isEmpty() && CapitalizeWords(name) != name)
                setNameQuietly(CapitalizeWords(name));
        }
    } else if (watched == ePhone) {
        if (type == QEvent::MouseButtonPress)
            showLookupList(false);
    } else if (watched == lLookupClients) {
        if (type == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Up on the first row leads back to the name field, the counterpart of Down there; on
            // lower rows the tree moves its cursor itself.
            if (key->key() == Qt::Key_Up && lLookupClients->currentItem() == lLookupClients->topLevelItem(0)) {
                showLookupList(false);
                focusNameForTyping();
                return true;
            }
            // Handled here and swallowed, so the tree does not activate the row as well, which
            // would choose the client a second time through itemActivated, and the key does not
            // reach a dialog's default button.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                chooseClient(lLookupClients->currentItem());
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                showLookupList(false);
                focusNameForTyping();
                return true;
            }
        }
    } else if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // A filter sees the events of a disabled widget before the widget discards them, so the
        // enabled state must be checked here. Otherwise a greyed-out link would still react.
        auto *w = static_cast<QWidget *>(watched);
        if (w->isEnabled()) {
            if (watched == lReferalClient)
                chooseReferrer();
            else if (watched == lShowAllVisites)
                emit clientHistoryRequested(m_clientId);
            else if (watched == lMaster) {
                // The combo has to be visible before it can take the focus and open its popup. A
                // choice there leads back to the label through the activated handler.
                setMastersEditable(true);
                cbMaster->setFocus();
                cbMaster->showPopup();
            }
        }
    } else if (watched == pClientPhoto) {
        // With the silhouette shown there is nothing to enlarge, so entering the frame is ignored.
        // Leaving always hides the preview.
        if (type == QEvent::Enter && m_hasPhoto)
            setPhotoEnlarged(true);
        else if (type == QEvent::Leave)
            setPhotoEnlarged(false);
    }
    return QWidget::eventFilter(watched, event);
}

void TClientPanel::focusNameForTyping()
{
    // Back from the list the user types on: nothing selected that a key would replace.
    eClientName->setFocus();
    eClientName->deselect();
    eClientName->end(false);
}

// Closes the search list on a press that reaches the panel itself. The name and phone fields deal
// with their own presses in eventFilter.
void TClientPanel::mousePressEvent(QMouseEvent *event)
{
    showLookupList(false);
    QWidget::mousePressEvent(event);
}

// ---- Referrer chooser ----

TReferrerChooser::TReferrerChooser(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    // Both ways of confirming go through choose(), so the dialog can only be accepted with a
    // client selected; OK on an empty list leaves it open.
    setObjectName(QStringLiteral("ReferrerChooser"));
    setWindowTitle(QStringLiteral("Пригласивший клиент"));
    auto *layout = new QVBoxLayout(this);
    eFind = new QLineEdit(this);
    eFind->setObjectName(QStringLiteral("eFind"));
    eFind->setPlaceholderText(QStringLiteral("Поиск..."));
    eFind->setClearButtonEnabled(true);
    lClients = new QListWidget(this);
    lClients->setObjectName(QStringLiteral("lClients"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(eFind);
    layout->addWidget(lClients);
    layout->addWidget(buttons);
    resize(360, 420);
    connect(eFind, &QLineEdit::textChanged, this, &TReferrerChooser::filter);
    connect(lClients, &QListWidget::itemActivated, this, [this] {
        if (choose())
            accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (choose())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Fills the list once at the start, as textChanged does not fire until the user types.
    filter(QString());
}

// Rebuilds the list from the database on each change of the search text. Spaces around the text
// are ignored, and a failed query leaves the list empty.
void TReferrerChooser::filter(const QString &text)
{
    lClients->clear();
    const auto rows = GetClientsForReferalList(*m_ctx.db(), text.trimmed());
    if (!rows)
        return;
    for (const ReferalListRow &row : *rows) {
        // Passing the list to the constructor both adds the row and hands over its ownership.
        auto *item = new QListWidgetItem(row.name, lClients);
        item->setData(Qt::UserRole, row.id);
    }
    // The first match is made current, so the user can type and confirm without touching the list.
    if (lClients->count() > 0)
        lClients->setCurrentRow(0);
}

// Copies the id and name out of the current row, so the result does not depend on the list
// afterwards. Without a current row it returns false and keeps the previous values.
bool TReferrerChooser::choose()
{
    const QListWidgetItem *item = lClients->currentItem();
    if (!item)
        return false;
    m_id = item->data(Qt::UserRole).toInt();
    m_name = item->text();
    return true;
}

} // namespace velvena
