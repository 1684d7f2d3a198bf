#include "shell/StandardIcons.h"

#include <QPushButton>
#include <QAction>
#include <QDir>
#include <QHash>
#include <QStandardPaths>
#include <QToolBar>
#include <QWidget>

namespace velvena {

namespace {

// Captions as the windows write them, and the theme's names for their pictures (the symbolic
// form first: it is what current themes draw best at button size).
const QHash<QString, QString> &captionIcons()
{
    static const QHash<QString, QString> icons{
        {QStringLiteral("Добавить"), QStringLiteral("list-add")},
        {QStringLiteral("Создать"), QStringLiteral("list-add")},
        {QStringLiteral("Новая запись"), QStringLiteral("list-add")},
        {QStringLiteral("Изменить"), QStringLiteral("document-edit")},
        {QStringLiteral("Редактировать"), QStringLiteral("document-edit")},
        {QStringLiteral("Удалить"), QStringLiteral("edit-delete")},
        {QStringLiteral("Обновить"), QStringLiteral("view-refresh")},
        {QStringLiteral("Печать"), QStringLiteral("document-print")},
        {QStringLiteral("Распечатать"), QStringLiteral("document-print")},
        {QStringLiteral("Предварительный просмотр"), QStringLiteral("document-print-preview")},
        {QStringLiteral("Сохранить"), QStringLiteral("document-save")},
        {QStringLiteral("Найти"), QStringLiteral("edit-find")},
        {QStringLiteral("Поиск"), QStringLiteral("edit-find")},
        {QStringLiteral("Фильтр"), QStringLiteral("edit-find")},
        {QStringLiteral("Убрать фильтр"), QStringLiteral("edit-clear")},
        {QStringLiteral("Очистить"), QStringLiteral("edit-clear")},
        {QStringLiteral("Копировать"), QStringLiteral("edit-copy")},
        {QStringLiteral("Открыть"), QStringLiteral("document-open")},
        {QStringLiteral("Свойства"), QStringLiteral("document-properties")},
        {QStringLiteral("Выбрать"), QStringLiteral("object-select")},
        {QStringLiteral("Отправить"), QStringLiteral("mail-send")},
        {QStringLiteral("Отправить SMS"), QStringLiteral("mail-send")},
        {QStringLiteral("Показать"), QStringLiteral("view-refresh")},
    };
    return icons;
}

QString plainCaption(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('.')) || text.endsWith(QChar(0x2026)) || text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

} // namespace

bool InstallIconTheme()
{
    // A desktop that names its own theme keeps it; a bare session (no desktop, or one without a
    // theme of its own) gets Adwaita when it is installed.
    // Platforms without a desktop of their own (offscreen, some minimal sessions) look for
    // themes nowhere: the system's icon folders are added.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = data + QStringLiteral("/icons");
        if (!paths.contains(icons) && QDir(icons).exists())
            paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QLatin1String("hicolor")) {
        for (const QString &dir : QIcon::themeSearchPaths())
            if (QDir(dir + QStringLiteral("/Adwaita")).exists()) {
                QIcon::setThemeName(QStringLiteral("Adwaita"));
                break;
            }
    }
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    return !StandardIcon(QStringLiteral("Добавить")).isNull();
}

QIcon StandardIcon(const QString &caption)
{
    const QString name = captionIcons().value(plainCaption(caption));
    if (name.isEmpty())
        return QIcon();
    QIcon icon = QIcon::fromTheme(name + QStringLiteral("-symbolic"));
    if (icon.isNull())
        icon = QIcon::fromTheme(name);
    return icon;
}

void DecorateWithIcons(QWidget *window)
{
    if (!window)
        return;
    // Push buttons only: the free tool buttons of this program are drawn glyphs and flat header
    // buttons with colours of their own, which a theme picture would not suit.
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (!b->icon().isNull() || b->text().isEmpty())
            continue;
        const QIcon icon = StandardIcon(b->text());
        if (!icon.isNull())
            b->setIcon(icon);
    }
    for (QToolBar *bar : window->findChildren<QToolBar *>()) {
        bool any = false;
        for (QAction *a : bar->actions()) {
            if (!a->icon().isNull() || a->text().isEmpty() || a->isSeparator())
                continue;
            const QIcon icon = StandardIcon(a->text());
            if (icon.isNull())
                continue;
            a->setIcon(icon);
            any = true;
        }
        if (any && bar->toolButtonStyle() == Qt::ToolButtonIconOnly)
            bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
}

} // namespace velvena
