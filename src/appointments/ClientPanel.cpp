/*
 * Links the typing, lookup and display of one client. Typing in either edit runs search(), which
 * fills the drop-down list. Picking a row or adding the typed client then goes through
 * showClient(), which loads the figures into both the labels and the cached members that the
 * getters return, and ends with clientChosen. The staff choice works separately: the combo text is
 * its only state, and the id and name are parsed from it on request. The database is fetched from
 * the context at each use and may be null.
 */
#include "ClientPanel.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/Utils.h"
#include "queries/ClientSearchQueries.h"
#include "queries/PickLists.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace velvena {

TClientPanel::TClientPanel(AppContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("pClientPanel"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // Returns the same pointer type it receives, so a widget can be created, named and assigned to
    // its typed member in one expression.
    auto named = [this](auto *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    eClientName = named(new QLineEdit(this), "eClientName");
    eClientName->setPlaceholderText(QStringLiteral("Введите имя, либо выберите из списка"));
    ePhone = named(new QLineEdit(this), "ePhone");
    ePhone->setPlaceholderText(QStringLiteral("(только цифры)"));
    bAccepClient = named(new QPushButton(QStringLiteral("Добавить в базу"), this), "bAccepClient");
    bAccepClient->setEnabled(false);
    grid->addWidget(new QLabel(QStringLiteral("ФИО:"), this), 0, 0);
    grid->addWidget(eClientName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Телефон:"), this), 0, 2);
    grid->addWidget(ePhone, 0, 3);
    grid->addWidget(bAccepClient, 0, 4);
    lLookupClients = named(new QListWidget(this), "lLookupClients");
    lLookupClients->setMaximumHeight(125);
    lLookupClients->hide();
    grid->addWidget(lLookupClients, 1, 1, 1, 4);

    auto *info = named(new QWidget(this), "pClientInfo");
    auto *h = new QHBoxLayout(info);
    h->setContentsMargins(0, 0, 0, 0);
    auto figure = [&](const QString &caption, const char *name, const QString &text) {
        h->addWidget(new QLabel(caption, info));
        auto *l = named(new QLabel(text, info), name);
        l->setStyleSheet(QStringLiteral("font-weight: bold;"));
        h->addWidget(l);
        h->addSpacing(10);
        return l;
    };
    lBalance = figure(QStringLiteral("Баланс:"), "lBalance", QStringLiteral("0 руб."));
    lBonuses = figure(QStringLiteral("Бонусы:"), "lBonuses", QStringLiteral("0"));
    lDiscount = figure(QStringLiteral("Скидка:"), "lDiscount", QStringLiteral("0%"));
    lVisits = figure(QStringLiteral("Визитов:"), "lVisits", QStringLiteral("0"));
    lLastVisite = figure(QStringLiteral("Последний визит:"), "lLastVisite", QStringLiteral("..."));
    h->addStretch();
    grid->addWidget(info, 2, 0, 1, 5);
    lClientComment = named(new QLabel(this), "lClientComment");
    lClientComment->hide();
    grid->addWidget(lClientComment, 3, 0, 1, 5);

    // Created without a parent; addLayout() below hands it to the grid, which then owns it.
    auto *masterRow = new QHBoxLayout;
    lMaster = named(new QLabel(QStringLiteral("Мастер: <имя мастера>"), this), "lMaster");
    cbMaster = named(new QComboBox(this), "cbMaster");
    bMasterSelect = named(new QToolButton(this), "bMasterSelect");
    bMasterSelect->setText(QStringLiteral("..."));
    masterRow->addWidget(lMaster);
    masterRow->addWidget(cbMaster, 1);
    masterRow->addWidget(bMasterSelect);
    masterRow->addStretch();
    grid->addLayout(masterRow, 4, 0, 1, 5);
    // The row starts in its read-only form, with only the label showing, until
    // setMastersEditable(true) swaps them.
    cbMaster->hide();
    bMasterSelect->hide();

    // textEdited fires for user input but not for setText(), so filling the edits from choose() or
    // showClient() does not start another search.
    connect(eClientName, &QLineEdit::textEdited, this, [this] { search(); });
    connect(ePhone, &QLineEdit::textEdited, this, [this](const QString &t) {
        search();
        emit phoneChanged(t);
    });
    // Enter in the name field takes the first match; with an empty list it does nothing.
    connect(eClientName, &QLineEdit::returnPressed, this, [this] {
        if (lLookupClients->count() > 0)
            choose(0);
    });
    connect(lLookupClients, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { choose(lLookupClients->row(item)); });
    connect(bAccepClient, &QPushButton::clicked, this, [this] { addTypedClient(); });
    connect(cbMaster, &QComboBox::currentIndexChanged, this, [this] { updateMasterLabel(); });
}

QString TClientPanel::clientName() const { return eClientName->text(); }
QString TClientPanel::phone() const { return ePhone->text(); }
// Goes through setText(), so phoneChanged is not emitted and a window that sets the phone gets no
// echo.
void TClientPanel::setPhone(const QString &phone) { ePhone->setText(phone); }
int TClientPanel::clientId() const { return m_clientId; }
int TClientPanel::clientDiscount() const { return m_discount; }
QString TClientPanel::clientGender() const { return m_gender; }
int TClientPanel::clientBonuses() const { return m_bonuses; }
bool TClientPanel::clientDontUseBonuses() const { return m_dontUseBonuses; }
int TClientPanel::referrerId() const { return m_referrerId; }
// The value is passed on when a typed client is added, so it must be set before that; showClient()
// replaces it with the stored one.
void TClientPanel::setReferrerId(int id) { m_referrerId = id; }

void TClientPanel::search()
{
    lLookupClients->clear();
    T_DB *db = m_ctx.db();
    // The name takes priority: the phone is searched only while the name is blank. With "Анна" and
    // "912" typed, the search text is "Анна".
    const QString text = eClientName->text().trimmed().isEmpty() ? ePhone->text() : eClientName->text();
    if (!db || text.trimmed().size() < kClientSearchMinLength) {
        lLookupClients->hide();
        bAccepClient->setEnabled(false);
        return;
    }
    const auto rows = SearchClients(*db, text.trimmed());
    if (rows) {
        for (const ClientSearchRow &r : *rows) {
            auto *item = new QListWidgetItem(r.name + QStringLiteral("  ") + r.phone, lLookupClients);
            // The id, name and phone are kept apart from the display text, so choose() never has
            // to split the joined string.
            item->setData(Qt::UserRole, r.id);
            item->setData(Qt::UserRole + 1, r.name);
            item->setData(Qt::UserRole + 2, r.phone);
        }
    }
    lLookupClients->setVisible(lLookupClients->count() > 0);
    // Enabled whether or not there were matches, because a new client may resemble an existing
    // one.
    bAccepClient->setEnabled(true);
}

void TClientPanel::choose(int row)
{
    QListWidgetItem *item = lLookupClients->item(row);
    if (!item)
        return;
    lLookupClients->hide();
    bAccepClient->setEnabled(false);
    const int id = item->data(Qt::UserRole).toInt();
    const QString name = item->data(Qt::UserRole + 1).toString();
    const QString phone = item->data(Qt::UserRole + 2).toString();
    eClientName->setText(name);
    ePhone->setText(phone);
    // Runs before the signal, so that a slot calling the getters already sees this client's
    // figures.
    showClient(id);
    emit clientChosen(id, name, phone);
}

void TClientPanel::addTypedClient()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    const QuickAddClientResult r = QuickAddClient(*db, eClientName->text(), ePhone->text(), {}, m_referrerId);
    // Any other outcome leaves the typed text and the button as they are, so the user can correct
    // the input and try again.
    if (r.outcome != QuickAddClientResult::Added)
        return;
    // The edits take the name and phone from the result rather than keeping the typed text.
    eClientName->setText(r.name);
    ePhone->setText(r.phone);
    showClient(r.clientId);
    bAccepClient->setEnabled(false);
    emit clientChosen(r.clientId, r.name, r.phone);
}

void TClientPanel::showClient(int clientId)
{
    T_DB *db = m_ctx.db();
    // No database and no figures both end up as nullopt, so one check covers the two cases.
    const auto f = db ? GetClientPanelFigures(*db, clientId) : std::nullopt;
    if (!f) {
        m_clientId = 0;
        return;
    }
    m_clientId = clientId;
    m_discount = f->discount;
    m_gender = f->gender;
    m_bonuses = f->bonuses;
    m_dontUseBonuses = f->dontUseBonuses;
    m_referrerId = f->referrerId;
    eClientName->setText(f->name);
    lBalance->setText(f->balanceText());
    lBonuses->setText(QString::number(f->bonuses));
    lDiscount->setText(f->discountText());
    lVisits->setText(QString::number(f->visits));
    lLastVisite->setText(f->lastVisitText());
    lClientComment->setText(f->comment);
    lClientComment->setVisible(!f->comment.isEmpty());
}

void TClientPanel::clear()
{
    // Cached values and labels are reset together, to the same texts the constructor gives them.
    // The staff choice is not touched.
    m_clientId = 0;
    m_discount = 0;
    m_gender.clear();
    m_bonuses = 0;
    m_dontUseBonuses = false;
    m_referrerId = 0;
    eClientName->clear();
    ePhone->clear();
    lLookupClients->clear();
    lLookupClients->hide();
    bAccepClient->setEnabled(false);
    lBalance->setText(QStringLiteral("0 руб."));
    lBonuses->setText(QStringLiteral("0"));
    lDiscount->setText(QStringLiteral("0%"));
    lVisits->setText(QStringLiteral("0"));
    lLastVisite->setText(QStringLiteral("..."));
    lClientComment->clear();
    lClientComment->hide();
}

void TClientPanel::fillMasters()
{
    T_DB *db = m_ctx.db();
    // Clearing and refilling move the current index; blocking the signals keeps the label from
    // following these passing states. Callers therefore have to refresh it themselves.
    const QSignalBlocker block(cbMaster);
    cbMaster->clear();
    if (const auto list = db ? GetMastersList(*db) : std::nullopt)
        cbMaster->addItems(*list);
}

int TClientPanel::masterId() const
{
    return PickListId(cbMaster->currentText()).value_or(0);
}

QString TClientPanel::masterName() const
{
    // Cuts at the first colon, so later colons stay in the name. For "12: Анна" the colon is at 2,
    // and the rest, " Анна", is trimmed to "Анна". Without a colon, as with no selection, the
    // result is empty.
    const QString item = cbMaster->currentText();
    const int colon = item.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : item.mid(colon + 1).trimmed();
}

void TClientPanel::setMasterId(int masterId)
{
    // Reloads the list on every call, so the index is always looked up in the current items.
    fillMasters();
    int found = -1;
    for (int i = 0; i < cbMaster->count(); ++i) {
        if (PickListId(cbMaster->itemText(i)).value_or(0) == masterId) {
            found = i;
            break;
        }
    }
    // A sole staff member is selected even if the id differs. With "3: A" and "7: B", id 7 gives
    // index 1 and id 9 gives -1; with only "3: A", id 9 gives index 0.
    if (found < 0 && cbMaster->count() == 1)
        found = 0;
    // Filling an empty combo selects its first item, so -1 has to be set explicitly to leave
    // nobody selected.
    cbMaster->setCurrentIndex(found);
    // Called directly because the signal is not emitted when the index stays the same, for example
    // when the match is item 0, already current after the refill.
    updateMasterLabel();
}

void TClientPanel::setMastersEditable(bool editable)
{
    cbMaster->setVisible(editable);
    bMasterSelect->setVisible(editable);
    lMaster->setVisible(!editable);
}

void TClientPanel::updateMasterLabel()
{
    lMaster->setText(QStringLiteral("Мастер: ") + cbMaster->currentText());
}

} // namespace velvena
