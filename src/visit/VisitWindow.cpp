#include "VisitWindow.h"

#include "EditServiceFromRecord.h"
#include <memory>
#include <QShowEvent>
#include <QTimer>

#include "ClientPanel.h"
#include "staff/StaffWindows.h"
#include "mainwindow/MainWindow.h"
#include "planner/PlannerText.h"
#include "RecordTimeEdit.h"
#include "RemindWindow.h"
#include "services/ServicesWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/Users.h"
#include "core/Utils.h"
#include "core/WindowOpeners.h"
#include "queries/ClientQueries.h"
#include "queries/PickLists.h"
#include "queries/PlannerQueries.h"
#include "queries/RecordQueries.h"
#include "queries/ReminderQueries.h"
#include "queries/VisitQueries.h"
#include "queries/VisitRecordRead.h"
#include "widgets/TextLimits.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <variant>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace velvena {

namespace {

// A payment kind's mark: a rounded square of the kind's colour; none for a kind without one.
QPixmap paymentMark(const QColor &colour, const QSize &size, qreal dpr)
{
    if (!colour.isValid())
        return QPixmap();
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 4, 4);
    return pm;
}

constexpr int kServiceColumns = 13;
constexpr int kOtherColumns = 12;

const char *kAddTexts[3] = {"Добавить услугу", "Добавить товар", "Добавить расходный материал"};
const char *kAddNames[3] = {"sBitBtn1", "sBitBtn2", "sBitBtn3"};
const char *kEditNames[3] = {"bEditCountAndDiscountFromServices", "bEditCountAndDiscountFromProducts",
                             "bEditCountAndDiscountFromMaterials"};
const char *kDeleteNames[3] = {"bDeleteService", "bDeleteProduct", "bDeleteMaterial"};
const char *kGridNames[3] = {"GridServices", "GridProducts", "GridMaterials"};
const char *kTabNames[3] = {"tabServices", "tabProducts", "tabMaterials"};
const char *kNoClientTexts[3] = {"Перед тем, как добавлять услуги, Вы должны добавить клиента в базу!",
                                 "Перед тем, как добавлять товары, Вы должны добавить клиента в базу!",
                                 "Перед тем, как добавлять расходные материалы, Вы должны добавить клиента в базу!"};

QString numberText(double v) { return FormatNumber(v); }

QToolButton *headerButton(QWidget *parent, const char *name, const QString &glyph, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(glyph);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 15px; padding: 2px 6px; border: none; }"
                                    "QToolButton:hover { background: #3d6fa8; }"
                                    "QToolButton:disabled { color: #8aa6c6; }"));
    return b;
}

QString headerText(const QString &documented)
{
    QString t = documented;
    return t.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
}

} // namespace

QStringList RecordColours()
{
    return {QStringLiteral("edf4fb"), QStringLiteral("68d185"), QStringLiteral("f7d468"), QStringLiteral("87e6de"),
            QStringLiteral("be94f0"), QStringLiteral("ff857d"), QStringLiteral("c4e042"), QStringLiteral("7fb0f2")};
}

QStringList VisitGridHeaders(VisitLineKind kind)
{
    QStringList h{QString(),
                  QStringLiteral("Наименование"),
                  QStringLiteral("Цена<br>руб."),
                  QStringLiteral("Кол-во"),
                  QStringLiteral("Ед. изм."),
                  QStringLiteral("Скидка<br>%"),
                  QStringLiteral("Стоимость<br>руб."),
                  QStringLiteral("ID"),
                  QStringLiteral("Стоимость (от)<br>руб."),
                  QStringLiteral("w.ID")};
    if (kind == VisitLineKind::Service)
        h << QStringLiteral("Не начислять бонусы");
    return h;
}

