#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QStatusBar;
class QTreeView;

namespace velvena {

class AppContext;

// One addressee: the client's name, telephone and address.
struct Addressee {
    QString name;
    QString phone;
    QString address;
    bool checked = false;
};

// One export line "<name>;<telephone>;<address>" (no quoting), without its line end.
QString AddresseeExportLine(const QString &name, const QString &phone, const QString &address);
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

// The addressees of a whole client base, kept once and compactly: every text in one buffer, a
// few numbers a row, so that a list of 150,000 clients costs a few megabytes instead of an object
// and three strings a row.
class AddresseeList {
public:
    void append(const QString &name, const QString &phone, const QString &address, bool checked = false);
    int size() const { return int(m_rows.size()); }
    QString name(int row) const { return text(row, 0); }
    QString phone(int row) const { return text(row, 1); }
    QString address(int row) const { return text(row, 2); }
    bool checked(int row) const { return m_rows[size_t(row)].checked; }
    void setChecked(int row, bool on);
    void setAllChecked(bool on);
    int checkedCount() const { return m_checked; }
    void remove(int row);
    // The buffer is given back what it holds beyond the texts (once every row is in).
    void squeeze() { m_text.squeeze(); }

private:
    struct Row {
        qsizetype start = 0;
        int length[3] = {0, 0, 0};
        bool checked = false;
    };
    QString text(int row, int part) const;
    QString m_text;
    std::vector<Row> m_rows;
    int m_checked = 0;
};

class AddresseeModel;

// "Таблица адресатов": a checkable list of clients to print, export or send an SMS to.
class TTableSMSNumbersF : public QDialog {
    Q_OBJECT
public:
    explicit TTableSMSNumbersF(AppContext &ctx, QWidget *parent = nullptr);
    void setRows(const std::vector<Addressee> &rows);
    // The rows as read, taken over whole.
    void setList(AddresseeList list);
    std::vector<Addressee> rows() const;
    const AddresseeList &list() const;
    // The row of the first addressee of that name; -1 when none.
    int findRow(const QString &name) const;
    void setChecked(int row, bool on);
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

    // Column 0 ("Клиент") carries each row's check box.
    QTreeView *lvTable;
    QStatusBar *sbMain;

private:
    AddresseePrintColumns printColumns() const;
    AppContext &m_ctx;
    AddresseeModel *m_model;
    QAction *m_colNumber, *m_colName, *m_colPhone, *m_colAddress;
    QLabel *m_panels[2];
};

} // namespace velvena
