/*
 * Asks two SMS gateways for sender names and balance, and edits the SMS templates, all inside the
 * settings window. A refresh reads the account fields and hands them with a callback to the hook
 * set for that gateway; the answer comes back through refreshGateway's callback to
 * showGatewayAnswer, which fills the combo box and the balance label. A new or edited template
 * goes from the dialog to its text file first and then into the store's list, after which the tree
 * is rebuilt. Tree rows follow the order of that list, so one row number serves both.
 */
#include "shell/SettingsWindow.h"

#include "core/AppContext.h"
#include "core/SettingsStore.h"
#include "widgets/DialogButtons.h"

#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace velvena {

// ---- the template dialog

SmsTemplateDialog::SmsTemplateDialog(AppContext &ctx, const QString &caption, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TSMSTemplateF"));
    setWindowTitle(caption);
    auto *form = new QFormLayout(this);
    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    mContent = new QPlainTextEdit(this);
    mContent->setObjectName(QStringLiteral("mContent"));
    chActive = new QCheckBox(QStringLiteral("Шаблон доступен для выбора"), this);
    chActive->setObjectName(QStringLiteral("chActive"));
    chActive->setChecked(true);
    form->addRow(QStringLiteral("Наименование:"), eName);
    form->addRow(QStringLiteral("Содержимое:"), mContent);
    form->addRow(chActive);
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    form->addRow(MakeOkCancelRow(this, ok, cancel, QStringLiteral("bOK"), false));
    connect(ok, &QPushButton::clicked, this, &SmsTemplateDialog::okClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    eName->setFocus();
}

// Trimmed here, so the empty check in okClick and the file name built in addTemplateClick see the
// same name without outer spaces.
QString SmsTemplateDialog::name() const { return eName->text().trimmed(); }
QString SmsTemplateDialog::text() const { return mContent->toPlainText(); }
bool SmsTemplateDialog::available() const { return chActive->isChecked(); }

void SmsTemplateDialog::setValues(const QString &name, const QString &text, bool available)
{
    eName->setText(name);
    mContent->setPlainText(text);
    chActive->setChecked(available);
}

// Accepts only when both fields hold more than white space; otherwise the dialog stays open with
// what was typed. The content is trimmed for this test alone: text() hands it on with its outer
// spaces and line breaks.
void SmsTemplateDialog::okClick()
{
    if (name().isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Укажите наименование шаблона!"), MsgPlain);
        return;
    }
    if (text().trimmed().isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Заполните содержимое шаблона!"), MsgPlain);
        return;
    }
    accept();
}

// ---- gateways

namespace {

// A gateway that answered without telling its balance: the balance is unknown, not an empty amount.
QString balanceText(const QString &balance)
{
    // "120.50" becomes "Баланс: 120,50 руб."; an empty or blank string gives the dash.
    const QString amount = QString(balance).trimmed().replace(QLatin1Char('.'), QLatin1Char(','));
    return amount.isEmpty() ? QStringLiteral("Баланс: —") : QStringLiteral("Баланс: ") + amount + QStringLiteral(" руб.");
}

} // namespace

// Does nothing without an id or a hook. The id is copied into the request, so later typing does
// not change what is asked, while the last lambda reads the field anew once the answer is there.
void TSettingsF::refreshSMSru(bool byUser)
{
    const QString apiId = control<QLineEdit>("eSMSAPIid")->text();
    if (apiId.isEmpty() || !onSMSruRefresh)
        return;
    refreshGateway("cbSMSSenderList", "sSpeedButton9", "sbSMSruPanel0", byUser, false,
                   [this, apiId](GatewayDone done) { onSMSruRefresh(apiId, std::move(done)); },
                   [this] { return !control<QLineEdit>("eSMSAPIid")->text().isEmpty(); });
}

void TSettingsF::refreshSMSC(bool byUser)
{
    const QString login = control<QLineEdit>("eSMSCLogin")->text();
    const QString password = control<QLineEdit>("eSMSCPassword")->text();
    if (login.isEmpty() || !onSMSCRefresh)
        return;
    // The true lets this balance show even when no senders came back; refreshSMSru passes false
    // and then gets its former label text again.
    refreshGateway("cbSMSCSenderList", "sSpeedButton10", "sbSMSCruPanel0", byUser, true,
                   [this, login, password](GatewayDone done) { onSMSCRefresh(login, password, std::move(done)); },
                   [this] {
                       return !control<QLineEdit>("eSMSCLogin")->text().isEmpty()
                           && !control<QLineEdit>("eSMSCPassword")->text().isEmpty();
                   });
}

// The common road of both gateways. The callback keeps the three name pointers until the answer
// comes, so they must outlive the request, as string literals do.
void TSettingsF::refreshGateway(const char *senderList, const char *buttonName, const char *balanceLabel, bool byUser,
                                bool balanceWithoutSenders, const std::function<void(GatewayDone)> &ask,
                                const std::function<bool()> &canAskAgain)
{
    auto *senders = control<QComboBox>(senderList);
    // The choice on the screen wins over the stored one; an empty combo box has index -1 and falls
    // back to the settings. It is taken before asking, because the answer clears the list.
    const int remembered =
        senders->currentIndex() >= 0 ? senders->currentIndex() : m_ctx.settings().index(QLatin1String(senderList));
    // Not pressed twice while the gateway is asked; the window itself goes on taking input.
    control<QPushButton>(buttonName)->setEnabled(false);
    // Kept so that the label can get its old text back when the answer's balance is not to be
    // shown.
    const QString before = control<QLabel>(balanceLabel)->text();
    control<QLabel>(balanceLabel)->setText(QStringLiteral("Баланс: …"));
    // The answer may come after the window is gone: the pointer is then null and the answer is
    // dropped. canAskAgain holds a plain pointer to the window, so it may be called only behind
    // this test.
    QPointer<TSettingsF> self(this);
    ask([self, senderList, buttonName, balanceLabel, byUser, balanceWithoutSenders, remembered, before,
         canAskAgain](const GatewayAnswer &answer) {
        if (self)
            self->showGatewayAnswer(senderList, buttonName, balanceLabel, byUser, balanceWithoutSenders, remembered,
                                    before, answer, canAskAgain);
    });
}

void TSettingsF::showGatewayAnswer(const char *senderList, const char *buttonName, const char *balanceLabel,
                                   bool byUser, bool balanceWithoutSenders, int remembered,
                                   const QString &balanceBefore, const GatewayAnswer &answer,
                                   const std::function<bool()> &canAskAgain)
{
    auto *senders = control<QComboBox>(senderList);
    // Done before the failure branch, so that a failed request frees the button too. It stays
    // disabled if the account fields were emptied while waiting.
    control<QPushButton>(buttonName)->setEnabled(canAskAgain());
    auto *balance = control<QLabel>(balanceLabel);
    if (!answer.answered) {
        // What the list held stays: a failed read is no empty list.
        balance->setText(QStringLiteral("Баланс: нет ответа от сервиса"));
        // The reason is always left in the tool tip; the message box is kept for a refresh the
        // user asked for.
        balance->setToolTip(answer.failure);
        if (byUser)
            ShowMsg(m_ctx, answer.failure, MsgWarning);
        return;
    }
    // Removes the reason left by an earlier failure.
    balance->setToolTip(QString());
    senders->clear();
    senders->addItems(answer.senders);
    // With three senders, a remembered 2 selects the third; 5 or -1 selects the first.
    if (senders->count() > 0)
        senders->setCurrentIndex(remembered >= 0 && remembered < senders->count() ? remembered : 0);
    // One gateway's balance is shown only beside a list of senders, the other's always.
    if (senders->count() > 0 || balanceWithoutSenders)
        balance->setText(balanceText(answer.balance));
    else
        balance->setText(balanceBefore);
}

// Fills the lists from names already at hand, without asking a gateway, so the window has choices
// before any refresh.
void TSettingsF::showSenderLists(const QStringList &smsru, const QStringList &smsc)
{
    for (auto [name, items] : {std::pair{"cbSMSSenderList", &smsru}, std::pair{"cbSMSCSenderList", &smsc}}) {
        auto *combo = control<QComboBox>(name);
        if (items->isEmpty() || combo->count() > 0)
            continue; // a list the window already holds (refreshed since) stays
        combo->addItems(*items);
        // Stored as a position, which a shorter list may no longer have: 4 in a list of three
        // falls back to 0.
        const int stored = m_ctx.settings().index(QLatin1String(name));
        combo->setCurrentIndex(stored >= 0 && stored < combo->count() ? stored : 0);
    }
}

// ---- SMS templates

void TSettingsF::fillTemplateList()
{
    auto *lv = control<QTreeWidget>("lvSMSTemplates");
    // Deletes the old items and with them the current row; a caller that wants a row selected must
    // select it again.
    lv->clear();
    for (const SmsTemplate &t : m_ctx.settings().smsTemplates()) {
        auto *item = new QTreeWidgetItem(lv, {t.name, t.shortText});
        item->setData(0, Qt::UserRole, t.available);
        // An unavailable template is only greyed: it stays selectable, so it can be edited and
        // made available again.
        item->setForeground(0, t.available ? palette().text() : palette().placeholderText());
    }
}

// A set runModal takes the place of exec() and must return the same codes, since callers compare
// the result with QDialog::Accepted.
int TSettingsF::modal(QDialog &dlg)
{
    return runModal ? runModal(dlg) : dlg.exec();
}

void TSettingsF::addTemplateClick()
{
    SmsTemplateDialog dlg(m_ctx, QStringLiteral("SMS шаблон: добавление"), this);
    dlg.setValues(QString(), QString(), true);
    if (modal(dlg) != QDialog::Accepted)
        return;
    SettingsStore &store = m_ctx.settings();
    // The name doubles as the file name: "Акция" is kept in "Акция.txt". Hence the check before
    // anything is written.
    const QString fileName = dlg.name() + QStringLiteral(".txt");
    if (!SettingsStore::isValidTemplateFileName(fileName)) {
        ShowMsg(m_ctx, QStringLiteral("Наименование шаблона не может содержать символы / и \\"), MsgWarning);
        return;
    }
    QList<SmsTemplate> list = store.smsTemplates();
    // A second template of the same name would write its text over the first one's file.
    for (const SmsTemplate &t : list)
        if (t.fileName.compare(fileName, Qt::CaseInsensitive) == 0) {
            // Letter case is ignored: "promo" is refused beside "Promo.txt".
            ShowMsg(m_ctx, QStringLiteral("Шаблон с таким наименованием уже есть!"), MsgWarning);
            return;
        }
    // The text is written before the list changes, so a failed write leaves no entry without its
    // text.
    if (!store.saveTemplateText(fileName, dlg.text()))
        return;
    list << SmsTemplate{fileName, dlg.name(), SettingsStore::shortTemplateText(dlg.text()), dlg.available()};
    storeTemplates(list);
}

// Gives -1 when no row is current, which the callers' range check turns into doing nothing.
int TSettingsF::currentTemplateRow()
{
    auto *lv = control<QTreeWidget>("lvSMSTemplates");
    return lv->currentItem() ? lv->indexOfTopLevelItem(lv->currentItem()) : -1;
}

// The order matters: the tree is refilled from the store, so the new list must be set there first.
void TSettingsF::storeTemplates(const QList<SmsTemplate> &list)
{
    SettingsStore &store = m_ctx.settings();
    store.setSmsTemplates(list);
    store.saveTemplateFileList();
    fillTemplateList();
}

void TSettingsF::editTemplateClick()
{
    SettingsStore &store = m_ctx.settings();
    QList<SmsTemplate> list = store.smsTemplates();
    const int row = currentTemplateRow();
    if (row < 0 || row >= list.size())
        return;
    SmsTemplate t = list.at(row);
    SmsTemplateDialog dlg(m_ctx, QStringLiteral("SMS шаблон: редактирование"), this);
    // The full text comes from the template's file; the list carries only its shortened form.
    dlg.setValues(t.name, store.templateText(t.fileName), t.available);
    if (modal(dlg) != QDialog::Accepted)
        return;
    // A renamed template keeps its file.
    if (!store.saveTemplateText(t.fileName, dlg.text()))
        return;
    // Reached only after the text was saved. The file name is left alone, so "A" renamed to "B"
    // still keeps its text in "A.txt".
    t.name = dlg.name();
    t.shortText = SettingsStore::shortTemplateText(dlg.text());
    t.available = dlg.available();
    list[row] = t;
    storeTemplates(list);
    auto *lv = control<QTreeWidget>("lvSMSTemplates");
    // storeTemplates rebuilt the tree and lost the selection. The entry was replaced in place, so
    // its row number still holds.
    lv->setCurrentItem(lv->topLevelItem(row));
}

void TSettingsF::deleteTemplateClick()
{
    SettingsStore &store = m_ctx.settings();
    QList<SmsTemplate> list = store.smsTemplates();
    const int row = currentTemplateRow();
    if (row < 0 || row >= list.size())
        return;
    // Works on a copy: the store learns of the removal through storeTemplates. Later templates
    // move up one row.
    list.removeAt(row);
    storeTemplates(list);
}

} // namespace velvena