TClientServicesF::TClientServicesF(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    AddModuleInfo(ctx, QStringLiteral("Записи"), QStringLiteral("3.0"), QStringLiteral("06/09/2018"));
    setObjectName(QStringLiteral("ClientServicesF"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(kNewRecordCaption);
    resize(900, 720);
    setStyleSheet(QStringLiteral("TClientServicesF { background: #f4f7fb; border: 1px solid #2f5f96; }"));
    runModal = [](QDialog &d) { return d.exec(); };
    showModal = [](TClientServicesF &w) { w.exec(); };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    buildHeader(this);
    outer->addWidget(pMainHeader);

    auto *body = new QWidget(this);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(8);
    outer->addWidget(body, 1);

    m_panel = new TClientPanel(ctx, body);
    v->addWidget(m_panel);
    connect(m_panel, &TClientPanel::clientChosen, this, &TClientServicesF::clientChosen);
    connect(m_panel, &TClientPanel::printRequested, this, [this] { iPrint->click(); });
    connect(m_panel, &TClientPanel::clientHistoryRequested, this, [this] { iClientHistory->click(); });
    connect(m_panel, &TClientPanel::clientCardRequested, this, [this] { iShowClientCard->click(); });
    connect(m_panel, &TClientPanel::smsRequested, this, [this] { iSMS->click(); });
    // The staff list picks the visit's staff member; the panel re-reads its list afterwards and
    // keeps the one chosen here.
    connect(m_panel, &TClientPanel::mastersWindowRequested, this, [this] {
        TMastersF list(m_ctx, this);
        list.Mode = QStringLiteral("ClientServicesF");
        if (const int current = m_panel->masterId(); current > 0)
            list.selectMasterRow(current);
        if (runModal(list) == QDialog::Accepted && list.PickedMasterId)
            m_panel->setMasterId(*list.PickedMasterId);
    });

    // "..." of the client's name and a double click on the empty name: the client base picks
    // the visit's client.
    connect(m_panel, &TClientPanel::clientsWindowRequested, this, [this] {
        if (m_ctx.openers().pickClient)
            m_ctx.openers().pickClient(
                [this](int clientId, const QString &name, const QString &phone) { PrepareNewRecord(clientId, name, phone); });
    });
    connect(m_panel, &TClientPanel::clientSourcesEditRequested, this, [this] { ShowSettingsClientSourcesFromMenu(); });

    v->addWidget(buildStateRow());

    auto *commentRow = new QHBoxLayout;
    lAddComment = new QLabel(QStringLiteral("<a href=\"#\">Добавить комментарий</a>"), body);
    lAddComment->setObjectName(QStringLiteral("lAddComment"));
    eComment = new QLineEdit(body);
    eComment->setObjectName(QStringLiteral("eComment"));
    eComment->setPlaceholderText(QStringLiteral("Комментарий к записи"));
    eComment->setClearButtonEnabled(true);
    eComment->hide();
    commentRow->addWidget(lAddComment);
    commentRow->addWidget(eComment, 1);
    v->addLayout(commentRow);
    connect(lAddComment, &QLabel::linkActivated, this, [this] {
        lAddComment->hide();
        eComment->show();
        eComment->setFocus();
    });

    v->addWidget(buildLinesTabs(), 1);
    v->addWidget(buildPayments());

    m_timeF = new TRecordTimeEditF(ctx, this);
    // The end-follows-services option is kept in the settings as [RECORD] AutoCalculateTime.
    m_timeF->setAutoFlag(ctx.settings().fixedFlag(QStringLiteral("RECORD"), QStringLiteral("AutoCalculateTime")));
    connect(&ctx.settings(), &SettingsStore::fixedChanged, this, [this](const QString &section, const QString &key) {
        if (section.compare(QLatin1String("RECORD"), Qt::CaseInsensitive) == 0
            && key.compare(QLatin1String("AutoCalculateTime"), Qt::CaseInsensitive) == 0)
            m_timeF->setAutoFlag(m_ctx.settings().fixedFlag(QStringLiteral("RECORD"), QStringLiteral("AutoCalculateTime")));
    });
    connect(m_timeF, &TRecordTimeEditF::timesChanged, this, [this] { applyTimes(); });

    ClearTable();
    setVisitState(VisitState::Wait);
    selectColour(kDefaultRecordColour);
    resetForClose();
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

TClientServicesF::~TClientServicesF() = default;

// ---- Building ----

void TClientServicesF::buildHeader(QWidget *host)
{
    pMainHeader = new QFrame(host);
    pMainHeader->setObjectName(QStringLiteral("pMainHeader"));
    pMainHeader->setFixedHeight(44);
    pMainHeader->setStyleSheet(QStringLiteral("#pMainHeader { background: #2f5f96; } QLabel { color: white; }"));
    auto *h = new QHBoxLayout(pMainHeader);
    h->setContentsMargins(12, 0, 6, 0);
    lTitle = new QLabel(QStringLiteral("Новая запись"), pMainHeader);
    lTitle->setObjectName(QStringLiteral("lTitle"));
    lTitle->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold;"));
    lRecordTime = new QLabel(pMainHeader);
    lRecordTime->setObjectName(QStringLiteral("lRecordTime"));
    lRecordTime->setStyleSheet(QStringLiteral("font-size: 13px; margin-left: 12px;"));
    h->addWidget(lTitle);
    h->addWidget(lRecordTime);
    h->addStretch();
    bNotifyCenter = headerButton(pMainHeader, "bNotifyCenter", QStringLiteral("Напомнить"),
                                 QStringLiteral("Установить напоминание"));
    lNotifyTime = new QLabel(pMainHeader);
    {
        // The reminder's time appears and goes in the header: its place is kept so that the
        // header's buttons stay where they are.
        QSizePolicy p = lNotifyTime->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        lNotifyTime->setSizePolicy(p);
    }
    lNotifyTime->setObjectName(QStringLiteral("lNotifyTime"));
    iHintDate = headerButton(pMainHeader, "iHintDate", QStringLiteral("Даты"), QString());
    iSMS = headerButton(pMainHeader, "iSMS", QStringLiteral("✉ SMS"), QStringLiteral("Отправить SMS клиенту"));
    iShowClientCard = headerButton(pMainHeader, "iShowClientCard", QStringLiteral("Карточка"),
                                   QStringLiteral("Открыть карточку клиента"));
    iClientHistory = headerButton(pMainHeader, "iClientHistory", QStringLiteral("История"),
                                  QStringLiteral("Открыть историю клиента"));
    iPrint = headerButton(pMainHeader, "iPrint", QStringLiteral("Печать"), QStringLiteral("Печать"));
    bSave = headerButton(pMainHeader, "bSave", QStringLiteral("✔ Сохранить"), QStringLiteral("Сохранить"));
    iClose = headerButton(pMainHeader, "iClose", QStringLiteral("✕"), QStringLiteral("Закрыть"));
    for (QWidget *w : {static_cast<QWidget *>(bNotifyCenter), static_cast<QWidget *>(lNotifyTime),
                       static_cast<QWidget *>(iHintDate), static_cast<QWidget *>(iSMS),
                       static_cast<QWidget *>(iShowClientCard), static_cast<QWidget *>(iClientHistory),
                       static_cast<QWidget *>(iPrint), static_cast<QWidget *>(bSave), static_cast<QWidget *>(iClose)})
        h->addWidget(w);

    for (QWidget *w : {static_cast<QWidget *>(pMainHeader), static_cast<QWidget *>(lTitle),
                       static_cast<QWidget *>(lRecordTime)})
        w->installEventFilter(this);

    connect(bSave, &QToolButton::clicked, this, [this] { bSaveClick(); });
    connect(iClose, &QToolButton::clicked, this, [this] { reject(); });
    connect(bNotifyCenter, &QToolButton::clicked, this, [this] { pTLB_NOTIFYClick(); });
    connect(iHintDate, &QToolButton::clicked, this, [this] {
        if (!iHintDate->toolTip().isEmpty())
            ShowMsg(m_ctx, QString(iHintDate->toolTip()).replace(QStringLiteral("<br>"), QStringLiteral("\n")),
                    MsgInfo);
    });
    connect(iSMS, &QToolButton::clicked, this, [this] {
        if (m_main && m_main->onShowSMSSendForm && !m_panel->phone().isEmpty())
            m_main->onShowSMSSendForm({m_panel->phone()}, QString());
    });
    connect(iShowClientCard, &QToolButton::clicked, this, [this] {
        if (!allowed(QStringLiteral("canClientsBrowse")))
            return;
        if (ClientID && m_main && m_main->onShowClientCard)
            m_main->onShowClientCard(ClientID);
    });
    connect(iClientHistory, &QToolButton::clicked, this, [this] {
        if (ClientID && onShowClientHistory)
            onShowClientHistory(ClientID);
    });
    connect(iPrint, &QToolButton::clicked, this, [this] {
        if (!allowed(QStringLiteral("canRecordsPrint")))
            return;
        // Before a client is chosen there is no record to print: say so rather than print a blank act.
        if (!RecID) {
            ShowMsg(m_ctx, kNothingToPrintText, MsgPlain);
            return;
        }
        if (onPrintRecord)
            onPrintRecord(RecID);
    });
}

QWidget *TClientServicesF::buildStateRow()
{
    auto *row = new QWidget(this);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    m_stateGroup = new QButtonGroup(this);
    m_stateGroup->setExclusive(true);
    auto stateButton = [&](const char *name, const QString &text, VisitState state) {
        auto *b = new QPushButton(text, row);
        b->setObjectName(QString::fromLatin1(name));
        b->setCheckable(true);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 5px 10px; }"
                                        "QPushButton:checked { background: #2f5f96; color: white; }"));
        m_stateGroup->addButton(b);
        connect(b, &QPushButton::clicked, this, [this, state] { setVisitState(state); });
        h->addWidget(b);
        return b;
    };
    chClientWait = stateButton("chClientWait", QStringLiteral("Ожидание клиента"), VisitState::Wait);
    chCompleted = stateButton("chCompleted", QStringLiteral("Клиент оплатил"), VisitState::Completed);
    chCompleted->setToolTip(QStringLiteral("Оплаченная запись списывает товары, изменяет баланс клиента и "
                                           "начисляет зарплату мастеру"));
    chClientDontVisite = stateButton("chClientDontVisite", QStringLiteral("Клиент не пришел"), VisitState::DontVisit);
    h->addSpacing(16);

    pTimeDisplay = new QPushButton(row);
    pTimeDisplay->setObjectName(QStringLiteral("pTimeDisplay"));
    pTimeDisplay->setToolTip(QStringLiteral("Изменить время записи"));
    pTimeDisplay->setStyleSheet(QStringLiteral("QPushButton { font-weight: bold; padding: 5px 10px; }"));
    connect(pTimeDisplay, &QPushButton::clicked, this, [this] {
        m_timeF->move(pTimeDisplay->mapToGlobal(QPoint(0, pTimeDisplay->height())));
        m_timeF->show();
        m_timeF->raise();
    });
    h->addWidget(pTimeDisplay);
    h->addStretch();

    pColors = new QFrame(row);
    pColors->setObjectName(QStringLiteral("pColors"));
    auto *ch = new QHBoxLayout(pColors);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->setSpacing(3);
    m_colourGroup = new QButtonGroup(this);
    m_colourGroup->setExclusive(true);
    for (const QString &c : RecordColours()) {
        auto *b = new QToolButton(pColors);
        b->setObjectName(QStringLiteral("bColor_") + c);
        b->setCheckable(true);
        b->setFixedSize(22, 22);
        b->setToolTip(c);
        b->setStyleSheet(QStringLiteral("QToolButton { background: #%1; border: 1px solid #9fb3c8; border-radius: 3px; }"
                                        "QToolButton:checked { border: 2px solid #1d3d63; }")
                             .arg(c));
        m_colourGroup->addButton(b);
        connect(b, &QToolButton::clicked, this, [this, c] { selectColour(c); });
        ch->addWidget(b);
    }
    h->addWidget(pColors);
    return row;
}

