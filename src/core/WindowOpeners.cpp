/*
 * Keeps a table from handler names to callables, so that a window can be opened by name and an
 * unknown name yields false instead of a failure.
 */
#include "WindowOpeners.h"

#include <QDialog>

#include <algorithm>

namespace velvena {

void WindowOpeners::set(const QString &handler, std::function<void()> open)
{
    if (open)
        m_openers.insert(handler, std::move(open));
    else
        m_openers.remove(handler);
}

bool WindowOpeners::open(const QString &handler) const
{
    const auto it = m_openers.constFind(handler);
    if (it == m_openers.constEnd())
        return false;
    // A copy: the opener may register other openers while it runs.
    const std::function<void()> open = it.value();
    open();
    return true;
}

QStringList WindowOpeners::handlers() const
{
    // A QHash gives its keys in no fixed order; sorting makes the list the same on every call.
    QStringList names = m_openers.keys();
    std::sort(names.begin(), names.end());
    return names;
}

int WindowOpeners::modal(QDialog &dialog) const
{
    return runModal ? runModal(dialog) : dialog.exec();
}

} // namespace velvena
