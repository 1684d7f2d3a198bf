/*
 * Builds the settings dialog's pages and category tree from static tables and the list of
 * settings, then opens and refreshes pages. buildPages makes a hidden page per table row and a
 * control per setting the main window does not own, with containerFor creating group boxes on
 * demand. buildExtras adds what is not a plain setting and finds earlier controls by object name,
 * so it has to run after buildPages. framePage gives a page its title, captions and scroll area on
 * first use. openPage selects a page by caption, syncs the tree and calls pageShown to refresh
 * what depends on the database, files or other controls.
 */
#include "shell/SettingsWindow.h"
#include "shell/SettingsWindowParts.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/SettingsTable.h"
#include "queries/PickLists.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <tuple>

namespace velvena {

namespace {

// Pages in the order of the tree; a caption is also the text of the page's tree node.
struct PageDef {
    // Object name of the page widget and its key in m_pages and m_pageFrames. Containers and
    // settings refer to their page by this name, so a rename has to be made in those places too.
    const char *name;
    const char *caption;
    // An empty string is not the same as nullptr here: it marks a page that gets no node at all,
    // and buildTree tests for the two cases separately.
    const char *treeParent; // caption of the node above; nullptr at the top
};

// The order matters beyond looks. A page that is also a parent, such as "Настройки SMS", has to
// come before its children: buildTree makes a missing parent as a bare node, and the parent's own
// row would then add a second node with the same caption. Captions have to be unique as well,
// because openPage and ModuleEnabled stop at the first page that matches.
const PageDef kPages[] = {
    {"tabMain", "Основные", nullptr},
    {"sTabSheet3", "Описание салона", "Салон"},
    {"sTabSheet2", "Время работы", "Салон"},
    {"tabProducts", "Товары", "Салон"},
    {"tabSetPrice", "Настройка цен", "Салон"},
    {"tabMastersSalary", "Зарплаты сотрудников", "Салон"},
    {"tabBirthday", "Дни рождения", "Салон"},
    {"tabDiscounts", "Скидки", "Салон"},
    {"tabClientSources", "Источники клиентов", "Салон"},
    {"sTabSheet4", "Вид записей", "Планировщик"},
    {"tabPlannerView", "Вид планировщика", "Планировщик"},
    {"sTabSheet1", "Настройки SMS", nullptr},
    {"tabSMSru", "SMSru", "Настройки SMS"},
    {"tabSMSCru", "SMSC", "Настройки SMS"},
    {"tabNotify", "Уведомления", nullptr},
    {"tabDB", "База данных", nullptr},
    {"tabInterface", "Интерфейс", nullptr},
    {"tabModules", "Модули", nullptr},
    {"tabBonuses", "Бонусная программа", "Модули"},
    {"tabBackup", "Резервное копирование", "Модули"},
    {"sTabSheet6", "Программа", nullptr},
    // Pages without a node of their own.
    {"sTabSheet5", "Выберите категорию", ""},
    {"tabSMSNotifys", "Напоминания", ""},
};

// Group boxes and panels that hold settings without being settings themselves.
struct ContainerDef {
    const char *name;
    // A page name or the name of another container; containerFor resolves it by calling itself, so
    // a chain of parents must end at a page and must not form a loop.
    const char *parent;
    const char *caption; // nullptr: a plain panel
};

// The order of these rows does not set the order on a page. A box is made when something first
// asks for it, and its row is appended at that moment, so its position follows the settings list
// and buildExtras.
const ContainerDef kContainers[] = {
    {"gbClients", "tabMain", "Клиенты"},
    {"gbServices", "tabMain", "Услуги"},
    {"gbWorkTime", "sTabSheet2", "Время работы салона"},
    {"gbSalonInfo", "sTabSheet3", "Информация о салоне"},
    {"gbRecordContent", "sTabSheet4", "Содержимое записи"},
    {"sGroupBox3", "tabPlannerView", "Оформление"},
    {"gbPriceType", "tabSetPrice", "Типы оплаты"},
    {"gbFinancesClientRecords", "tabSetPrice", "Оплата записей"},
    {"gbAppUpdate", "sTabSheet6", "Обновление программы"},
    {"gbDebug", "sTabSheet6", "Отладка"},
    {"gbOther", "sTabSheet6", "Прочее"},
    {"sGroupBox1", "tabBirthday", "Поздравления"},
    {"gbConfirmActions", "tabNotify", "Запрашивать подтверждение"},
    {"gbNotifyWindow", "tabNotify", "Всплывающие уведомления"},
    {"gbNotifyTypes", "tabNotify", "Показывать уведомления"},
    {"sGroupBox2", "tabMastersSalary", "Начисление зарплаты"},
    {"gbDBLocalSettings", "tabDB", "Локальная база данных"},
    {"gbDBRemoteSettings", "tabDB", "Удаленная база данных"},
    {"gbProducts", "tabProducts", "Товары и материалы"},
    {"gbInterface", "tabInterface", "Оформление"},
    {"gbSideMenu", "tabInterface", "Боковое меню"},
    {"gbSplitNotify", "tabInterface", "Центр уведомлений"},
    {"gbBackupSettings", "tabBackup", "Резервное копирование"},
    {"sScrollBox1", "tabModules", nullptr},
};

// Captions of the controls and the items of the combo boxes with fixed items.
struct CaptionDef {
    const char *name;
    const char *caption;
    // The position of an item is its index in the combo box. A new item belongs at the end, since
    // inserting one earlier shifts the index of those after it. Left empty for lists filled at run
    // time, such as cbSMSSenderList.
    std::initializer_list<const char *> items = {};
};

// Looked up by name, so the order of the rows is free. An empty caption, as for eBonusTax, works
// like a missing row: addRow then places the control across both columns without a label.
const CaptionDef kCaptions[] = {
    {"chTrimSpaces", "Удалять лишние пробелы из текстовых полей"},
    {"chCanEditedClientsTable", "Редактирование данных клиента прямо в таблице"},
    {"chUseManualDebtMode", "Вести учет долгов клиентов \"вручную\""},
    {"cbCheckClientExistsMode", "Проверка наличия клиента в базе:", {"По имени", "По телефону", "По имени и телефону"}},
    {"chClientsQuickFilter", "Быстрое применение фильтра списка клиентов"},
    {"chServicesRowHeight2Lines", "Высота ячеек таблицы услуг в 2 строки"},
    {"chServicesFilterForGender", "Фильтровать услуги по полу клиента при выборе из окна записи"},
    {"chGroupSearchResults", "Группировать результаты поиска главного окна"},
    {"chRecordTimeAutoCorrect", "Автоматически исправлять некорректное время записей"},
    {"eWorkTimeStart", "С:"},
    {"eWorkTimeEnd", "До:"},
    {"eSalonInfo", "Название:"},
    {"eSalonDescription", "Описание:"},
    {"eSalonNamePredlPadezh", "В пр. падеже:"},
    {"eSalonCity", "Город:"},
    {"eSalonPhone", "Телефон:"},
    {"eSalonEmail", "E-mail:"},
    {"eSalonSite", "Сайт:"},
    {"eSalonAddress", "Адрес:"},
    {"mRecordContent", "Шаблон текста записи:"},
    {"rbRecordContentUseSeparator", "Разделять список услуг и материалов через запятую"},
    {"rbRecordContentUseNewLine", "Каждая услуга и материал пишется с новой строки"},
    {"chAddImagesToRecordDesc", "Добавлять иконки к описанию записи"},
    {"chPlannerShowDayProgress", "Отображать специальность сотрудника внизу журнала"},
    {"chRefreshAfterSaveRecord", "Обновлять планировщик после сохранения записи"},
    {"bColorRecordComplete", "Цвет оплаченной записи"},
    {"bColorRecordNonComplete", "Цвет предварительной записи"},
    {"bColorRecordCancel", "Цвет отмененной записи"},
    {"cbPlannerStyle", "Стиль:",
     {"Windows XP", "Windows Vista", "Windows 7", "Windows 8", "Windows 10", "Office 2007 (Luna)",
      "Office 2007 (Obsidian)", "Office 2007 (Silver)", "Office 2010 (Blue)", "Office 2013 (White)",
      "Office 2016 (White)", "Office 2016 (Gray)"}},
    {"chShowColorLegend", "Показывать панель с подсказами по цветам"},
    {"rbPlannerItemsColorStatus", "Статус визита в 3 цветах"},
    {"rbPlannerItemsColorCustom", "Каждой записи можно назначать любой цвет"},
    {"chChangePlannerDayModeDblClick", "Изменять день календаря по двойному клику мыши"},
    {"chShowMastersFilterPanel", "Включить фильтр наличия записей"},
    {"chRecordDurationAuto", "Продолжительность записи формируется от общего времени услуг"},
    {"chShowQuickPanelForPlanner", "Показывать всплывающую панель для быстрого добавления записи"},
    {"chUsePriceDiscount", "Выводить в таблицу и отчеты цену со скидкой"},
    {"chChangeCashboxOnEditCostsAndFinances", "Изменять баланс на счету при добавлении/удалении/изменении расходов и доходов"},
    {"chAutoAddFinanceAfterRecordComplete", "Автоматически зачислять средства на счет при оплачивании"},
    {"eSMSAPIid", "API Id:"},
    {"cbSMSSenderList", "Отправитель:"},
    {"cbSMSCharset", "Кодировка:", {"UTF-8", "Windows-1251"}},
    {"chShowBakExe", "Сохранять резервную копию приложения"},
    {"chSkipConfirmsAndUpdateApp", "Принудительное обновление программы"},
    {"chSaveDBBackUp", "Сохранять резервную копию базы данных"},
    {"cbCheckUpdatesMode", "Проверять наличие обновлений:", {"Только стабильные версии", "Стабильные и бета версии"}},
    {"chDebugPanel", "Показывать Debug Panel"},
    {"chShowDebugAll", "Показывать все ошибки и сведения"},
    {"chDebugMode", "Режим отладки"},
    {"chUpdateFieldFromTable", "UpdateFieldFromTable"},
    {"chNoPrepareDB", "Режим \"Отображение записей без подготовки\""},
    {"chUpdateTimeBeforeSaveRecord", "UpdateTimeBeforeSaveRecord"},
    {"chQuerySecurePasswordOnMinimize", "Запрашивать пароль при сворачивании программы"},
    {"chAutoTrimMemory", "Автоматическое сжатие потребляемой памяти"},
    {"chDontRunMultipleAppCopies", "Запретить запуск нескольких копий программы"},
    {"cbCurrentSMSService", "Использовать SMS сервис:", {"SMSru", "SMSC"}},
    {"lvSMSTemplates", "Шаблоны"},
    {"chSMSSaveHistory", "Сохранять историю отправленных сообщений"},
    {"chShowTelephoneOnPlanner", "Показывать иконку в записях журнала для быстрой отправки SMS"},
    {"ChSendSMSForClientAfterAddRecord", "Отправлять SMS клиенту при создании записи"},
    {"eSMSFoClientAfterAddRecord", "Текст SMS при создании записи:"},
    {"chSMSVirtualMode", "Виртуальная отправка"},
    {"eSMSCLogin", "Логин:"},
    {"eSMSCPassword", "Пароль:"},
    {"cbSMSCSenderList", "Отправитель:"},
    {"cbSMSCCharset", "Кодировка:", {"UTF-8", "Windows-1251"}},
    {"mSMSBirthday", "Поздравление с Днем Рождения вручную:"},
    {"chCheckBirthdayOnStart", "Проверять дни рождения клиентов при запуске"},
    {"gbBirthdayAutoSendSMS", "Автоматическое поздравление клиента"},
    {"mSMSBirthdayAuto", "Сообщение:"},
    {"eBirthdayCheckDays", "Проверять дни рождения за"},
    {"chShowNotifyBirthdayToday", "Выводить уведомление о сегодняшних днях рождения"},
    {"chDrawBirthdaysTodayFromClientList", "Подсвечивать в таблице клиентов сегодняшние дни рождения"},
    {"chShowQueryOnAddClient", "При добавлении клиента"},
    {"chShowQueryOnDeleteClients", "При удалении клиента"},
    {"chShowQueryOnDeleteRecords", "При удалении записей"},
    {"chAutoHideNotify", "Автоматически скрывать окно через 10 секунд"},
    {"chSoundNotify", "Звуковые уведомления"},
    {"cbNotifyPosition", "Положение:",
     {"В правом нижнем углу", "В левом нижнем углу", "В правом верхнем углу", "В лемом верхнем углу"}},
    {"chNotifyTypeBirthday", "Дни рождения"},
    {"chNotifyTypeLogin", "Вход пользователя"},
    {"chNotifyTypeSystem", "Системные"},
    {"chUseReminders", "Включить напоминания для записей (Beta)"},
    {"chSendSMSOnCustomTime", "Отправлять клиентам SMS-напоминание о предстоящей записи"},
    {"eTimeSendSMS", "Время отправки:"},
    {"gbDiscounts", "Накопительные скидки"},
    {"chAutoChangeDiscount", "Автоматически изменять скидку клиенту"},
    {"chSendSMSAfterChangeDiscount", "Отправлять SMS уведомление клиенту об изменении скидки"},
    {"eDiscountNotifyMessage", "Сообщение:"},
    {"chAddSalaryAfterCompleteRecord", "Начислять сразу, после того как клиент \"оплатил\""},
    {"chUseCostPriceOnSalary", "Процент с выручки от услуг"},
    {"sRadioButton2", "Процент с общей стоимости услуг"},
    {"gbDBSourceType", "Расположение"},
    {"rbDBDestinationLocal", "Локальное (на этом компьютере)"},
    {"rbDBDestinationRemote", "На сервере (MySQL)"},
    {"eDBRemoteHost", "Адрес сервера:"},
    {"eDBRemoteUsername", "Имя пользователя:"},
    {"eDBRemoteDBName", "Имя базы данных:"},
    {"eDBRemotePassword", "Пароль:"},
    {"eDBRemotePort", "Порт:"},
    {"cbDBRemoteType", "Расположение БД:", {"На сервере Velvena", "На пользовательском сервере (сайте)"}},
    {"cbDBLocalRunMode", "Режим запуска:",
     {"Апгрейд базы, подготовка и запуск", "Апгрейд базы и запуск", "Подготовка и запуск", "Запуск"}},
    {"eDBLocalTimeout", "Таймаут соединения:"},
    {"chDBOptimize", "Оптимизация базы данных"},
    {"mClientSources", "Источники клиентов:"},
    {"gbReferal", "Реферальная программа"},
    {"chReferalAddBonus", "Зачислять за каждого приглашенного клиента"},
    {"eReferalAddBonus", "бонусов"},
    {"chReferalSendSMS", "Отправлять SMS:"},
    {"eReferalSendSMSText", "Сообщение:"},
    {"gbBonusProgram", "Бонусная программа"},
    {"eBonusTax", ""},
    {"chBonusCashback", "Возвращать"},
    {"eBonusCashback", "% от суммы записи"},
    {"chBonusSendSMS", "Отправлять SMS:"},
    {"eBonusSendSMSText", "Сообщение:"},
    {"chBonusPayWithBonuses", "Тратить не более"},
    {"eBonusPayWithBonuses", "% от суммы записи бонусами"},
    {"rbBonusCashbackPercent", "Процент от суммы записи"},
    {"rbBonusCashbackClientDiscount", "  Процент, равный скидке клиента"},
    {"chBonusPaySMS", "Отправлять SMS:"},
    {"eBonusPaySMSText", "Сообщение:"},
    {"chBonusDontUseDiscounts", "Не использовать скидки если подключена бонусная программа"},
    {"chBonusesPrepareDB", "Подготовить базу данных при первом использовании бонусной программы"},
    {"gbModuleBonuses", "Бонусная программа"},
    {"gbModuleBackupCloud", "Резервное копирование на сайт"},
    {"chUseRemoveTovarOnCreateRecord", "Списывать товар при создании записи"},
    {"chUseChangeCountOnCancellationRecord", "Уменьшать остаток при списывании расх. материалов"},
    {"chMaterialsPriceNull", "Расходные материалы в записи по нулевой цене"},
    {"chMaterialsCountAutoUpdate", "Обновлять количество остатков автоматически при открытии списка товаров"},
    {"chUseSkin", "Скиновое оформление"},
    {"trSkinHUEOffset", "Оттенок:"},
    {"chUseExternalFont", "Использовать сторонний шрифт"},
    {"chDisableAnimation", "Отключить анимацию"},
    {"chSkinOptimize", "Оптимизировать скиновое оформление для наилучшего быстродействия"},
    {"cbSidebarPanelPosition", "Расположение:", {"Слева", "Справа"}},
    {"chLeftBarCompact", "Компактно"},
    {"cbShowTabOnRun", "При запуске программы открывать:", {"Рабочий стол", "Журнал записей", "Касса"}},
    {"chSplitNotifyBlend", "Полупрозрачный фон"},
    {"chSplitNotifyAnimation", "Анимация появления / скрытия"},
    {"cbBackupType", "Загружать резервные копии:", {"На сервер Velvena", "На пользовательский сайт"}},
    {"cbBackupInterval", "Интервал:",
     {"Раз в день", "Раз в три дня", "Раз в неделю", "Раз в месяц", "Раз в пол года", "Раз в год"}},
    {"chBackupUploadOnAppStart", "Загружать сразу при запуске программы"},
    {"eBackupPHPPath", "Путь к PHP файлу:"},
    {"chBackupArchive", "Архивировать базу перед загрузкой"},
};

// A linear search whose first match wins. A null result is normal and means the setting has no row
// in the table; callers then use an empty caption and add no combo items. The pointer leads into a
// static table, so it stays valid for the whole run.
const CaptionDef *captionOf(const char *name)
{
    for (const CaptionDef &c : kCaptions)
        if (qstrcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

// The payment kinds' combo boxes, cash first: each maps its kind to a payment type of its own.
const char *const kPaymentKindCombos[] = {"cbPaymentCash", "cbPaymentECash", "cbPaymentCert"};
// The payment type a kind's combo box last held, to go back to when the user picks a taken one.
const char *const kChosenProperty = "chosenIndex";
const QString kPaymentTypeTakenText =
    QStringLiteral("Этот тип платежа уже выбран для другого способа оплаты. У наличных, безналичного расчета и "
                   "подарочного сертификата должны быть разные типы платежей, иначе одна и та же сумма будет "
                   "посчитана дважды.");

// A group box whose check mark leaves what it holds usable: a plain checkable group box
// disables its children while unticked, also the ones polished later.
class FreeGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    // Goes past QGroupBox's own handler straight to QWidget's. The skipped handler is the one that
    // sets the enabled state of a child from the check mark when the child is added or polished.
    void childEvent(QChildEvent *e) override { QWidget::childEvent(e); }
};

// Makes one label holding a comma-separated row of links. For the word "БОНУСЫ" the visible text
// is БОНУСЫ and the link target is [БОНУСЫ], brackets included; the target is what linkActivated
// delivers and what ends up in the message text.
QLabel *placeholderLinks(QWidget *parent, const char *name, std::initializer_list<const char *> words)
{
    QStringList links;
    for (const char *w : words) {
        const QString word = QString::fromUtf8(w);
        // Both places marked %1 are replaced by this single arg call, so the visible word and the
        // target cannot drift apart.
        links << QStringLiteral("<a href=\"[%1]\">%1</a>").arg(word);
    }
    auto *l = new QLabel(links.join(QStringLiteral(", ")), parent);
    l->setObjectName(QLatin1String(name));
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    return l;
}

} // namespace

// ---- building the pages

void TSettingsF::buildPages()
{
    for (const PageDef &p : kPages) {
        auto *pageWidget = new QWidget;
        pageWidget->setObjectName(QLatin1String(p.name));
        // The caption is kept on the widget itself. makeCaptions, openPage, pageCaption and
        // ModuleEnabled read it back from this property.
        pageWidget->setProperty("caption", QString::fromUtf8(p.caption));
        auto *form = new QFormLayout(pageWidget);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        // The page goes into its scroll area, under its title, when it is first shown: until then
        // it stays out of the stack's size, so that a page never looked at is neither laid out nor
        // styled.
        auto *frame = new QWidget(pcSettings);
        // The page is a child of the frame but in no layout, so it adds nothing to the frame's
        // size. The explicit hide keeps it out of sight even when the frame is shown, until
        // framePage calls show on it.
        pageWidget->setParent(frame);
        pageWidget->hide();
        pcSettings->addWidget(frame);
        // The frame is the key because the frame is what the stack holds. framePage takes the
        // entry out, which is how it knows whether a page still has to be finished.
        m_unframed.insert(frame, pageWidget);
        m_pages.insert(QLatin1String(p.name), pageWidget);
        m_pageSet.insert(pageWidget);
        m_unframedPages.insert(pageWidget);
        m_pageFrames.insert(QLatin1String(p.name), frame);
        m_pageOrder << QLatin1String(p.name);
    }
    for (const SettingDef &d : settingsList()) {
        if (isMainWindowSetting(d))
            continue;
        // Happens when a child of the group came earlier in the list: containerFor then made the
        // box and its row to have a parent for that child. Going on would add the same widget to
        // the form a second time.
        if (d.kind == SettingKind::GroupCheck && m_containers.contains(QLatin1String(d.name)))
            continue; // made already, as the box of a setting listed before it
        QWidget *parent = containerFor(QLatin1String(d.section));
        QWidget *w = makeControl(d, parent);
        const CaptionDef *c = captionOf(d.name);
        const QString caption = c ? QString::fromUtf8(c->caption) : QString();
        // These kinds show the caption as their own text or title, so the row gets no label and
        // the control spans both columns. The rest get the caption as a row label.
        switch (d.kind) {
        case SettingKind::Check:
        case SettingKind::Radio:
        case SettingKind::GroupCheck:
            addRow(parent, QString(), w);
            break;
        default:
            addRow(parent, caption, w);
        }
        // Registered so that later settings whose section is this group find the box in
        // containerFor instead of making another one.
        if (d.kind == SettingKind::GroupCheck)
            m_containers.insert(QLatin1String(d.name), w);
    }
}

// Returns the widget that rows named for this container go into, creating it if needed. The lookup
// goes from pages to containers already made, then to the fixed boxes of kContainers, then to
// group check settings. For example, the first request for gbWorkTime finds no box, resolves its
// parent sTabSheet2 as a page, makes the box there and stores it; the next request returns it from
// m_containers. The name must belong to one of these sources.
QWidget *TSettingsF::containerFor(const QString &name)
{
    if (QWidget *w = m_pages.value(name))
        return w;
    if (QWidget *w = m_containers.value(name))
        return w;
    for (const ContainerDef &c : kContainers) {
        if (name != QLatin1String(c.name))
            continue;
        QWidget *parent = containerFor(QLatin1String(c.parent));
        QWidget *box;
        if (c.caption)
            box = new QGroupBox(QString::fromUtf8(c.caption), parent);
        else
            box = new QWidget(parent);
        box->setObjectName(name);
        // The layout has to exist before anything is added to the box: addRow finds the form
        // through the container's layout and returns without placing the control when there is
        // none.
        auto *form = new QFormLayout(box);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        // A plain panel has no border, so its rows are set flush with the rows of the page around
        // it.
        if (!c.caption)
            form->setContentsMargins(0, 0, 0, 0);
        addRow(parent, QString(), box);
        m_containers.insert(name, box);
        return box;
    }
    // A group check setting is created by the walk over the list; one that comes later than its
    // children does not exist, so the children would have nowhere to go.
    const SettingDef *d = findSetting(name);
    Q_ASSERT_X(d && d->kind == SettingKind::GroupCheck, "TSettingsF", "unknown container");
    QWidget *parent = containerFor(QLatin1String(d->section));
    // The box is made and registered here, ahead of its own turn. When the walk in buildPages
    // reaches this setting it finds the name in m_containers and skips it.
    QWidget *box = makeControl(*d, parent);
    addRow(parent, QString(), box);
    m_containers.insert(name, box);
    return box;
}

// Appends a row to the container's form. Without a label the control spans both columns; with one
// it goes into the field column. The container needs a QFormLayout, otherwise the control keeps
// its parent but is put into no layout.
void TSettingsF::addRow(QWidget *container, const QString &label, QWidget *control)
{
    auto *form = qobject_cast<QFormLayout *>(container->layout());
    if (!form)
        return;
    if (label.isEmpty()) {
        form->addRow(control);
        return;
    }
    // The caption of a row on a page not shown yet is made when the page is first shown: the
    // window has some hundred of them, each a widget of its own to make and to style.
    QWidget *page = container;
    // Climbs from a box, possibly nested, to the page that holds it. A page leaves m_unframedPages
    // when it is first shown but stays in m_pageSet, so the climb stops there in both states. It
    // ends at null for a container outside the pages, and the label is then made at once.
    while (page && !m_unframedPages.contains(page) && !m_pageSet.contains(page))
        page = page->parentWidget();
    if (page && m_unframedPages.contains(page)) {
        // A null label still makes a two-column row: the control sits in the field column and the
        // label cell stays free for makeCaptions to fill.
        form->addRow(static_cast<QWidget *>(nullptr), control);
        // The control is remembered, not its row number. Rows can still be inserted above it, as
        // buildExtras does for the template buttons and makeCaptions for the title, and a stored
        // number would then point at the wrong row.
        m_captions[page].append({control, label});
        return;
    }
    form->addRow(label, control);
}

// Turns the captions that addRow put aside into real labels and adds the page title. framePage
// calls it once per page, since a second call would insert a second title.
void TSettingsF::makeCaptions(QWidget *page)
{
    // From here on addRow treats the page as shown and makes its labels directly instead of
    // queuing them in a list that nobody would read again.
    m_unframedPages.remove(page);
    if (auto *form = qobject_cast<QFormLayout *>(page->layout())) {
        // Plain text in a bold font: a rich text label makes a text document of its own. Only the
        // weight is the label's own: the family and size follow the window's font.
        auto *title = new QLabel(page->property("caption").toString(), page);
        title->setTextFormat(Qt::PlainText);
        QFont bold;
        bold.setBold(true);
        title->setFont(bold);
        form->insertRow(0, title);
    }
    // take empties the queue while handing it over. The rows may belong to the page or to a box
    // inside it, so the form is found anew from each control's parent. A control deleted in the
    // meantime reads as null through its QPointer and is skipped.
    for (const auto &[control, text] : m_captions.take(page)) {
        if (!control)
            continue;
        auto *form = control->parentWidget() ? qobject_cast<QFormLayout *>(control->parentWidget()->layout()) : nullptr;
        int row = -1;
        QFormLayout::ItemRole role;
        if (form)
            form->getWidgetPosition(control, &row, &role);
        // The row stays at -1 when there is no form or the form does not hold the control.
        if (row < 0)
            continue;
        // As the form makes a row's caption from its text.
        auto *label = new QLabel(text);
        // The buddy makes the label's mnemonic, if it has one, move the focus to the field, as
        // QFormLayout does for labels it makes from text. setWidget then gives the label its
        // parent.
        label->setBuddy(control);
        form->setWidget(row, QFormLayout::LabelRole, label);
    }
}

// Creates the widget for a setting's kind, names it after the setting and leaves the placing to
// the caller. Values are not set here. A box already in m_containers is returned unchanged. A new
// kind needs a case of its own: w is null until a case assigns it and is used right after the
// switch.
QWidget *TSettingsF::makeControl(const SettingDef &d, QWidget *parent)
{
    const QString name = QLatin1String(d.name);
    if (QWidget *existing = m_containers.value(name))
        return existing;
    const CaptionDef *c = captionOf(d.name);
    const QString caption = c ? QString::fromUtf8(c->caption) : QString();
    QWidget *w = nullptr;
    switch (d.kind) {
    case SettingKind::Check:
        w = new QCheckBox(caption, parent);
        break;
    case SettingKind::Radio:
        w = new QRadioButton(caption, parent);
        break;
    case SettingKind::GroupCheck: {
        // Only "Расположение" keeps its choice open: its mark means nothing.
        auto *g = name == QLatin1String("gbDBSourceType") ? new FreeGroupBox(caption, parent)
                                                          : new QGroupBox(caption, parent);
        g->setCheckable(true);
        // A group check can hold other settings, so it gets its form at once for addRow to use.
        auto *form = new QFormLayout(g);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        w = g;
        break;
    }
    case SettingKind::Text: {
        auto *e = new QLineEdit(parent);
        if (name == QLatin1String("eDBRemotePassword") || name == QLatin1String("eSMSCPassword"))
            e->setEchoMode(QLineEdit::Password);
        w = e;
        break;
    }
    // Only the fixed items come from the caption table. A setting without items starts as an empty
    // box, and for the sender lists that empty state is what makes pageShown ask the gateway.
    case SettingKind::Index: {
        auto *cb = new QComboBox(parent);
        if (c)
            for (const char *item : c->items)
                cb->addItem(QString::fromUtf8(item));
        w = cb;
        break;
    }
    case SettingKind::Integer:
        // The limits choose the widget. A range such as 0 to 10 gives a slider with those ends;
        // when both limits are 0 the setting counts as having no range and gets a spin box from 0
        // to 999999.
        if (d.minimum != 0 || d.maximum != 0) {
            auto *s = new QSlider(Qt::Horizontal, parent);
            s->setRange(d.minimum, d.maximum);
            w = s;
        } else {
            auto *s = new QSpinBox(parent);
            s->setRange(0, 999999);
            w = s;
        }
        break;
    case SettingKind::Time: {
        auto *t = new QTimeEdit(parent);
        // The hour has no leading zero but the minutes do: five past nine reads 9:05.
        t->setDisplayFormat(QStringLiteral("H:mm"));
        w = t;
        break;
    }
    case SettingKind::Colour: {
        auto *b = new QPushButton(caption, parent);
        connect(b, &QPushButton::clicked, this, [this, b] {
            // The dialog starts from the colour kept in the button's property. Cancelling it
            // returns an invalid colour, and the button then keeps the one it had.
            const QColor chosen = QColorDialog::getColor(b->property(kColourProperty).value<QColor>(), this);
            if (chosen.isValid())
                showColour(b, chosen);
        });
        w = b;
        break;
    }
    case SettingKind::Memo: {
        auto *m = new QPlainTextEdit(parent);
        m->setFixedHeight(90);
        w = m;
        break;
    }
    case SettingKind::Templates: {
        auto *lv = new QTreeWidget(parent);
        lv->setColumnCount(2);
        lv->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Текст")});
        lv->setRootIsDecorated(false);
        lv->setFixedHeight(140);
        w = lv;
        break;
    }
    }
    // The name is what ties the widget to its setting; control and findChild look it up by this
    // name.
    w->setObjectName(name);
    return w;
}

// Adds the widgets that do not come from the settings list. The order inside matters in places:
// the finance combo boxes have to exist before the payment handlers are attached, and the template
// list and message edits before rows are inserted under them.
void TSettingsF::buildExtras()
{
    // "Настройка цен" and "Товары": the finance combo boxes, not saved with the other settings.
    for (const FinanceComboDef &f : kFinanceCombos) {
        QWidget *box = containerFor(QLatin1String(f.container));
        auto *cb = new QComboBox(box);
        cb->setObjectName(QLatin1String(f.name));
        addRow(box, QString::fromUtf8(f.caption), cb);
        // What the box shows after filling is a choice only when it was stored; anything picked
        // afterwards is one too, even the item shown in place of a stored index gone missing.
        auto picked = [cb] { cb->setProperty(kStoredChoiceProperty, true); };
        // Two signals are needed. activated also fires when the user picks the item already on
        // show, which changes no index; currentIndexChanged also covers changes made from code.
        // fillCombo blocks the signals, so filling a box does not count as picking.
        connect(cb, &QComboBox::activated, this, picked);
        connect(cb, &QComboBox::currentIndexChanged, this, picked);
    }
    // One payment type per payment kind: a type another kind already has is refused as it is chosen,
    // or the day's money would be counted under both kinds.
    for (const char *name : kPaymentKindCombos) {
        auto *cb = control<QComboBox>(name);
        // Reacts to the user's pick only, not to changes from code. Say cash holds 0 and cashless
        // 1: picking 0 for cashless finds cash on the same index, shows the warning and puts the
        // box back to 1, its chosenIndex. Picking a free index passes the loop and becomes the new
        // chosenIndex.
        connect(cb, &QComboBox::activated, this, [this, cb](int index) {
            for (const char *other : kPaymentKindCombos) {
                auto *o = control<QComboBox>(other);
                if (o == cb || index < 0 || o->currentIndex() != index)
                    continue;
                ShowMsg(m_ctx, kPaymentTypeTakenText, MsgWarning);
                // Going back is not a new pick, so currentIndexChanged must not reach the
                // handlers.
                const QSignalBlocker block(cb);
                cb->setCurrentIndex(cb->property(kChosenProperty).toInt());
                return;
            }
            cb->setProperty(kChosenProperty, index);
        });
    }
    auto *payments = new QPushButton(QStringLiteral("Управление платежами"), m_pages.value(QStringLiteral("tabSetPrice")));
    payments->setObjectName(QStringLiteral("bPaymentsControl"));
    addRow(m_pages.value(QStringLiteral("tabSetPrice")), QString(), payments);

    // The gateway pages: refresh and balance.
    for (auto [pageName, buttonName, barName] : {std::tuple{"tabSMSru", "sSpeedButton9", "sbSMSru"},
                                                 std::tuple{"tabSMSCru", "sSpeedButton10", "sbSMSCru"}}) {
        QWidget *p = m_pages.value(QLatin1String(pageName));
        auto *refresh = new QPushButton(QStringLiteral("Обновить"), p);
        refresh->setObjectName(QLatin1String(buttonName));
        refresh->setToolTip(QStringLiteral("Обновить список отправителей и баланс"));
        addRow(p, QString(), refresh);
        auto *bar = new QStatusBar(p);
        bar->setObjectName(QLatin1String(barName));
        bar->setSizeGripEnabled(false);
        auto *balance = new QLabel(QStringLiteral("Баланс: 0 руб."), bar);
        // The label's name is the bar's name plus a suffix, for example sbSMSruPanel0.
        balance->setObjectName(QLatin1String(barName) + QStringLiteral("Panel0"));
        bar->addWidget(balance);
        addRow(p, QString(), bar);
    }

    // "Настройки SMS": the template buttons.
    QWidget *sms = m_pages.value(QStringLiteral("sTabSheet1"));
    auto *templateButtons = new QWidget(sms);
    auto *tb = new QHBoxLayout(templateButtons);
    tb->setContentsMargins(0, 0, 0, 0);
    for (auto [name, text] : {std::pair{"sButton5", "Добавить"}, std::pair{"sButton4", "Изменить"},
                              std::pair{"sButton3", "Удалить"}}) {
        auto *b = new QPushButton(QString::fromUtf8(text), templateButtons);
        b->setObjectName(QLatin1String(name));
        tb->addWidget(b);
    }
    tb->addStretch();
    // Right under the list they act on.
    auto *smsForm = qobject_cast<QFormLayout *>(sms->layout());
    int listRow = -1;
    QFormLayout::ItemRole listRole;
    // The row is asked for instead of assumed, because it depends on how many settings of this
    // page came before the list.
    smsForm->getWidgetPosition(control<QWidget>("lvSMSTemplates"), &listRow, &listRole);
    // An empty label text makes no label but still puts the buttons in the field column, in line
    // with the list above; the one-widget form of a row would span both columns.
    smsForm->insertRow(listRow + 1, QString(), templateButtons);

    // "Вид записей": the placeholder buttons beside the record text.
    QWidget *content = containerFor(QStringLiteral("gbRecordContent"));
    auto *placeholders = new QWidget(content);
    auto *grid = new QGridLayout(placeholders);
    grid->setContentsMargins(0, 0, 0, 0);
    // The first text is the button's face, the second what it inserts.
    const std::pair<const char *, const char *> buttons[] = {
        {"Имя клиента", "[ИМЯ КЛИЕНТА]"}, {"Список услуг", "[УСЛУГИ]"}, {"Комментарий", "[КОММЕНТАРИЙ]"},
        {"Стоимость", "[СТОИМОСТЬ]"},     {"Имя мастера", "[ИМЯ МАСТЕРА]"}, {"Телефон", "[ТЕЛЕФОН]"},
        {"Список товаров", "[ТОВАРЫ]"},  {"Время записи", "[ВРЕМЯ]"}};
    // The bound has to match the table above. Four buttons fill a grid row: index 5 lands in row
    // 1, column 1 and is named sSpeedButton6.
    for (int i = 0; i < 8; ++i) {
        auto *b = new QPushButton(QString::fromUtf8(buttons[i].first), placeholders);
        b->setObjectName(QStringLiteral("sSpeedButton%1").arg(i + 1));
        b->setToolTip(QString::fromUtf8(buttons[i].second));
        grid->addWidget(b, i / 4, i % 4);
        // The tooltip doubles as the inserted text, so changing it also changes what goes into the
        // template.
        connect(b, &QPushButton::clicked, this, [this, b] {
            insertPlaceholder(control<QPlainTextEdit>("mRecordContent"), b->toolTip());
        });
    }
    addRow(content, QString(), placeholders);

    // Placeholder links of the discount and bonus messages.
    struct LinkDef {
        const char *name;
        const char *container;
        const char *edit;
        std::initializer_list<const char *> words;
    };
    const LinkDef links[] = {
        {"lDiscountPlaceholders", "gbDiscounts", "eDiscountNotifyMessage", {"СКИДКА СТАРАЯ", "СКИДКА НОВАЯ"}},
        {"lReferalPlaceholders", "gbReferal", "eReferalSendSMSText", {"БОНУСЫ", "ПРИГЛАШЕННЫЙ КЛИЕНТ", "ВСЕГО БОНУСОВ"}},
        {"lBonusSendPlaceholders", "gbBonusProgram", "eBonusSendSMSText", {"БОНУСЫ", "ВСЕГО БОНУСОВ"}},
        {"lBonusPayPlaceholders", "gbBonusProgram", "eBonusPaySMSText", {"БОНУСЫ", "ВСЕГО БОНУСОВ"}},
    };
    // The form position is looked up anew for each entry. Two of them share gbBonusProgram, and
    // the row inserted for the first moves the edit of the second down by one.
    for (const LinkDef &l : links) {
        QWidget *box = containerFor(QLatin1String(l.container));
        QLabel *label = placeholderLinks(box, l.name, l.words);
        auto *form = qobject_cast<QFormLayout *>(box->layout());
        // Right under the edit it fills.
        QWidget *edit = control<QWidget>(l.edit);
        int row = -1;
        QFormLayout::ItemRole role;
        form->getWidgetPosition(edit, &row, &role);
        if (row >= 0)
            form->insertRow(row + 1, QString(), label);
        else
            form->addRow(label);
        // The name is copied into a string of its own because the handler runs long after the
        // local table is gone. The edit is then looked up at the click.
        const QString editName = QLatin1String(l.edit);
        connect(label, &QLabel::linkActivated, this, [this, editName](const QString &placeholder) {
            insertPlaceholder(findChild<QWidget *>(editName), placeholder);
        });
    }

    // "Интерфейс": the font download and its busy indicator.
    QWidget *ui = containerFor(QStringLiteral("gbInterface"));
    auto *download = new QLabel(QStringLiteral("<a href=\"font\">Загрузить с сайта разработчика</a>"), ui);
    download->setObjectName(QStringLiteral("lDownloadFont"));
    addRow(ui, QString(), download);
    auto *busy = new QProgressBar(ui);
    busy->setObjectName(QStringLiteral("pbFontBusy"));
    // Equal limits of 0 make the bar an endless busy indicator without a percentage.
    busy->setRange(0, 0);
    // Hidden explicitly, so showing the page does not bring it up.
    busy->hide();
    addRow(ui, QString(), busy);

    // "Резервное копирование".
    QWidget *backup = m_pages.value(QStringLiteral("tabBackup"));
    auto *pb = new QProgressBar(backup);
    pb->setObjectName(QStringLiteral("pbBackup"));
    pb->setValue(0);
    addRow(backup, QString(), pb);
    auto *runBackup = new QPushButton(QStringLiteral("Сделать бэкап прямо сейчас"), backup);
    runBackup->setObjectName(QStringLiteral("bModuleBackupRun"));
    addRow(backup, QString(), runBackup);

    // "Программа" and "Уведомления".
    QWidget *program = m_pages.value(QStringLiteral("sTabSheet6"));
    auto *updates = new QPushButton(QStringLiteral("Проверить обновления"), program);
    updates->setObjectName(QStringLiteral("sButton7"));
    addRow(program, QString(), updates);
    QWidget *notify = containerFor(QStringLiteral("gbNotifyWindow"));
    auto *sample = new QPushButton(QStringLiteral("Пример"), notify);
    sample->setObjectName(QStringLiteral("sButton8"));
    addRow(notify, QString(), sample);

    // "База данных": reconnect buttons and the built-in account.
    for (auto [boxName, buttonName] : {std::pair{"gbDBLocalSettings", "bDBLocalApply"},
                                       std::pair{"gbDBRemoteSettings", "bDBRemoteApply"}}) {
        QWidget *box = containerFor(QLatin1String(boxName));
        auto *b = new QPushButton(QStringLiteral("Сохранить изменения и перезапустить БД"), box);
        b->setObjectName(QLatin1String(buttonName));
        addRow(box, QString(), b);
        connect(b, &QPushButton::clicked, this, &TSettingsF::reloadDatabaseClick);
    }
    QWidget *remote = containerFor(QStringLiteral("gbDBRemoteSettings"));
    auto *account = new QToolButton(remote);
    account->setObjectName(QStringLiteral("iDBRemoteAccount"));
    account->setText(QStringLiteral("?"));
    account->setToolTip(QStringLiteral("Для получения реквизитов подключения к базе данных обратитесь к разработчику"));
    addRow(remote, QString(), account);
    connect(account, &QToolButton::clicked, this, &TSettingsF::fillBuiltInAccount);

    // "Модули": the SMS module switch is on at every start and not saved.
    QWidget *modules = containerFor(QStringLiteral("sScrollBox1"));
    auto *smsModule = new QGroupBox(QStringLiteral("SMS"), modules);
    smsModule->setObjectName(QStringLiteral("gbModuleSMS"));
    smsModule->setCheckable(true);
    smsModule->setChecked(true);
    // The layout attaches itself to the box through its parent argument, which is why the pointer
    // is not kept.
    new QFormLayout(smsModule);
    addRow(modules, QString(), smsModule);

    // Pages without a node.
    auto *choose = new QLabel(QStringLiteral("Выберите категорию из списка"), m_pages.value(QStringLiteral("sTabSheet5")));
    choose->setAlignment(Qt::AlignCenter);
    addRow(m_pages.value(QStringLiteral("sTabSheet5")), QString(), choose);
    QWidget *reminders = m_pages.value(QStringLiteral("tabSMSNotifys"));
    auto *reminderText = new QPlainTextEdit(QStringLiteral("Напоминание о предстоящей записи:"), reminders);
    reminderText->setObjectName(QStringLiteral("mSMSNotifyText"));
    reminderText->setFixedHeight(70);
    addRow(reminders, QString(), reminderText);

    // Kept in the file, but nothing acts on them.
    if (auto *tax = control<QWidget>("eBonusTax")) {
        tax->hide();
        if (auto *form = qobject_cast<QFormLayout *>(tax->parentWidget()->layout()))
            if (QWidget *label = form->labelForField(tax))
                label->hide();
    }
    if (auto *autoHide = control<QWidget>("chAutoHideNotify"))
        autoHide->setEnabled(false);
}

// Builds the nodes from kPages. For "Описание салона" the parent "Салон" does not exist yet, so a
// bare top node is made first; "SMSru" finds "Настройки SMS" already there, because that page has
// a row of its own further up.
void TSettingsF::buildTree()
{
    QHash<QString, QTreeWidgetItem *> nodes;
    // Remembers each node by its caption, which is how children find their parent. The parent has
    // to be in the map already when its caption is passed.
    auto node = [&](const QString &caption, const QString &parentCaption) {
        QTreeWidgetItem *item = parentCaption.isEmpty() ? new QTreeWidgetItem(sTreeView1)
                                                        : new QTreeWidgetItem(nodes.value(parentCaption));
        item->setText(0, caption);
        nodes.insert(caption, item);
        return item;
    };
    for (const PageDef &p : kPages) {
        if (p.treeParent && !*p.treeParent)
            continue; // no node
        const QString parent = p.treeParent ? QString::fromUtf8(p.treeParent) : QString();
        if (!parent.isEmpty() && !nodes.contains(parent))
            node(parent, QString()); // "Салон" and "Планировщик" open no page
        node(QString::fromUtf8(p.caption), parent);
    }
    // currentItemChanged covers the keyboard and clicks on another node, but not a click on the
    // node that is already current. itemClicked covers that one.
    connect(sTreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { openPage(item->text(0)); });
    // The item is null when the tree loses its current node, for instance while it is being
    // cleared.
    connect(sTreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            openPage(item->text(0));
    });
}

// ---- pages

void TSettingsF::framePage(QWidget *frame)
{
    QWidget *page = m_unframed.take(frame);
    if (!page)
        return;
    makeCaptions(page);
    // The rows keep to the top of the page however tall the window is.
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);
    column->addStretch(1);
    // Undoes the hide from buildPages. It comes after the page has moved into the holder, so the
    // page is a child at this point and does not appear as a window of its own.
    page->show();
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(frame);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the holder, which was created without a parent, and
    // through it of the page.
    scroll->setWidget(holder);
    layout->addWidget(scroll);
}