QWidget *TClientServicesF::buildLinesTabs()
{
    pcLines = new QTabWidget(this);
    pcLines->setObjectName(QStringLiteral("pcLines"));
    for (int k = 0; k < 3; ++k) {
        const auto kind = VisitLineKind(k);
        auto *tab = new QWidget(pcLines);
        tab->setObjectName(QString::fromLatin1(kTabNames[k]));
        auto *v = new QVBoxLayout(tab);
        auto *buttons = new QHBoxLayout;
        m_addButtons[k] = new QPushButton(QString::fromUtf8(kAddTexts[k]), tab);
        m_addButtons[k]->setObjectName(QString::fromLatin1(kAddNames[k]));
        m_editButtons[k] = new QPushButton(QStringLiteral("Изменить кол-во и скидку"), tab);
        m_editButtons[k]->setObjectName(QString::fromLatin1(kEditNames[k]));
        m_deleteButtons[k] = new QPushButton(QStringLiteral("Удалить"), tab);
        m_deleteButtons[k]->setObjectName(QString::fromLatin1(kDeleteNames[k]));
        buttons->addWidget(m_addButtons[k]);
        buttons->addWidget(m_editButtons[k]);
        buttons->addWidget(m_deleteButtons[k]);
        buttons->addStretch();
        v->addLayout(buttons);

        auto *g = new QTableWidget(tab);
        g->setObjectName(QString::fromLatin1(kGridNames[k]));
        g->setColumnCount(kind == VisitLineKind::Service ? kServiceColumns : kOtherColumns);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        // A double click opens the line's properties; a cell is edited by typing into it.
        g->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                           | QAbstractItemView::SelectedClicked);
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        g->horizontalHeader()->setSectionsClickable(true);
        g->horizontalHeader()->setSortIndicatorShown(false);
        g->verticalHeader()->hide();
        g->horizontalHeader()->setSectionResizeMode(VisitColumn::Name, QHeaderView::Stretch);
        g->setColumnWidth(VisitColumn::Fixed, 18);
        for (int c = VisitColumn::ItemId; c < g->columnCount(); ++c)
            g->setColumnHidden(c, true);
        g->setColumnHidden(VisitColumn::Fixed, true);
        m_grids[k] = g;
        v->addWidget(g);
        pcLines->addTab(tab, LinesTabCaption(kind, 0));

        connect(m_addButtons[k], &QPushButton::clicked, this, [this, kind] { addLinesClick(kind); });
        connect(m_deleteButtons[k], &QPushButton::clicked, this, [this, kind] { deleteLineClick(kind); });
        connect(m_editButtons[k], &QPushButton::clicked, this, [this, kind] { editLineClick(kind); });
        connect(g, &QTableWidget::cellChanged, this,
                [this, kind](int row, int column) { onCellChanged(kind, row, column); });
        connect(g, &QTableWidget::itemSelectionChanged, this, [this] { updateLineButtons(); });
        connect(g, &QTableWidget::cellDoubleClicked, this, [this, kind, g](int row, int) {
            if (row >= 0 && g->currentRow() == row)
                editLineClick(kind);
        });
        connect(g->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, kind](int column) { sortLines(kind, column); });

        static const char *const menuNames[3] = {"pmServices", "pmProducts", "pmMaterials"};
        static const char *const editItems[3] = {"miEditService", "miEditProduct", "miEditMaterial"};
        static const char *const deleteItems[3] = {"miDeleteService", "miDeleteProduct", "miDeleteMaterial"};
        auto *menu = new QMenu(g);
        menu->setObjectName(QString::fromLatin1(menuNames[k]));
        QAction *edit = menu->addAction(QStringLiteral("Изменить кол-во и скидку"), this, [this, kind] { editLineClick(kind); });
        edit->setObjectName(QString::fromLatin1(editItems[k]));
        menu->setDefaultAction(edit);
        QAction *del = menu->addAction(QStringLiteral("Удалить"), this, [this, kind] { deleteLineClick(kind); });
        del->setObjectName(QString::fromLatin1(deleteItems[k]));
        QAction *sep = menu->addSeparator();
        QAction *refresh = menu->addAction(QStringLiteral("Обновить список"), this, [this, kind] { refreshLinesClick(kind); });
        refresh->setObjectName(QStringLiteral("miRefresh%1").arg(QString::fromLatin1(kGridNames[k]).mid(4)));
        m_lineMenus[k] = menu;
        connect(g, &QWidget::customContextMenuRequested, this, [this, k, g, edit, del, sep, refresh](const QPoint &at) {
            const int row = g->currentRow();
            const bool selected = row >= 0 && !g->selectedItems().isEmpty();
            edit->setEnabled(selected);
            del->setEnabled(selected);
            // A line not stored yet, or changed and not saved, is neither deleted from here nor
            // thrown away by a reload.
            const QString mark = selected && row < m_lines[k].size() ? m_lines[k][row].mark : QString();
            const bool unsaved = mark == kLineMarkNew || mark == kLineMarkChanged;
            del->setVisible(!unsaved);
            sep->setVisible(!unsaved);
            refresh->setVisible(!unsaved);
            m_lineMenus[k]->popup(g->viewport()->mapToGlobal(at));
        });
    }
    auto *wrap = new QWidget(this);
    auto *v = new QVBoxLayout(wrap);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(pcLines, 1);
    lTotalServices = new QLabel(wrap);
    lTotalServices->setObjectName(QStringLiteral("lTotalServices"));
    lTotalServices->setAlignment(Qt::AlignRight);
    lTotalServices->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(lTotalServices);
    return wrap;
}

QWidget *TClientServicesF::buildPayments()
{
    auto *box = new QWidget(this);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);

    auto *payments = new QWidget(box);
    auto *pv = new QVBoxLayout(payments);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(4);
    for (int i = 0; i < 3; ++i) {
        pPayment[i] = new QWidget(payments);
        pPayment[i]->setObjectName(QStringLiteral("pPayment%1").arg(i + 1));
        auto *row = new QHBoxLayout(pPayment[i]);
        row->setContentsMargins(0, 0, 0, 0);
        iPayment[i] = new QLabel(pPayment[i]);
        iPayment[i]->setObjectName(QStringLiteral("iPayment%1").arg(i + 1));
        iPayment[i]->setFixedSize(12, 12);
        cbPayment[i] = new QComboBox(pPayment[i]);
        cbPayment[i]->setObjectName(QStringLiteral("cbPayment%1").arg(i + 1));
        cbPayment[i]->setMinimumWidth(190);
        ePaymentPrice[i] = new QDoubleSpinBox(pPayment[i]);
        ePaymentPrice[i]->setObjectName(QStringLiteral("ePayment%1Price").arg(i + 1));
        ePaymentPrice[i]->setRange(0, 1e9);
        ePaymentPrice[i]->setDecimals(2);
        ePaymentPrice[i]->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        ePaymentPrice[i]->setGroupSeparatorShown(false);
        ePaymentPrice[i]->setMinimumWidth(110);
        row->addWidget(iPayment[i]);
        row->addWidget(cbPayment[i]);
        row->addWidget(ePaymentPrice[i]);
        row->addWidget(new QLabel(QStringLiteral("руб."), pPayment[i]));
        if (i > 0) {
            QToolButton *del = headerButton(pPayment[i], i == 1 ? "sImage3" : "sImage4", QStringLiteral("✕"),
                                            QStringLiteral("Удалить"));
            del->setStyleSheet(QStringLiteral("QToolButton { color: #a33; border: none; }"));
            (i == 1 ? sImage3 : sImage4) = del;
            connect(del, &QToolButton::clicked, this, [this, i] { deletePaymentLine(i + 1); });
            row->addWidget(del);
        }
        row->addStretch();
        pv->addWidget(pPayment[i]);
        connect(ePaymentPrice[i], &QDoubleSpinBox::valueChanged, this, [this] {
            if (!m_updatingPayments)
                paymentChanged();
        });
        connect(cbPayment[i], &QComboBox::currentTextChanged, this, [this, i](const QString &kind) {
            // The kind's mark: green for cash, blue for a card, orange for a certificate.
            const int image = PaymentKindImage(kind);
            const QColor colour = image == 10 ? QColor(0x3a, 0xa6, 0x55)
                : image == 47                 ? QColor(0x3c, 0x78, 0xc8)
                : image == 94                 ? QColor(0xe0, 0x9a, 0x2c)
                                              : QColor();
            // Drawn rather than given as a style sheet: a sheet re-polishes the label at every
            // change, and a save resets every payment line as the window closes.
            iPayment[i]->setPixmap(paymentMark(colour, iPayment[i]->size(), iPayment[i]->devicePixelRatioF()));
        });
    }
    lPaymentAdd = new QLabel(QStringLiteral("<a href=\"#\">Добавить способ оплаты</a>"), payments);
    lPaymentAdd->setObjectName(QStringLiteral("lPaymentAdd"));
    connect(lPaymentAdd, &QLabel::linkActivated, this, [this] { lPaymentAddClick(); });
    pv->addWidget(lPaymentAdd);
    h->addWidget(payments);

    gbBonusPay = new QGroupBox(QStringLiteral("Оплата бонусами"), box);
    gbBonusPay->setObjectName(QStringLiteral("gbBonusPay"));
    gbBonusPay->setCheckable(true);
    gbBonusPay->setChecked(false);
    auto *bv = new QVBoxLayout(gbBonusPay);
    eBonusPay = new QSpinBox(gbBonusPay);
    eBonusPay->setObjectName(QStringLiteral("eBonusPay"));
    lBonusPlus = new QLabel(gbBonusPay);
    lBonusPlus->setObjectName(QStringLiteral("lBonusPlus"));
    lBonusPlus->setStyleSheet(QStringLiteral("color: #2a8a3a;"));
    lBonusMinus = new QLabel(gbBonusPay);
    lBonusMinus->setObjectName(QStringLiteral("lBonusMinus"));
    lBonusMinus->setStyleSheet(QStringLiteral("color: #b03030;"));
    pBonusUnavailable = new QLabel(QStringLiteral("Бонусы недоступны"), gbBonusPay);
    pBonusUnavailable->setObjectName(QStringLiteral("pBonusUnavailable"));
    bv->addWidget(eBonusPay);
    bv->addWidget(lBonusPlus);
    bv->addWidget(lBonusMinus);
    bv->addWidget(pBonusUnavailable);
    h->addWidget(gbBonusPay);
    connect(gbBonusPay, &QGroupBox::toggled, this, [this] { bonusPayChanged(); });
    connect(eBonusPay, &QSpinBox::valueChanged, this, [this] {
        if (!m_updatingPayments)
            bonusPayChanged();
    });

    h->addStretch();
    auto *due = new QWidget(box);
    auto *dv = new QVBoxLayout(due);
    dv->setContentsMargins(0, 0, 0, 0);
    auto *dueCaption = new QLabel(QStringLiteral("К оплате"), due);
    dueCaption->setAlignment(Qt::AlignRight);
    eGlobalPrice = new QLabel(due);
    eGlobalPrice->setObjectName(QStringLiteral("eGlobalPrice"));
    eGlobalPrice->setAlignment(Qt::AlignRight);
    eGlobalPrice->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: #426042;"));
    lPriceOstatok = new QLabel(QStringLiteral("Осталось оплатить"), due);
    lPriceOstatok->setObjectName(QStringLiteral("lPriceOstatok"));
    lPriceOstatok->setAlignment(Qt::AlignRight);
    lPriceOstatokValue = new QLabel(due);
    lPriceOstatokValue->setObjectName(QStringLiteral("lPriceOstatokValue"));
    lPriceOstatokValue->setAlignment(Qt::AlignRight);
    dv->addWidget(dueCaption);
    dv->addWidget(eGlobalPrice);
    dv->addWidget(lPriceOstatok);
    dv->addWidget(lPriceOstatokValue);
    dv->addStretch();
    // The rest to pay comes and goes as the payments change: its place is kept, and the column
    // is wide enough for large sums, so that nothing below or beside it moves.
    for (QLabel *l : {lPriceOstatok, lPriceOstatokValue}) {
        QSizePolicy p = l->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        l->setSizePolicy(p);
    }
    eGlobalPrice->ensurePolished();
    due->setMinimumWidth(QFontMetrics(eGlobalPrice->font()).horizontalAdvance(QStringLiteral("9 999 999,99 руб.")) + 8);
    h->addWidget(due);
    return box;
}

