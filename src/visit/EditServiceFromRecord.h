#pragma once

#include "queries/VisitLines.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velvena {

class AppContext;

// "Свойства": the price, count and discount of one visit line, with the line's total before and
// after the discount. It takes a line and gives it back edited (with its new mark); the visit
// window puts it into the grid the line came from (TargetGrid).
class TEditServiceFromRecordF : public QDialog {
    Q_OBJECT
public:
    explicit TEditServiceFromRecordF(AppContext &ctx, QWidget *parent = nullptr);

    // Fills the dialog from the line; `newRecord` is true in a new visit's window (the edited line
    // is then marked "+").
    void setLine(const VisitLine &line, bool newRecord);
    // The line as saved; the line given while the dialog was not saved.
    VisitLine line() const { return m_result; }

    // Shows the dialog modally; the edited line when the user saved it.
    static std::optional<VisitLine> editLine(AppContext &ctx, const VisitLine &line, bool newRecord,
                                             QWidget *parent = nullptr);

    // The line's values when the dialog opened.
    VisitLineKind TargetGrid = VisitLineKind::Service;
    double Price = 0;
    double PriceMin = 0;
    double DefCount = 1;
    int DefDiscount = 0;

private:
    void refreshFigures();
    void setValues(double price, double count, int discount);
    void save();

    AppContext &m_ctx;
    VisitLine m_line;
    VisitLine m_result;
    bool m_newRecord = false;

    QLabel *pName;
    QLineEdit *ePrice;
    QLineEdit *eCount;
    QLabel *lUnit;
    QLineEdit *eDiscount;
    QLabel *lPriceOld;
    QLabel *lPriceNew;
    QPushButton *bPrice;
    QPushButton *bPriceMin;
    QPushButton *sButton3;
    QPushButton *sButton1;
    QPushButton *sButton2;
};

} // namespace velvena
