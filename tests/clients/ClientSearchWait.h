#pragma once

#include "clients/ClientsWindow.h"

#include <QSignalSpy>

namespace velvena::test {

// A typed search is counted apart from the window: its result is in once the window says so.
inline bool searchShown(TClientsF &w)
{
    if (!w.searchRunning())
        return true;
    QSignalSpy shown(&w, &TClientsF::searchShown);
    return shown.wait(10000);
}

} // namespace velvena::test