bool TClientServicesF::eventFilter(QObject *watched, QEvent *event)
{
    // Borderless: the header moves the window by the offset from the press point.
    if (event->type() == QEvent::MouseButtonPress) {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            m_dragging = true;
            m_dragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
        }
    } else if (event->type() == QEvent::MouseMove && m_dragging) {
        move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_dragOffset);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_dragging = false;
    }
    return QDialog::eventFilter(watched, event);
}

bool TClientServicesF::allowed(const QString &right)
{
    if (CheckAccess(m_ctx, right))
        return true;
    ShowMsg(m_ctx, RefusedAccessMessage(m_ctx), MsgWarning);
    return false;
}

QString TClientServicesF::comment() const { return eComment->text(); }

void TClientServicesF::setComment(const QString &comment)
{
    eComment->setText(comment);
    eComment->setVisible(!comment.isEmpty());
    lAddComment->setVisible(comment.isEmpty());
}

// ---- Lines ----

void TClientServicesF::ClearTable()
{
    for (int k = 0; k < 3; ++k) {
        m_lines[k].clear();
        QStringList headers;
        for (const QString &h : VisitGridHeaders(VisitLineKind(k)))
            headers << headerText(h);
        // The mark and duration columns carry no header of their own.
        while (headers.size() < m_grids[k]->columnCount())
            headers << QString();
        m_grids[k]->setHorizontalHeaderLabels(headers);
        renderGrid(VisitLineKind(k));
    }
    setTabCaptions();
}

void TClientServicesF::renderRow(VisitLineKind kind, int row)
{
    QTableWidget *g = m_grids[int(kind)];
    const VisitLine &l = m_lines[int(kind)][row];
    auto set = [&](int column, const QString &text, bool editable = false) {
        auto *item = new QTableWidgetItem(text);
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (editable)
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
        if (column != VisitColumn::Name && column != VisitColumn::Unit)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        g->setItem(row, column, item);
    };
    set(VisitColumn::Fixed, QString());
    set(VisitColumn::Name, l.name);
    set(VisitColumn::Price, MoneyGroupedText(l.price), true);
    set(VisitColumn::Count, numberText(l.count), true);
    set(VisitColumn::Unit, l.unit);
    set(VisitColumn::Discount, QString::number(l.discount), true);
    set(VisitColumn::Total, MoneyGroupedText(l.total()));
    set(VisitColumn::ItemId, QString::number(l.itemId));
    set(VisitColumn::PriceMin, MoneyGroupedText(l.priceMin));
    set(VisitColumn::LineId, QString::number(l.lineId));
    set(VisitColumn::Mark, l.mark);
    if (kind == VisitLineKind::Service) {
        set(VisitColumn::Duration, QString::number(l.duration));
        set(VisitColumn::NoBonus, l.noBonus ? QStringLiteral("-1") : QStringLiteral("0"));
    }
}

void TClientServicesF::renderGrid(VisitLineKind kind)
{
    m_rendering = true;
    QTableWidget *g = m_grids[int(kind)];
    g->setRowCount(int(m_lines[int(kind)].size()));
    for (int r = 0; r < g->rowCount(); ++r)
        renderRow(kind, r);
    m_rendering = false;
    updateLineButtons();
}

void TClientServicesF::updateLineButtons()
{
    for (int k = 0; k < 3; ++k) {
        const bool selected = m_grids[k]->currentRow() >= 0 && !m_grids[k]->selectedItems().isEmpty();
        m_deleteButtons[k]->setEnabled(selected);
        m_editButtons[k]->setEnabled(selected);
    }
}

void TClientServicesF::setTabCaptions()
{
    for (int k = 0; k < 3; ++k)
        pcLines->setTabText(k, LinesTabCaption(VisitLineKind(k), int(m_lines[k].size())));
}

void TClientServicesF::appendLines(VisitLineKind kind, const QList<VisitLine> &picked)
{
    if (picked.isEmpty())
        return;
    for (VisitLine l : picked) {
        l.kind = kind;
        l.mark = kLineMarkNew;
        l.lineId = 0;
        m_lines[int(kind)].append(l);
    }
    renderGrid(kind);
    UpdatePriceForClient();
    RefreshTotalPrice(true);
    RefreshBonuses();
    bSave->setEnabled(true);
}

void TClientServicesF::addLinesClick(VisitLineKind kind)
{
    if (ClientID == 0) {
        // Only a typed client that can still be added is worth the advice to add it.
        ShowMsg(m_ctx,
                m_panel->canAddTypedClient() ? QString::fromUtf8(kNoClientTexts[int(kind)])
                                             : QStringLiteral("Вы не указали клиента!"),
                MsgPlain);
        return;
    }
    QList<VisitLine> picked;
    if (kind == VisitLineKind::Service) {
        std::unique_ptr<TServiceF> own;
        if (!servicesWindow)
            own = std::make_unique<TServiceF>(m_ctx, this);
        TServiceF &w = own ? *own : servicesWindow();
        w.StartSelect(ClientDiscount, ClientGender);
        runModal(w);
        picked = w.PickedLines;
    } else if (pickMaterialLines) {
        picked = pickMaterialLines(kind, ClientDiscount);
    }
    appendLines(kind, picked);
    RefreshTotalPrice(true);
    RefreshBonuses();
}

void TClientServicesF::editLineClick(VisitLineKind kind)
{
    QTableWidget *g = m_grids[int(kind)];
    const int row = g->currentRow();
    if (row < 0 || row >= m_lines[int(kind)].size())
        return;
    TEditServiceFromRecordF dialog(m_ctx, this);
    dialog.setLine(m_lines[int(kind)][row], isNewRecord());
    if (runModal(dialog) != QDialog::Accepted)
        return;
    m_lines[int(kind)][row] = dialog.line();
    renderGrid(kind);
    g->selectRow(row);
    RefreshTotalPrice(true);
    RefreshBonuses();
    bSave->setEnabled(true);
}

void TClientServicesF::DeleteRow(int row, VisitLineKind kind)
{
    QList<VisitLine> &lines = m_lines[int(kind)];
    if (row < 0 || row >= lines.size())
        return;
    lines.removeAt(row);
    renderGrid(kind);
}

void TClientServicesF::deleteLineClick(VisitLineKind kind)
{
    QTableWidget *g = m_grids[int(kind)];
    const int row = g->currentRow();
    QList<VisitLine> &lines = m_lines[int(kind)];
    if (row < 0 || row >= lines.size())
        return;
    // A stored line is only noted here: the save removes it and gives its stock back, so closing
    // the window without saving keeps it.
    const bool stored = lines[row].lineId != 0;
    if (stored)
        deletedLines.append(lines[row]);
    DeleteRow(row, kind);
    if (stored && kind != VisitLineKind::Service)
        UpdatePriceForClient();
    RefreshTotalPrice(true);
    RefreshBonuses();
    bSave->setEnabled(true);
}