void TSettingsF::openPage(const QString &caption)
{
    // The fallback is the page asking for a category. "Салон" and "Планировщик" are nodes without
    // a page, so clicking either one ends here.
    QString target = QStringLiteral("sTabSheet5");
    for (const QString &name : m_pageOrder)
        if (m_pages.value(name)->property("caption").toString() == caption) {
            target = name;
            break;
        }
    // The stack holds the frames, not the pages, hence the second map.
    pcSettings->setCurrentWidget(m_pageFrames.value(target));
    // The tree shows where the user is, also when the page was opened from code.
    const auto nodes = sTreeView1->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    if (!nodes.isEmpty() && sTreeView1->currentItem() != nodes.first()) {
        // Without the blocker setCurrentItem would emit currentItemChanged, whose handler calls
        // openPage again.
        const QSignalBlocker block(sTreeView1);
        sTreeView1->setCurrentItem(nodes.first());
    }
    // Runs on each opening, also when the page was on show already, so the page's state is brought
    // up to date every time.
    pageShown(target);
}

// Searches backwards from the frame the stack shows to the page's name. The result is empty when
// no frame matches.
QString TSettingsF::currentPageName() const
{
    for (auto it = m_pageFrames.cbegin(); it != m_pageFrames.cend(); ++it)
        if (it.value() == pcSettings->currentWidget())
            return it.key();
    return QString();
}

