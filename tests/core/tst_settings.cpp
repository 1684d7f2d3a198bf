// The settings store: settings.ini, memo files, the template list, widgets.ini, the program
// password cipher, the reset and failed saves.
#include "TestSupport.h"
#include "core/AppContext.h"
#include "core/Cipher.h"
#include "core/DataModule.h"
#include "core/IniFile.h"
#include "core/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringDecoder>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace velvena;

namespace {

// A missing or unreadable file gives the same empty result as an empty one, so a test that cares
// about the difference must check with QFileInfo::exists as well.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folder first, so a test can plant a file in Settings before a store has made
// that folder. The file is flushed and closed when f goes out of scope, so the bytes are on disk
// on return. QVERIFY leaves just this helper when the open fails; the calling test carries on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder d(QStringDecoder::Utf8);
    (void)d.decode(bytes);
    return !d.hasError();
}

// A home folder with its own context; messages are recorded.
struct Home {
    // Declared first so that it is destroyed last: members go in reverse order, and the context
    // has to be gone before its folder is deleted.
    QTemporaryDir dir;
    // Not owned here. It points at the sink handed to the context, so it must not be used once ctx
    // has been reset.
    RecordingMessageSink *msgs = nullptr;
    std::unique_ptr<AppContext> ctx;

    Home()
    {
        auto sink = std::make_unique<RecordingMessageSink>();
        // The raw pointer has to be taken before the move below, which leaves sink null.
        msgs = sink.get();
        ctx = std::make_unique<AppContext>(Paths(dir.path()), std::move(sink));
    }
    QString ini() const { return ctx->paths.settingsIni(); }
    QString file(const QString &rel) const { return ctx->paths.file(rel); }

