// The visit window's figures: line totals, sums, the amount due with bonuses, the three payments
// and the unpaid rest, the bonus box and its labels, edited lines and their marks, the editors'
// checks and the tab captions.
#include "TestSupport.h"
#include "visit/VisitSums.h"

using namespace velvena;

using Payments = std::array<double, 3>;
// Types used as data columns have to be known to Qt's metatype system, because addColumn and
// QFETCH pass them as metatypes. Payments is an alias since the comma in std::array<double, 3>
// would split the macro's argument in two.
Q_DECLARE_METATYPE(Payments)
Q_DECLARE_METATYPE(QList<velvena::VisitLine>)
Q_DECLARE_METATYPE(velvena::VisitLineKind)
Q_DECLARE_METATYPE(velvena::BonusLabels)

namespace {

// Builds a line from the values the calculations read. The mark and the line id keep their struct
// defaults, so a test about editing sets them itself.
VisitLine line(VisitLineKind kind, double price, double count = 1, int discount = 0, bool noBonus = false,
               int duration = 0)
{
    VisitLine l;
    l.kind = kind;
    l.name = QStringLiteral("Строка");
    l.price = price;
    l.count = count;
    l.discount = discount;
    l.noBonus = noBonus;
    l.duration = duration;
    return l;
}
// The default duration is 60 here, against 0 in line(), so a service counts towards the visit's
// duration unless a test says otherwise. Price comes before count, the reverse of LineTotal().
VisitLine service(double price, double count = 1, int discount = 0, bool noBonus = false, int duration = 60)
{
    return line(VisitLineKind::Service, price, count, discount, noBonus, duration);
}
VisitLine product(double price, double count = 1, int discount = 0)
{
    return line(VisitLineKind::Product, price, count, discount);
}
VisitLine material(double price, double count = 1)
{
    return line(VisitLineKind::Material, price, count);
}

// The three ids differ from each other, so a payment resolved to the wrong kind fails the
// comparison. They match entries 3 and 5 of the type list in paymentLines(). The certificate id
// can be reset, which payments() uses for a kind without a mapping.
PaymentKinds kinds()
{
    PaymentKinds k;
    k.cash = 3;
    k.eCash = 5;
    k.cert = 7;
    return k;
}

} // namespace

