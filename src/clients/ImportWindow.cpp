/*
 * Drives an import dialog from choosing a file to reporting the committed rows. LoadFile reads the
 * file into m_file, the two field lists decide which file column goes to which database field, and
 * bImportClick turns both into settings and records and hands them to writeRows. The long steps
 * run inside a button handler and pump events, so m_busy keeps the other handlers from starting
 * work in the middle, and m_stopRequested carries the stop button's wish to the callbacks.
 * UpdateControls derives the enabled state of the controls from these flags, both on a timer and
 * after changes. A file has to be read before anything can be previewed or imported.
 */
#include "ImportWindow.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/EventLog.h"
#include "queries/CatalogQueries.h"
#include "queries/ClientQueries.h"
#include "queries/PickLists.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velvena {

namespace {

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the file name
    // box would then press one of them as well as load the file.
    b->setAutoDefault(false);
    return b;
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// An empty optional means that the count could not be read. It gets words of its own, so that a
// failed query is not taken for an empty table, which shows as 0.
QString countText(const std::optional<int> &n)
{
    return n ? QString::number(*n) : QStringLiteral("не удалось прочитать");
}

// While the import's transaction is open, the window's events run so that the gauge moves and
// "Прервать" answers, but nothing else of the program may run: the main window's timers
// (reminders, backups, the clock, the reconnection) would write to the tables the import holds
// (the client totals on a server, the whole file on SQLite) and wait on this thread until the
// import ended. Their timer events are held back (a timer whose event is not delivered fires
// again at its next interval), and answers from the network wait in their sockets, until the
// transaction has ended.
class OnlyThisWindowRuns : public QObject {
public:
    // The filter sits on the application object, so it sees events on their way to objects outside
    // the window too. It works for as long as the instance lives, which makes the enclosing scope
    // the length of the hold.
    explicit OnlyThisWindowRuns(QWidget *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~OnlyThisWindowRuns() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() != QEvent::Timer)
            return false;
        // A timer belongs to the window when the window is among its ancestors: Timer1 is a direct
        // child and passes at the second step. A timer with no parent, or under another window,
        // runs out of ancestors and is held.
        for (QObject *o = receiver; o; o = o->parent())
            if (o == m_window)
                return false;
        // Returning true from an event filter ends the delivery, so the timer's receiver does not
        // learn of this tick.
        return true;
    }

private:
    // Used for its address alone, to compare with the ancestors; it is not owned here.
    QWidget *m_window;
};

} // namespace

