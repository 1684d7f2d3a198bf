#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QStatusBar;
class QTreeWidget;

namespace velvena {

class AppContext;

// One addressee: the client's name, telephone and address.
struct Addressee {
    QString name;
    QString phone;
    QString address;
    bool checked = false;
};

// The export lines "<name>;<telephone>;<address>" of the checked addressees.
QStringList AddresseeExportLines(const std::vector<Addressee> &rows);
// The printed lines: the chosen columns in the order number, name, telephone, address; the name
// after ". ", the telephone and the address after " - ", each only when something precedes it.
struct AddresseePrintColumns {
    bool number = false;
    bool name = true;
    bool phone = true;
    bool address = false;
};
QStringList AddresseePrintLines(const std::vector<Addressee> &rows, const AddresseePrintColumns &columns,
                                bool checkedOnly);

// "Таблица адресатов": a checkable list of clients to print, export or send an SMS to.
class TTableSMSNumbersF : public QDialog {
    Q_OBJECT
public:
    explicit TTableSMSNumbersF(AppContext &ctx, QWidget *parent = nullptr);
    void setRows(const std::vector<Addressee> &rows);
    std::vector<Addressee> rows() const;
    void RefreshStatus();
    // The status bar: panel 0 "Клиентов: <rows>", panel 1 "Выбрано: <checked rows>".
    QString statusText(int panel) const;

    void SelectAll(bool checked);
    void DeleteSelected();
    // The telephones of the checked rows, one a line, to the send window.
    void SendSMSClick();
    // Writes the checked rows to `fileName` in Windows-1251; asks for a name when it is empty.
    bool ExportClick(const QString &fileName = QString());
    // "Печать списка"/"Печать всей таблицы" (every row) and "Печать выбранных элементов".
    QStringList PrintLines(bool checkedOnly) const;
    void Print(bool checkedOnly);

    std::function<void(const QString &numbers, const QString &text)> onShowSMSSendForm;

    QTreeWidget *lvTable;
    QStatusBar *sbMain;

private:
    AddresseePrintColumns printColumns() const;
    AppContext &m_ctx;
    QAction *m_colNumber, *m_colName, *m_colPhone, *m_colAddress;
    QLabel *m_panels[2];
};

} // namespace velvena
