// The client card's own fields: which inputs the card makes and where, their removal, and the
// values stored per client through a save of the card.
#include "TestSupport.h"
#include "clients/AdditionalFieldsControl.h"
#include "clients/AdditionalFieldsWindow.h"
#include "clients/ClientCard.h"
#include "core/AppContext.h"
#include "core/DataModule.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>

using namespace velvena;

// Builds client cards and the fields window on a fresh database and follows a field from
// definition to stored value. The table add_fields holds the definitions, a card turns the
// suitable ones into inputs when StartNew or StartEdit prepares it, and add_fields_data holds the
// values by client and field. So field() has to insert its rows before a card is prepared, and
// input() then finds a widget by the id that field() returned. Saved values are read back through
// SQL or through a second card, which shares nothing with the first but the database.
class TestClientFields : public QObject {
    Q_OBJECT
    test::AppFixture f;
    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    AppContext &ctx() { return *f.ctx; }
    // Inserts a definition directly, past the fields window, and returns its id, which names both
    // the input on the card and the stored values. In these tests type 1 gives a line edit, type 2
    // a spin box and type 3 no input; table 1 is the clients.
    int field(const QString &name, int type, int order, const QString &def = {}, bool active = true, int table = 1)
    {
        return int(test::insertRow(sql(), "add_fields", {{"field_name", name}, {"field_type", type}, {"sortorder", order},
                                                         {"field_default", def}, {"active", active},
                                                         {"field_table", table}, {"field_desc", name + " — подсказка"}}));
    }
    // An input is named eAddField plus the definition's id, so id 12 is looked up as eAddField12.
    // A widget of another class is not found, so the template argument also checks which kind of
    // input was made.
    template <class T> static T *input(TAddClientF &card, int fieldId)
    {
        return card.findChild<T *>(QStringLiteral("eAddField%1").arg(fieldId));
    }
    // toInt gives 0 for a widget without the property, so an untagged control of the card is not
    // counted.
    int tagged(TAddClientF &card)
    {
        int n = 0;
        for (QWidget *w : card.findChildren<QWidget *>())
            if (w->property("tag").toInt() != 0)
                ++n;
        return n;
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f);
        // Has to be set before a card is prepared, as the switch decides whether inputs are made
        // at all.
        ctx().vars.AdditionalFieldsEnabled = true;
    }
    void cleanup() { f.close(); }

    void inputsFollowTheDefinitions()
    {
        // The definition with sortorder 2 is inserted before the one with 1, so the positions
        // checked below cannot come from the ids.
        const int second = field("Аллергия", 1, 2, "нет");
        const int first = field("Размер обуви", 1, 1);
        const int number = field("Визитов в прошлом году", 2, 3, "2,5"); // not a whole number
        const int counted = field("Любимое число", 2, 4, "7");
        // Three definitions that must make no input: an inactive one, one for another table and
        // one of type 3. Their sortorder of 0 would put them ahead of the others, so one let
        // through would also take the place at the top.
        field("Скрытое", 1, 0, {}, false);
        field("Для услуг", 1, 0, {}, true, 2);
        field("Без типа", 3, 0);
        TAddClientF card(ctx());
        card.StartNew();
        QCOMPARE(tagged(card), 4);
        auto *a = input<QLineEdit>(card, first);
        auto *b = input<QLineEdit>(card, second);
        QVERIFY(a && b);
        QCOMPARE(b->placeholderText(), QStringLiteral("нет"));
        QCOMPARE(b->toolTip(), QStringLiteral("Аллергия — подсказка"));
        // The first label is 25 pixels from the top; the order follows sortorder.
        QLabel *firstLabel = nullptr;
        for (QLabel *l : card.ScrollBoxAddFields->findChildren<QLabel *>())
            if (l->text() == "Размер обуви")
                firstLabel = l;
        QVERIFY(firstLabel);
        QCOMPARE(firstLabel->y(), 25);
        QVERIFY(a->y() > firstLabel->y());
        // At least 25 pixels stay free below an input for the next label: an input at 45 with a
        // height of 20 puts the next at 90 or lower.
        QVERIFY(b->y() >= a->y() + a->height() + 25);
        // A default that is no whole number gives 0 and is not cut to 2.
        QCOMPARE(input<QSpinBox>(card, number)->value(), 0);
        QCOMPARE(input<QSpinBox>(card, counted)->value(), 7);

        // Preparing the card again neither doubles nor loses them, and the card's own controls stay.
        card.StartNew();
        QCOMPARE(tagged(card), 4);
        // A field counts once in tagged() although it has a label and an input, so a count of 0
        // does not prove that both are gone. The label texts are therefore looked through as well.
        RemoveAdditionalFieldsForClient(card);
        QCOMPARE(tagged(card), 0);
        QVERIFY(card.findChild<QLineEdit *>("eName"));
        QVERIFY(card.findChild<QComboBox *>("cbSourceIn"));
        for (QLabel *l : card.findChildren<QLabel *>())
            QVERIFY2(l->text() != "Аллергия" && l->text() != "Любимое число", qPrintable(l->text()));
        // Only the card's own numbers are left: discount, balance, debt and bonuses.
        QCOMPARE(card.findChildren<QSpinBox *>().size(), 4);
    }

    void valuesAreSavedWithTheCard()
    {
        const int text = field("Аллергия", 1, 1);
        const int number = field("Размер обуви", 2, 2, "0");
        TAddClientF card(ctx());
        card.StartNew();
        card.eName->setText("Ёлка");
        card.ePhone->setText("89001234567");
        card.cbGroup->setCurrentIndex(0);
        input<QLineEdit>(card, text)->setText("на пыльцу");
        input<QSpinBox>(card, number)->setValue(38);
        QVERIFY(card.OkClick());
        const int id = int(card.savedClientId());
        QCOMPARE(test::scalarInt(sql(), "SELECT COUNT(*) FROM add_fields_data WHERE parent_id = ?", {id}), 2);

        TAddClientF edit(ctx());
        QVERIFY(edit.StartEdit(id));
        QCOMPARE(input<QLineEdit>(edit, text)->text(), QStringLiteral("на пыльцу"));
        QCOMPARE(input<QSpinBox>(edit, number)->value(), 38);
        input<QSpinBox>(edit, number)->setValue(39);
        QVERIFY(edit.OkClick());
        // Changed in place: still one value per field.
        QCOMPARE(test::scalarInt(sql(), "SELECT COUNT(*) FROM add_fields_data WHERE parent_id = ?", {id}), 2);
        QCOMPARE(test::scalarInt(sql(), "SELECT field_value FROM add_fields_data WHERE parent_id = ? AND field_id = ?",
                                 {id, number}),
                 39);
    }

    // A row whose field_value is NULL is still the field's row. If the value decided instead of
    // the row, NULL would look like nothing stored, a second row would be inserted and the count
    // would be 2.
    void aStoredNullIsReplacedNotDoubled()
    {
        const int text = field("Аллергия", 1, 1);
        const int clientId = int(test::insertRow(sql(), "clients", {{"sname", "Ия"}}));
        test::insertRow(sql(), "add_fields_data", {{"field_id", text}, {"field_value", QVariant()}, {"parent_id", clientId}});
        QVERIFY(SetAdditionalField(db(), clientId, text, "пыль"));
        QCOMPARE(test::scalarInt(sql(), "SELECT COUNT(*) FROM add_fields_data WHERE parent_id = ?", {clientId}), 1);
        TAddClientF card(ctx());
        QVERIFY(card.StartEdit(clientId));
        QCOMPARE(input<QLineEdit>(card, text)->text(), QStringLiteral("пыль"));
    }

    void switchedOffMakesNoInputs()
    {
        field("Аллергия", 1, 1);
        // The definition stays in the table, so the switch alone has to keep the card from making
        // an input and the save from writing a value.
        ctx().vars.AdditionalFieldsEnabled = false;
        TAddClientF card(ctx());
        card.StartNew();
        QCOMPARE(tagged(card), 0);
        card.eName->setText("Ия");
        card.ePhone->setText("8900");
        card.cbGroup->setCurrentIndex(0);
        QVERIFY(card.OkClick());
        QCOMPARE(test::rowCount(sql(), "add_fields_data"), 0);
    }

    void fieldsWindow()
    {
        field("Для услуг", 1, 1, {}, true, 2);
        TAdditionalFieldsF w(ctx());
        w.selectTable(1);
        QCOMPARE(w.statusText(1), QStringLiteral("Всего полей: 0"));
        QCOMPARE(w.statusText(0), QStringLiteral("Клиенты"));
        w.runModal = [&](QDialog &dlg) {
            auto &e = static_cast<TAdditionalFieldEditF &>(dlg);
            // QCOMPARE and QVERIFY leave the function with a plain return when they fail, which a
            // lambda returning int does not allow. The inner lambda returns nothing and can hold
            // them; after a failure the form is still filled in below.
            [&] {
                QCOMPARE(e.windowTitle(), QStringLiteral("Дополнительное поле: создание"));
                QCOMPARE(e.cbTable->currentText(), QStringLiteral("Клиенты"));
                f.msgs->clear();
                QVERIFY(!e.OkClick());
                QVERIFY(f.msgs->contains(4, "Укажите наименование поля"));
            }();
            e.eName->setText("Размер обуви");
            // The entry at index 1 is stored as type 2, whose default comes from eDefaultInt and
            // is kept as the text "38".
            e.cbType->setCurrentIndex(1);
            e.eDefaultInt->setValue(38);
            e.eSortOrder->setValue(5);
            return e.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        w.bAddClick();
        const int id = int(w.editWindow().savedFieldId());
        const std::optional<AdditionalFieldData> d = ReadAdditionalField(db(), id);
        QVERIFY(d);
        QVERIFY(*d == (AdditionalFieldData{id, "Размер обуви", "", true, 2, 1, 5, "38"}));
        QCOMPARE(w.statusText(1), QStringLiteral("Всего полей: 1"));
        // Index 0 lifts the choice of one table, so the services' field is counted too.
        w.selectTable(0);
        QCOMPARE(w.statusText(1), QStringLiteral("Всего полей: 2"));

        // The card starts the number at its default.
        TAddClientF card(ctx());
        card.StartNew();
        QCOMPARE(input<QSpinBox>(card, id)->value(), 38);

        // Deleting tells about the stored values, which stay.
        const int clientId = int(test::insertRow(sql(), "clients", {{"sname", "Ия"}}));
        QVERIFY(SetAdditionalField(db(), clientId, id, "40"));
        QVERIFY(w.selectFieldRow(id));
        f.msgs->clear();
        // The answer has to be queued before the click, because the question is asked and answered
        // while bDeleteClick runs.
        f.msgs->answers = {true};
        w.bDeleteClick();
        QVERIFY(f.msgs->texts(-1).value(0).contains("(1) останутся в базе"));
        QCOMPARE(test::rowCount(sql(), "add_fields"), 1);
        QCOMPARE(test::rowCount(sql(), "add_fields_data"), 1);
    }
};

VELVENA_TEST_MAIN(TestClientFields)
#include "tst_clientfields.moc"
