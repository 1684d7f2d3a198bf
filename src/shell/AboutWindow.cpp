/*
 * Builds the dialog that shows the program's name, version and release name, three links to the
 * maker's site and a table of modules. The constructor does all the work: it reads the texts from
 * the application context, fills the table, then lays the widgets out. Table rows come from two
 * sources, a fixed list built here and the context's module list, and both go through the same row
 * function. That function is also connected to the module list's signal, so the table keeps
 * growing while the dialog exists.
 */
#include "AboutWindow.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/Messages.h"
#include "core/ModuleInfo.h"
#include "core/NetAddress.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velvena {

namespace {
// Day comes first: "06/09/2018" is 6 September 2018. Text that doesn't fit the pattern gives an
// invalid QDate, which addRow would show as an empty cell.
QDate dmy(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd/MM/yyyy"));
}
} // namespace

QList<ModuleInfo> TAboutF::ownModules(const AppContext &ctx)
{
    // The planner is the program's own widget and goes with its version; the skins are Qt's
    // style sheets.
    const QString qt = QString::fromLatin1(qVersion());
    // The order here is the order on screen, since the tree doesn't sort. One entry takes the
    // application's version and another the version of the Qt library loaded at run time; the rest
    // are literals to be edited by hand.
    return {
        {QStringLiteral("Планировщик"), ctx.vars.AppVersion, dmy("19/04/2018")},
        {QStringLiteral("Настройки"), QStringLiteral("1.3.2"), dmy("21/07/2018")},
        {QStringLiteral("Дни рождения"), QStringLiteral("1.4.2"), dmy("31/08/2018")},
        {QStringLiteral("SMS"), QStringLiteral("1.3.3"), dmy("06/09/2018")},
        {QStringLiteral("Бонусная программа"), QStringLiteral("1.0.1"), dmy("23/07/2018")},
        {QStringLiteral("Графики"), QStringLiteral("1.1"), dmy("13/04/2016")},
        {QStringLiteral("Скины"), qt, dmy("12/07/2018")},
        {QStringLiteral("Виджеты"), QStringLiteral("1.0"), dmy("23/07/2018")},
        {QStringLiteral("Уведомления"), QStringLiteral("2.0"), dmy("22/08/2018")},
        {QStringLiteral("Импорт данных"), QStringLiteral("0.3"), dmy("30/08/2018")},
        {QStringLiteral("Напоминания"), QStringLiteral("1.0"), dmy("06/09/2018")},
        {QStringLiteral("Дополнительные поля"), QStringLiteral("1.0"), dmy("06/09/2018")},
    };
}

TAboutF::TAboutF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TAboutF"));
    setWindowTitle(QStringLiteral("О программе"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    lName = new QLabel(ctx.vars.ProgramName, this);
    lName->setObjectName(QStringLiteral("lName"));
    QFont big = lName->font();
    // Scales the style's own font rather than fixing a size, so a 10 pt default becomes 18 pt.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    lName->setFont(big);
    // Without a data module the version comes from the context's variables, so the window can be
    // built with no database object.
    lVersion = new QLabel(ctx.db() ? ctx.db()->GetVersionString() : ctx.vars.AppVersion, this);
    lVersion->setObjectName(QStringLiteral("lVersion"));
    lVersionName = new QLabel(ctx.vars.VersionCodeName, this);
    lVersionName->setObjectName(QStringLiteral("lVersionName"));
    QFont italic = lVersionName->font();
    italic.setItalic(true);
    lVersionName->setFont(italic);

    // The maker's own pages, on the public site whatever server the updates come from.
    const MakerServer site = MakerServer::defaults();
    QStringList anchors;
    // Each std::pair deduces to two const char pointers, so literals of different lengths still
    // form one list. Captions hold Cyrillic and are decoded as UTF-8; the paths are plain ASCII.
    for (const auto &[path, caption] : {std::pair{"/", "Сайт разработчика"}, std::pair{"/changes", "Список изменений"},
                                        std::pair{"/news/", "Новости"}})
        anchors << QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(site.pageUrl(QString::fromLatin1(path)).toString(QUrl::FullyEncoded), QString::fromUtf8(caption));
    auto *links = new QLabel(anchors.join(QStringLiteral(" &nbsp;·&nbsp; ")), this);
    links->setObjectName(QStringLiteral("lLinks"));
    links->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label isn't told to open links itself, so a click arrives here and a failure can be
    // reported. The lambda holds ctx by reference, so the context must outlive this window.
    connect(links, &QLabel::linkActivated, this, [&ctx](const QString &link) {
        if (!QDesktopServices::openUrl(QUrl(link)))
            ShowMsg(ctx, QStringLiteral("Не удалось открыть ссылку ") + link, MsgPlain);
    });

    lvModules = new QTreeWidget(this);
    lvModules->setObjectName(QStringLiteral("lvModules"));
    lvModules->setHeaderLabels({QStringLiteral("Модуль"), QStringLiteral("Версия"), QStringLiteral("Дата")});
    lvModules->setRootIsDecorated(false);
    lvModules->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvModules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Keeps rows in the order they were added; the header is made unclickable to match.
    lvModules->setSortingEnabled(false);
    lvModules->header()->setSectionsClickable(false);
    lvModules->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Tree headers stretch their last section by default, which would override the fixed width of
    // the date column.
    lvModules->header()->setStretchLastSection(false);
    lvModules->setColumnWidth(1, 90);
    lvModules->setColumnWidth(2, 90);
    for (const ModuleInfo &info : ownModules(ctx))
        addRow(info);
    // The windows' modules: those created so far, then each one as it is created.
    for (const ModuleInfo &info : ctx.modules().rows())
        addRow(info);
    // Connected after the loop over the existing rows, so a module listed there isn't added a
    // second time by the signal.
    connect(&ctx.modules(), &ModuleList::added, this, &TAboutF::addRow);

    bOk = new QPushButton(QStringLiteral("OK"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);

    auto *head = new QVBoxLayout;
    head->addWidget(lName);
    auto *version = new QHBoxLayout;
    auto *versionCaption = new QLabel(QStringLiteral("Версия:"), this);
    versionCaption->setObjectName(QStringLiteral("lVersionCaption"));
    version->addWidget(versionCaption);
    version->addWidget(lVersion);
    version->addStretch();
    version->addWidget(lVersionName);
    head->addLayout(version);
    head->addWidget(links);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bOk);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(lvModules, 1);
    layout->addLayout(buttons);
    resize(480, 520);
}

void TAboutF::addRow(const ModuleInfo &info)
{
    // Passing the tree as parent appends the item at the end and gives the tree ownership.
    auto *item = new QTreeWidgetItem(lvModules, {info.title, info.version, info.date.toString(QStringLiteral("dd.MM.yyyy"))});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

} // namespace velvena
