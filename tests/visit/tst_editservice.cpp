// The line properties dialog: its figures, its buttons, the values it refuses and the line it
// gives back.
#include "TestSupport.h"
#include "visit/EditServiceFromRecord.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace velvena;

// Drives the dialog through its real widgets: each test loads a line with setLine, finds controls
// by object name, sets text or clicks, then reads labels, result() and line(). The tests start
// from the same stored() line, so a figure or an "unchanged" check can be traced back to it. The
// shared fixture f supplies the context the dialog is built on and the recorded messages. Dialogs
// are locals of a test, so they are gone before cleanup() closes that fixture.
class TestEditService : public QObject {
    Q_OBJECT
    test::AppFixture f;

    // Returns a fresh copy on every call, so a test can compare line() with stored() to prove
    // nothing was altered. Price, lower price, count and discount all differ, which makes a
    // mixed-up field show: 100 × 3 = 300, less 10% = 270.
    static VisitLine stored()
    {
        VisitLine l;
        l.kind = VisitLineKind::Service;
        l.name = QStringLiteral("Стрижка");
        l.unit = QStringLiteral("ед.");
        l.price = 100;
        l.count = 3;
        l.discount = 10;
        l.priceMin = 80;
        l.itemId = 4;
        l.lineId = 17;
        return l;
    }
    template <typename W>
    static W *child(QWidget &d, const char *name)
    {
        // Searches all descendants and gives null unless both the name and the type W match.
        // Callers use the pointer at once, so the warning is what tells which control was renamed
        // or changed type.
        W *w = d.findChild<W *>(QString::fromLatin1(name));
        if (!w)
            qWarning() << "no" << name;
        return w;
    }
    static QString text(QWidget &d, const char *label) { return child<QLabel>(d, label)->text(); }
    static void type(QWidget &d, const char *edit, const QString &value)
    {
        // As typed: every change of the text refreshes the figures.
        child<QLineEdit>(d, edit)->setText(value);
    }

private slots:
    // Qt Test runs this pair around every test function and around every data row of refusals().
    void init() { VELVENA_OPEN_APP(f); }
    void cleanup() { f.close(); }