// Builds the controls first and connects their signals last, so that filling the boxes here does
// not run the handlers on a half-built window. The field lists, the record count and the default
// values stay empty until the first showEvent.
TImportF::TImportF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TImportF"));
    setWindowTitle(QStringLiteral("Импорт данных (Beta)"));
    // sFilenameEdit1Click goes through this function instead of calling the file dialog itself. An
    // empty string means that the user cancelled.
    chooseFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Выбор файла для импорта"), QString(),
                                            QStringLiteral("CSV, XLS, TXT (*.csv *.xls *.xlsx *.txt);;Все файлы (*)"));
    };

    // ---- ОТКУДА ----
    gbFrom = new QGroupBox(QStringLiteral("ОТКУДА"), this);
    gbFrom->setObjectName(QStringLiteral("gbFrom"));
    auto *from = new QFormLayout(gbFrom);
    auto *fileRow = new QHBoxLayout;
    sFilenameEdit1 = new QLineEdit(gbFrom);
    sFilenameEdit1->setObjectName(QStringLiteral("sFilenameEdit1"));
    sFilenameEdit1->setPlaceholderText(QStringLiteral("Выберите файл CSV, XLS, XLSX или TXT"));
    bChooseFile = new QToolButton(gbFrom);
    bChooseFile->setObjectName(QStringLiteral("bChooseFile"));
    bChooseFile->setText(QStringLiteral("..."));
    bChooseFile->setToolTip(QStringLiteral("Выбрать файл"));
    fileRow->addWidget(sFilenameEdit1, 1);
    fileRow->addWidget(bChooseFile);
    from->addRow(QStringLiteral("Файл:"), fileRow);
    eSep = new QLineEdit(QStringLiteral(";"), gbFrom);
    eSep->setObjectName(QStringLiteral("eSep"));
    eSep->setMaximumWidth(80);
    eSep->setToolTip(QStringLiteral("Один или несколько символов; \\t означает табуляцию"));
    from->addRow(QStringLiteral("Разделитель:"), eSep);
    chSkipFirstLine = new QCheckBox(QStringLiteral("Пропускать первую строку"), gbFrom);
    chSkipFirstLine->setObjectName(QStringLiteral("chSkipFirstLine"));
    from->addRow(chSkipFirstLine);
    cbFormat = new QComboBox(gbFrom);
    cbFormat->setObjectName(QStringLiteral("cbFormat"));
    // LoadFile sets this box by position (0, 1 or 2), so the order of the items is part of the
    // code. The box is disabled because it reports the format and does not choose it.
    cbFormat->addItems({QStringLiteral("CSV"), QStringLiteral("XLS, XLSX"), QStringLiteral("TXT")});
    cbFormat->setToolTip(QStringLiteral("Определяется по содержимому выбранного файла"));
    cbFormat->setEnabled(false);
    from->addRow(QStringLiteral("Формат данных:"), cbFormat);
    cbAction = new QComboBox(gbFrom);
    cbAction->setObjectName(QStringLiteral("cbAction"));
    // The position is what counts: bImportClick takes index 1 as replacing, whatever the caption
    // says.
    cbAction->addItems({QStringLiteral("Добавить новые данные"), QStringLiteral("Заменить данные")});
    cbAction->setToolTip(QStringLiteral("«Заменить данные»: строка файла с ID существующей записи изменяет эту запись"));
    from->addRow(QStringLiteral("Действие:"), cbAction);
    bPreview = button(gbFrom, "bPreview", QStringLiteral("Предпросмотр"));
    bPreview->setToolTip(QStringLiteral("Предпросмотр содержимого файла"));
    bPreview->setEnabled(false);
    from->addRow(bPreview);

    // ---- КУДА ----
    gbTo = new QGroupBox(QStringLiteral("КУДА"), this);
    gbTo->setObjectName(QStringLiteral("gbTo"));
    gbTo->setEnabled(false);
    auto *to = new QGridLayout(gbTo);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("В таблицу:"), gbTo));
    cbType = new QComboBox(gbTo);
    cbType->setObjectName(QStringLiteral("cbType"));
    // The items follow the order of ImportTargets(), and the box's index is later used directly as
    // an index into that list and as settings.target. Sorting or filtering the items would send
    // rows to another table.
    for (const ImportTarget &t : ImportTargets())
        cbType->addItem(t.caption);
    // Set before cbTypeChange is connected, so no count is read from the database while the window
    // is being built.
    cbType->setCurrentIndex(kImportGoods);
    typeRow->addWidget(cbType);
    typeRow->addStretch();
    to->addLayout(typeRow, 0, 0, 1, 3);
    to->addWidget(new QLabel(QStringLiteral("Порядок полей:"), gbTo), 1, 0);
    to->addWidget(new QLabel(QStringLiteral("Порядок полей:"), gbTo), 1, 2);
    lbFileFields = new QListWidget(gbTo);
    lbFileFields->setObjectName(QStringLiteral("lbFileFields"));
    lbFileFields->setToolTip(QStringLiteral("Настройте порядок полей импортируемого файла"));
    lbDBFields = new QListWidget(gbTo);
    lbDBFields->setObjectName(QStringLiteral("lbDBFields"));
    lbDBFields->setToolTip(QStringLiteral("Поля в базе данных программы"));
    auto *moves = new QVBoxLayout;
    bAdd = button(gbTo, "bAdd", QStringLiteral("<"));
    bRemove = button(gbTo, "bRemove", QStringLiteral(">"));
    bAddAll = button(gbTo, "bAddAll", QStringLiteral("<< Добавить все поля"));
    bUp = button(gbTo, "bUp", QStringLiteral("Выше"));
    bDown = button(gbTo, "bDown", QStringLiteral("Ниже"));
    moves->addStretch();
    for (QPushButton *b : {bAdd, bRemove, bAddAll, bUp, bDown})
        moves->addWidget(b);
    moves->addStretch();
    to->addWidget(lbFileFields, 2, 0);
    to->addLayout(moves, 2, 1);
    to->addWidget(lbDBFields, 2, 2);
    to->setColumnStretch(0, 1);
    to->setColumnStretch(2, 1);
    // Wide enough for the longest item of any table, so that no column name is cut.
    int widest = 0;
    for (const ImportTarget &t : ImportTargets())
        for (const ImportField &f : t.fields)
            widest = qMax(widest, lbDBFields->fontMetrics().horizontalAdvance(f.item()));
    // The text width alone is not enough: the frame takes its width on both sides and 12 pixels
    // are left as room. With a widest item of 200 and a frame of 1, the minimum is 200 + 2 + 12 =
    // 214.
    for (QListWidget *l : {lbFileFields, lbDBFields})
        l->setMinimumWidth(widest + 2 * l->frameWidth() + 12);

    // ---- Значения по умолчанию ----
    gbDefaults = new QGroupBox(QStringLiteral("Значения по умолчанию"), this);
    gbDefaults->setObjectName(QStringLiteral("gbDefaults"));
    auto *defaults = new QFormLayout(gbDefaults);
    auto combo = [this](const char *name) {
        auto *c = new QComboBox(gbDefaults);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumWidth(220);
        return c;
    };
    cbDef1 = combo("cbDef1");
    cbDef2 = combo("cbDef2");
    cbDef3 = combo("cbDef3");
    defaults->addRow(QStringLiteral("Категория:"), cbDef1);
    defaults->addRow(QStringLiteral("Место хранения:"), cbDef2);
    defaults->addRow(QStringLiteral("Производитель:"), cbDef3);

    // ---- Состояние ----
    gbState = new QGroupBox(QStringLiteral("Состояние"), this);
    gbState->setObjectName(QStringLiteral("gbState"));
    auto *state = new QVBoxLayout(gbState);
    lRecordsBefore = label(gbState, "lRecordsBefore", QStringLiteral("Записей в базе до импорта: 0"));
    lFileLines = label(gbState, "lFileLines", QStringLiteral("Строк в файле: 0"));
    lRecordsAfter = label(gbState, "lRecordsAfter", QStringLiteral("Записей в базе после импорта: 0"));
    lAdded = label(gbState, "lAdded", QStringLiteral("Добавлено: 0"));
    lErrors = label(gbState, "lErrors", QStringLiteral("Ошибок: 0"));
    for (QLabel *l : {lRecordsBefore, lFileLines, lRecordsAfter, lAdded, lErrors})
        state->addWidget(l);
    sGauge1 = new QProgressBar(gbState);
    sGauge1->setObjectName(QStringLiteral("sGauge1"));
    // A progress bar whose minimum and maximum are both 0 shows an endless busy animation, so an
    // idle gauge is 0 of 1.
    sGauge1->setRange(0, 1);
    sGauge1->setValue(0);
    state->addWidget(sGauge1);
    lStatus = label(gbState, "lStatus", QString());
    lStatus->setWordWrap(true);
    state->addWidget(lStatus);
    state->addStretch();

    bImport = button(this, "bImport", QStringLiteral("Начать импорт"));
    bImport->setEnabled(false);
    bStop = button(this, "bStop", QStringLiteral("Прервать"));
    bStop->setToolTip(QStringLiteral("Прервать чтение файла или импорт: прерванный импорт ничего не добавляет в базу"));
    bStop->setEnabled(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(gbFrom, 0, 0);
    grid->addWidget(gbTo, 0, 1);
    grid->addWidget(gbDefaults, 1, 0);
    grid->addWidget(gbState, 1, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(bImport);
    bottom->addWidget(bStop);
    grid->addLayout(bottom, 2, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);
    grid->setRowStretch(0, 1);
    resize(qMax(1080, sizeHint().width()), 640);

    connect(bChooseFile, &QToolButton::clicked, this, &TImportF::sFilenameEdit1Click);
    // A typed path loads on Enter, without the file dialog. Spaces around it are dropped and a
    // blank line does nothing.
    connect(sFilenameEdit1, &QLineEdit::returnPressed, this, [this] {
        if (!sFilenameEdit1->text().trimmed().isEmpty())
            LoadFile(sFilenameEdit1->text().trimmed());
    });
    // The text is cut into records as it is read: another separator reads it again.
    connect(eSep, &QLineEdit::textChanged, this, [this] {
        // A sheet has its cells already, so only text is read again. The comparison is between
        // separators after ImportSeparator, not between the typed strings, so an edit that comes
        // to the same separator does not cost another read.
        if (m_fileRead && m_file.kind == ImportFileData::Kind::Text && !m_busy
            && ImportSeparator(eSep->text()) != m_file.separator)
            LoadFile(m_file.path);
    });
    connect(bPreview, &QPushButton::clicked, this, &TImportF::bPreviewClick);
    // Connected after the box was filled and its index set; from here on a change of table clears
    // the arranged fields.
    connect(cbType, &QComboBox::currentIndexChanged, this, &TImportF::cbTypeChange);
    connect(bAdd, &QPushButton::clicked, this, &TImportF::bAddClick);
    connect(bRemove, &QPushButton::clicked, this, &TImportF::bRemoveClick);
    connect(bAddAll, &QPushButton::clicked, this, &TImportF::bAddAllClick);
    connect(bUp, &QPushButton::clicked, this, &TImportF::bUpClick);
    connect(bDown, &QPushButton::clicked, this, &TImportF::bDownClick);
    connect(bImport, &QPushButton::clicked, this, &TImportF::bImportClick);
    connect(bStop, &QPushButton::clicked, this, &TImportF::bStopClick);
    connect(lbDBFields, &QListWidget::itemSelectionChanged, this, &TImportF::UpdateControls);
    connect(lbFileFields, &QListWidget::itemSelectionChanged, this, &TImportF::UpdateControls);

    // The timer is a child of the window, so OnlyThisWindowRuns lets its ticks through and the
    // controls keep following the flags while rows are written.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TImportF::UpdateControls);
    Timer1->start();
    UpdateControls();
}

// Only the first showing fills the lists. A window that is hidden and shown again keeps the field
// order the user has arranged, which cbTypeChange would clear.
void TImportF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        cbTypeChange();
    }
}