QWidget *TSettingsF::page(const QString &objectName) const
{
    return m_pages.value(objectName);
}

// An unknown name gives an empty string, so the caller needs no check beforehand.
QString TSettingsF::pageCaption(const QString &objectName) const
{
    QWidget *p = m_pages.value(objectName);
    return p ? p->property("caption").toString() : QString();
}

// Switches the page itself, not its tree node or frame: the page can still be opened, and its
// controls are greyed while it is off. A caption without a page changes nothing.
void TSettingsF::ModuleEnabled(const QString &caption, bool on)
{
    for (const QString &name : m_pageOrder)
        if (m_pages.value(name)->property("caption").toString() == caption) {
            m_pages.value(name)->setEnabled(on);
            return;
        }
}

// Refreshes what may have changed since the page was last on show. Pages not named here need
// nothing. The gateways are asked only while their sender list is empty, so a filled list is not
// fetched again by coming back, while a list still empty leads to another request at the next
// opening.
void TSettingsF::pageShown(const QString &pageName)
{
    if (pageName == QLatin1String("tabSetPrice"))
        tabSetPriceShow();
    else if (pageName == QLatin1String("tabProducts"))
        tabMainShow();
    else if (pageName == QLatin1String("tabBonuses"))
        updateBonusControls();
    else if (pageName == QLatin1String("tabDB"))
        updateDbGroups();
    else if (pageName == QLatin1String("tabInterface"))
        control<QWidget>("chUseExternalFont")->setEnabled(QFileInfo::exists(fontFile()));
    else if (pageName == QLatin1String("tabSMSru") && control<QComboBox>("cbSMSSenderList")->count() == 0)
        refreshSMSru(false);
    else if (pageName == QLatin1String("tabSMSCru") && control<QComboBox>("cbSMSCSenderList")->count() == 0)
        refreshSMSC(false);
}

