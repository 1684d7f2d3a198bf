// The report templates: placeholders, repeated blocks, formats, variables and the errors that
// name a template's line. Logic only: no database and no window.
#include "TestSupport.h"
#include "reports/ReportEngine.h"
#include "reports/Reports.h"

using namespace velvena;

namespace {

// Money texts group their thousands with U+00A0, not with a plain space. Expected strings are
// therefore joined with this constant, since the two characters look the same in an editor but
// compare as different.
const QString kNbsp = QString(QChar(0x00A0));

// A record with two staff members' day: enough for every construct of the format.
ReportData sampleData()
{
    // The expected texts below depend on the order of the rows as well as on their values.
    // DAYREPORT's second name holds angle brackets so that escaping shows in the output.
    ReportData data;
    ReportDataSet staff;
    staff.addField("master_id", ColType::Int);
    staff.addField("master_name", ColType::Text);
    staff.addField("price_summary", ColType::Float);
    staff.rows = {{1, "Анна", 1500.5}, {2, "Борис <Б>", 300.0}};
    data.addDataSet("DAYREPORT", staff);

    // Master 1 owns the first and third rows and master 2 the second, so a linked block has to
    // skip a row in between. The qualified names c.sname and s.sname share their last part, which
    // lets a plain "sname" be tested.
    ReportDataSet works;
    works.addField("id_master", ColType::Int);
    works.addField("r.id", ColType::Int);
    works.addField("c.sname", ColType::Text);
    works.addField("s.sname", ColType::Text);
    works.addField("sdate", ColType::Date);
    works.addField("completed", ColType::Bool);
    works.addField("summprice", ColType::Int);
    // The first two rows hold the date as text and the third as a QDateTime, yet both must print
    // alike. A true "completed" is stored as -1, so a check for 1 would miss it.
    works.rows = {{1, 10, "Иванова", "Стрижка", "2024-06-14 09:30:00", -1, 1000},
                  {2, 11, "Петрова", "Маникюр", "2024-06-14 12:00:00", 0, 300},
                  {1, 12, "Сидорова", "Окрашивание", QDateTime(QDate(2024, 6, 14), QTime(15, 5)), 0, 500}};
    data.addDataSet("WORKS", works);
    // One field, no column kind and no rows: the name is known, so using the set is no error, but
    // a count gives 0 and a "^" section prints.
    data.addDataSet("EMPTY", ReportDataSet{{"x"}, {std::nullopt}, {}});
    ReportDataSet odd;
    odd.addField("at", ColType::Date);
    // The four rows are midnight on New Year's Day, the last second of a year, a day that February
    // does not have, and a text with a letter among its digits. The last two must come through
    // unchanged.
    odd.rows = {{"2025-01-01 00:00:00"}, {"2024-12-31 23:59:59"}, {"2024-02-30 10:00:00"}, {"2024-06-1x 10:00:00"}};
    data.addDataSet("ODD", odd);
    ReportDataSet huge;
    huge.addField("v", ColType::Float);
    huge.addField("n", ColType::Int);
    // 1e17 roubles are 1e19 kopecks, above the signed 64-bit limit of about 9.22e18, and so is
    // 9.3e16 times 100 on the negative side. The "n" values pass that limit even without the
    // factor of 100.
    huge.rows = {{1e17, 9.3e18}, {-9.3e16, -1e19}};
    data.addDataSet("HUGE", huge);
    // A null QString and std::nullopt both belong to names that are offered, so they print as
    // nothing. A name that is not offered at all is an error instead.
    data.addVariables("RecordViewCustom", {{"salon_name", QString("Салон & Ко")}, {"salon_city", QString()}});
    data.addVariables("RecordViewCustomDayWorks",
                      {{"day", QString("14.06.2024")}, {"cash_summ", QString("1234567,5")}, {"input_summ", std::nullopt}});
    return data;
}

} // namespace

// Qt Test runs the private slots and pairs a slot with the one of the same name ending in "_data",
// calling it once for every row added there. Most tests go through fill(), which parses a template
// and fills it from sampleData(); the others call the money and day-variable functions directly,
// or fill by hand to watch which columns are read.
class TestReportEngine : public QObject {
    Q_OBJECT