// m_busy is set during a file read and the check for repeated clients too. In each case the
// working method is still on the stack and goes on using the window's controls after the events
// have run.
void TImportF::closeEvent(QCloseEvent *event)
{
    // The rows are being written inside one transaction: the window stays until it ends ("Прервать"
    // ends it sooner).
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape reaches a dialog through reject() without a close event, so the guard in closeEvent alone
// would let it hide the window in the middle of the work.
void TImportF::reject()
{
    if (!m_busy)
        QDialog::reject();
}

// Nothing is interrupted here: the flag is picked up the next time the running step asks its
// callback. Outside a busy step the click is ignored, and setBusy clears the flag at the start of
// the next one.
void TImportF::bStopClick()
{
    if (m_busy)
        m_stopRequested = true;
}

// Called from inside the running work. Both limits are guarded: with total 0 the range becomes 0
// to 1 instead of the endless animation, and a done of 12 out of 10 is shown as 10.
void TImportF::showProgress(int done, int total, const QString &status)
{
    lStatus->setText(status);
    sGauge1->setRange(0, qMax(total, 1));
    sGauge1->setValue(qBound(0, done, qMax(total, 1)));
    // Handlers can run before this line returns, so whoever calls it must have set m_busy first.
    // Socket events are left out while rows are written; during a file read all events may run.
    QApplication::processEvents(m_writing ? QEventLoop::ExcludeSocketNotifiers : QEventLoop::AllEvents);
}

// The caller learns of a stop from the returned outcome and not from m_stopRequested, which is
// already cleared when this returns. Row errors come back in the outcome as well, and nothing is
// shown to the user here.
ImportOutcome TImportF::writeRows(const ImportSettings &settings, const ImportRows &records, ImportPolicy policy,
                                  const std::function<void(int)> &progress)
{
    // Declared first so that it is released last: the hold covers both setBusy calls and ends when
    // the method returns, before the caller opens a message box.
    OnlyThisWindowRuns hold(this);
    // Makes showProgress leave socket events out, to match the idle callback passed below.
    m_writing = true;
    setBusy(true);
    // Written beside this thread, on a connection of the import's own: the statements, the commit
    // and the rollback of a stopped import take as long as they take without holding the window.
    ImportOutcome outcome = ImportLinesAside(*m_ctx.db(), settings, records, policy, progress,
                                             [this] { return m_stopRequested; },
                                             [] { QApplication::processEvents(QEventLoop::ExcludeSocketNotifiers); });
    setBusy(false);
    m_writing = false;
    return outcome;
}

// Can be run at any moment, since it reads the state and changes nothing but the enabled flags.
// The busy case returns early, so the conditions below it describe an idle window.
void TImportF::UpdateControls()
{
    // After the first click the button goes grey although the work may take a while to stop, which
    // tells the user that the request was taken.
    bStop->setEnabled(m_busy && !m_stopRequested);
    if (m_busy) {
        // The list type is spelled out because group boxes and a push button are different pointer
        // types, from which a plain braced list could not deduce a common one.
        for (QWidget *w : std::initializer_list<QWidget *>{gbFrom, gbTo, gbDefaults, bImport})
            w->setEnabled(false);
        gbState->setEnabled(true);
        return;
    }
    gbFrom->setEnabled(true);
    gbTo->setEnabled(m_fileRead);
    bImport->setEnabled(m_fileRead);
    bPreview->setEnabled(m_fileRead);
    // A list can keep a current item that is not selected, so both are checked. bAddClick makes
    // the same test before it moves anything.
    bAdd->setEnabled(lbDBFields->currentItem() && lbDBFields->currentItem()->isSelected());
    const bool fileFieldChosen = lbFileFields->currentItem() && lbFileFields->currentItem()->isSelected();
    bUp->setEnabled(fileFieldChosen);
    bDown->setEnabled(fileFieldChosen);
    bRemove->setEnabled(fileFieldChosen);
    bAddAll->setEnabled(lbDBFields->count() > 0);
    gbState->setEnabled(lbFileFields->count() > 0);
    gbDefaults->setEnabled(lbFileFields->count() > 0);
}

// Starts the field mapping afresh: the fields belong to one table, so those chosen for another
// have no meaning here. An index of -1, which a box without a choice gives, changes nothing.
void TImportF::cbTypeChange()
{
    const int target = cbType->currentIndex();
    if (target < 0 || target >= ImportTargets().size())
        return;
    const ImportTarget &t = ImportTargets().at(target);
    lbFileFields->clear();
    lbDBFields->clear();
    for (const ImportField &f : t.fields)
        lbDBFields->addItem(f.item());
    // Stays empty without a database connection, and the label then says that the count could not
    // be read.
    std::optional<int> before;
    if (T_DB *db = m_ctx.db())
        before = GetSumRecords(*db, t.table);
    lRecordsBefore->setText(QStringLiteral("Записей в базе до импорта: ") + countText(before));
    // The three default boxes are refilled for goods only; a switch to another table leaves their
    // choices as they were.
    if (target == kImportGoods)
        fillDefaults();
    UpdateControls();
}

// Each box begins with a blank item, which stands for no default. Without a connection, or when
// the categories cannot be read, the first two boxes hold only that item and the import can still
// be started.
void TImportF::fillDefaults()
{
    T_DB *db = m_ctx.db();
    auto fill = [](QComboBox *box, const QStringList &items) {
        box->clear();
        box->addItem(QString());
        box->addItems(items);
        box->setCurrentIndex(0);
    };
    fill(cbDef1, db ? GetMCategoryList(*db, false).value_or(QStringList()) : QStringList());
    fill(cbDef2, db ? GetStoresList(*db, false) : QStringList());
    fill(cbDef3, {QStringLiteral("1: По умолчанию")});
}

// Text from which PickListId gets no id, such as a box with nothing in it, counts as 0.
int TImportF::defaultId(const QComboBox *box) const
{
    return PickListId(box->currentText()).value_or(0);
}

void TImportF::sFilenameEdit1Click()
{
    const QString path = chooseFile ? chooseFile() : QString();
    if (!path.isEmpty())
        LoadFile(path);
}

// Drops the old file, reads the new one into a local variable and moves it into m_file only on
// success. After a failed or stopped read there is no file at all, so import and preview stay
// disabled until another is read.
bool TImportF::LoadFile(const QString &chosen)
{
    if (m_busy)
        return false;
    const QString path = chosen; // it may be the path of the file read before, which goes now
    sFilenameEdit1->setText(path);
    QString why;
    // The rows of the file read before go first: a large file is not held twice.
    m_file = ImportFileData();
    m_fileRead = false;
    ImportFileData file;
    setBusy(true);
    const bool read = ReadImportFile(path, file, &why, ImportSeparator(eSep->text()), [this](qint64 done, qint64 total) {
        // The gauge runs in thousandths while the text shows whole percent: 3 of 8 million bytes
        // give 375 on the gauge and 37% in the text. The multiplication is done in 64 bits, and a
        // total of 0 is raised to 1 before the division.
        const int permille = int(done * 1000 / qMax<qint64>(total, 1));
        showProgress(permille, 1000, QStringLiteral("Чтение файла... %1%").arg(permille / 10));
        // False tells the reader to give up, which is how a click on the stop button ends the
        // read.
        return !m_stopRequested;
    });
    // Must be taken before setBusy(false), which clears the flag; otherwise a stopped read would
    // be reported as a broken file.
    const bool stopped = m_stopRequested;
    setBusy(false);
    sGauge1->setRange(0, 1);
    sGauge1->setValue(0);
    // The result decides before the stop flag does: a click that comes after the last callback
    // finds the file fully read, and it is kept.
    if (!read) {
        showFileLines();
        UpdateControls();
        if (stopped) {
            lStatus->setText(QStringLiteral("Чтение файла прервано"));
            return false;
        }
        lStatus->setText(QString());
        ShowMsg(m_ctx, QStringLiteral("Не удалось прочитать файл: ") + why, MsgWarning);
        return false;
    }
    m_file = std::move(file);
    m_fileRead = true;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (m_file.kind == ImportFileData::Kind::Sheet) {
        cbFormat->setCurrentIndex(1);
        lStatus->setText(QStringLiteral("Лист: ") + m_file.sheetName);
    } else {
        // The extension matters only for telling CSV from TXT. The kind found by the reader comes
        // first, so text in a file named .xls is shown as TXT.
        cbFormat->setCurrentIndex(suffix == QLatin1String("csv") ? 0 : 2);
        lStatus->setText(QStringLiteral("Кодировка файла: ") + m_file.encoding);
    }
    showFileLines();
    UpdateControls();
    return true;
}

// Counts every row read, the first line included, even when that line is set to be skipped. The
// number can therefore be one more than the rows an import starts with.
void TImportF::showFileLines()
{
    const int lines = m_fileRead ? int(m_file.rows.size()) : 0;
    lFileLines->setText(QStringLiteral("Строк в файле: %1").arg(lines));
}

ImportRows TImportF::recordsToImport() const
{
    if (!m_fileRead)
        return {};
    // Works on a copy, so m_file keeps its first line and the box can be cleared for another
    // import without reading the file again.
    ImportRows records = m_file.rows;
    if (chSkipFirstLine->isChecked() && !records.isEmpty())
        records.removeFirst();
    return records;
}

void TImportF::bPreviewClick()
{
    if (m_fileRead)
        ShowMsg(m_ctx, ImportPreviewText(m_file, ImportSeparator(eSep->text())), MsgPlain);
}

// Moves the selected database field to the file's list: in front of the field selected there, or
// to the end when none is. With A, B, C and B selected, X goes in as A, X, B, C; B stays selected,
// so the next field lands between X and B.
void TImportF::bAddClick()
{
    QListWidgetItem *item = lbDBFields->currentItem();
    if (!item || !item->isSelected())
        return;
    const int at = lbFileFields->currentItem() && lbFileFields->currentItem()->isSelected() ? lbFileFields->currentRow()
                                                                                          : lbFileFields->count();
    // The row is noted before takeItem, after which the item is no longer in this list. The same
    // number then points to the field that followed it.
    const int row = lbDBFields->row(item);
    lbFileFields->insertItem(at, lbDBFields->takeItem(row));
    // The next field is ready to follow it.
    if (row < lbDBFields->count()) {
        lbDBFields->setCurrentRow(row);
    } else {
        lbDBFields->setCurrentRow(-1);
        lbDBFields->clearSelection();
    }
    UpdateControls();
}

// The field returns to the end of the database list, not to its earlier place. takeItem hands the
// item over without deleting it, and addItem gives it to the other list.
void TImportF::bRemoveClick()
{
    QListWidgetItem *item = lbFileFields->currentItem();
    if (!item || !item->isSelected())
        return;
    lbDBFields->addItem(lbFileFields->takeItem(lbFileFields->row(item)));
    // Clears the choice the list would otherwise make by itself, so that a second click does not
    // remove a neighbour the user did not pick.
    lbFileFields->setCurrentRow(-1);
    lbFileFields->clearSelection();
    UpdateControls();
}

void TImportF::bAddAllClick()
{
    // Taking row 0 each time shortens the list until it is empty and keeps the order; the fields
    // go after those already chosen.
    while (lbDBFields->count() > 0)
        lbFileFields->addItem(lbDBFields->takeItem(0));
    UpdateControls();
}

// Moves the current field by step places and does nothing at either end or when no row is current.
// For row 1 of three and step 1, the item is taken out first, leaving two, and then inserted at 2,
// which is the end.
void TImportF::moveFileField(int step)
{
    const int row = lbFileFields->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= lbFileFields->count())
        return;
    lbFileFields->insertItem(to, lbFileFields->takeItem(row));
    // The moved field stays current, so repeated clicks carry the same field further.
    lbFileFields->setCurrentRow(to);
    lbFileFields->setFocus();
}