    void figuresAndButtons()
    {
        TEditServiceFromRecordF d(*f.ctx);
        d.setLine(stored(), false);
        d.show();
        QCOMPARE(d.windowTitle(), QStringLiteral("Свойства"));
        QCOMPARE(text(d, "pName"), QStringLiteral("Стрижка"));
        QCOMPARE(text(d, "lUnit"), QStringLiteral("ед."));
        QCOMPARE(text(d, "lPriceOld"), QStringLiteral("Без скидки: 300 руб."));
        QCOMPARE(text(d, "lPriceNew"), QStringLiteral("Со скидкой: 270 руб."));
        QCOMPARE(child<QPushButton>(d, "bPrice")->text(), QStringLiteral("100 руб."));
        QCOMPARE(child<QPushButton>(d, "bPriceMin")->text(), QStringLiteral("80 руб."));
        QVERIFY(child<QPushButton>(d, "bPriceMin")->isEnabled());
        // sButton3 restores the loaded values, so it stays disabled while the fields still equal
        // them.
        QVERIFY(!child<QPushButton>(d, "sButton3")->isEnabled());
        QCOMPARE(d.TargetGrid, VisitLineKind::Service);
        QCOMPARE(d.DefCount, 3.0);
        QCOMPARE(d.DefDiscount, 10);

        // The comma is the decimal separator: 2.5 × 100 = 250, less 10% = 225.
        type(d, "eCount", "2,5");
        QCOMPARE(text(d, "lPriceOld"), QStringLiteral("Без скидки: 250 руб."));
        QCOMPARE(text(d, "lPriceNew"), QStringLiteral("Со скидкой: 225 руб."));
        QVERIFY(child<QPushButton>(d, "sButton3")->isEnabled());

        // Only the price is replaced; the typed count stays, so the total is 2.5 × 80 = 200, less
        // 10% = 180.
        QTest::mouseClick(child<QPushButton>(d, "bPriceMin"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(d, "ePrice")->text(), QStringLiteral("80"));
        QCOMPARE(text(d, "lPriceNew"), QStringLiteral("Со скидкой: 180 руб."));

        QTest::mouseClick(child<QPushButton>(d, "sButton3"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(d, "ePrice")->text(), QStringLiteral("100"));
        QCOMPARE(child<QLineEdit>(d, "eCount")->text(), QStringLiteral("3"));
        QCOMPARE(child<QLineEdit>(d, "eDiscount")->text(), QStringLiteral("10"));
        QVERIFY(!child<QPushButton>(d, "sButton3")->isEnabled());

        // Goods have no lower price.
        VisitLine goods = stored();
        goods.kind = VisitLineKind::Product;
        goods.priceMin = 0;
        // Loading a second line into the same open dialog must renew the button state and
        // TargetGrid, not keep those of the first.
        d.setLine(goods, false);
        QVERIFY(!child<QPushButton>(d, "bPriceMin")->isEnabled());
        QCOMPARE(d.TargetGrid, VisitLineKind::Product);
    }

    void refusals_data()
    {
        // Each row spoils one field of an otherwise valid line, so the message can only come from
        // that field.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero count") << "eCount" << "0" << "Количество должно быть больше нуля.";
        QTest::newRow("negative count") << "eCount" << "-2" << "Количество должно быть больше нуля.";
        QTest::newRow("count in words") << "eCount" << "два" << "Укажите количество числом.";
        QTest::newRow("negative price") << "ePrice" << "-100" << "Цена не может быть отрицательной.";
        QTest::newRow("discount above 100") << "eDiscount" << "150" << "Скидка должна быть от 0 до 100%.";
        QTest::newRow("negative discount") << "eDiscount" << "-5" << "Скидка должна быть от 0 до 100%.";
        // A count may be fractional, a discount may not: 2,5 lies within 0 to 100 and is still
        // refused, with its own message.
        QTest::newRow("fractional discount") << "eDiscount" << "2,5" << "Укажите скидку целым числом от 0 до 100.";
    }
    void refusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        TEditServiceFromRecordF d(*f.ctx);
        d.setLine(stored(), false);
        d.show();
        type(d, qPrintable(field), value);
        QTest::mouseClick(child<QPushButton>(d, "sButton1"), Qt::LeftButton);
        QVERIFY(f.msgs->contains(4, message));
        // Rejected is also the result of a dialog that has not finished, so visibility is what
        // tells a refusal from a cancel.
        QVERIFY(d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(d.line(), stored());
    }

    void saveAndCancel()
    {
        {
            TEditServiceFromRecordF d(*f.ctx);
            d.setLine(stored(), false);
            d.show();
            type(d, "eCount", "2");
            // Zero is the lowest discount accepted, so the total is the plain 2 × 150.5 = 301.
            type(d, "eDiscount", "0");
            type(d, "ePrice", "150,5");
            QTest::mouseClick(child<QPushButton>(d, "sButton1"), Qt::LeftButton);
            QCOMPARE(d.result(), int(QDialog::Accepted));
            const VisitLine l = d.line();
            QCOMPARE(l.count, 2.0);
            QCOMPARE(l.discount, 0);
            QCOMPARE(l.price, 150.5);
            QCOMPARE(l.total(), 301.0);
            QCOMPARE(l.mark, kLineMarkChanged); // a stored line of an existing visit is updated
            QCOMPARE(l.lineId, 17);
        }
        {
            TEditServiceFromRecordF d(*f.ctx);
            d.setLine(stored(), true);
            d.show();
            // Nothing is edited and the line already has lineId 17, so the mark follows from the
            // true passed to setLine.
            QTest::mouseClick(child<QPushButton>(d, "sButton1"), Qt::LeftButton);
            QCOMPARE(d.line().mark, kLineMarkNew); // in a new visit every line is inserted
        }
        {
            TEditServiceFromRecordF d(*f.ctx);
            d.setLine(stored(), false);
            d.show();
            // A valid edit, so only the cancel can be the reason it is dropped.
            type(d, "eCount", "7");
            QTest::mouseClick(child<QPushButton>(d, "sButton2"), Qt::LeftButton);
            QCOMPARE(d.result(), int(QDialog::Rejected));
            QCOMPARE(d.line(), stored());
        }
        // Covers all three blocks: neither a valid save nor a cancel with unsaved edits may show a
        // message.
        QVERIFY(f.msgs->entries.empty());
    }
};

VELVENA_TEST_MAIN(TestEditService)
#include "tst_editservice.moc"