bool TClientServicesF::editLineCell(VisitLineKind kind, int row, int column, const QString &text)
{
    QList<VisitLine> &lines = m_lines[int(kind)];
    if (row < 0 || row >= lines.size())
        return false;
    VisitLine &l = lines[row];
    double price = l.price;
    double count = l.count;
    int discount = l.discount;
    QString refusal;
    if (column == VisitColumn::Price || column == VisitColumn::Count) {
        const std::optional<double> v = ParseDecimalText(text);
        if (!v)
            refusal = QStringLiteral("Введите число");
        else if (column == VisitColumn::Price)
            price = *v;
        else
            count = *v;
    } else if (column == VisitColumn::Discount) {
        const std::optional<int> v = ParseWholeText(text);
        if (!v)
            refusal = QStringLiteral("Введите целое число");
        else
            discount = *v;
    } else {
        return false;
    }
    if (refusal.isEmpty())
        refusal = ValidateLineValues(count, price, discount);
    if (!refusal.isEmpty()) {
        ShowMsg(m_ctx, refusal, MsgPlain);
        m_rendering = true;
        renderRow(kind, row);
        m_rendering = false;
        return false;
    }
    l = SetServiceRowValues(l, discount, count, price, isNewRecord());
    m_rendering = true;
    renderRow(kind, row);
    m_rendering = false;
    RefreshTotalPrice(true);
    RefreshBonuses();
    bSave->setEnabled(true);
    return true;
}

void TClientServicesF::onCellChanged(VisitLineKind kind, int row, int column)
{
    if (m_rendering)
        return;
    QTableWidgetItem *item = m_grids[int(kind)]->item(row, column);
    if (!item)
        return;
    editLineCell(kind, row, column, item->text());
}

void TClientServicesF::refreshLinesClick(VisitLineKind kind)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    if (kind == VisitLineKind::Service) {
        loadLines(RecID, m_linesPaid);
    } else {
        const int k = int(kind);
        m_lines[k] = (kind == VisitLineKind::Product ? GetMaterialsForClient(*db, RecID, m_linesPaid, ClientDiscount)
                                                      : GetMaterials2ForClient(*db, RecID, m_linesPaid))
                         .value_or(QList<VisitLine>{});
        renderGrid(kind);
        setTabCaptions();
    }
    RefreshTotalPrice(true);
    RefreshBonuses();
}

