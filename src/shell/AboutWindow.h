#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace velvena {

class AppContext;
struct ModuleInfo;

// "О программе": the program's name and version, the release name, the maker's pages and the
// list of the program's modules with their versions and dates.
class TAboutF : public QDialog {
    Q_OBJECT
public:
    explicit TAboutF(AppContext &ctx, QWidget *parent = nullptr);

    // The modules the About window lists before those of the windows, in this order.
    static QList<ModuleInfo> ownModules(const AppContext &ctx);

    QLabel *lName = nullptr;
    QLabel *lVersion = nullptr;
    QLabel *lVersionName = nullptr;
    QTreeWidget *lvModules = nullptr;
    QPushButton *bOk = nullptr;

private:
    void addRow(const ModuleInfo &info);
};

} // namespace velvena