void TImportF::bUpClick()
{
    moveFileField(-1);
}

void TImportF::bDownClick()
{
    moveFileField(1);
}

// Calls come in pairs: override cursors form a stack, and a true without its false would leave the
// busy cursor on. Both directions clear the stop request, so a caller that needs it must read it,
// or have it passed on by the callback, before ending the busy state.
void TImportF::setBusy(bool busy)
{
    m_busy = busy;
    m_stopRequested = false;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    UpdateControls();
}

// Runs after a committed import to read the affected table again. Any target other than clients or
// services is taken as goods.
void TImportF::reloadDatasets(int target)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    if (target == kImportClients)
        LoadAllClients(*db);
    else if (target == kImportServices)
        GetAllServices(*db);
    else
        GetAllMaterials(*db);
}

// Goes through checks of the input, the check for repeated clients, a first write, and a second
// write if the user agrees to leave failing rows out. Each way out before the commit sets its own
// status or message, apart from the silent returns for missing preconditions.
void TImportF::bImportClick()
{
    T_DB *db = m_ctx.db();
    if (!m_fileRead || m_busy || !db)
        return;
    const int target = cbType->currentIndex();
    if (target < 0 || target >= ImportTargets().size())
        return;
    // An index below 0 means a box with no items. The blank first item has index 0 and passes, so
    // leaving a default empty is allowed.
    if (target == kImportGoods
        && (cbDef1->currentIndex() < 0 || cbDef2->currentIndex() < 0 || cbDef3->currentIndex() < 0)) {
        ShowMsg(m_ctx, QStringLiteral("Не указаны все значения по умолчанию!"), MsgPlain);
        return;
    }
    ImportSettings settings;
    settings.target = target;
    // The list's order from top to bottom is the order of the columns in the file: the first item
    // names the field for the first column.
    for (int i = 0; i < lbFileFields->count(); ++i)
        settings.columns << ImportItemColumn(lbFileFields->item(i)->text());
    if (settings.columns.isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Не выбрано ни одного поля для импорта!"), MsgPlain);
        return;
    }
    // A single field needs no separator, and a sheet has none. Several fields from text cannot be
    // told apart without one.
    if (m_file.kind == ImportFileData::Kind::Text && ImportSeparator(eSep->text()).isEmpty()
        && settings.columns.size() > 1) {
        ShowMsg(m_ctx, QStringLiteral("Укажите разделитель полей!"), MsgPlain);
        return;
    }
    settings.replace = cbAction->currentIndex() == 1;
    // The defaults are filled in for every target, not just for goods.
    settings.defaultCategory = defaultId(cbDef1);
    settings.defaultStore = defaultId(cbDef2);
    settings.defaultManufacturer = defaultId(cbDef3);
    const ImportTarget &t = ImportTargets().at(target);

    // Taken once and used for the check and both writes, so they all see the same rows.
    ImportRows records = recordsToImport();
    // A stop undoes the whole import: it runs in one transaction, which is rolled back.
    auto tellStopped = [&] {
        sGauge1->setValue(0);
        lStatus->setText(QStringLiteral("Импорт прерван: в базу ничего не добавлено"));
        lRecordsAfter->setText(QStringLiteral("Записей в базе после импорта: ") + countText(GetSumRecords(*db, t.table)));
        ShowMsg(m_ctx, QStringLiteral("Импорт прерван. В базу ничего не добавлено: строки, импортированные до "
                                      "отмены, тоже не сохранены."),
                MsgPlain);
    };
    // Clients that look like ones already there (or listed twice) are shown before anything is
    // written; the user says whether they are left out or added as new clients all the same.
    int skippedRepeats = 0;
    // Only clients are compared with the base; services and goods go straight to the writing.
    if (target == kImportClients) {
        // The check reads the whole base and goes through the whole file: the window answers
        // meanwhile, and "Прервать" ends it with nothing written. The rest of the program waits,
        // as while the rows are written: the reconnection would change the connection the check
        // reads on.
        std::optional<QList<ImportRepeat>> repeats;
        // Tells a stop from a failed query. m_stopRequested cannot serve for this, because
        // setBusy(false) has cleared it by the time the result is looked at.
        bool stoppedCheck = false;
        {
            // The inner block ends the hold before any question is shown, so the rest of the
            // program runs while the user makes up their mind.
            OnlyThisWindowRuns hold(this);
            setBusy(true);
            repeats = FindImportRepeats(
                *db, settings, records,
                [this] {
                    QApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
                    return !m_stopRequested;
                },
                &stoppedCheck);
            setBusy(false);
        }
        if (stoppedCheck) {
            tellStopped();
            return;
        }
        // Without an answer the import ends here, before anything is written, instead of going on
        // with possible repeats.
        if (!repeats) {
            ShowMsg(m_ctx, QStringLiteral("Не удалось проверить, есть ли клиенты файла в базе. Импорт не выполнен."), MsgError);
            return;
        }
        if (!repeats->isEmpty()) {
            // The list holds the file's own text: it is put in, never read as a pattern.
            const bool skip = AskYesNo(
                m_ctx, QStringLiteral("Похоже, эти клиенты уже есть (строк: %1):\n\n").arg(repeats->size())
                           + ImportRepeatsText(*repeats)
                           + QStringLiteral("\n\nПропустить эти строки? «Нет» — импортировать их как новых клиентов."));
            if (skip) {
                // The rows are removed by their line numbers, so the positions of the others in
                // the list do not matter. After a "no" the records stay whole and skippedRepeats
                // stays 0.
                QSet<int> lines;
                for (const ImportRepeat &r : *repeats)
                    lines.insert(r.line);
                records.removeLines(lines);
                skippedRepeats = int(repeats->size());
            }
        }
    }
    // Counted after the repeats are taken out, so the gauge and the number of good rows below
    // refer to what is really written.
    const int total = int(records.size());
    lRecordsAfter->setText(QStringLiteral("Записей в базе после импорта: 0"));
    lAdded->setText(QStringLiteral("Добавлено: 0"));
    lErrors->setText(QStringLiteral("Ошибок: 0"));
    sGauge1->setRange(0, qMax(total, 1));
    sGauge1->setValue(0);
    lStatus->setText(QStringLiteral("Импорт из файла..."));
    const std::optional<int> before = GetSumRecords(*db, t.table);
    lRecordsBefore->setText(QStringLiteral("Записей в базе до импорта: ") + countText(before));

    // The window shows how far the import got and keeps answering while the rows are written.
    auto progress = [this, total](int done) {
        // done is the number of rows finished, so the text names the one after it: 0 of 10 reads
        // as row 1, and the limit keeps 10 of 10 from reading as row 11.
        showProgress(done, total, QStringLiteral("Импорт %1 строки из %2...").arg(qMin(done + 1, total)).arg(total));
    };
    auto stopped = [&](const ImportOutcome &o) {
        if (!o.cancelled)
            return false;
        tellStopped();
        return true;
    };
    // The first pass writes all the rows or none. If rows fail, their errors become the question
    // below, and the second pass starts again from the full list.
    ImportOutcome outcome = writeRows(settings, records, ImportPolicy::AllOrNothing, progress);
    if (stopped(outcome))
        return;

    // Errors of single rows can be passed over, so the user is asked; a failure of the import as a
    // whole skips this block and is reported further down.
    if (outcome.failure.isEmpty() && !outcome.errors.isEmpty()) {
        lErrors->setText(QStringLiteral("Ошибок: %1").arg(outcome.errors.size()));
        // One error is counted as one row: 100 rows with 3 errors leave 97 to offer. When nothing
        // is left there is no question, just the list of errors.
        const int good = total - int(outcome.errors.size());
        const QString listed = ImportRowErrorsText(outcome.errors);
        bool goOn = false;
        if (good > 0) {
            goOn = AskYesNo(m_ctx, QStringLiteral("Строк с ошибками: %1.\n\n").arg(outcome.errors.size()) + listed
                                       + QStringLiteral("\n\nИмпортировать остальные строки (%1)? "
                                                        "Строки с ошибками будут пропущены.")
                                             .arg(good));
        } else {
            ShowMsg(m_ctx, QStringLiteral("Ни одна строка файла не может быть импортирована.\n\n") + listed, MsgWarning);
        }
        if (!goOn) {
            lStatus->setText(QStringLiteral("Импорт отменён: в базу ничего не добавлено"));
            lRecordsAfter->setText(QStringLiteral("Записей в базе после импорта: ") + countText(GetSumRecords(*db, t.table)));
            sGauge1->setValue(0);
            return;
        }
        sGauge1->setValue(0);
        lStatus->setText(QStringLiteral("Импорт из файла..."));
        // This pass can be stopped like the first, and a stop undoes it in full.
        outcome = writeRows(settings, records, ImportPolicy::SkipFailing, progress);
        if (stopped(outcome))
            return;
    }

    // Both signs are checked, so an import that ended without a commit is not reported as done
    // even when it gives no failure text.
    if (!outcome.failure.isEmpty() || !outcome.committed) {
        lStatus->setText(QStringLiteral("Импорт не выполнен"));
        lRecordsAfter->setText(QStringLiteral("Записей в базе после импорта: ") + countText(GetSumRecords(*db, t.table)));
        ShowMsg(m_ctx, QStringLiteral("Импорт не выполнен, в базу ничего не добавлено: ") + outcome.failure, MsgError);
        return;
    }
    // Counted again in the database, not worked out from the earlier count and the added rows, so
    // the label shows what the table really holds.
    const std::optional<int> after = GetSumRecords(*db, t.table);
    lRecordsAfter->setText(QStringLiteral("Записей в базе после импорта: ") + countText(after));
    lAdded->setText(QStringLiteral("Добавлено: %1").arg(outcome.added));
    lErrors->setText(QStringLiteral("Ошибок: %1").arg(outcome.errors.size()));
    // Set to the maximum and not to total: with no rows the range is 0 to 1, and the gauge still
    // ends full.
    sGauge1->setValue(sGauge1->maximum());
    QString status = QStringLiteral("Завершено");
    if (settings.replace)
        status += QStringLiteral(". Заменено записей: %1").arg(outcome.replaced);
    if (skippedRepeats > 0)
        status += QStringLiteral(". Пропущено повторов: %1").arg(skippedRepeats);
    lStatus->setText(status);
    QString log = QStringLiteral("Импорт данных в таблицу %1: добавлено %2").arg(t.caption).arg(outcome.added);
    if (settings.replace)
        log += QStringLiteral(", заменено %1").arg(outcome.replaced);
    if (!outcome.errors.isEmpty())
        log += QStringLiteral(", пропущено строк с ошибками %1").arg(outcome.errors.size());
    if (skippedRepeats > 0)
        log += QStringLiteral(", пропущено повторов %1").arg(skippedRepeats);
    // Reached only after a commit, so stopped, cancelled and failed imports leave no entry from
    // here.
    WriteLog(m_ctx, log);
    reloadDatasets(target);
}

} // namespace velvena