void TClientServicesF::sortLines(VisitLineKind kind, int column)
{
    const int k = int(kind);
    m_sortDescending[k] = m_sortColumn[k] == column ? !m_sortDescending[k] : false;
    m_sortColumn[k] = column;
    auto key = [column](const VisitLine &l) -> std::variant<double, QString> {
        switch (column) {
        case VisitColumn::Price:
            return l.price;
        case VisitColumn::Count:
            return l.count;
        case VisitColumn::Discount:
            return double(l.discount);
        case VisitColumn::Total:
            return l.total();
        case VisitColumn::Unit:
            return l.unit;
        default:
            return l.name;
        }
    };
    const bool down = m_sortDescending[k];
    std::stable_sort(m_lines[k].begin(), m_lines[k].end(), [&](const VisitLine &a, const VisitLine &b) {
        const auto ka = key(a), kb = key(b);
        if (std::holds_alternative<double>(ka)) {
            const double x = std::get<double>(ka), y = std::get<double>(kb);
            return down ? y < x : x < y;
        }
        const int c = QString::localeAwareCompare(std::get<QString>(ka), std::get<QString>(kb));
        return down ? c > 0 : c < 0;
    });
    renderGrid(kind);
    m_grids[k]->horizontalHeader()->setSortIndicatorShown(true);
    m_grids[k]->horizontalHeader()->setSortIndicator(column, down ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TClientServicesF::loadLines(int recordId, bool paid)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    m_linesPaid = paid;
    m_lines[0] = GetWorksForClient(*db, recordId).value_or(QList<VisitLine>{});
    m_lines[1] = GetMaterialsForClient(*db, recordId, paid, ClientDiscount).value_or(QList<VisitLine>{});
    m_lines[2] = GetMaterials2ForClient(*db, recordId, paid).value_or(QList<VisitLine>{});
    for (int k = 0; k < 3; ++k)
        renderGrid(VisitLineKind(k));
    setTabCaptions();
}

// ---- Sums and payments ----

std::array<PaymentLine, 3> TClientServicesF::paymentLines() const
{
    std::array<PaymentLine, 3> lines;
    for (int i = 0; i < 3; ++i) {
        if (!pPayment[i]->isHidden() || i == 0)
            lines[i] = {cbPayment[i]->currentIndex() < 0 ? QString() : cbPayment[i]->currentText(),
                        roundMoney(ePaymentPrice[i]->value()), cbPayment[i]->currentData().toInt()};
    }
    return lines;
}

double TClientServicesF::dueAmount() const
{
    return eGlobalPrice->toolTip().toDouble();
}

PaymentRest TClientServicesF::paymentRest() const
{
    std::array<double, 3> amounts{};
    for (int i = 0; i < 3; ++i)
        amounts[i] = roundMoney(ePaymentPrice[i]->value());
    return ComputePaymentRest(dueAmount(), amounts);
}

void TClientServicesF::applyTotals(const TotalPrice &t)
{
    PriceServices = t.sums.priceServices;
    PriceProducts = t.sums.priceProducts;
    PriceMaterials = t.sums.priceMaterials;
    PriceTotal = t.sums.priceTotal;
    BonusesTotal = t.sums.bonusesTotal;
    ServicesDuration = t.sums.servicesDuration;
    lTotalServices->setText(TotalCaption(PriceTotal));
    m_updatingPayments = true;
    eBonusPay->setMaximum(t.bonusPayMaximum);
    eBonusPay->setValue(t.bonusPay);
    eGlobalPrice->setToolTip(QString::number(t.due, 'f', 2));
    eGlobalPrice->setText(RoublesText(t.due));
    for (int i = 0; i < 3; ++i)
        ePaymentPrice[i]->setValue(t.payments[i]);
    m_updatingPayments = false;
    setTabCaptions();
    paymentChanged();
}

void TClientServicesF::RefreshTotalPrice(bool updateTime)
{
    TotalPriceInput in;
    in.services = m_lines[0];
    in.products = m_lines[1];
    in.materials = m_lines[2];
    for (int i = 0; i < 3; ++i)
        in.payments[i] = roundMoney(ePaymentPrice[i]->value());
    in.bonusPayChecked = gbBonusPay->isChecked();
    in.clientBonuses = ClientBonuses;
    in.payWithBonusesPercent = m_ctx.settings().integer(QStringLiteral("eBonusPayWithBonuses"));
    applyTotals(velvena::RefreshTotalPrice(in));
    m_timeF->setServices(!m_lines[0].isEmpty(), ServicesDuration);
    if (updateTime)
        UpdateTime(false);
}

void TClientServicesF::RefreshTable()
{
    RefreshTotalPrice(false);
    lTotalServices->setToolTip(AmountInWords(PriceTotal));
}

void TClientServicesF::bonusPayChanged()
{
    // Bonuses paid lower what is left to pay in money; payment 1 follows while it is the only one.
    const double due = DueAmount(PriceTotal, gbBonusPay->isChecked(), eBonusPay->value());
    eGlobalPrice->setToolTip(QString::number(due, 'f', 2));
    eGlobalPrice->setText(RoublesText(due));
    std::array<double, 3> amounts{};
    for (int i = 0; i < 3; ++i)
        amounts[i] = roundMoney(ePaymentPrice[i]->value());
    const std::array<double, 3> updated = PaymentAmountsForDue(due, amounts);
    m_updatingPayments = true;
    for (int i = 0; i < 3; ++i)
        ePaymentPrice[i]->setValue(updated[i]);
    m_updatingPayments = false;
    paymentChanged();
}

void TClientServicesF::paymentChanged()
{
    const PaymentRest rest = paymentRest();
    lPriceOstatok->setVisible(rest.shown);
    lPriceOstatokValue->setVisible(rest.shown);
    lPriceOstatokValue->setText(rest.text());
    lPriceOstatokValue->setToolTip(QString::number(rest.amount(), 'f', 2));
    lPriceOstatokValue->setStyleSheet(rest.overpaid ? QStringLiteral("color: #ff0000; font-weight: bold;")
                                                    : QStringLiteral("color: #426042; font-weight: bold;"));
    RefreshBonuses();
}

void TClientServicesF::setPaymentAmount(int line, double amount)
{
    if (line >= 1 && line <= 3)
        ePaymentPrice[line - 1]->setValue(amount);
}

void TClientServicesF::setBonusPay(bool checked, int bonuses)
{
    m_updatingPayments = true;
    eBonusPay->setValue(bonuses);
    m_updatingPayments = false;
    gbBonusPay->setChecked(checked);
    bonusPayChanged();
}

void TClientServicesF::setPaymentLine(int line, const QString &kind, double amount, const QStringList &kinds,
                                      int storedPaymentId, const QString &storedText)
{
    const int i = line - 1;
    {
        const QSignalBlocker block(cbPayment[i]);
        // The same kinds as the list holds (the window is reset at every close) are not listed
        // again: a combo box's list is rebuilt and measured item by item.
        bool same = cbPayment[i]->count() == kinds.size();
        for (int k = 0; same && k < kinds.size(); ++k)
            same = cbPayment[i]->itemText(k) == kinds[k] && !cbPayment[i]->itemData(k).isValid();
        if (!same) {
            cbPayment[i]->clear();
            cbPayment[i]->addItems(kinds);
        }
        cbPayment[i]->setCurrentIndex(kind.isEmpty() ? -1 : cbPayment[i]->findText(kind));
        // A stored type no kind maps to keeps its own item, chosen, until the user picks a kind.
        if (storedPaymentId > 0) {
            cbPayment[i]->addItem(storedText, storedPaymentId);
            cbPayment[i]->setCurrentIndex(cbPayment[i]->count() - 1);
        }
    }
    emit cbPayment[i]->currentTextChanged(cbPayment[i]->currentText());
    m_updatingPayments = true;
    ePaymentPrice[i]->setValue(amount);
    m_updatingPayments = false;
}

void TClientServicesF::lPaymentAddClick()
{
    if (pPayment[1]->isHidden()) {
        const QStringList kinds = UnusedPaymentKinds({cbPayment[0]->currentText()});
        setPaymentLine(2, kinds.value(0), 0, kinds);
        pPayment[1]->show();
    } else if (pPayment[2]->isHidden()) {
        const QStringList kinds = UnusedPaymentKinds({cbPayment[0]->currentText(), cbPayment[1]->currentText()});
        setPaymentLine(3, kinds.value(0), 0, kinds);
        pPayment[2]->show();
        lPaymentAdd->hide();
    }
    OrderPaymentControls();
}

void TClientServicesF::deletePaymentLine(int line)
{
    if (line < 2 || line > 3)
        return;
    pPayment[line - 1]->hide();
    cbPayment[line - 1]->setCurrentIndex(-1);
    ePaymentPrice[line - 1]->setValue(0);
    lPaymentAdd->show();
    OrderPaymentControls();
    paymentChanged();
}

void TClientServicesF::OrderPaymentControls()
{
    const bool two = !pPayment[1]->isHidden();
    const bool three = !pPayment[2]->isHidden();
    if (three)
        return;
    pPayment[0]->setContentsMargins(0, two ? 0 : 15, 0, 0);
}

void TClientServicesF::RefreshBonuses()
{
    const bool completed = visitState() == VisitState::Completed;
    const SettingsStore &s = m_ctx.settings();
    const int accrual = BonusAccrual(BonusesTotal, s.integer(QStringLiteral("eBonusCashback")),
                                     s.flag(QStringLiteral("rbBonusCashbackClientDiscount")), ClientDiscount);
    const BonusLabels labels = velvena::RefreshBonuses(m_ctx.vars.BonusProgrammeOn, SummBonuses,
                                                       !ClientDontUseBonuses, gbBonusPay->isChecked(),
                                                       eBonusPay->value(), accrual);
    lBonusPlus->setText(labels.plus);
    lBonusMinus->setText(labels.minus);
    lBonusPlus->setVisible(completed && labels.plusShown);
    lBonusMinus->setVisible(completed && labels.minusShown);
}

// ---- State, colour ----

void TClientServicesF::setVisitState(VisitState state)
{
    QPushButton *b = state == VisitState::Completed ? chCompleted
        : state == VisitState::DontVisit            ? chClientDontVisite
                                                    : chClientWait;
    b->setChecked(true);
    const bool paid = state == VisitState::Completed;
    for (int i = 0; i < 3; ++i) {
        cbPayment[i]->setEnabled(paid);
        ePaymentPrice[i]->setEnabled(paid);
    }
    lPaymentAdd->setEnabled(paid);
    bSave->setEnabled(true);
    applyBonusBox();
}

TClientServicesF::VisitState TClientServicesF::visitState() const
{
    if (chCompleted->isChecked())
        return VisitState::Completed;
    if (chClientDontVisite->isChecked())
        return VisitState::DontVisit;
    return VisitState::Wait;
}

void TClientServicesF::applyBonusBox()
{
    const bool paid = visitState() == VisitState::Completed;
    const bool programme = m_ctx.vars.BonusProgrammeOn;
    if (!paid || !programme || ClientDontUseBonuses) {
        gbBonusPay->setChecked(false);
        gbBonusPay->setEnabled(false);
    } else {
        gbBonusPay->setEnabled(true);
    }
    gbBonusPay->setVisible(programme);
    pBonusUnavailable->setVisible(paid && programme && ClientDontUseBonuses);
    RefreshBonuses();
}

void TClientServicesF::selectColour(const QString &colour)
{
    const QString c = colour.trimmed().toLower();
    for (QAbstractButton *b : m_colourGroup->buttons()) {
        if (b->toolTip() == c) {
            b->setChecked(true);
            sColor = c;
            return;
        }
    }
    // A stored colour of none of the eight is kept as stored; the panel keeps its choice.
    sColor = c.isEmpty() ? kDefaultRecordColour : c;
}

// ---- Time and reminder ----

void TClientServicesF::applyTimes()
{
    RecordDateTimeStart = m_timeF->RecordDateTimeStart();
    RecordDateTimeEnd = m_timeF->RecordDateTimeEnd();
    UserEditTimeEnd = m_timeF->UserEditTimeEnd();
    pTimeDisplay->setText(m_timeF->timeText());
    lRecordTime->setText(m_timeF->timeText());
}

void TClientServicesF::UpdateTime(bool byUser)
{
    m_timeF->setServices(!m_lines[0].isEmpty(), ServicesDuration);
    m_timeF->UpdateTime(byUser);
    applyTimes();
}

void TClientServicesF::setReminderShown(bool on, const QDateTime &when)
{
    const QString sheet = on ? QStringLiteral("QToolButton { color: #ffd84a; font-size: 15px; border: none; "
                                              "padding: 2px 6px; }")
                             : QStringLiteral("QToolButton { color: rgba(255,255,255,110); font-size: 15px; "
                                              "border: none; padding: 2px 6px; }");
    if (bNotifyCenter->styleSheet() != sheet) // the same sheet set again still re-polishes the button
        bNotifyCenter->setStyleSheet(sheet);
    lNotifyTime->setVisible(on);
    lNotifyTime->setText(on ? QStringLiteral("%1:%2").arg(when.time().hour()).arg(when.time().minute()) : QString());
}

void TClientServicesF::pTLB_NOTIFYClick()
{
    RemindInput in;
    in.recordId = RecID;
    in.visitStart = RecordDateTimeStart;
    in.clientName = m_panel->clientName();
    in.phone = m_panel->phone();
    in.current.id = ReminderID;
    in.current.recordId = RecID;
    in.current.type = ReminderType;
    in.current.when = ReminderDateTime;
    in.current.text = ReminderText;
    in.current.smsNumbers = ReminderSMSNum;
    in.current.smsText = ReminderSMSText;
    const std::optional<RemindResult> r = TRemindF::pTLB_NOTIFYClick(m_ctx, in, this);
    if (!r || r->outcome == RemindResult::Cancelled)
        return;
    const ReminderData &d = r->reminder;
    ReminderID = d.id;
    ReminderDateTime = d.when;
    ReminderType = d.type;
    ReminderText = d.text;
    ReminderSMSNum = d.smsNumbers;
    ReminderSMSText = d.smsText;
    if (r->outcome == RemindResult::Deleted) {
        setReminderShown(false, {});
    } else {
        setReminderShown(true, d.when);
        lNotifyTime->setText(r->notifyTimeText);
    }
}

// ---- Opening ----

void TClientServicesF::resetForClose()
{
    m_panel->clear();
    gbBonusPay->setChecked(false);
    Referal_id = 0;
    SummBonuses = 0;
    isNewClient = false;
    ClientID = 0;
    RecID = 0;
    ClientDiscount = 0;
    ClientBonuses = 0;
    ClientGender.clear();
    ClientDontUseBonuses = false;
    deletedLines.clear();
    m_createdRecordId = 0;
    lBonusPlus->hide();
    lBonusMinus->hide();
    lPriceOstatok->hide();
    lPriceOstatokValue->hide();
    const QStringList kinds = PaymentKindTexts();
    setPaymentLine(1, kinds.value(0), 0, kinds);
    setPaymentLine(2, QString(), 0, {});
    setPaymentLine(3, QString(), 0, {});
    pPayment[1]->hide();
    pPayment[2]->hide();
    lPaymentAdd->show();
    OrderPaymentControls();
    ReminderID = 0;
    ReminderDateTime = {};
    ReminderType = 0;
    ReminderText.clear();
    ReminderSMSNum.clear();
    ReminderSMSText.clear();
    setReminderShown(false, {});
    iHintDate->setToolTip(QString());
    setComment(QString());
}

void TClientServicesF::done(int result)
{
    // A new visit closed without saving leaves no appointment behind: the row made when its
    // client was chosen goes, as long as nothing was stored under it.
    // A planner that showed the row when it was made loses it again.
    if (m_createdRecordId != 0 && m_ctx.db() && DeleteUnsavedRecord(*m_ctx.db(), m_createdRecordId) && m_main
        && m_ctx.settings().flag(QStringLiteral("chRefreshAfterSaveRecord")))
        m_main->miRefreshPlannerClick();
    m_createdRecordId = 0;
    m_timeF->hide();
    QDialog::done(result);
    resetForClose();
}

void TClientServicesF::prepareNew(const NewRecordRequest &request)
{
    resetForClose();
    setWindowTitle(kNewRecordCaption);
    lTitle->setText(QStringLiteral("Новая запись"));
    RecBaseDateTimeStart = request.start;
    RecBaseDateTimeEnd = request.end;
    m_timeF->setBaseEnd(request.end);
    m_timeF->setTimes(request.start, request.end);
    applyTimes();
    setVisitState(VisitState::Wait);
    m_panel->setMasterId(request.masterId);
    m_panel->setMastersEditable(true);
    ClearTable();
    selectColour(kDefaultRecordColour);
    dtStart = request.start.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    dtEnd = request.end.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    RefreshTable();
    RefreshTotalPrice(true);
    for (QToolButton *b : {iShowClientCard, iClientHistory, iSMS, iPrint})
        b->setEnabled(false);
    pcLines->setCurrentIndex(0);
    // A visit asked for from a client's card already has its client.
    if (request.clientId > 0 && m_ctx.db())
        PrepareNewRecord(request.clientId, GetClientName(*m_ctx.db(), request.clientId),
                         GetClientPhone(*m_ctx.db(), request.clientId));
    oldPhone = m_panel->phone();
}

void TClientServicesF::ShowRecordWindow(const NewRecordRequest &request)
{
    prepareNew(request);
    showModal(*this);
}

void TClientServicesF::clientChosen(int clientId, const QString &name, const QString &phone)
{
    // In a loaded visit choosing the client already shown changes nothing.
    if (!isNewRecord() && clientId == ClientID)
        return;
    PrepareNewRecord(clientId, name, phone);
}

void TClientServicesF::ShowSettingsClientSourcesFromMenu()
{
    if (onShowSettings)
        onShowSettings(QStringLiteral("tabClientSources"));
    // The source menu is rebuilt from the edited list as showing the window builds it; after the
    // menu item that asked for it has finished, as the rebuild replaces that item.
    QTimer::singleShot(0, m_panel, [panel = m_panel] { panel->prepareShow(); });
}

void TClientServicesF::PrepareNewRecord(int clientId, const QString &name, const QString &phone)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    if (ClientID == 0 && RecID == 0) {
        const qint64 id = AddEmptyRecord(*db, clientId, name, m_panel->masterId(), RecordDateTimeStart,
                                         RecordDateTimeEnd);
        if (id < 0) {
            ShowMsg(m_ctx, QStringLiteral("Ошибка в создании пустой записи"), MsgPlain);
        } else {
            RecID = int(id);
            m_createdRecordId = RecID;
            // A planner that follows every save shows the new row as soon as it exists.
            if (m_main && m_ctx.settings().flag(QStringLiteral("chRefreshAfterSaveRecord")))
                m_main->miRefreshPlannerClick();
        }
    }
    ClientID = clientId;
    m_panel->showClient(clientId);
    m_panel->setPhone(phone);
    ClientDiscount = m_panel->clientDiscount();
    ClientBonuses = m_panel->clientBonuses();
    ClientGender = m_panel->clientGender();
    ClientDontUseBonuses = m_panel->clientDontUseBonuses();
    Referal_id = m_panel->referrerId();
    oldPhone = phone;
    if (eComment->isHidden() && lAddComment->isHidden())
        lAddComment->show();
    bSave->setEnabled(true);
    for (QToolButton *b : {iShowClientCard, iClientHistory, iSMS, iPrint})
        b->setEnabled(true);
    applyBonusBox();
    RefreshTotalPrice(false);
}