    static std::optional<QString> fill(const QString &text, QString *error)
    {
        // Both stages report through the same error pointer, so a caller gets the message whether
        // parsing or filling failed. The moment passed in is fixed at 19:07 on 14.06.2024, which
        // keeps the output of @now the same on every run.
        ReportTemplate t;
        if (!t.parse(text, error))
            return std::nullopt;
        return t.fill(sampleData(), QDateTime(QDate(2024, 6, 14), QTime(19, 7)), error);
    }

private slots:
    void fillsPlaceholdersAndBlocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("variables, escaped; offered without value prints nothing")
            << "{{salon_name}}|{{RecordViewCustom.salon_city}}|{{input_summ}}|{{day}}"
            << "Салон &amp; Ко|||14.06.2024";
        // Only the first dot parts the set from the field: "WORKS.c.sname" is the field "c.sname"
        // of WORKS.
        QTest::newRow("first row outside a block; qualified field names")
            << "{{WORKS.c.sname}} {{WORKS.s.sname}} {{WORKS.r.id}}" << "Иванова Стрижка 10";
        // c.sname stands before s.sname in the set's field order, so the client "Иванова" is
        // printed and not the service "Стрижка". Reordering the fields in sampleData() would
        // change this result.
        QTest::newRow("a plain name finds the first qualified field")
            << "{{WORKS.sname}}" << "Иванова";
        QTest::newRow("repeated block with row numbers")
            << "{{#WORKS}}{{@row}}.{{s.sname}};{{/WORKS}}" << "1.Стрижка;2.Маникюр;3.Окрашивание;";
        // In "id_master=master_id" the left side is a field of the inner set and the right side a
        // name of the enclosing row. @row counts the rows that match, not their place in the set:
        // "Сидорова" is third in WORKS but prints as 2, and the count starts again for the next
        // master.
        QTest::newRow("master and details by a link")
            << "{{#DAYREPORT}}[{{master_name}}:{{#WORKS id_master=master_id}}{{@row}}{{c.sname}} {{/WORKS}}]{{/DAYREPORT}}"
            << "[Анна:1Иванова 2Сидорова ][Борис &lt;Б&gt;:1Петрова ]";
        QTest::newRow("outer fields stay visible inside an inner block")
            << "{{#DAYREPORT}}{{#WORKS id_master=master_id}}{{master_name}}/{{/WORKS}}{{/DAYREPORT}}"
            << "Анна/Анна/Борис &lt;Б&gt;/";
        // A "^" section prints when the set has no rows, a "?" section when it has some. The
        // latter prints once, not once for each of the three rows, and stands on the first row,
        // hence "есть 1".
        QTest::newRow("empty and non-empty sections")
            << "{{^EMPTY}}нет{{/EMPTY}}{{^WORKS}}x{{/WORKS}}{{?EMPTY}}y{{/EMPTY}}{{?WORKS}}есть {{@row}}{{/WORKS}}"
            << "нетесть 1";
        // 1000 + 300 + 500 = 1800, formatted as money after the summing.
        QTest::newRow("sum and count") << "{{sum WORKS.summprice|money}} / {{count WORKS}} / {{count EMPTY}}"
                                      << "1" + kNbsp + "800,00 / 3 / 0";
        // No format is named here, so the column kind decides the text: a date drops its seconds
        // and the leading zero of the hour, and a Bool becomes "Да" or "Нет".
        QTest::newRow("dates of both engines, booleans and whole numbers by column kind")
            << "{{#WORKS}}{{sdate}} {{completed}} {{summprice}};{{/WORKS}}"
            << "14.06.2024 9:30 Да 1000;14.06.2024 12:00 Нет 300;14.06.2024 15:05 Нет 500;";
        // cash_summ is text with a decimal comma and still counts as a number. For 1500.5 the
        // "int" format rounds the half up to 1501, while "number" keeps it as 1500,5.
        QTest::newRow("formats")
            << "{{cash_summ|money}} {{DAYREPORT.price_summary|number}} {{DAYREPORT.price_summary|int}} "
               "{{WORKS.sdate|date}} {{WORKS.sdate|time}} {{day|date}} {{@now|datetime}}"
            << "1" + kNbsp + "234" + kNbsp + "567,50 1500,5 1501 14.06.2024 9:30 14.06.2024 14.06.2024 19:07";
        // Stored text and the other engine's date-times give the same texts; a stored text that is
        // no real moment stays as it is.
        QTest::newRow("date formats of every row")
            << "{{#WORKS}}{{sdate|date}}/{{sdate|time}}/{{sdate|datetime}};{{/WORKS}}"
               "{{#ODD}}{{at|date}}/{{at|time}}/{{at|datetime}};{{/ODD}}"
            << "14.06.2024/9:30/14.06.2024 9:30;14.06.2024/12:00/14.06.2024 12:00;"
               "14.06.2024/15:05/14.06.2024 15:05;"
               "01.01.2025/0:00/01.01.2025 0:00;31.12.2024/23:59/31.12.2024 23:59;"
               "2024-02-30 10:00:00/2024-02-30 10:00:00/2024-02-30 10:00:00;"
               "2024-06-1x 10:00:00/2024-06-1x 10:00:00/2024-06-1x 10:00:00;";
        // Beyond what 64 bits of kopecks or of a whole number hold: the digits still.
        QTest::newRow("sums beyond 64 bits") << "{{#HUGE}}{{v|money}} {{v|int}} {{n}};{{/HUGE}}"
            << "100" + kNbsp + "000" + kNbsp + "000" + kNbsp + "000" + kNbsp + "000" + kNbsp + "000,00 "
                   "100000000000000000 9300000000000000000;-93" + kNbsp + "000" + kNbsp + "000" + kNbsp + "000"
                   + kNbsp + "000" + kNbsp + "000,00 -93000000000000000 -10000000000000000000;";
        QTest::newRow("amount in words") << "{{WORKS.summprice|words}}" << "Одна тысяча рублей 00 копеек";
        // Single braces inside a comment do not end it; the closing "}}" does.
        QTest::newRow("comments leave nothing") << "a{{! a note {with braces} }}b" << "ab";
        // The value skips the money format but not the escaping, so "&" still becomes "&amp;".
        QTest::newRow("money of a text that is no number stays as it is") << "{{salon_name|money}}"
                                                                          << "Салон &amp; Ко";
    }
    void fillsPlaceholdersAndBlocks()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QString error;
        const std::optional<QString> out = fill(text, &error);
        // This must come before the dereference below, as an empty optional has no text to
        // compare.
        QVERIFY2(out, qPrintable(error));
        QCOMPARE(*out, expected);
    }

    void malformedOrUnknownNamesAreErrorsWithTheLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("unclosed tag") << "a\nb {{salon_name" << "строка 2: не закрыта метка «{{»";
        // The line named is the one where the block opens, not the end of the text, which is two
        // lines further down.
        QTest::newRow("unclosed block") << "{{#WORKS}}\n\n" << "строка 1: блок «{{#WORKS}}» не закрыт";
        QTest::newRow("wrong closing") << "{{#WORKS}}\n{{#DAYREPORT}}\n{{/WORKS}}"
                                       << "строка 3: «{{/WORKS}}» закрывает блок «DAYREPORT», открытый в строке 2";
        QTest::newRow("closing nothing") << "{{/WORKS}}" << "строка 1: «{{/WORKS}}» закрывает блок, который не открыт";
        QTest::newRow("unknown format") << "\n{{day|dollars}}" << "строка 2: неизвестный формат «dollars»";
        QTest::newRow("unknown data set") << "{{#CLIENTS}}{{/CLIENTS}}" << "строка 1: нет набора данных «CLIENTS»";
        QTest::newRow("unknown field") << "\n\n{{WORKS.price}}" << "строка 3: в наборе данных «WORKS» нет поля «price»";
        QTest::newRow("unknown variable") << "{{salon_nmae}}" << "строка 1: нет переменной «salon_nmae»";
        // "day" does exist, but in the other variable set. A qualified name is looked up in the
        // named set alone and does not fall back to the rest.
        QTest::newRow("unknown variable of a set") << "{{RecordViewCustom.day}}"
                                                   << "строка 1: в наборе «RecordViewCustom» нет переменной «day»";
        // Inside a block a plain name may be a field or a variable, so the message mentions both
        // and adds the block's name.
        QTest::newRow("unknown name in a block") << "{{#WORKS}}{{price}}{{/WORKS}}"
                                                 << "строка 1: нет поля или переменной «price» (блок «WORKS»)";
        QTest::newRow("row number outside a block") << "{{@row}}" << "строка 1: «@row» стоит вне блока";
        QTest::newRow("bad link") << "{{#WORKS id_master}}{{/WORKS}}"
                                  << "строка 1: условие блока пишется как «поле=имя»: «#WORKS id_master»";
        QTest::newRow("link to an unknown field") << "{{#DAYREPORT}}{{#WORKS id_boss=master_id}}{{/WORKS}}{{/DAYREPORT}}"
                                                  << "строка 1: в наборе данных «WORKS» нет поля «id_boss»";
    }
    void malformedOrUnknownNamesAreErrorsWithTheLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString got;
        // The whole message is compared next, so rewording an error in the engine means changing
        // the row here too.
        QVERIFY(!fill(text, &got));
        QCOMPARE(got, error);
    }

    void moneyHasGroupsAndTwoDecimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0,00";
        // Rounding to kopecks comes before grouping: 999.999 becomes 1000.00 and so gains a
        // separator that its whole part alone would not have.
        QTest::newRow("hundreds") << 999.999 << "1" + kNbsp + "000,00";
        QTest::newRow("thousands") << 1500.5 << "1" + kNbsp + "500,50";
        QTest::newRow("millions") << 1234567.05 << "1" + kNbsp + "234" + kNbsp + "567,05";
        QTest::newRow("negative") << -20.0 << "-20,00";
        QTest::newRow("negative thousands") << -12345.678 << "-12" + kNbsp + "345,68";
        QTest::newRow("beyond 64 bits of kopecks") << 1e17
            << "100" + kNbsp + "000" + kNbsp + "000" + kNbsp + "000" + kNbsp + "000" + kNbsp + "000,00";
        QTest::newRow("negative, beyond 64 bits of kopecks") << -9.3e16
            << "-93" + kNbsp + "000" + kNbsp + "000" + kNbsp + "000" + kNbsp + "000" + kNbsp + "000,00";
    }
    void moneyHasGroupsAndTwoDecimals()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(ReportMoneyText(value), text);
        // The text must read back as the value rounded to kopecks, not as the original: -12345.678
        // gives "-12 345,68" and returns as -12345.68. A text that could not be read would give an
        // empty optional and fail as well.
        QCOMPARE(ReportNumberFromText(text), std::optional<double>(std::round(value * 100) / 100));
    }

    void dayVariables()
    {
        // "(нет)" marks a variable with no value, which keeps it apart from one whose value is an
        // empty string.
        auto texts = [](const ReportVariables &vars) {
            QStringList out;
            for (const auto &[name, value] : vars)
                out << name + "=" + (value ? *value : QString("(нет)"));
            return out;
        };
        // Before any day report nothing has a value.
        QCOMPARE(texts(DayVariables({})),
                 (QStringList{"day=(нет)", "cash_summ=(нет)", "ecash_summ=(нет)", "cert_summ=(нет)",
                              "total_summ=(нет)", "input_summ=(нет)", "output_summ=(нет)"}));
        // The total is taken from its own line and not added up: 1250 + 500 + 700 would be 2450,
        // but 2750 is expected. The result also keeps its own order, with "day" first although it
        // comes last in the input.
        QCOMPARE(texts(DayVariables({"summ_cash=1250", "summ_ecash=500", "summ_cert=700", "summ_total=2750",
                                     "day=14.06.2024"})),
                 (QStringList{"day=14.06.2024", "cash_summ=1250", "ecash_summ=500", "cert_summ=700",
                              "total_summ=2750", "input_summ=(нет)", "output_summ=(нет)"}));
        // Missing or empty lines take their defaults.
        QCOMPARE(texts(DayVariables({"summ_cash=", "day="})),
                 (QStringList{"day=<дата не указана>", "cash_summ=0", "ecash_summ=0", "cert_summ=0", "total_summ=0",
                              "input_summ=(нет)", "output_summ=(нет)"}));
    }

    // Rows kept in their source fill a template as the same rows given whole do. Only the columns
    // the template reads are fetched, each once however many cells it prints; the fields named to
    // be read together come in the pass of the first column asked for.
    void columnsReadWhenFirstAsked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("alsoRead");
        QTest::addColumn<QStringList>("passes"); // the fields of each read, joined by "+"
        // Counting rows and testing for emptiness need the row count alone, so no column is
        // fetched.
        QTest::newRow("no cell: nothing read") << "{{count WORKS}}{{^WORKS}}-{{/WORKS}}" << QStringList{}
                                               << QStringList{};
        QTest::newRow("a block reading two fields")
            << "{{#WORKS}}{{@row}}.{{s.sname}} {{summprice|money}};{{/WORKS}}" << QStringList{}
            << QStringList{"s.sname", "summprice"};
        // The passes follow the order of first use. The link compares id_master before any cell
        // prints, and the closing c.sname causes no second read. DAYREPORT's fields are missing
        // from the list because that set is handed over whole.
        QTest::newRow("link, sum and first row")
            << "{{#DAYREPORT}}{{master_name}}:{{#WORKS id_master=master_id}}{{c.sname}},{{/WORKS}}{{/DAYREPORT}}"
               "{{sum WORKS.summprice}} {{WORKS.sdate|time}} {{WORKS.c.sname}}"
            << QStringList{} << QStringList{"id_master", "c.sname", "summprice", "sdate"};
        // The empty list is a placeholder; the test body replaces it with the parsed template's
        // own field names.
        QTest::newRow("the template's own fields in one pass")
            << "{{#DAYREPORT}}{{master_name}}:{{#WORKS id_master=master_id}}{{c.sname}},{{/WORKS}}{{/DAYREPORT}}"
               "{{sum WORKS.summprice}} {{WORKS.sdate|time}}"
            << QStringList() << QStringList{"id_master+c.sname+summprice+sdate"};
        // "nothing" and "master_name" are no fields of WORKS, so the first pass holds s.sname
        // alone. "completed" was not named in advance and gets a pass of its own when its cell is
        // reached.
        QTest::newRow("names of no field of the set are left out; a later one still comes")
            << "{{#WORKS}}{{s.sname}}{{completed}}{{/WORKS}}" << QStringList{"nothing", "s.sname", "master_name"}
            << QStringList{"s.sname", "completed"};
    }
    void columnsReadWhenFirstAsked()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, alsoRead);
        QFETCH(QStringList, passes);
        ReportTemplate t;
        QString error;
        QVERIFY2(t.parse(text, &error), qPrintable(error));
        // The field names exist only after parsing, so this row is recognised by its tag. If the
        // tag is renamed in one place only, the list stays empty and four separate passes are
        // recorded instead of one.
        if (QByteArray(QTest::currentDataTag()) == "the template's own fields in one pass")
            alsoRead = t.fieldNames();
        // The reader below keeps a pointer into this data and a reference to "read", so both have
        // to outlive the fill of the second set.
        const ReportData whole = sampleData();
        const ReportDataSet *works = whole.dataSet("WORKS");
        QVERIFY(works);
        QStringList read;
        ReportDataSet kept;
        kept.fields = works->fields;
        kept.types = works->types;
        // The row count is given up front, apart from the reader. The reader answers with one
        // column per requested field, in the order asked, each holding a value for every row.
        kept.setColumnReader(works->rowCount(), [works, &read](const QList<int> &fields) {
            QStringList names;
            QList<QVariantList> columns;
            for (int field : fields) {
                names << works->fields.at(field);
                QVariantList column;
                for (int r = 0; r < works->rowCount(); ++r)
                    column << works->value(r, field);
                columns << column;
            }
            // One entry per call, so "a+b" means two fields fetched together and two entries mean
            // two passes.
            read << names.join('+');
            return columns;
        }, alsoRead);
        ReportData data;
        data.addDataSet("WORKS", kept);
        // These sets go in whole, so that "read" records nothing but the reads of WORKS.
        for (const char *name : {"DAYREPORT", "EMPTY"})
            data.addDataSet(name, *whole.dataSet(name));
        data.addVariables("RecordViewCustom", {{"salon_name", QString("Салон & Ко")}});

        const QDateTime now(QDate(2024, 6, 14), QTime(19, 7));
        // Filling from the whole data first gives the reference text. It does not go through the
        // reader, so "read" is still empty when the second fill starts.
        const std::optional<QString> expected = t.fill(whole, now, &error);
        QVERIFY2(expected, qPrintable(error));
        const std::optional<QString> out = t.fill(data, now, &error);
        QVERIFY2(out, qPrintable(error));
        QCOMPARE(*out, *expected);
        // Guards against two empty outputs passing as equal.
        QVERIFY(!out->isEmpty());
        // Checks the order and grouping of the reads as well as which fields were read.
        QCOMPARE(read, passes);
    }

    void shippedTemplatesParse()
    {
        // Parsing takes no data, so this covers tags and blocks but not whether the set, field and
        // variable names exist; those can only be checked on filling. The messages carry the
        // template's name because all four kinds share one test function, which stops at its first
        // failure.
        for (ReportKind kind : {ReportKind::Record, ReportKind::Anketa, ReportKind::SummaryDay,
                                ReportKind::SummaryDayAdvanced}) {
            const QString text = ShippedReportTemplate(kind);
            QVERIFY2(!text.isEmpty(), qPrintable(ReportTemplateName(kind)));
            ReportTemplate t;
            QString error;
            QVERIFY2(t.parse(text, &error), qPrintable(ReportTemplateName(kind) + ": " + error));
        }
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would not be compiled in.
VELVENA_TEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
