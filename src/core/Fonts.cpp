#include "Fonts.h"

#include "DebugTiming.h"

#include <QApplication>
#include <QWidget>

namespace velvena {

namespace {
void setFamily(QWidget *w, const QString &family)
{
    QFont f = w->font();
    f.setFamily(family);
    w->setFont(f);
}
} // namespace

void SetFormFont(QWidget *form, const QString &fontName)
{
    if (!form || fontName.isEmpty())
        return;
    setFamily(form, fontName);
    // Controls without a font of their own follow the form; only the others need it set.
    const auto children = form->findChildren<QWidget *>();
    for (QWidget *w : children)
        if (w->testAttribute(Qt::WA_SetFont))
            setFamily(w, fontName);
}

void ChangeFontGlobal(const QString &fontName)
{
    ScopedTimer timer(QStringLiteral("ChangeFontGlobal"));
    if (fontName.isEmpty())
        return;
    QFont f = QApplication::font();
    f.setFamily(fontName);
    QApplication::setFont(f);
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        SetFormFont(w, fontName);
}

} // namespace velvena