bool TClientServicesF::GetRecordData(int recordId)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    QString error;
    const std::optional<VisitRecordRow> row = ReadVisitRecord(*db, recordId, &error);
    if (!row) {
        if (!error.isEmpty())
            ShowMsg(m_ctx, QStringLiteral("Не удалось получить данные записи. Ошибка: %1 (DBError)").arg(error),
                    MsgPlain);
        return false;
    }
    resetForClose();
    setWindowTitle(kViewRecordCaption);
    RecID = row->id;
    ClientID = row->clientId;
    const QDateTime now = m_ctx.clock().now();
    m_timeF->setTimes(row->start.isValid() ? row->start : now, row->end.isValid() ? row->end : now);
    RecBaseDateTimeStart = row->start;
    RecBaseDateTimeEnd = row->end;
    m_timeF->setBaseEnd(row->end);
    applyTimes();
    setComment(row->comment);
    SummBonuses = row->summBonuses;

    m_panel->showClient(ClientID);
    ClientGender = m_panel->clientGender();
    ClientBonuses = m_panel->clientBonuses();
    ClientDontUseBonuses = m_panel->clientDontUseBonuses();
    ClientDiscount = m_panel->clientDiscount();
    Referal_id = m_panel->referrerId();
    m_panel->setPhone(GetClientPhone(*db, ClientID));
    m_panel->setMasterId(row->masterId, TClientPanel::MasterLabel::FromRecord);
    m_panel->setMastersEditable(false);

    if (row->completed)
        setVisitState(VisitState::Completed);
    else if (!row->statusNull && row->status == kStatusNoShow)
        setVisitState(VisitState::DontVisit);
    else
        setVisitState(VisitState::Wait);
    selectColour(row->color.isEmpty() ? kDefaultRecordColour : row->color);

    QString hint;
    if (row->dateCreate.isValid())
        hint = QStringLiteral("Создана: ") + row->dateCreate.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    if (row->dateUpdate.isValid())
        hint += QStringLiteral("<br>Обновлена: ") + row->dateUpdate.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    iHintDate->setToolTip(hint);

    // The payments as stored.
    const PaymentKinds kinds = ChosenPaymentKinds(*db, m_ctx.settings());
    const QStringList all = PaymentKindTexts();
    std::optional<QStringList> paymentList;
    for (int i = 0; i < 3; ++i) {
        if (!row->paymentIds[i] && i > 0)
            continue;
        const int id = row->paymentIds[i].value_or(0);
        const QString kind = id != 0 ? PaymentKindForId(id, kinds) : QString();
        if (id != 0 && kind.isEmpty()) {
            // Shown by its own name and kept: re-saving must not turn it into cash.
            if (!paymentList)
                paymentList = GetPaymentList(*db, false).value_or(QStringList());
            setPaymentLine(i + 1, QString(), row->amounts[i], all, id, StoredPaymentText(id, *paymentList));
        } else {
            setPaymentLine(i + 1, i == 0 && kind.isEmpty() ? all.value(0) : kind, row->amounts[i], all);
        }
    }
    pPayment[1]->setVisible(row->amounts[1] > 0);
    pPayment[2]->setVisible(row->amounts[2] > 0);
    lPaymentAdd->setVisible(pPayment[2]->isHidden());
    OrderPaymentControls();

    if (const std::optional<ReminderData> r = GetRecordReminder(*db, RecID); r && r->id != 0) {
        ReminderID = r->id;
        ReminderDateTime = r->when;
        ReminderType = r->type;
        ReminderText = r->text;
        ReminderSMSNum = r->smsNumbers;
        ReminderSMSText = r->smsText;
        setReminderShown(true, r->when);
    }

    loadLines(RecID, row->completed);
    clName = m_panel->clientName();
    lTitle->setText(QStringLiteral("Запись #%1").arg(RecID));
    for (QToolButton *b : {iShowClientCard, iClientHistory, iSMS, iPrint})
        b->setEnabled(ClientID != 0);
    RefreshTotalPrice(true);
    // Stored amounts stay as stored: the refresh fills payment 1 only for a visit without them.
    m_updatingPayments = true;
    for (int i = 0; i < 3; ++i)
        if (row->amounts[i] > 0)
            ePaymentPrice[i]->setValue(row->amounts[i]);
    m_updatingPayments = false;
    paymentChanged();
    pcLines->setCurrentIndex(!m_lines[0].isEmpty() ? 0 : !m_lines[1].isEmpty() ? 1 : !m_lines[2].isEmpty() ? 2 : 0);
    oldPhone = m_panel->phone();
    return true;
}