// Refills a box and selects its stored index without raising signals. A list that could not be
// read (no value) differs from one that was read and is empty: the first leaves the box alone, the
// second clears it and shows no item.
void TSettingsF::fillCombo(QComboBox *combo, const std::optional<QStringList> &items)
{
    if (!items)
        return; // the table could not be read: what the box shows stays
    // The box's object name is the key of the stored index, so renaming the box also changes where
    // its choice is looked up.
    const int stored = m_ctx.settings().financeIndex(combo->objectName());
    {
        // Clearing and adding items move the current index. The handlers from buildExtras would
        // take that for a pick.
        const QSignalBlocker quiet(combo);
        combo->clear();
        combo->addItems(*items);
        // An index beyond the list shows its first item, as the list always did; none chosen
        // (a negative index) shows no item rather than one that nobody picked.
        combo->setCurrentIndex(combo->count() == 0 || stored < 0 ? -1 : stored < combo->count() ? stored : 0);
    }
    // With three items a stored 2 selects item 2 and counts as a choice. A stored 5 shows item 0
    // and a stored -1 shows none; neither counts as a choice until something is picked.
    combo->setProperty(kStoredChoiceProperty, stored >= 0 && stored < combo->count());
}

// Without an open database the boxes keep what they show. The income categories are read here and
// passed on, so that a caller filling both pages can read them once.
void TSettingsF::tabSetPriceShow()
{
    if (T_DB *db = m_ctx.db())
        fillPricePage(*db, GetFinancesCategoryList(*db, false));
}