// Qt Test runs a private slot once for each row that the slot of the same name with the _data
// suffix supplies. The class has no members, so the slots share no state and do not depend on
// their order.
class TestVisitSums : public QObject {
    Q_OBJECT

private slots:
    // Columns must be declared before the first row, and a row streams its values in column order
    // with the column's own type. That is why whole amounts are written as 100.0 here: an int
    // would not match a double column.
    void lineTotal_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("count");
        QTest::addColumn<int>("discount");
        QTest::addColumn<double>("total");
        QTest::newRow("100 x 3 less 10 %") << 100.0 << 3.0 << 10 << 270.0;
        QTest::newRow("no discount") << 99.99 << 3.0 << 0 << 299.97;
        // 333.33 less 15 % is 283.3305, which is cut to two decimals.
        QTest::newRow("discount to the kopeck") << 333.33 << 1.0 << 15 << 283.33;
        QTest::newRow("fractional count") << 1000.0 << 1.5 << 0 << 1500.0;
        QTest::newRow("tenths add up exactly") << 0.1 << 3.0 << 0 << 0.3;
        // 2.675 has no exact binary form and is stored slightly below its written value, so
        // rounding the stored number strictly would give 2.67. The expected result follows the
        // decimal value.
        QTest::newRow("half a kopeck rounds up") << 2.675 << 1.0 << 0 << 2.68;
        // QCOMPARE allows doubles a relative tolerance, which shrinks to nothing at zero, so this
        // total has to be exactly 0.
        QTest::newRow("full discount") << 1000.0 << 2.0 << 100 << 0.0;
    }
    // Checks the free function and the line's own total() against the same figure, so the two
    // cannot drift apart. LineTotal() takes the count first, service() the price.
    void lineTotal()
    {
        QFETCH(double, price);
        QFETCH(double, count);
        QFETCH(int, discount);
        QFETCH(double, total);
        QCOMPARE(LineTotal(count, price, discount), total);
        QCOMPARE(service(price, count, discount).total(), total);
    }

    // The client pays services and goods; consumables have their own sum only. The bonus base
    // leaves out services marked "Не начислять бонусы".
    void sums()
    {
        // Services: 1000 less 10 % is 900, plus 500 x 2, makes 1900. Products: 250.5 x 2 = 501.
        // Materials: 120 + 0.35 x 3 = 121.05. The total is 1900 + 501 = 2401, and only the first
        // service's 900 enters the bonus base.
        const VisitSums s = SumVisitLines({service(1000, 1, 10, false, 60), service(500, 2, 0, true, 30)},
                                          {product(250.5, 2)}, {material(120), material(0.35, 3)});
        QCOMPARE(s.priceServices, 1900.0);
        QCOMPARE(s.priceProducts, 501.0);
        QCOMPARE(s.priceMaterials, 121.05);
        QCOMPARE(s.priceTotal, 2401.0);
        QCOMPARE(s.bonusesTotal, 900.0);
        // 60 + 30: the second service's count of 2 does not multiply its duration.
        QCOMPARE(s.servicesDuration, 90);
        // Whole amounts are written without a decimal part; fractional ones use a comma.
        QCOMPARE(TotalCaption(s.priceTotal), QStringLiteral("Итого: 2401 руб."));
        QCOMPARE(RoublesText(s.priceMaterials), QStringLiteral("121,05 руб."));
        QCOMPARE(SumVisitLines({}, {}, {}), VisitSums());
    }

    // "typed" holds the payments as entered, "payments" what they become after the refresh. No row
    // sets a bonus percentage, so the expected maxima rest on the input's default: 30 % of the
    // services' bonus base, in whole bonuses.
    void totalPrice_data()
    {
        QTest::addColumn<QList<VisitLine>>("services");
        QTest::addColumn<QList<VisitLine>>("products");
        QTest::addColumn<QList<VisitLine>>("materials");
        QTest::addColumn<Payments>("typed");
        QTest::addColumn<bool>("bonusBox");
        QTest::addColumn<int>("clientBonuses");
        QTest::addColumn<double>("due");
        QTest::addColumn<Payments>("payments");
        // The rest is an integer number of kopecks, positive when money is still owed and negative
        // when too much was paid. The rows wrap it in qint64() to match the column type.
        QTest::addColumn<qint64>("restKopecks");
        QTest::addColumn<bool>("restShown");
        QTest::addColumn<bool>("overpaid");
        QTest::addColumn<int>("bonusMax");
        QTest::addColumn<int>("bonusPay");

        const QList<VisitLine> none;
        // With payments 2 and 3 at zero, payment 1 is set to the whole due amount. The maximum of
        // 300 is still worked out, but a client without bonuses pays 0 of it.
        QTest::newRow("payment 1 follows the due amount")
            << QList{service(1000)} << none << none << Payments{0, 0, 0} << false << 0 << 1000.0 << Payments{1000, 0, 0}
            << qint64(0) << false << false << 300 << 0;
        // 100 x 3 less 10 % is 270, and 500 less 20 % is 400, so 670 is due and replaces the typed
        // 50. Products stay out of the bonus base: 30 % of 270 is 81.
        QTest::newRow("discounted lines")
            << QList{service(100, 3, 10)} << QList{product(500, 1, 20)} << none << Payments{50, 0, 0} << false << 0
            << 670.0 << Payments{670, 0, 0} << qint64(0) << false << false << 81 << 0;
        QTest::newRow("consumables are not charged")
            << QList{service(1000)} << none << QList{material(200)} << Payments{0, 0, 0} << false << 0 << 1000.0
            << Payments{1000, 0, 0} << qint64(0) << false << false << 300 << 0;
        // A non-zero payment 2 stops payment 1 from being overwritten. 1000 - (700 + 500) = -200
        // roubles, which is -20000 kopecks and counts as overpaid.
        QTest::newRow("payment 2 keeps payment 1 as typed")
            << QList{service(1000)} << none << none << Payments{700, 500, 0} << false << 0 << 1000.0
            << Payments{700, 500, 0} << qint64(-20000) << true << true << 300 << 0;
        QTest::newRow("cash, card and certificate pay it all")
            << QList{service(1000)} << none << none << Payments{300, 500, 200} << false << 0 << 1000.0
            << Payments{300, 500, 200} << qint64(0) << false << false << 300 << 0;
        // Payment 3 alone also holds payment 1 as typed, even at zero. The rest is 1500 - 1000 =
        // 500 roubles, or 50000 kopecks.
        QTest::newRow("certificate short of the due amount")
            << QList{service(1500)} << none << none << Payments{0, 0, 1000} << false << 0 << 1500.0
            << Payments{0, 0, 1000} << qint64(50000) << true << false << 450 << 0;
        // 1000.5 - 1000 leaves 50 kopecks, so a rest below one rouble must not be rounded away.
        // With products only, the bonus base and its maximum are 0.
        QTest::newRow("fifty kopecks left show")
            << none << QList{product(1000.5)} << none << Payments{600, 400, 0} << false << 0 << 1000.5
            << Payments{600, 400, 0} << qint64(50) << true << false << 0 << 0;
        // In doubles 0.1 + 0.2 is slightly more than 0.3. A plain subtraction would leave a tiny
        // negative rest and show an overpayment; in whole kopecks it is 0.
        QTest::newRow("floating noise is no rest")
            << QList{service(0.3)} << none << none << Payments{0.1, 0.2, 0} << false << 0 << 0.3
            << Payments{0.1, 0.2, 0} << qint64(0) << false << false << 0 << 0;
        // The client has 500 bonuses but may use only 30 % of 1000. The 300 come off the due
        // amount, and payment 1 follows the reduced 700.
        QTest::newRow("bonuses up to 30 % of the base")
            << QList{service(1000)} << none << none << Payments{0, 0, 0} << true << 500 << 700.0 << Payments{700, 0, 0}
            << qint64(0) << false << false << 300 << 300;
        QTest::newRow("the client's bonuses below the maximum")
            << QList{service(1000)} << none << none << Payments{0, 0, 0} << true << 100 << 900.0 << Payments{900, 0, 0}
            << qint64(0) << false << false << 300 << 100;
        // The bonus figure is computed whether or not the box is checked; only the checked box
        // lowers the due amount.
        QTest::newRow("unchecked box: bonuses offered, not paid")
            << QList{service(1000)} << none << none << Payments{0, 0, 0} << false << 500 << 1000.0
            << Payments{1000, 0, 0} << qint64(0) << false << false << 300 << 300;
        // The base is 500 alone, so 150 bonuses are allowed. Due is 1000 + 500 + 2000 - 150 =
        // 3350: the marked service is still charged in full.
        QTest::newRow("a no-bonus service adds nothing to the base")
            << QList{service(1000, 1, 0, true), service(500)} << QList{product(2000)} << none << Payments{0, 0, 0}
            << true << 1000 << 3350.0 << Payments{3350, 0, 0} << qint64(0) << false << false << 150 << 150;
        QTest::newRow("bonuses with a card payment left short")
            << QList{service(2000)} << none << none << Payments{1000, 400, 0} << true << 600 << 1400.0
            << Payments{1000, 400, 0} << qint64(0) << false << false << 600 << 600;
        // A balance below zero is raised to 0. Subtracting -50 as it stands would push the due
        // amount up to 1050.
        QTest::newRow("negative bonus balance pays nothing")
            << QList{service(1000)} << none << none << Payments{0, 0, 0} << true << -50 << 1000.0
            << Payments{1000, 0, 0} << qint64(0) << false << false << 300 << 0;
    }
    // QTEST compares a result with the column of the given name, so these strings must match the
    // names in totalPrice_data(). The first mismatch ends the row, and later figures are then not
    // checked. The payments are arrays compared with ==, without the tolerance single doubles get.
    void totalPrice()
    {
        QFETCH(QList<VisitLine>, services);
        QFETCH(QList<VisitLine>, products);
        QFETCH(QList<VisitLine>, materials);
        QFETCH(Payments, typed);
        QFETCH(bool, bonusBox);
        QFETCH(int, clientBonuses);
        TotalPriceInput in;
        in.services = services;
        in.products = products;
        in.materials = materials;
        in.payments = typed;
        in.bonusPayChecked = bonusBox;
        in.clientBonuses = clientBonuses;
        const TotalPrice t = RefreshTotalPrice(in);
        QTEST(t.due, "due");
        QTEST(t.payments, "payments");
        QTEST(t.rest.kopecks, "restKopecks");
        QTEST(t.rest.shown, "restShown");
        QTEST(t.rest.overpaid, "overpaid");
        QTEST(t.bonusPayMaximum, "bonusMax");
        QTEST(t.bonusPay, "bonusPay");
    }

    void restText()
    {
        QCOMPARE(ComputePaymentRest(1000.5, {1000, 0, 0}).text(), QStringLiteral("0,5 руб."));
        QCOMPARE(ComputePaymentRest(1000, {700, 500, 0}).text(), QStringLiteral("-200 руб."));
        // The user's own changes of the bonus box: the due amount follows and never goes negative.
        QCOMPARE(DueAmount(1000, true, 250), 750.0);
        QCOMPARE(DueAmount(1000, false, 250), 1000.0);
        // 100 - 250 would be -150; the result stops at 0.
        QCOMPARE(DueAmount(100, true, 250), 0.0);
        // The first argument is the wished amount, the second the maximum; the result stays
        // between 0 and that maximum.
        QCOMPARE(ClampBonusPay(400, 300), 300);
        QCOMPARE(ClampBonusPay(-5, 300), 0);
        QCOMPARE(ClampBonusPay(120, 300), 120);
    }

    // Resolving a payment turns its kind's text into an id and rounds the amount to kopecks:
    // 1200.456 is stored as 1200.46. Without a recognised kind both the id and the amount become
    // 0.
    void payments_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("certMapped");
        QTest::addColumn<int>("id");
        QTest::addColumn<double>("stored");
        QTest::newRow("cash") << kPaymentKindCash << 500.0 << true << 3 << 500.0;
        QTest::newRow("card") << kPaymentKindECash << 1200.456 << true << 5 << 1200.46;
        QTest::newRow("certificate") << kPaymentKindCert << 3000.0 << true << 7 << 3000.0;
        QTest::newRow("no selection") << QString() << 500.0 << true << 0 << 0.0;
        QTest::newRow("unknown text") << QStringLiteral("Кредит") << 500.0 << true << 0 << 0.0;
        // A known kind without an id differs from an unknown text: the id is 0, but the amount of
        // 300 is kept.
        QTest::newRow("certificate mapped to nothing") << kPaymentKindCert << 300.0 << false << 0 << 300.0;
    }
    void payments()
    {
        QFETCH(QString, kind);
        QFETCH(double, amount);
        QFETCH(bool, certMapped);
        PaymentKinds k = kinds();
        // Resets a local copy; kinds() builds a fresh value on each call, so other rows keep their
        // certificate id.
        if (!certMapped)
            k.cert.reset();
        const VisitPayment p = ResolvePayment({kind, amount}, k);
        QTEST(p.paymentId, "id");
        QTEST(p.amount, "stored");
    }

    // Results keep the order of the lines, so the card entered first stays first. The third line
    // has an amount of 100 but no kind and resolves to an empty payment.
    void paymentLines()
    {
        const std::array<VisitPayment, 3> stored = ResolvePayments(
            {PaymentLine{kPaymentKindECash, 600}, PaymentLine{kPaymentKindCash, 300}, PaymentLine{QString(), 100}},
            kinds());
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(stored[0], (VisitPayment{5, 600}));
        QCOMPARE(stored[1], (VisitPayment{3, 300}));
        QCOMPARE(stored[2], VisitPayment());

        // Line 2 offers the other two kinds, line 3 the one left.
        QCOMPARE(UnusedPaymentKinds({kPaymentKindCash}), (QStringList{kPaymentKindECash, kPaymentKindCert}));
        // The kinds left over come in the fixed order cash, card, certificate, whichever were
        // taken and in whatever order they were passed.
        QCOMPARE(UnusedPaymentKinds({kPaymentKindECash}), (QStringList{kPaymentKindCash, kPaymentKindCert}));
        QCOMPARE(UnusedPaymentKinds({kPaymentKindCert}), (QStringList{kPaymentKindCash, kPaymentKindECash}));
        QCOMPARE(UnusedPaymentKinds({kPaymentKindECash, kPaymentKindCash}), QStringList{kPaymentKindCert});

        // A stored record's payment ids show their kinds again.
        for (const QString &kind : PaymentKindTexts())
            QCOMPARE(PaymentKindForId(PaymentIdForKind(kind, kinds()), kinds()), kind);
        // An id that maps to no kind gives an empty text, which is how the caller can tell it
        // needs the stored type's own name.
        QCOMPARE(PaymentKindForId(99, kinds()), QString());
        // A stored type no kind maps to is shown by its own name and stored as it was.
        const QStringList list = {"3: Наличные", "5: Банковская карта", "9: Перевод", "11: Наличные"};
        QCOMPARE(StoredPaymentText(9, list), QString("Перевод"));
        QCOMPARE(StoredPaymentText(11, list), QString("Наличные (№11)")); // not taken for the kind
        // An id absent from the list still gets a text that carries its number.
        QCOMPARE(StoredPaymentText(99, list), QString("Тип платежа №99"));
        // The third field carries the stored type id. By its text alone this line would resolve to
        // id 0 and amount 0, as "unknown text" does in payments(); the id keeps both 9 and 450.5.
        QCOMPARE(ResolvePayment(PaymentLine{"Перевод", 450.5, 9}, kinds()), (VisitPayment{9, 450.5}));
        QCOMPARE(ResolvePayment(PaymentLine{"Наличные (№11)", 100, 11}, kinds()), (VisitPayment{11, 100}));
        QCOMPARE(PaymentKindImage(kPaymentKindCash), 10);
        QCOMPARE(PaymentKindImage(kPaymentKindECash), 47);
        QCOMPARE(PaymentKindImage(kPaymentKindCert), 94);
        // No selection gives -1 rather than an image number.
        QCOMPARE(PaymentKindImage(QString()), -1);
    }

    void bonusFigures_data()
    {
        QTest::addColumn<double>("base");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("maximum");
        QTest::newRow("30 % of 1000") << 1000.0 << 30 << 300;
        // 30 % of 333.33 is 99.999, and the fraction is dropped, not rounded up to 100.
        QTest::newRow("whole bonuses only") << 333.33 << 30 << 99;
        QTest::newRow("kopecks do not lose a bonus") << 1000.1 << 10 << 100;
        QTest::newRow("no base") << 0.0 << 30 << 0;
        QTest::newRow("setting 0") << 1000.0 << 0 << 0;
        QTest::newRow("everything") << 1000.0 << 100 << 1000;
    }
    void bonusFigures()
    {
        QFETCH(double, base);
        QFETCH(int, percent);
        QTEST(BonusPayMaximum(base, percent), "maximum");
    }

    // The fraction is dropped here as well: 5 % of 1234.56 is 61.728 and gives 61, 10 % is 123.456
    // and gives 123. With byDiscount set, the client's discount serves as the percentage, unless
    // it is 0; then the cashback percentage applies.
    void accrual_data()
    {
        QTest::addColumn<double>("base");
        QTest::addColumn<bool>("byDiscount");
        QTest::addColumn<int>("clientDiscount");
        QTest::addColumn<int>("accrual");
        QTest::newRow("5 % cashback") << 1234.56 << false << 10 << 61;
        QTest::newRow("client's discount") << 1234.56 << true << 10 << 123;
        QTest::newRow("no discount: the cashback percentage") << 1234.56 << true << 0 << 61;
        QTest::newRow("nothing to earn on") << 0.0 << false << 0 << 0;
    }
    void accrual()
    {
        QFETCH(double, base);
        QFETCH(bool, byDiscount);
        QFETCH(int, clientDiscount);
        // The 5 is the cashback percentage behind the rows that expect 61.
        QTEST(BonusAccrual(base, 5, byDiscount, clientDiscount), "accrual");
    }

    void bonusLabels_data()
    {
        QTest::addColumn<bool>("programmeOn");
        QTest::addColumn<int>("summBonuses");
        QTest::addColumn<bool>("usesBonuses");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<BonusLabels>("labels");
        // Default-constructed labels stand for the hidden state. The next three rows each break
        // one condition and leave the other two met, so each condition has to hide the labels by
        // itself, even with the box checked.
        const BonusLabels hidden;
        QTest::newRow("programme off") << false << 0 << true << true << hidden;
        QTest::newRow("bonuses already spent on the record") << true << 50 << true << true << hidden;
        QTest::newRow("client does not use bonuses") << true << 0 << false << true << hidden;
        QTest::newRow("accrual only")
            << true << 0 << true << false << BonusLabels{true, false, QStringLiteral("+25 за визит"), QString()};
        QTest::newRow("accrual and payment") << true << 0 << true << true
                                             << BonusLabels{true, true, QStringLiteral("+25 за визит"),
                                                            QStringLiteral("- 150 за оплату")};
    }
    void bonusLabels()
    {
        QFETCH(bool, programmeOn);
        QFETCH(int, summBonuses);
        QFETCH(bool, usesBonuses);
        QFETCH(bool, checked);
        // The amounts are the same for all rows, payment 150 before accrual 25, and the expected
        // texts are built on them. The texts must match to the blank: "+25" has none after the
        // sign, "- 150" has one.
        QTEST(RefreshBonuses(programmeOn, summBonuses, usesBonuses, checked, 150, 25), "labels");
    }

    // A line of a new visit, or one already marked as new, stays new, since editing does not make
    // it a stored line. Any other mark becomes "changed", including that of a moved line.
    void editedLine_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("newRecord");
        QTest::addColumn<QString>("result");
        QTest::newRow("new visit") << QString() << true << kLineMarkNew;
        QTest::newRow("added, then edited in a stored visit") << kLineMarkNew << false << kLineMarkNew;
        QTest::newRow("stored line") << QString() << false << kLineMarkChanged;
        QTest::newRow("changed again") << kLineMarkChanged << false << kLineMarkChanged;
        QTest::newRow("stored line of a paid visit") << kLineMarkMoved << false << kLineMarkChanged;
    }
    void editedLine()
    {
        QFETCH(QString, mark);
        QFETCH(bool, newRecord);
        VisitLine l = service(500, 1, 0);
        l.mark = mark;
        l.lineId = 12;
        // The values go in as discount, count, price. They replace 500 x 1 without discount, so
        // the total becomes 100 x 3 less 10 % = 270. The line id and the name must survive, as
        // they tie the edited line to the original.
        const VisitLine edited = SetServiceRowValues(l, 10, 3, 100, newRecord);
        QTEST(edited.mark, "result");
        QCOMPARE(edited.price, 100.0);
        QCOMPARE(edited.count, 3.0);
        QCOMPARE(edited.discount, 10);
        QCOMPARE(edited.total(), 270.0);
        QCOMPARE(edited.lineId, 12);
        QCOMPARE(edited.name, l.name);
    }

    // An empty text means the values are valid; otherwise the text is the message for the first
    // rule broken.
    void validation_data()
    {
        QTest::addColumn<double>("count");
        QTest::addColumn<double>("price");
        QTest::addColumn<int>("discount");
        QTest::addColumn<QString>("why");
        const QString count = QStringLiteral("Количество должно быть больше нуля.");
        const QString price = QStringLiteral("Цена не может быть отрицательной.");
        const QString discount = QStringLiteral("Скидка должна быть от 0 до 100%.");
        QTest::newRow("ordinary") << 1.0 << 1000.0 << 10 << QString();
        // Sits on the permitted limits: a price of 0 and a discount of 100 pass, while a count
        // needs only to be above 0 and may be fractional.
        QTest::newRow("free, full discount, half a unit") << 0.5 << 0.0 << 100 << QString();
        QTest::newRow("zero count") << 0.0 << 1000.0 << 0 << count;
        QTest::newRow("negative count") << -1.0 << 1000.0 << 0 << count;
        QTest::newRow("negative price") << 1.0 << -0.01 << 0 << price;
        QTest::newRow("negative discount") << 1.0 << 100.0 << -1 << discount;
        QTest::newRow("discount above 100") << 1.0 << 100.0 << 101 << discount;
        // All three values are wrong here, which fixes the order of the checks: a zero count is
        // reported before the price and the discount.
        QTest::newRow("the count is named first") << 0.0 << -5.0 << 200 << count;
    }
    void validation()
    {
        QFETCH(double, count);
        QFETCH(double, price);
        QFETCH(int, discount);
        QTEST(ValidateLineValues(count, price, discount), "why");
    }

    // Text that cannot be read gives no value at all, so an empty field is distinct from a typed
    // 0. The 0.0 in those rows only fills the column and is not compared.
    void parsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("value");
        QTest::newRow("comma") << "1,5" << true << 1.5;
        QTest::newRow("point and blanks") << " 2.25 " << true << 2.25;
        QTest::newRow("negative") << "-3" << true << -3.0;
        QTest::newRow("trailing comma while typing") << "2," << true << 2.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("two separators") << "1,2,3" << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("separator alone") << "," << false << 0.0;
        // General number parsing would read this as 100000; only digits, a sign, a separator and
        // group blanks are accepted.
        QTest::newRow("exponent") << "1e5" << false << 0.0;
        // The groups are split by no-break spaces (U+00A0), so a copied amount can be pasted back;
        // ordinary blanks work too, as the next row shows.
        QTest::newRow("digit groups as money shows them") << QString::fromUtf8("1\u00A0234\u00A0567,50") << true << 1234567.5;
        QTest::newRow("digit groups typed with blanks") << "12 345" << true << 12345.0;
        QTest::newRow("negative grouped") << "-1 000,5" << true << -1000.5;
        // Each blank must be followed by a group of exactly three digits. "34" is too short, and
        // the rows below reject a group of four, a blank before the comma and a trailing "6".
        QTest::newRow("blank inside a group") << "12 34" << false << 0.0;
        QTest::newRow("group of four") << "1 2345" << false << 0.0;
        QTest::newRow("blank before the comma") << "12 ,5" << false << 0.0;
        QTest::newRow("two numbers") << "12 345 6" << false << 0.0;
    }
    void parsing()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        const std::optional<double> v = ParseDecimalText(text);
        QCOMPARE(v.has_value(), readable);
        // Dereferencing an empty optional is undefined behaviour, so the value is compared only
        // where the row expects one.
        if (readable)
            QTEST(*v, "value");
        QCOMPARE(ParseWholeText(QStringLiteral("15")), std::optional<int>(15));
        // A fraction makes the whole-number parser return nothing instead of cutting 1,5 down to
        // 1.
        QCOMPARE(ParseWholeText(QStringLiteral("1,5")), std::optional<int>());
    }

    // The number of lines follows the caption in brackets and is left out when there are none.
    void tabCaptions_data()
    {
        QTest::addColumn<VisitLineKind>("kind");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("caption");
        QTest::newRow("services") << VisitLineKind::Service << 2 << "Услуги (2)";
        QTest::newRow("no goods") << VisitLineKind::Product << 0 << "Товары";
        QTest::newRow("consumables") << VisitLineKind::Material << 11 << "Расходные материалы (11)";
    }
    void tabCaptions()
    {
        QFETCH(VisitLineKind, kind);
        QFETCH(int, lines);
        QTEST(LinesTabCaption(kind, lines), "caption");
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included below, after
// the class; without it the test's meta-object would be undefined.
VELVENA_TEST_MAIN(TestVisitSums)
#include "tst_visitsums.moc"