void TClientServicesF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_panel->prepareShow();
    if (auto *name = m_panel->findChild<QLineEdit *>(QStringLiteral("eClientName")))
        QTimer::singleShot(0, name, [name] {
            name->activateWindow();
            name->setFocus(Qt::OtherFocusReason);
        });
}

bool TClientServicesF::ShowExistingRecord(int recordId)
{
    ClearTable();
    if (!GetRecordData(recordId))
        return false;
    showModal(*this);
    return true;
}

// ---- Save ----

QString TClientServicesF::plannerText() const
{
    if (m_lines[0].isEmpty() && m_lines[1].isEmpty())
        return PreliminaryPlannerText(m_panel->phone(), comment());
    return templateText();
}

QString TClientServicesF::templateText() const
{
    return templateTextFor(m_lines[0], m_lines[1], PriceTotal, PriceServices, PriceProducts);
}

QString TClientServicesF::templateTextFor(const QList<VisitLine> &services, const QList<VisitLine> &products,
                                          double priceTotal, double priceServices, double priceProducts) const
{
    PlannerTextInput in;
    in.clientName = m_panel->clientName();
    in.phone = m_panel->phone();
    in.comment = comment();
    in.timeText = m_timeF->timeText();
    in.masterName = m_panel->masterName();
    for (const VisitLine &l : services)
        in.services << l.name;
    for (const VisitLine &l : products)
        in.products << l.name;
    in.priceTotal = priceTotal;
    in.priceServices = priceServices;
    in.priceProducts = priceProducts;
    return GetRecordPlannerText(in, PlannerTextSettingsFrom(m_ctx.settings()));
}

bool TClientServicesF::checkSave()
{
    const SettingsStore &s = m_ctx.settings();
    auto refuse = [this](const QString &text) {
        ShowMsg(m_ctx, text, MsgPlain);
        return false;
    };
    if (ClientID == 0)
        return refuse(QStringLiteral("Вы не указали клиента!"));
    if (!RecordDateTimeStart.isValid() || RecordDateTimeStart.time().toString(QStringLiteral("HH:mm")) == QLatin1String("00:00"))
        return refuse(QStringLiteral("Укажите время начала записи!"));
    if (!RecordDateTimeEnd.isValid() || RecordDateTimeEnd.time().toString(QStringLiteral("HH:mm")) == QLatin1String("00:00"))
        return refuse(QStringLiteral("Укажите время окончания записи!"));
    if (m_panel->masterId() == 0)
        return refuse(QStringLiteral("Выберите мастера из списка!"));
    if (paymentRest().shown
        && !AskYesNo(m_ctx, QStringLiteral("Сумма визита оплачена не полностью. Вы действительно хотите сохранить запись?")))
        return false;
    if (m_panel->phone().trimmed().isEmpty())
        return refuse(QStringLiteral("Укажите телефон клиента!"));
    if (RecordDateTimeStart == RecordDateTimeEnd) {
        if (s.flag(QStringLiteral("chRecordTimeAutoCorrect"))) {
            UpdateTime(true);
        } else {
            const QString f = QStringLiteral("dd.MM.yyyy H:mm:ss");
            return refuse(QStringLiteral("Задано некорректное время записи! Дата начала не должна быть равна дате "
                                         "окончания")
                          + QStringLiteral("\n\n") + RecordDateTimeStart.toString(f) + QStringLiteral(" - ")
                          + RecordDateTimeEnd.toString(f));
        }
    }
    if ((!m_lines[0].isEmpty() || !m_lines[1].isEmpty()) && s.flag(QStringLiteral("chAutoAddFinanceAfterRecordComplete"))) {
        T_DB *db = m_ctx.db();
        const std::optional<QStringList> sources = db ? GetFinancesCategoryList(*db, false) : std::nullopt;
        const bool chosen =
            sources && PickListIdAtIndex(*sources, s.financeIndex(QStringLiteral("cbFinanceSourceForRecords")));
        if (!chosen) {
            refuse(QStringLiteral("Укажите источник дохода для оплаченных записей!"));
            if (onShowSettings)
                onShowSettings(QStringLiteral("tabSetPrice"));
            return false;
        }
    }
    return true;
}

bool TClientServicesF::bSaveClick()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    const bool isNew = isNewRecord();
    // The right comes before anything is written.
    if (!allowed(isNew ? QStringLiteral("canRecordsAdd") : QStringLiteral("canRecordsEdit")))
        return false;
    if (!checkSave())
        return false;

    const SettingsStore &s = m_ctx.settings();
    VisitData v;
    v.recordId = RecID;
    v.clientId = ClientID;
    v.masterId = m_panel->masterId();
    v.masterName = m_panel->masterName();
    v.title = m_panel->clientName();
    v.comment = comment();
    v.phone = m_panel->phone();
    v.plannerText = plannerText();
    v.templateText = templateText();
    v.status = visitState() == VisitState::DontVisit ? kStatusNoShow : kStatusVisited;
    v.completed = visitState() == VisitState::Completed;
    if (s.flag(QStringLiteral("chUpdateTimeBeforeSaveRecord")))
        UpdateTime(false);
    v.start = RecordDateTimeStart;
    v.end = RecordDateTimeEnd;
    v.bonusesSpent = gbBonusPay->isChecked() ? eBonusPay->value() : 0;
    v.color = sColor.isEmpty() ? kDefaultRecordColour : sColor;
    v.services = m_lines[0];
    v.products = m_lines[1];
    v.materials = m_lines[2];
    v.payments = ResolvePayments(paymentLines(), ChosenPaymentKinds(*db, s));
    v.priceServices = PriceServices;
    v.priceProducts = PriceProducts;
    v.priceTotal = PriceTotal;
    v.clientDiscount = ClientDiscount;
    // A referrer may be picked after the client was put in (a client just added to the base).
    Referal_id = m_panel->referrerId();
    v.referrerId = Referal_id;
    v.bonusesBase = BonusesTotal;
    v.clientBonuses = ClientBonuses;
    v.clientUsesBonuses = !ClientDontUseBonuses;
    v.summBonusesAtLoad = SummBonuses;
    v.deletedLines = deletedLines;
    // Booked in this showing and not saved before: the booking notice goes out with this save.
    v.newRecord = isNew && RecID != 0 && m_createdRecordId == RecID;

    // Another workstation may have changed the lines meanwhile: the save then stores the visit with
    // all its lines, and its planner text names them all.
    v.textsFor = [this](VisitData &stored) {
        stored.templateText = templateTextFor(stored.services, stored.products, stored.priceTotal,
                                              stored.priceServices, stored.priceProducts);
        stored.plannerText = stored.services.isEmpty() && stored.products.isEmpty()
            ? PreliminaryPlannerText(stored.phone, stored.comment)
            : stored.templateText;
    };

    const SaveVisitResult result = SaveVisit(*db, v);
    const QString shownAsStored = QStringLiteral("\n\nВ окне показана запись, как она сейчас сохранена.");
    if (!result.ok) {
        if (result.changedElsewhere) {
            ShowMsg(m_ctx, result.error + shownAsStored, MsgError);
            showAsStored(RecID);
        } else {
            ShowMsg(m_ctx, result.error, MsgError);
        }
        return false;
    }
    // Stored now: the lines carry their ids, and closing keeps the record.
    m_lines[0] = result.services;
    m_lines[1] = result.products;
    m_lines[2] = result.materials;
    deletedLines.clear();
    m_createdRecordId = 0;

    if (v.phone != oldPhone
        && AskYesNo(m_ctx, QStringLiteral("Телефон клиента был изменен, сохранить его в анкете клиента?")))
        SaveClientPhone(*db, ClientID, v.phone);

    if (m_main) {
        if (isNew)
            m_main->AddPlannerItem(RecID, v.masterId, ClientID, v.title, result.plannerText, v.start, v.end,
                                   v.completed, v.phone);
        else
            m_main->UpdatePlannerItem(RecID, v.masterId, ClientID, v.title, result.plannerText, v.start, v.end,
                                      v.completed, v.phone);
        if (s.flag(QStringLiteral("chRefreshAfterSaveRecord")))
            m_main->miRefreshPlannerClick();
    }
    if (result.changedElsewhere) {
        // Saved, but not as this window showed it: the user sees what the visit now holds.
        ShowMsg(m_ctx,
                QStringLiteral("Запись №%1 изменили на другом рабочем месте, пока она была открыта здесь. Изменения "
                               "этого окна сохранены вместе с теми; сумма записи пересчитана по всем её строкам: %2")
                        .arg(RecID)
                        .arg(RoublesText(result.priceTotal))
                    + shownAsStored,
                MsgWarning);
        showAsStored(RecID);
        return true;
    }
    accept();
    return true;
}

void TClientServicesF::showAsStored(int recordId)
{
    ClearTable();
    GetRecordData(recordId);
}

} // namespace velvena
