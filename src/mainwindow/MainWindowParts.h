// What the main window's files share: the widths of the section menu and the sections that
// select a page.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace velvena {

const int kMenuWidthOpened = 169;
const int kMenuWidthCompact = 53;

// The six section buttons that select a page, and the page each selects.
inline const QList<QPair<QString, QString>> &pageSections()
{
    static const QList<QPair<QString, QString>> s = {{QStringLiteral("pDesktop"), QStringLiteral("tabDesktop")},
                                                     {QStringLiteral("bSplitMenuJournal"), QStringLiteral("tabJournal")},
                                                     {QStringLiteral("bSplitMenuCashbox"), QStringLiteral("tabCashbox")},
                                                     {QStringLiteral("bSplitMenuSMS"), QStringLiteral("tabSMS")},
                                                     {QStringLiteral("bSplitMenuBirthdays"), QStringLiteral("tabBirthdays")},
                                                     {QStringLiteral("bSplitMenuTasks"), QStringLiteral("tabTasks")}};
    return s;
}

} // namespace velvena