// Fills the payment kinds in their fixed order, which gives cash precedence over the others. With
// stored types 1, 1 and 2, cash shows 1, the second kind is cleared to no choice and the
// certificate shows 2. The cash boxes and the income category may repeat and are not compared.
void TSettingsF::fillPricePage(T_DB &db, const std::optional<QStringList> &incomes)
{
    const auto payments = GetPaymentList(db, false);
    QList<int> taken;
    for (const char *name : kPaymentKindCombos) {
        auto *cb = control<QComboBox>(name);
        fillCombo(cb, payments);
        // A type an earlier kind already has (settings stored before that was refused) shows no
        // choice, as the program counts it: the kind has no type until one is picked.
        if (cb->currentIndex() >= 0 && taken.contains(cb->currentIndex()))
            cb->setCurrentIndex(-1);
        // A cleared box adds -1 to the list. That does no harm, as negative indexes are not
        // checked against it, so several kinds can be without a type.
        taken << cb->currentIndex();
        // Set after a possible clearing, so that a refused pick returns to what the box really
        // showed.
        cb->setProperty(kChosenProperty, cb->currentIndex());
    }
    const auto cashboxes = GetCashboxesList(db, false);
    for (const char *name : {"cbPaymentCashbox", "cbPaymentECashbox", "cbMainCashbox"})
        fillCombo(control<QComboBox>(name), cashboxes);
    fillCombo(control<QComboBox>("cbFinanceSourceForRecords"), incomes);
}