    // What start-up and exit do with the settings: load, the save of the start-up OK sequence,
    // and at exit the save of the settings and then of the finance keys.
    void startAndExit()
    {
        // A fresh store for each run, so a second call can take its settings from nowhere but the
        // files. The context is the same one throughout, so ctx->vars and the recorded messages
        // carry over from run to run.
        SettingsStore s(*ctx);
        s.LoadSettings();
        s.LoadFinanceSettings();
        s.SaveSettings();
        s.SaveSettings();
        s.SaveFinanceSettings();
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot named like another with _data appended
// supplies its rows. A failed QVERIFY or QCOMPARE returns from the slot at once, so later checks
// may build on earlier ones. Tests that touch files work in temporary folders of their own and do
// not depend on the order they run in.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void firstStartWritesDefaults_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // The row is labelled section/key, so a failure names the setting. QTest::addRow formats
        // the label printf-style, which is why section and key stay plain C strings here.
        auto row = [](const char *section, const char *key, const QString &value) {
            QTest::addRow("%s/%s", section, key) << QString(section) << QString(key) << value;
        };
        row("tabMain", "chTrimSpaces", "1");
        row("tabNotify", "chUseReminders", "1");
        row("gbDebug", "chDebugMode", "0");
        row("gbDBSourceType", "rbDBDestinationLocal", "1");
        row("gbDBSourceType", "rbDBDestinationRemote", "0");
        row("sGroupBox2", "sRadioButton2", "1");
        row("sScrollBox1", "gbModuleBonuses", "0");
        row("tabDiscounts", "gbDiscounts", "1");
        row("gbDiscounts", "eDiscountNotifyMessage", "Рады сообщить Вам о том, что Ваша скидка теперь [СКИДКА НОВАЯ]%");
        row("gbSalonInfo", "eSalonInfo", "");
        row("sGroupBox3", "cbPlannerStyle", "10");
        row("tabSMSru", "cbSMSSenderList", "-1");
        row("gbDBRemoteSettings", "cbDBRemoteType", "1");
        row("gbDBRemoteSettings", "eDBRemotePort", "3306");
        row("gbInterface", "trSkinHUEOffset", "165");
        row("sPanel4", "trPeriodDay", "2");
        row("gbWorkTime", "eWorkTimeStart", "9:00:00");
        row("tabSMSNotifys", "eTimeSendSMS", "19:00:00");
        // Colours are stored as decimal numbers with red in the lowest byte. 15654092 is 0xEEDCCC,
        // so red is CC, green DC and blue EE; 8421631 on the next row is 0x8080FF, so red is FF
        // and the other two are 80.
        row("sGroupBox3", "bColorRecordComplete", "15654092");
        row("sGroupBox3", "bColorRecordCancel", "8421631");
        row("MAIN", "miShowDayPlanner", "1");
        row("MAIN", "miShowWorkTime", "0");
        // The same key name also stands under sPanel4 above, so section and key together identify
        // an entry in the file; the name alone does not.
        row("MAIN", "trPeriodDay", "2");
        row("MAIN", "SecurePassword", "");
        row("MAIN", "ExternalFontName", "As-Nova Regular");
        row("MAIN", "SplitMainOpened", "0");
        row("RECORD", "AutoCalculateTime", "0");
        row("SERVICES", "miColID", "0");
        row("SERVICES", "miColPrice", "1");
        row("SERVICES", "miColGender", "0");
        row("CLIENTS", "miColID", "0");
        row("CLIENTS", "miColBonuses", "1");
        row("gbPriceType", "cbPaymentECashbox", "0");
        row("gbFinancesClientRecords", "cbMainCashbox", "0");
        row("gbProducts", "cbCostCategoryForReciepts", "0");
        row("DB", "lastUserID", "1");
    }
    void firstStartWritesDefaults()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        Home home;
        home.startAndExit();
        const IniFile ini(home.ini());
        // Checked apart from the value because some rows expect an empty string, such as
        // eSalonInfo and SecurePassword. For those, comparing values alone could not tell a key
        // written empty from one that was left out.
        QVERIFY2(ini.hasKey(section, key), "the key is written");
        QCOMPARE(ini.value(section, key), value);
        // The database mode is kept by the radio buttons' keys; [DB] DBType is only read.
        QVERIFY(!ini.hasKey("DB", "DBType"));
    }

    void firstStartWritesEveryFile()
    {
        Home home;
        // Building the context must not create the folder; otherwise the checks below would not
        // show that the start and exit made it.
        QVERIFY(!QFileInfo::exists(home.file("Settings")));
        home.startAndExit();
        QVERIFY(home.msgs->entries.empty());

        const IniFile ini(home.ini());
        // Counts the settings kept as keys in settings.ini. The total checked below is 146, of
        // which four are memos and one is the template list, so this has to reach 141. Adding or
        // removing an entry in settingsList() means changing that total too.
        int inIni = 0;
        QStringList memos;
        // Goes through the store's own list, so a newly added setting is covered without touching
        // the loop: a memo needs its own text file, the template list is checked separately
        // further down, and the rest must be keys in settings.ini.
        for (const SettingDef &d : settingsList()) {
            if (d.kind == SettingKind::Memo) {
                memos << d.name;
                QVERIFY2(QFileInfo::exists(home.file(QString("Settings/%1.txt").arg(d.name))), d.name);
            } else if (d.kind != SettingKind::Templates) {
                QVERIFY2(ini.hasKey(d.section, d.name), d.name);
                ++inIni;
            }
        }
        // The documented 145, and the booking SMS text, which is kept rather than lost at exit.
        QCOMPARE(inIni + memos.size() + 1, 146);
        // Pins the order of the memos in settingsList() as well as their names, because the lists
        // are compared item by item.
        QCOMPARE(memos, (QStringList{"mRecordContent", "mSMSBirthday", "mSMSBirthdayAuto", "mClientSources"}));
        QVERIFY2(!ini.hasKey("DB", "Path"), "the database path is the user's to write");

        // Each memo line ends in CR LF, the last one included. A memo with no lines gives a file
        // of zero bytes, not a lone line end, as mClientSources shows next.
        QCOMPARE(readBytes(home.file("Settings/mRecordContent.txt")),
                 QString("[ТЕЛЕФОН] [СТОИМОСТЬ] р.\r\n[УСЛУГИ]\r\n[КОММЕНТАРИЙ]\r\n").toUtf8());
        QCOMPARE(readBytes(home.file("Settings/mClientSources.txt")), QByteArray());
        QVERIFY(QFileInfo::exists(home.file("Settings/SMSTemplates.dat")));
        QCOMPARE(readBytes(home.file("Settings/SMSTemplates.dat")), QByteArray());

        const IniFile widgets(home.ctx->paths.widgetsIni());
        QCOMPARE(widgets.value("OPTIONS", "ColumnLeft"), QString("1"));
        QCOMPARE(widgets.value("OPTIONS", "ColumnRight"), QString("1"));
        QCOMPARE(widgets.value("OPTIONS", "ColumnLeftWidth"), QString("325"));
        QCOMPARE(widgets.value("BONUSES", "Visible"), QString("1"));
        QCOMPARE(widgets.value("BONUSES", "Column"), QString("pWidgetsCenter"));
        QCOMPARE(widgets.value("FINANCES", "Column"), QString("pWidgetsLeft"));

        // A second start reads what the first wrote and writes the same again.
        const QByteArray first = readBytes(home.ini());
        home.startAndExit();
        QCOMPARE(readBytes(home.ini()), first);
    }

    void typedValuesOfTheDefaults()
    {
        Home home;
        // LoadSettings is not called on purpose: a store that has just been built must already
        // answer with the defaults, without reading or writing a file.
        SettingsStore s(*home.ctx);
        QVERIFY(s.flag("chUseReminders"));
        // The names of settings are looked up without regard to case.
        QVERIFY(s.flag("CHUSEREMINDERS"));
        QCOMPARE(s.index("cbCheckClientExistsMode"), 1);
        QCOMPARE(s.integer("eBirthdayCheckDays"), 5);
        QCOMPARE(s.time("eWorkTimeEnd"), QTime(21, 0));
        QCOMPARE(s.colour("bColorRecordComplete"), QColor(0xCC, 0xDC, 0xEE)); // 15654092 = 0xEEDCCC
        QCOMPARE(s.colour("bColorRecordCancel"), QColor(0xFF, 0x80, 0x80));
        QCOMPARE(s.lines("mRecordContent"), (QStringList{"[ТЕЛЕФОН] [СТОИМОСТЬ] р.", "[УСЛУГИ]", "[КОММЕНТАРИЙ]"}));
        QCOMPARE(s.text("eBonusSendSMSText"), QString("Вам зачислено [БОНУСЫ] бонусов. Всего бонусов [ВСЕГО БОНУСОВ]"));
        QCOMPARE(s.externalFontName(), QString("As-Nova Regular"));
        QCOMPARE(s.lastUserID(), 1);
        // fixedFlag takes the section too, because names such as miColID exist under both SERVICES
        // and CLIENTS.
        QVERIFY(s.fixedFlag("SERVICES", "miColName"));
        QVERIFY(!s.fixedFlag("SERVICES", "miColID"));
        QCOMPARE(s.localTimeoutSeconds(), 15);

        s.setColour("bColorRecordNonComplete", QColor(0x12, 0x34, 0x56));
        // Red goes in the lowest byte: 0x12, 0x34, 0x56 becomes 0x563412, stored as the decimal
        // text 5649426.
        QCOMPARE(s.text("bColorRecordNonComplete"), QString::number(0x563412));
        s.setTime("eTimeSendSMS", QTime(7, 5));
        // The hour is written without a leading zero while minutes and seconds have two digits,
        // the same form as the default 9:00:00.
        QCOMPARE(s.text("eTimeSendSMS"), QString("7:05:00"));
        s.setInteger("trPeriodDay", 9);
        QCOMPARE(s.integer("trPeriodDay"), 5); // the track bar's range is 0 to 5
    }

    // Separates what a getter returns from what the file holds. A value the program cannot use
    // reads as a default or as no selection, yet the text the user wrote must still be in the file
    // after a save, along with sections and keys the store does not know.
    void oddValuesLoadWithoutLossAndSaveBackUnchanged()
    {
        Home home;
        // Written by hand, in Windows-1251, with CR LF line ends.
        const QByteArray original =
            "[gbNotifyWindow]\r\n"
            "cbNotifyPosition=7\r\n"
            "chSoundNotify=0\r\n"
            "[tabBirthday]\r\n"
            "eBirthdayCheckDays=\xEF\xFF\xF2\xFC\r\n"                                      // пять
            "[gbSalonInfo]\r\n"
            "eSalonInfo=\xD1\xE0\xEB\xEE\xED \"\xA8\xEB\xEE\xF7\xEA\xE0\", \xF3\xEB. \xCC\xE8\xF0\xE0, \xE4. 5\r\n"
            "eSalonAddress=\"\xE2 \xEA\xE0\xE2\xFB\xF7\xEA\xE0\xF5\"\r\n"
            "eSalonSite=a=b; c\r\n"
            "[gbWorkTime]\r\n"
            "eWorkTimeStart=\xF3\xF2\xF0\xEE\r\n"                                          // утро
            "[sGroupBox3]\r\n"
            "bColorRecordCancel=-16777201\r\n"
            "[tabSMSru]\r\n"
            "cbSMSSenderList=3\r\n"
            "[tabNotify]\r\n"
            "CHUSEREMINDERS=0\r\n"
            "[Custom]\r\n"
            "Unknown=a, b, \"c\"\r\n"
            "[DB]\r\n"
            "Path=C:\\Salon\\DB.mdb\r\n";
        writeBytes(home.ini(), original);
        // The original is kept as parsed text to compare with later. The check goes section by
        // section and key by key instead of byte by byte, since a save may change the encoding and
        // add entries of its own.
        IniFile before;
        before.parse(IniFile::decode(original));

        SettingsStore s(*home.ctx);
        s.LoadSettings();
        QCOMPARE(s.index("cbNotifyPosition"), -1);    // beyond the four items: nothing selected
        QVERIFY(!s.flag("chSoundNotify"));
        QVERIFY(!s.flag("chUseReminders"));           // keys match whatever their case
        QCOMPARE(s.integer("eBirthdayCheckDays"), 5); // unreadable: the default
        QCOMPARE(s.text("eSalonInfo"), QString("Салон \"Ёлочка\", ул. Мира, д. 5"));
        // Quotes are part of the value and are not stripped on reading.
        QCOMPARE(s.text("eSalonAddress"), QString("\"в кавычках\""));
        // The line is split at its first equals sign, so later ones belong to the value, and a
        // semicolon inside a value does not start a comment.
        QCOMPARE(s.text("eSalonSite"), QString("a=b; c"));
        QCOMPARE(s.time("eWorkTimeStart"), QTime(9, 0));
        // The negative number is not taken as a colour, so the default 8421631 = 0x8080FF is
        // returned, while the file keeps -16777201.
        QCOMPARE(s.colour("bColorRecordCancel"), QColor(0xFF, 0x80, 0x80));
        // Unlike cbNotifyPosition, whose four items are fixed, this list is filled while the
        // program runs. An index cannot be judged before then and is kept as read.
        QCOMPARE(s.index("cbSMSSenderList"), 3);

        // What a bound window would echo back, before the sender list is filled, changes nothing.
        s.setIndex("cbSMSSenderList", -1);
        // The file says something unreadable here and the getter answers 5. Setting that same 5 is
        // therefore no change and must not replace the user's text.
        s.setInteger("eBirthdayCheckDays", 5);
        s.setIndex("cbNotifyPosition", -1);
        QVERIFY(s.SaveSettings());
        QVERIFY(s.SaveFinanceSettings());

        const QByteArray saved = readBytes(home.ini());
        QVERIFY(isUtf8(saved));
        const IniFile after(home.ini());
        for (const QString &section : before.sections()) {
            // A save adds the settings that the file lacked. Those must come after the user's own
            // keys, so just the first part of the new key list, as long as the old one, is
            // compared. The sections are compared the same way below.
            QCOMPARE(after.keys(section).mid(0, before.keys(section).size()), before.keys(section));
            for (const QString &key : before.keys(section))
                QCOMPARE(after.value(section, key), before.value(section, key));
        }
        QCOMPARE(after.sections().mid(0, before.sections().size()), before.sections());
    }

    void chosenSenderSurvivesStartsWithEmptyLists()
    {
        Home home;
        {
            SettingsStore s(*home.ctx);
            // Index 0 is used next to 2 because the first item is a real choice and must not be
            // confused with -1, nothing selected.
            s.setIndex("cbSMSSenderList", 2);
            s.setIndex("cbSMSCSenderList", 0);
            // Finance indexes have their own setter, load and save; SaveFinanceSettings has to be
            // called besides SaveSettings to keep this one.
            s.setFinanceIndex("cbMainCashbox", 4);
            s.setLastUserID(7);
            QVERIFY(s.SaveSettings());
            QVERIFY(s.SaveFinanceSettings());
        }
        // Two rounds, because the second one reads what the first one saved. A choice lost in the
        // first save would also be missing from then on.
        for (int start = 0; start < 2; ++start) {
            SettingsStore s(*home.ctx);
            s.LoadSettings();
            s.LoadFinanceSettings();
            // An empty list reports -1. The store has to take that as the list having no items
            // yet, not as the user clearing the choice, or each start would wipe the saved sender.
            s.setIndex("cbSMSSenderList", -1); // the lists are refilled at start-up
            s.setIndex("cbSMSCSenderList", -1);
            QVERIFY(s.SaveSettings());
            QVERIFY(s.SaveFinanceSettings());
        }
        SettingsStore s(*home.ctx);
        s.LoadSettings();
        s.LoadFinanceSettings();
        QCOMPARE(s.index("cbSMSSenderList"), 2);
        QCOMPARE(s.index("cbSMSCSenderList"), 0);
        QCOMPARE(s.financeIndex("cbMainCashbox"), 4);
        QCOMPARE(s.lastUserID(), 7);
    }

    void memosRoundTrip()
    {
        Home home;
        // The blank line in the middle must not be dropped or merged with its neighbours.
        const QStringList content{"[ИМЯ КЛИЕНТА], \"VIP\"", "", "[УСЛУГИ]; [ТОВАРЫ]"};
        // The last item is empty on purpose. The file then ends in two line ends, and reading may
        // take off just the final one: removing both would give two items instead of three.
        const QStringList sources{"Instagram", "Рекомендация подруги", ""};
        {
            SettingsStore s(*home.ctx);
            s.setLines("mRecordContent", content);
            s.setLines("mClientSources", sources);
            QVERIFY(s.SaveSettings());
        }
        QCOMPARE(readBytes(home.file("Settings/mRecordContent.txt")),
                 QString("[ИМЯ КЛИЕНТА], \"VIP\"\r\n\r\n[УСЛУГИ]; [ТОВАРЫ]\r\n").toUtf8());
        // A memo file of an older version, in Windows-1251 without a final line end.
        writeBytes(home.file("Settings/mSMSBirthday.txt"), "\xCC\xE0\xF1\xF2\xE5\xF0 \xC8\xF0\xE8\xED\xE0\r\nok");
        {
            SettingsStore s(*home.ctx);
            s.LoadSettings();
            QCOMPARE(s.lines("mRecordContent"), content);
            QCOMPARE(s.lines("mClientSources"), sources);
            // The last line counts although no line end follows it, and the older encoding is
            // recognised on reading.
            QCOMPARE(s.lines("mSMSBirthday"), (QStringList{"Мастер Ирина", "ok"}));
            // For a memo, text() returns the lines joined with a plain line feed, without the CR
            // LF used in the file and without a final line end.
            QCOMPARE(s.text("mRecordContent"), content.join('\n'));
        }
        // Without its file a memo has its design lines again, even with settings.ini present.
        QVERIFY(QFile::remove(home.file("Settings/mRecordContent.txt")));
        SettingsStore s(*home.ctx);
        s.LoadSettings();
        // The three design lines replace the two-entry file content with its blank line, which
        // shows that nothing of the old memo was remembered elsewhere.
        QCOMPARE(s.lines("mRecordContent").size(), 3);
        QCOMPARE(s.lines("mRecordContent").first(), QString("[ТЕЛЕФОН] [СТОИМОСТЬ] р."));
    }

    void cipherRoundTrips_data()
    {
        QTest::addColumn<QString>("plain");
        // The first four rows are 0, 1, 2 and 3 bytes long, which covers each remainder of a
        // division by three, the group size the cipher works in. The Cyrillic rows take two bytes
        // a letter in UTF-8, so length in characters and length in bytes differ.
        QTest::newRow("empty") << "";
        QTest::newRow("one byte") << "a";
        QTest::newRow("two bytes") << "ab";
        QTest::newRow("three bytes") << "abc";
        QTest::newRow("cyrillic") << "пароль";
        QTest::newRow("ini characters") << "p=a;s s[x]\"q\", %|";
        QTest::newRow("long") << QString("салон-").repeated(40);
    }
    void cipherRoundTrips()
    {
        QFETCH(QString, plain);
        const QString enciphered = EncryptText(plain);
        const qsizetype bytes = plain.toUtf8().size();
        // Three bytes become four symbols, and a remainder of one or two bytes becomes two or
        // three symbols, with no padding. One byte gives 2 symbols, two give 3, three give 4. The
        // long row has 11 * 40 = 440 bytes: 146 full groups give 584, the two bytes left over give
        // 3, together 587.
        QCOMPARE(enciphered.size(), bytes / 3 * 4 + (bytes % 3 ? bytes % 3 + 1 : 0));
        // The result is stored as a bare value in settings.ini, so it has to be printable ASCII
        // without blanks and without the characters that mean something in an ini line.
        for (QChar c : enciphered)
            QVERIFY2(c.unicode() > 0x20 && c.unicode() < 0x7F && c != '=' && c != ';' && c != '"', qPrintable(enciphered));
        // An empty text enciphers to an empty text whatever the key, and an empty string is
        // contained in any other, so neither check below would make sense for it.
        if (!plain.isEmpty()) {
            // One or two letters could turn up in the enciphered text by chance, so this check
            // starts at three characters.
            if (plain.size() > 2)
                QVERIFY(!enciphered.contains(plain));
            QVERIFY(EncryptText(plain, 0x1234) != enciphered);
        }
        bool ok = false;
        QCOMPARE(DecryptText(enciphered, kSettingsCipherKey, &ok), plain);
        QVERIFY(ok);
    }

    void cipherRefusesWhatItNeverWrote()
    {
        // Six Cyrillic letters are 12 bytes and so 16 symbols. One more symbol makes 17, which
        // leaves a group of a single symbol: it carries 6 bits, fewer than a byte needs.
        const QString good = EncryptText("секрет");
        bool ok = true;
        QVERIFY(DecryptText(good + "Q", kSettingsCipherKey, &ok).isEmpty()); // one symbol cannot hold a byte
        QVERIFY(!ok);
        QString bad = good;
        // The exclamation mark is not a symbol the cipher uses. One such character makes the whole
        // text refused, with an empty result and not a partly deciphered one.
        bad[1] = '!';
        QVERIFY(DecryptText(bad, kSettingsCipherKey, &ok).isEmpty());
        QVERIFY(!ok);
    }

    void programPasswordRoundTripsThroughTheFile()
    {
        Home home;
        // Chosen with an equals sign, a semicolon, quotes, a blank and non-Latin letters, all of
        // which must come back intact from an ini file.
        const QString password = "Ёлка=2024; \"тайна\"";
        {
            SettingsStore s(*home.ctx);
            s.setProgramPassword(password);
            // The copy in vars follows the setter at once, before anything is saved.
            QCOMPARE(home.ctx->vars.ProgramPassword, password);
            QVERIFY(s.SaveSettings());
        }
        const QString stored = IniFile(home.ini()).value("MAIN", "SecurePassword");
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains("тайна"));
        QCOMPARE(stored, EncryptText(password));

        // A second home receives nothing but the enciphered text, so deciphering cannot depend on
        // the folder or the context in which the password was set.
        Home other;
        // toLatin1 loses nothing here because the enciphered text is plain ASCII.
        writeBytes(other.ini(), "[MAIN]\r\nSecurePassword=" + stored.toLatin1() + "\r\n");
        SettingsStore s(*other.ctx);
        s.LoadSettings();
        QCOMPARE(s.programPassword(), password);
        QCOMPARE(other.ctx->vars.ProgramPassword, password);

        s.setProgramPassword(QString());
        QVERIFY(s.SaveSettings());
        // The fallback "missing" tells a key that is present and empty from one that is absent.
        // Clearing the password must write the empty value.
        QCOMPARE(IniFile(other.ini()).value("MAIN", "SecurePassword", "missing"), QString());
    }

    void changesEmitAndProgramWideCopiesFollow()
    {
        Home home;
        writeBytes(home.ini(), "[gbDebug]\nchDebugMode=1\n[gbDBLocalSettings]\nchDBOptimize=0\n"
                               "[sScrollBox1]\ngbModuleBonuses=1\n[sTabSheet1]\ncbCurrentSMSService=1\n"
                               "[tabSMSru]\neSMSAPIid=key-1\n");
        SettingsStore s(*home.ctx);
        // The spy is attached before the load, so it also records the signals that the load itself
        // sends.
        QSignalSpy spy(&s, &SettingsStore::changed);
        s.LoadSettings();
        QStringList names;
        for (const auto &args : spy)
            names << args.at(0).toString();
        // Sorted because the order of the signals is not part of what is promised. The comparison
        // is case-sensitive, which puts chDBOptimize before chDebugMode.
        names.sort();
        // One signal for each setting whose value in the file differs from the default, and none
        // for the settings the file does not mention.
        QCOMPARE(names, (QStringList{"cbCurrentSMSService", "chDBOptimize", "chDebugMode", "eSMSAPIid", "gbModuleBonuses"}));
        // A reference, not a copy, so the checks further down see what the setters have changed in
        // the meantime.
        const Vars &v = home.ctx->vars;
        QVERIFY(v.DebugMode);
        QVERIFY(!v.DBOptimize);
        QVERIFY(v.BonusProgrammeOn);
        QCOMPARE(v.CurrentSMSService, QString("SMSC"));
        QCOMPARE(v.SMSRuApiId, QString("key-1"));

        spy.clear();
        s.setFlag("chDebugMode", false);
        s.setFlag("chDebugMode", false);
        s.setIndex("cbCurrentSMSService", 0);
        s.setText("eSMSAPIid", "key-2");
        // Four calls but three signals: the second setFlag sets the value already held and stays
        // silent.
        QCOMPARE(spy.size(), 3);
        QVERIFY(!v.DebugMode);
        QCOMPARE(v.CurrentSMSService, QString("SMSru"));
        QCOMPARE(v.SMSRuApiId, QString("key-2"));

        // A line break cannot reach the file and forge a section there.
        s.setText("eSalonInfo", "Салон\n[DB]\nPath=/tmp/x");
        QVERIFY(s.SaveSettings());
        const IniFile ini(home.ini());
        QVERIFY(!ini.hasKey("DB", "Path"));
        // Each line break has become one blank, so the whole text stays on one line as the value
        // of its own key.
        QCOMPARE(ini.value("gbSalonInfo", "eSalonInfo"), QString("Салон [DB] Path=/tmp/x"));
    }

    void radioButtonsOfOneGroupExcludeEachOther()
    {
        Home home;
        // Both ticked in the file: the later one wins, as when the buttons are ticked in turn.
        writeBytes(home.ini(), "[sGroupBox3]\nrbPlannerItemsColorStatus=1\nrbPlannerItemsColorCustom=1\n");
        SettingsStore s(*home.ctx);
        s.LoadSettings();
        QVERIFY(!s.flag("rbPlannerItemsColorStatus"));
        QVERIFY(s.flag("rbPlannerItemsColorCustom"));

        // Ticking one button clears the other in the same group, so the caller does not have to
        // untick it.
        s.setFlag("rbPlannerItemsColorStatus", true);
        QVERIFY(s.flag("rbPlannerItemsColorStatus"));
        QVERIFY(!s.flag("rbPlannerItemsColorCustom"));
        QVERIFY(s.flag("rbRecordContentUseSeparator")); // another group is untouched
    }

    void databaseModeAppliesAtTheNextStart_data()
    {
        // The rows together fix the order of precedence: the switch wins over everything in the
        // file, then DBType, then the radio buttons, and without any of them the mode is LOCAL.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("forceRemote");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first start") << QByteArray() << false << "LOCAL";
        QTest::newRow("switch") << QByteArray() << true << "REMOTE";
        QTest::newRow("switch beats local")
            << QByteArray("[gbDBSourceType]\nrbDBDestinationLocal=1\n[DB]\nDBType=LOCAL\n") << true << "REMOTE";
        QTest::newRow("remote chosen")
            << QByteArray("[gbDBSourceType]\nrbDBDestinationLocal=0\nrbDBDestinationRemote=1\n") << false << "REMOTE";
        QTest::newRow("DBType written by hand") << QByteArray("[DB]\nDBType=REMOTE\n") << false << "REMOTE";
        QTest::newRow("DBType decides")
            << QByteArray("[gbDBSourceType]\nrbDBDestinationRemote=1\n[DB]\nDBType=LOCAL\n") << false << "LOCAL";
    }
    void databaseModeAppliesAtTheNextStart()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, forceRemote);
        QFETCH(QString, expected);
        Home home;
        // An empty column stands for no settings file at all, not for an empty one.
        if (!file.isEmpty())
            writeBytes(home.ini(), file);
        SettingsStore s(*home.ctx);
        s.LoadSettings();
        s.applyToVars(forceRemote);
        QCOMPARE(home.ctx->vars.DBType, expected);
    }

    void databaseModeChosenNowIsUsedNextTime()
    {
        Home home;
        {
            SettingsStore s(*home.ctx);
            s.LoadSettings();
            s.applyToVars();
            s.setFlag("rbDBDestinationRemote", true);
            QVERIFY(!s.flag("rbDBDestinationLocal"));
            // databaseMode() tells what is chosen now, while vars.DBType holds what applyToVars
            // took at the start and stays as it is until applyToVars runs again.
            QCOMPARE(s.databaseMode(), QString("REMOTE"));
            QCOMPARE(home.ctx->vars.DBType, QString("LOCAL")); // the open connection is not switched
            QVERIFY(s.SaveSettings());
        }
        // DBType must stay out of the file. It takes precedence over the radio buttons, so a saved
        // LOCAL would cancel the choice of the remote database at the next start.
        QVERIFY(!IniFile(home.ini()).hasKey("DB", "DBType"));
        QCOMPARE(IniFile(home.ini()).value("gbDBSourceType", "rbDBDestinationRemote"), QString("1"));
        SettingsStore s(*home.ctx);
        s.LoadSettings();
        s.applyToVars();
        QCOMPARE(home.ctx->vars.DBType, QString("REMOTE"));
    }

    void remoteConnectionValuesComeFromTheStore()
    {
        Home home;
        writeBytes(home.ini(), "[gbDBRemoteSettings]\ncbDBRemoteType=1\neDBRemoteHost= 10.0.0.5 \neDBRemotePort=3307\n"
                               "eDBRemoteUsername=salon\neDBRemotePassword=p,a;s=s\"\neDBRemoteDBName=velvena\n"
                               "[gbDBLocalSettings]\neDBLocalTimeout=40\n");
        SettingsStore s(*home.ctx);
        s.LoadSettings();
        RemoteDbParams p = s.remoteParams();
        // Blanks around the host are dropped when the parameters are put together. The password
        // keeps its comma, semicolon, equals sign and quote exactly.
        QCOMPARE(p.host, QString("10.0.0.5"));
        QCOMPARE(p.port, 3307);
        QCOMPARE(p.user, QString("salon"));
        QCOMPARE(p.password, QString("p,a;s=s\""));
        QCOMPARE(p.database, QString("velvena"));
        QCOMPARE(s.localTimeoutSeconds(), 40);
        // setText accepts any text, so the check happens on reading: what is not a number gives
        // the default of 15 seconds.
        s.setText("eDBLocalTimeout", "не число");
        QCOMPARE(s.localTimeoutSeconds(), 15);

        home.ctx->vars.builtInRemote = {"db.example.org", 3310, "owner", "secret", "main"};
        // Type 0 takes the values from vars.builtInRemote and ignores the ones in the store; type
        // 1, used above, takes the store's.
        s.setIndex("cbDBRemoteType", 0);
        p = s.remoteParams();
        QCOMPARE(p.host, QString("db.example.org"));
        QCOMPARE(p.port, 3310);
        QCOMPARE(p.user, QString("owner"));
    }

    void remoteStartConnectsWithTheStoresValues()
    {
        Home home;
        SettingsStore s(*home.ctx);
        s.LoadSettings();
        // Typed in this run and not saved yet: only the store knows them.
        s.setText("eDBRemoteHost", "127.0.0.1");
        s.setInteger("eDBRemotePort", 1);
        s.setText("eDBRemoteUsername", "salon");
        s.setText("eDBRemoteDBName", "velvena_test");
        // Forces the remote mode for this run although the radio buttons still say local.
        s.applyToVars(true);
        T_DB &db = home.ctx->createDataModule();
        s.connectDataModule(db);
        QVERIFY(!db.LoadDB()); // nothing listens on port 1
        const QString errors = QString::fromUtf8(readBytes(home.ctx->paths.errorsFile()));
        // The failed connection is logged as user@host:port/database, so the log shows which
        // values reached the data module without needing a server.
        QVERIFY2(errors.contains("salon@127.0.0.1:1/velvena_test"), qPrintable(errors));
    }

    void smsTemplatesRoundTrip()
    {
        Home home;
        // The second item carries the separators of the list file, an equals sign and a vertical
        // bar, and a line break inside its text. They have to come back as part of the fields and
        // must not split the entry.
        const QList<SmsTemplate> list{
            {"Акция.txt", "Акция", SettingsStore::shortTemplateText("Скидка 50% на маникюр до конца месяца!"), true},
            {"a=b.txt", "Имя | с чертой", "Текст | с чертой\nи строкой", false},
        };
        // The first 30 characters are kept and three dots added, 33 in all. A text of exactly 30
        // characters, as in the next check, stays whole and gets no dots.
        QCOMPARE(list[0].shortText, QString("Скидка 50% на маникюр до конца...")); // 30 characters and "..."
        QCOMPARE(SettingsStore::shortTemplateText(QString(30, 'x')), QString(30, 'x'));
        {
            SettingsStore s(*home.ctx);
            s.setSmsTemplates(list);
            QVERIFY(s.SaveSettings());
            // The templates are spread over three places with a save for each: SaveSettings writes
            // SMSTemplates.dat, this call writes the list of file names, and saveTemplateText
            // writes the full text of one template.
            QVERIFY(s.saveTemplateFileList());
            QVERIFY(s.saveTemplateText("Акция.txt", "Скидка 50%\nна маникюр"));
            // A name that leads out of the templates folder is refused for writing, and further
            // down reading it gives an empty text.
            QVERIFY(!s.saveTemplateText("../settings.ini", "x"));
        }
        // Two items give exactly two line ends, so the line break inside the second template is
        // not written as it is.
        QCOMPARE(readBytes(home.file("Settings/SMSTemplates.dat")).count("\r\n"), 2);
        QCOMPARE(readBytes(home.file("Settings/SMSTemplates.txt")), QString("Акция.txt\r\na=b.txt\r\n").toUtf8());
        // Line feeds become CR LF on the way to disk, but no final line end is added, unlike in a
        // memo file.
        QCOMPARE(readBytes(home.file("Settings/SMS Templates/Акция.txt")), QString("Скидка 50%\r\nна маникюр").toUtf8());

        SettingsStore s(*home.ctx);
        s.LoadSettings();
        s.LoadSettings(); // loading twice gives one item per line, not two
        QCOMPARE(s.smsTemplates(), list);
        QCOMPARE(s.templateText("Акция.txt"), QString("Скидка 50%\nна маникюр"));
        QCOMPARE(s.templateText("../settings.ini"), QString());

        // A list of an older version; the settings file itself is gone (reset by hand).
        QVERIFY(QFile::remove(home.ini()));
        writeBytes(home.file("Settings/SMSTemplates.dat"),
                   QString("Привет.txt=Привет|Здравствуйте, [ИМЯ]!|1\r\nСтарый.txt=Старый|Текст|0\r\n\r\n").toUtf8());
        // The older list has no escapes and ends in an empty line, which must not turn into a
        // third item. The list is also read although settings.ini is absent.
        SettingsStore old(*home.ctx);
        old.LoadSettings();
        const QList<SmsTemplate> expected{{"Привет.txt", "Привет", "Здравствуйте, [ИМЯ]!", true},
                                          {"Старый.txt", "Старый", "Текст", false}};
        QCOMPARE(old.smsTemplates(), expected);
    }

    void desktopLayoutRoundTrips()
    {
        Home home;
        DesktopLayout layout = DesktopLayout::design();
        layout.columns[2].visible = false;
        layout.columns[1].width = 640;
        // Changes the order of the widgets and not just their properties; the order has to survive
        // the save as well.
        std::swap(layout.widgets[0], layout.widgets[5]); // NEWS to the top, FINANCES down
        layout.widgets[0].column = "pWidgetsLeft";
        layout.widgets[7].visible = false;
        {
            SettingsStore s(*home.ctx);
            s.setDesktopLayout(layout);
            QVERIFY(s.SaveSettings());
        }
        SettingsStore s(*home.ctx);
        s.LoadSettings();
        QCOMPARE(s.desktopLayout(), layout);

        // A column that names no panel leaves the widget where it is.
        writeBytes(home.ctx->paths.widgetsIni(), "[INFO]\nColumn=pNowhere\nVisible=0\n");
        // The file now names INFO alone. A widget named there comes before the ones that are not,
        // and an unknown column leaves it in its design column, while the Visible key beside it
        // still applies.
        SettingsStore again(*home.ctx);
        again.LoadSettings();
        const DesktopLayout l = again.desktopLayout();
        QCOMPARE(l.widgets.front().section, QString("INFO"));
        QCOMPARE(l.widgets.front().column, QString("pWidgetsCenter"));
        QVERIFY(!l.widgets.front().visible);
    }

    void resetReturnsDefaultsAndIsNotUndoneAtExit()
    {
        Home home;
        {
            SettingsStore s(*home.ctx);
            s.setFlag("chUseReminders", false);
            s.setFlag("chDebugMode", true);
            s.setText("eSalonInfo", "Бархат");
            s.setFinanceIndex("cbMainCashbox", 3);
            s.setProgramPassword("1234");
            s.setLines("mClientSources", {"Сайт"});
            QVERIFY(s.SaveSettings());
            QVERIFY(s.SaveFinanceSettings());
        }
        // Path and Custom are written straight into the file, since the store has no setter for
        // them. This stands for a user editing settings.ini by hand.
        IniFile edited(home.ini());
        edited.setValue("DB", "Path", "/srv/salon/DB.mdb");
        edited.setValue("Custom", "Key", "1");
        QVERIFY(edited.save(home.ini()));
        const QByteArray before = readBytes(home.ini());

        SettingsStore s(*home.ctx);
        s.LoadSettings();
        s.LoadFinanceSettings();
        // The recording sink replies to the next question from this list; false declines the
        // reset. Nothing may change then, neither the file nor the values in vars.
        home.msgs->answers = {false};
        QVERIFY(!s.ResetSettings());
        QCOMPARE(readBytes(home.ini()), before);
        QVERIFY(home.ctx->vars.DebugMode);

        home.msgs->answers = {true};
        QVERIFY(s.ResetSettings());
        QVERIFY(home.msgs->contains(-1, "Вы действительно хотите сбросить все настройки?"));
        QVERIFY(home.msgs->contains(MsgInfo, "Все настройки успешно сброшены в значения по умолчанию!"));
        QVERIFY(s.flag("chUseReminders"));
        QVERIFY(!home.ctx->vars.DebugMode);
        QCOMPARE(s.text("eSalonInfo"), QString());
        // The reset must reach the finance values too, although they are loaded and saved by calls
        // of their own.
        QCOMPARE(s.financeIndex("cbMainCashbox"), 0);

        // Exit saves what the store holds now.
        QVERIFY(s.SaveSettings());
        QVERIFY(s.SaveFinanceSettings());
        const IniFile ini(home.ini());
        QCOMPARE(ini.value("tabNotify", "chUseReminders"), QString("1"));
        QCOMPARE(ini.value("gbDebug", "chDebugMode"), QString("0"));
        QCOMPARE(ini.value("gbFinancesClientRecords", "cbMainCashbox"), QString("0"));
        // Not everything goes back. Unknown sections are dropped, but the database path, the
        // program password and the list of client sources survive the reset.
        QVERIFY(!ini.hasSection("Custom"));
        QCOMPARE(ini.value("DB", "Path"), QString("/srv/salon/DB.mdb"));
        QCOMPARE(ini.value("MAIN", "SecurePassword"), EncryptText("1234"));
        QCOMPARE(s.programPassword(), QString("1234"));
        QCOMPARE(s.lines("mClientSources"), QStringList{"Сайт"});
    }

    void failedSaveIsReportedAndKeepsThePreviousFile()
    {
        Home home;
        SettingsStore s(*home.ctx);
        QVERIFY(s.SaveSettings());
        const QByteArray before = readBytes(home.ini());
        // The file has to be larger than the limit set below; a smaller one would fit, the save
        // would succeed and the test would show nothing.
        QVERIFY(before.size() > 4096);

        // A full disk: no file may grow beyond 4 KB while the store saves.
        s.setText("eSalonInfo", "Новое название");
        // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored, the write returns an error that the store can handle.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        // Just the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again afterwards.
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool ok = s.SaveSettings();
        // A write far beyond the limit comes back short instead of failing: still refused.
        const bool bigWritten = WriteFileAtomically(home.ini(), QByteArray(100000, 'x'));
        // The limit and the handler are restored before anything is checked. A failing QVERIFY
        // returns at once and would otherwise leave the limit in force for the tests that follow,
        // which is why both results are kept in variables.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!ok);
        QVERIFY(!bigWritten);
        QCOMPARE(readBytes(home.ini()), before);
        // The pattern would also match a temporary file named after settings.ini, so a failed save
        // must clean up after itself.
        QCOMPARE(QDir(home.file("Settings")).entryList({"settings.ini*"}, QDir::Files), QStringList{"settings.ini"});
        QVERIFY(s.lastError().contains("settings.ini"));
        // One warning for the one failed SaveSettings. The direct call to WriteFileAtomically
        // reports through its return value and shows no message.
        QCOMPARE(home.msgs->texts(MsgWarning).size(), 1);
        QVERIFY(home.msgs->texts(MsgWarning).first().startsWith("Не удалось сохранить настройки!"));
        QVERIFY(QString::fromUtf8(readBytes(home.ctx->paths.errorsFile())).contains("Не удалось сохранить настройки"));

        // Once the disk has room, the same store saves what it holds.
        QVERIFY(s.SaveSettings());
        QCOMPARE(IniFile(home.ini()).value("gbSalonInfo", "eSalonInfo"), QString("Новое название"));
    }

    void settingsFolderThatCannotBeMadeIsReported()
    {
        Home home;
        // A plain file takes the name that the folder needs, so the folder cannot be created. The
        // load copes with that silently, and the two saves each give one warning.
        writeBytes(home.file("Settings"), "not a folder");
        SettingsStore s(*home.ctx);
        s.LoadSettings();
        QVERIFY(!s.SaveSettings());
        QVERIFY(!s.SaveFinanceSettings());
        QCOMPARE(home.msgs->texts(MsgWarning).size(), 2);
    }

    void handWrittenIniLinesSurviveASave_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("keptLines"); // lines that must come back from a save

        QTest::newRow("header with a comment")
            << "[gbDebug] ; отладка\nchDebugMode=1\n" << "gbDebug" << "chDebugMode" << "1"
            << QStringList{"[gbDebug] ; отладка"};
        QTest::newRow("lines before the first section")
            << "; settings of the salon\nstray=1\n[DB]\nPath=/data/DB.mdb\n" << "DB" << "Path" << "/data/DB.mdb"
            << QStringList{"; settings of the salon", "stray=1"};
        QTest::newRow("comment and text without a key inside a section")
            << "[MAIN]\n; кто это писал\nпросто текст\nExternalFontName=Arial\n" << "MAIN" << "ExternalFontName" << "Arial"
            << QStringList{"; кто это писал", "просто текст"};
        QTest::newRow("a key twice: the first is read, both stay")
            << "[DB]\nlastUserID=3\nLastUserId=7\n" << "DB" << "lastUserID" << "3"
            << QStringList{"lastUserID=3", "LastUserId=7"};
        QTest::newRow("blanks around a key are trimmed, the value keeps its own")
            << "[MAIN]\n  ExternalFontName =  As-Nova Regular  \n" << "MAIN" << "ExternalFontName" << "  As-Nova Regular  "
            << QStringList{"ExternalFontName=  As-Nova Regular  "};
        // The line is kept as text and does not open a section, so lastUserID still belongs to DB.
        // Were it read as a header, the key would be found under MAIN instead.
        QTest::newRow("text after a header that is not a comment is no header")
            << "[DB]\n[MAIN] x\nlastUserID=5\n" << "DB" << "lastUserID" << "5" << QStringList{"[MAIN] x"};
    }
    void handWrittenIniLinesSurviveASave()
    {
        QFETCH(QString, text);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QFETCH(QStringList, keptLines);
        IniFile ini;
        // The parser is tried alone first, so that a failure here points at IniFile and a failure
        // further down at the store or the save.
        ini.parse(text);
        QCOMPARE(ini.value(section, key), expected);

        // Through the store: a load and a save keep every line it does not own.
        Home home;
        writeBytes(home.ini(), text.toUtf8());
        home.startAndExit();
        const IniFile saved(home.ini());
        QCOMPARE(saved.value(section, key), expected);
        // Whole lines are compared, not parts of the text, so a kept line must come back without
        // anything added before or after it.
        const QStringList lines = QString::fromUtf8(readBytes(home.ini())).split('\n');
        for (const QString &line : keptLines)
            QVERIFY2(lines.contains(line), qPrintable(line));
        // And a second round changes nothing more.
        const QByteArray once = readBytes(home.ini());
        home.startAndExit();
        QCOMPARE(readBytes(home.ini()), once);
    }

    // A password may begin or end with blanks; the next start must connect with the same one.
    void valuesWithBlanksComeBackExactly()
    {
        // Blanks at both ends here, a blank and a tab at the start below, and one blank at the end
        // of the third value: trimming at either side would show.
        const QString dbPassword = "  пароль с пробелами ";
        const QString smscPassword = " \tsecret";
        const QString apiId = "id ";
        Home home;
        {
            SettingsStore s(*home.ctx);
            s.LoadSettings();
            s.setText("eDBRemotePassword", dbPassword);
            s.setText("eSMSCPassword", smscPassword);
            s.setText("eSMSAPIid", apiId);
            QVERIFY(s.SaveSettings());
        }
        home.startAndExit(); // a whole start and exit in between
        SettingsStore s(*home.ctx);
        s.LoadSettings();
        QCOMPARE(s.text("eDBRemotePassword"), dbPassword);
        QCOMPARE(s.remoteParams().password, dbPassword);
        QCOMPARE(s.text("eSMSCPassword"), smscPassword);
        QCOMPARE(s.text("eSMSAPIid"), apiId);
        // The data module reads the connection parameters from the file by a route of its own.
        // Both routes must give the same password, blanks included.
        QCOMPARE(T_DB::remoteParamsFrom(IniFile(home.ini()), *home.ctx).password, dbPassword);
    }

    // settings.ini holds the database and gateway passwords: nobody but its owner reads it, also
    // when an older program left it readable by everyone.
    void settingsFileIsReadableByItsOwnerOnly()
    {
        Home home;
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // Returns the permission bits, or -1 when the file is missing, a value that cannot be
        // mistaken for a mode.
        auto mode = [&] {
            struct stat st {};
            return ::stat(QFile::encodeName(home.ini()).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        {
            SettingsStore s(*home.ctx);
            s.setText("eDBRemotePassword", "secret");
            QVERIFY(s.SaveSettings());
        }
        QCOMPARE(mode(), 0600);

        // Recreates a file that others may read. The check on the next line makes sure that the
        // loose mode really took effect before the store is asked to tighten it.
        QVERIFY(QFile::setPermissions(home.ini(), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QCOMPARE(mode(), 0644);
        SettingsStore s(*home.ctx);
        s.LoadSettings();
        QVERIFY(s.SaveFinanceSettings()); // the exit's save, which only touches the finance keys
        QCOMPARE(mode(), 0600);
        QVERIFY(s.SaveSettings());
        QCOMPARE(mode(), 0600);
        QCOMPARE(IniFile(home.ini()).value("gbDBRemoteSettings", "eDBRemotePassword"), QString("secret"));
    }

    // Every start saves the settings: files that would come out the same are left as they are
    // (no rewrite, no flush to the disk), and any difference, a link in a file's place among
    // them, still gets a file of the program's own.
    void unchangedSettingsAreNotWrittenAgain()
    {
        Home home;
        // Uses lstat, which looks at a link itself and not at its target. A file replaced by a new
        // one has a new inode number, since the old file still exists while the new one is made;
        // an untouched file keeps its number.
        auto inode = [](const QString &path) {
            struct stat st {};
            return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_ino) : qint64(-1);
        };
        const QString templates = home.ctx->paths.file("Settings/SMSTemplates.dat");
        SettingsStore s(*home.ctx);
        s.LoadSettings();
        QVERIFY(s.SaveSettings());
        const qint64 ini = inode(home.ini()), dat = inode(templates);
        // Guards the comparisons below: if both files were missing, -1 would equal -1 and they
        // would pass for nothing.
        QVERIFY(ini > 0 && dat > 0);
        QVERIFY(s.SaveSettings());
        QCOMPARE(inode(home.ini()), ini);
        QCOMPARE(inode(templates), dat);

        s.setText("eDBRemotePassword", "changed");
        QVERIFY(s.SaveSettings());
        QVERIFY(inode(home.ini()) != ini);
        QCOMPARE(IniFile(home.ini()).value("gbDBRemoteSettings", "eDBRemotePassword"), QString("changed"));
        // Each file is judged separately, so a changed setting does not cause the template list to
        // be rewritten.
        QCOMPARE(inode(templates), dat);

        // The same bytes behind a link: the link goes, the file it led to stays as it was.
        const QString elsewhere = home.ctx->paths.file("elsewhere.ini");
        QVERIFY(QFile::copy(home.ini(), elsewhere));
        QVERIFY(QFile::remove(home.ini()));
        QVERIFY(QFile::link(elsewhere, home.ini()));
        QVERIFY(s.SaveSettings());
        QVERIFY(!QFileInfo(home.ini()).isSymLink());
        QCOMPARE(IniFile(home.ini()).value("gbDBRemoteSettings", "eDBRemotePassword"), QString("changed"));
        QVERIFY(inode(elsewhere) > 0 && inode(elsewhere) != inode(home.ini()));
    }

    // A stray carriage return reads as a save writes it: the value read is the value that comes
    // back after a save, and after the next.
    void strayCarriageReturnsReadAsTheyAreSaved_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // A run of carriage returns before a line end, or at the end of the file, is dropped along
        // with it. One inside a value turns into a blank, as the third row shows.
        QTest::newRow("before the line end") << QByteArray("[DB]\r\nPassword=a=b\r\r\nUser=u\r\n") << "a=b";
        QTest::newRow("at the end of the file") << QByteArray("[DB]\nPassword=a=b\r\r") << "a=b";
        QTest::newRow("inside the value") << QByteArray("[DB]\nPassword=a\rb\n") << "a b";
        QTest::newRow("blanks kept, returns dropped") << QByteArray("[DB]\nPassword= x \r\r\r\n") << " x ";
    }
    void strayCarriageReturnsReadAsTheyAreSaved()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        writeBytes(path, bytes);
        IniFile ini(path);
        QCOMPARE(ini.value("DB", "Password"), expected);
        // The reading alone is not enough: the value must be the same before the save and after
        // it, and the second save must produce the same bytes as the first.
        QVERIFY(ini.save(path));
        const QByteArray once = readBytes(path);
        const IniFile again(path);
        QCOMPARE(again.value("DB", "Password"), expected);
        QVERIFY(again.save(path));
        QCOMPARE(readBytes(path), once);
        QVERIFY(!once.contains('\r'));
    }

    // Links planted at the settings files' names are replaced by the save, which leaves what they
    // point to alone; the new files are their owner's alone.
    void settingsFilesReplaceLinksInTheirPlace()
    {
        Home home;
        QTemporaryDir elsewhere;
        // The folder is made up front because the links have to exist before the store gets to
        // create it.
        QDir().mkpath(home.ctx->paths.settingsDir());
        for (const QString &file : {home.ini(), home.ctx->paths.widgetsIni()}) {
            const QString victim = elsewhere.filePath(QFileInfo(file).fileName());
            writeBytes(victim, "[X]\nnot=yours\n");
            QVERIFY(QFile::link(victim, file));
        }
        home.startAndExit();
        for (const QString &file : {home.ini(), home.ctx->paths.widgetsIni()}) {
            QCOMPARE(readBytes(elsewhere.filePath(QFileInfo(file).fileName())), QByteArray("[X]\nnot=yours\n"));
            QVERIFY2(!QFileInfo(file).isSymLink(), qPrintable(file));
            QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
            // These are Qt's permission flags, written in hexadecimal, not an octal mode. The mask
            // 0x0777 covers the user, group and other digits, and 0x0600 means that the user may
            // read and write while the other two have no rights.
            QCOMPARE(int(QFile::permissions(file) & 0x0777), 0x0600);
        }
    }

    void iniValueChangesTheFirstOfTwinKeys()
    {
        IniFile ini;
        ini.parse("[DB]\nlastUserID=3\nlastuserid=7\n");
        // Keys match whatever their case, so this finds the first of the two lines. The value
        // changes but the key keeps the spelling it has in the file, and the second line stays as
        // it was.
        ini.setValue("DB", "LASTUSERID", "9");
        QCOMPARE(ini.value("DB", "lastUserID"), QString("9"));
        // The twin is hidden: keys() lists the name once, although toText() still writes both
        // lines.
        QCOMPARE(ini.keys("DB"), QStringList{"lastUserID"});
        QCOMPARE(ini.toText(), QString("[DB]\nlastUserID=9\nlastuserid=7\n\n"));
        // Removing has to take both lines. If just the first one went, the hidden lastuserid=7
        // would come to light as the current value.
        ini.removeKey("DB", "lastUserID");
        QVERIFY(!ini.hasKey("DB", "lastUserID"));
    }

    void trackBarValuesAreStoredWithinTheirRange_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("inside") << 300 << "300";
        // The range is 1 to 600, so -5 becomes 1 and 9000 becomes 600.
        QTest::newRow("below") << -5 << "1";
        QTest::newRow("above") << 9000 << "600";
    }
    void trackBarValuesAreStoredWithinTheirRange()
    {
        QFETCH(int, value);
        QFETCH(QString, stored);
        Home home;
        SettingsStore s(*home.ctx);
        s.setInteger("trSkinHUEOffset", value);
        // The value is brought into range by the setter itself, before any save, so the store and
        // the file agree.
        QCOMPARE(s.text("trSkinHUEOffset"), stored);
        QVERIFY(s.SaveSettings());
        QCOMPARE(IniFile(home.ini()).value("gbInterface", "trSkinHUEOffset"), stored);
    }

    void damagedProgramPasswordIsReportedOnce()
    {
        Home home;
        writeBytes(home.ini(), "[MAIN]\nSecurePassword=%%не шифр%%\n");
        // Counts the matching lines in the log over all runs so far, so an unchanged count means
        // that the latest run added none.
        auto errorLines = [&] {
            return QString::fromLocal8Bit(readBytes(home.file("errors.txt"))).count("не удалось расшифровать");
        };
        // The load cannot decipher the password, logs that once and goes on with an empty one. The
        // saves of the same run then write the empty value, so the next start finds nothing to
        // complain about.
        home.startAndExit();
        QCOMPARE(errorLines(), 1);
        QCOMPARE(home.ctx->vars.ProgramPassword, QString());
        home.startAndExit();
        QCOMPARE(errorLines(), 1);
        QCOMPARE(IniFile(home.ini()).value("MAIN", "SecurePassword", "missing"), QString());
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the code moc
// generates for it has to be included after the class, as the next line does.
VELVENA_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