void TSettingsF::tabMainShow()
{
    if (T_DB *db = m_ctx.db())
        fillGoodsPage(*db, GetFinancesCategoryList(*db, false));
}

// The income list comes from the caller, while the cost categories are read here because this page
// alone uses them.
void TSettingsF::fillGoodsPage(T_DB &db, const std::optional<QStringList> &incomes)
{
    fillCombo(control<QComboBox>("cbFinanceSourceForCancellations"), incomes);
    fillCombo(control<QComboBox>("cbCostCategoryForReciepts"), GetCostsCategoryList(db, false));
}

// Derives the enabled state from three nested conditions: the module, the referral box and its SMS
// check. With the module on and the referral box unticked, the box itself stays enabled so it can
// be ticked, while its fields are off. Widgets disabled explicitly like this stay so until enabled
// again, so the method has to run after each change of these checks.
void TSettingsF::updateBonusControls()
{
    const bool programmeOn = control<QGroupBox>("gbModuleBonuses")->isChecked();
    control<QGroupBox>("gbBonusProgram")->setEnabled(programmeOn);
    auto *referal = control<QGroupBox>("gbReferal");
    referal->setEnabled(programmeOn);
    const bool referalOn = programmeOn && referal->isChecked();
    for (const char *name : {"chReferalAddBonus", "eReferalAddBonus", "chReferalSendSMS"})
        control<QWidget>(name)->setEnabled(referalOn);
    control<QWidget>("eReferalSendSMSText")->setEnabled(referalOn && control<QCheckBox>("chReferalSendSMS")->isChecked());
}

// Shows the box for one location and hides the other. Only the remote button is read, so the local
// box also appears when neither button is set.
void TSettingsF::updateDbGroups()
{
    const bool remote = control<QRadioButton>("rbDBDestinationRemote")->isChecked();
    control<QWidget>("gbDBLocalSettings")->setVisible(!remote);
    control<QWidget>("gbDBRemoteSettings")->setVisible(remote);
}

// Inserts at the cursor and replaces a selection, in both kinds of edit. A null pointer or another
// widget type fails both casts and nothing happens.
void TSettingsF::insertPlaceholder(QWidget *edit, const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(edit))
        line->insert(text);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(edit))
        memo->insertPlainText(text);
}

} // namespace velvena
