// kestrum-book as the user runs it: fixture files of every kind imported into real
// phone books in temporary folders, exports read back, and the check.
#include "JetFixtures.h"
#include "data/BookLock.h"
#include "data/PhoneRecord.h"
#include "data/Schema.h"

#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Rows = QList<QStringList>; // the six data fields before the date; "" for the blank marker

// A temporary folder holding a phone book and the files given to the program.
class Folder {
public:
    // Throws when no temporary folder could be made, so a test stops before any path built from an
    // invalid folder is used.
    Folder()
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder");
    }
    // Every path lies inside the temporary folder. The default is the phone book, Main.mdb, and an
    // empty name gives the folder's own path, which commandLine and neverWritesTheBook use.
    QString path(const QString &name = QStringLiteral("Main.mdb")) const { return m_dir.filePath(name); }

    // Makes the phone book with these records: Ids 1, 2, … and the date 01/01/00.
    void makeBook(const Rows &rows = {})
    {
        // The old file is removed so each call starts a fresh book; sql() makes the file again,
        // since sqlite3_open creates a database that is missing.
        QFile::remove(path());
        sql(QString::fromLatin1(kestrum::CreateTableSql));
        QStringList inserts;
        for (int i = 0; i < rows.size(); ++i) {
            // A row's Id is its 1-based position in rows: the second row gets Id 2.
            QStringList values{QString::number(i + 1)};
            for (const QString &f : rows[i])
                values << quoted(f.isEmpty() ? kestrum::blankMarker() : f);
            values << QStringLiteral("'01/01/00'");
            inserts << QStringLiteral("INSERT INTO TableT VALUES (%1);").arg(values.join(QLatin1Char(',')));
        }
        // All inserts run in one transaction. If a statement fails, sql() throws before COMMIT,
        // and closing the connection rolls back what was already inserted.
        sql(QStringLiteral("BEGIN;") + inserts.join(QString()) + QStringLiteral("COMMIT;"));
    }
    void sql(const QString &statements) const
    {
        sqlite3 *db = nullptr;
        const int rc = sqlite3_open(path().toUtf8().constData(), &db);
        char *message = nullptr;
        // sqlite3_exec returns nonzero on any error, and the || keeps it from running at all when
        // opening failed.
        if (rc != SQLITE_OK || sqlite3_exec(db, statements.toUtf8().constData(), nullptr, nullptr, &message)) {
            // message stays null when opening failed or exec reported no text, and the
            // connection's own error text is used in its place.
            const std::string text = message ? message : sqlite3_errmsg(db);
            sqlite3_free(message);
            // sqlite3_open hands back a handle even when it fails, so the handle is closed on the
            // error path as well as after success.
            sqlite3_close(db);
            throw std::runtime_error(text);
        }
        sqlite3_close(db);
    }
    // The table in table order: Id, the seven fields (the blank marker shown as "").
    Rows table() const
    {
        sqlite3 *db = nullptr;
        // Opened read-only, so reading the table cannot change the bytes that tests compare before
        // and after a run.
        sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *q = nullptr;
        // rowid order is table order, the order in which dataOf checks that the Ids run 1, 2, …
        sqlite3_prepare_v2(db, "SELECT * FROM TableT ORDER BY rowid", -1, &q, nullptr);
        Rows rows;
        while (sqlite3_step(q) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < 8; ++c) {
                // sqlite3_column_text gives null for a NULL value, and fromUtf8 turns that into an
                // empty string.
                const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, c)));
                row << (text == kestrum::blankMarker() ? QString() : text);
            }
            rows << row;
        }
        sqlite3_finalize(q);
        sqlite3_close(db);
        return rows;
    }
    QByteArray bytes(const QString &name = QStringLiteral("Main.mdb")) const
    {
        QFile f(path(name));
        // A missing or unreadable file gives an empty array. Tests compare these bytes before and
        // after a run to show that nothing was written.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString write(const QString &name, const QByteArray &content) const
    {
        QFile f(path(name));
        // A write that stores fewer bytes than given counts as a failure, the same as a file that
        // cannot be opened.
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            throw std::runtime_error("cannot write a fixture");
        // The full path is returned so it can go straight onto the program's command line.
        return path(name);
    }

private:
    static QString quoted(QString text)
    {
        // Makes an SQL string literal by doubling single quotes: O'Brien becomes 'O''Brien'.
        return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }
    QTemporaryDir m_dir;
};

// status is the exit code, or -1 when the process did not end normally, for example when it
// crashed; out and err are decoded as UTF-8.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run book(const QStringList &args)
{
    QProcess p;
    // KESTRUM_BOOK is a string-literal macro holding the path of the program under test.
    p.start(QStringLiteral(KESTRUM_BOOK), args);
    // A run may take two minutes at most. One that hangs stops the whole test binary through
    // qFatal, so partial output is never compared.
    if (!p.waitForFinished(120000))
        qFatal("kestrum-book did not finish");
    return Run{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
               QString::fromUtf8(p.readAllStandardError())};
}

Run import(const Folder &folder, const QStringList &files, const QStringList &extra = {})
{
    // The arguments come in this order: --book and the folder's book, the import command, the
    // extra options, then the files. For example: --book DIR/Main.mdb import --dry-run DIR/in.vcf.
    return book(QStringList{QStringLiteral("--book"), folder.path(), QStringLiteral("import")} + extra + files);
}

// The data fields of the table's rows; nothing when an Id breaks 1, 2, … or a date is neither the
// fixtures' nor one of today's (the day may turn during a run).
Rows dataOf(const Rows &table, const QStringList &todays)
{
    Rows rows;
    for (int i = 0; i < table.size(); ++i) {
        // Column 7 is Date. Rows from makeBook carry 01/01/00 and imported rows carry today's
        // date; callers pass today's text taken both before and after a run.
        const bool dated = table[i][7] == QLatin1String("01/01/00") || todays.contains(table[i][7]);
        // Column 0 is Id, which must equal the row's 1-based position in table order.
        if (table[i][0] != QString::number(i + 1) || !dated) {
            qWarning() << "record" << i + 1 << "has the Id" << table[i][0] << "and the date" << table[i][7];
            // Returning empty Rows makes the caller's QCOMPARE fail, and the warning above names
            // the record at fault.
            return {};
        }
        // mid(1, 6) keeps Surname, Name, Phone1, Phone2, Phone3 and Address, and drops Id and
        // Date.
        rows << table[i].mid(1, 6);
    }
    return rows;
}

// A CSV line with the values at their header's columns, every other cell empty.
QByteArray csvLine(const QStringList &header, const QList<std::pair<QString, QString>> &values)
{
    // Starts with one empty cell per header column, so columns not given stay empty between the
    // commas.
    QStringList cells(header.size());
    for (const auto &[column, value] : values) {
        const qsizetype at = header.indexOf(column);
        // A column name missing from the header would place the value nowhere, so the helper
        // throws.
        if (at < 0)
            throw std::runtime_error("no such column in the fixture's header");
        // A value holding a comma or a line break is wrapped in double quotes, as the formatted
        // addresses below need; any other value is written bare.
        cells[at] = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('\n'))
                        ? QLatin1Char('"') + value + QLatin1Char('"')
                        : value;
    }
    // Each line ends in CRLF, the same as csvHeader's header line.
    return cells.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

QByteArray csvHeader(const QStringList &header, bool quoted = false)
{
    QStringList cells = header;
    // With quoted set, every header name is wrapped in double quotes; the all-quoted header row
    // below uses this.
    if (quoted)
        for (QString &c : cells)
            c = QLatin1Char('"') + c + QLatin1Char('"');
    return cells.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

QByteArray encoded(const QString &text, const char *charset)
{
    // Encodes text into a legacy character set, so the import itself has to decode bytes that are
    // not UTF-8.
    QStringEncoder encoder(charset, QStringConverter::Flag::Default);
    return encoder(text);
}

// These four lists are the column layouts of contact exports that the import must recognise;
// csvLine places each value under its name here.
const QStringList GoogleOld =
    QStringLiteral(
        "Name,Given Name,Additional Name,Family Name,Nickname,Group Membership,E-mail 1 - Type,E-mail 1 - Value,"
        "Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value,Address 1 - Type,Address 1 - Formatted,"
        "Address 1 - Street,Address 1 - City,Address 1 - Postal Code,Address 1 - Country,Organization 1 - Type,"
        "Organization 1 - Name")
        .split(QLatin1Char(','));
const QStringList GoogleNew =
    QStringLiteral(
        "First Name,Middle Name,Last Name,Phonetic First Name,Phonetic Middle Name,Phonetic Last Name,Name Prefix,"
        "Name Suffix,Nickname,File As,Organization Name,Organization Title,Organization "
        "Department,Birthday,Notes,Photo,"
        "Labels,E-mail 1 - Label,E-mail 1 - Value,Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value,"
        "Address 1 - Label,Address 1 - Formatted,Address 1 - Street,Address 1 - City,Address 1 - PO Box,"
        "Address 1 - Region,Address 1 - Postal Code,Address 1 - Country,Address 1 - Extended Address")
        .split(QLatin1Char(','));
const QStringList Outlook =
    QStringLiteral(
        "Title,First Name,Middle Name,Last Name,Suffix,Company,Department,Job Title,Business Street,Business Street 2,"
        "Business Street 3,Business City,Business State,Business Postal Code,Business Country/Region,Home Street,"
        "Home Street 2,Home Street 3,Home City,Home State,Home Postal Code,Home Country/Region,Other Street,"
        "Other Street 2,Other Street 3,Other City,Other State,Other Postal Code,Other Country/Region,Assistant's Phone,"
        "Business Fax,Business Phone,Business Phone 2,Callback,Car Phone,Company Main Phone,Home Fax,Home Phone,"
        "Home Phone 2,ISDN,Mobile Phone,Other Fax,Other Phone,Pager,Primary Phone,Radio Phone,TTY/TDD Phone,Telex,"
        "E-mail Address,E-mail Type,E-mail Display Name")
        .split(QLatin1Char(','));
// The header string ends with a comma, so split() yields an empty name as its last column.
const QStringList Thunderbird =
    QStringLiteral(
        "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Screen Name,Work Phone,Home Phone,"
        "Fax Number,Pager Number,Mobile Number,Home Address,Home Address 2,Home City,Home State,Home ZipCode,"
        "Home Country,Work Address,Work Address 2,Work City,Work State,Work ZipCode,Work Country,Job Title,Department,"
        "Organization,Web Page 1,Web Page 2,Birth Year,Birth Month,Birth Day,Custom 1,Custom 2,Custom 3,Custom "
        "4,Notes,")
        .split(QLatin1Char(','));

// Spoils a sound phone book: SQL run on it, "index" for an index that lost a
// row (its copy of a key changed), "garbage" for a file that is no database.
void spoil(Folder &folder, const QString &damage)
{
    if (damage == QLatin1String("index")) {
        // Adding the index after makeBook puts it on a later page. With 4096-byte pages, the third
        // page spans bytes 8192 to 12287.
        folder.sql(QStringLiteral("CREATE INDEX bySurname ON TableT(Surname)"));
        QByteArray bytes = folder.bytes();
        const qsizetype page = 4096; // the index is the third page; spoil its copy of a key
        // The search starts at the third page and so skips the table's own copy of "Smith" on the
        // page before it.
        const qsizetype at = bytes.indexOf("Smith", 2 * page);
        // When the key turns up on another page, the layout is not the one assumed here, and the
        // test throws rather than spoil the wrong bytes.
        if (at < 2 * page || at >= 3 * page)
            throw std::runtime_error("the index is not where the fixture expects it");
        // The replacement has the same length, so the page layout is kept. The table row still
        // says Smith while the index says Smyth, and the integrity check finds row 1 missing from
        // the index.
        bytes.replace(at, 5, "Smyth");
        folder.write(QStringLiteral("Main.mdb"), bytes);
    } else if (damage == QLatin1String("garbage")) {
        // 8192 bytes of 'x' carry no SQLite header at all.
        folder.write(QStringLiteral("Main.mdb"), QByteArray(8192, 'x'));
    } else if (!damage.isEmpty()) {
        // Any other non-empty text is run as SQL; an empty text leaves the book sound.
        folder.sql(damage);
    }
}

// The first character of the text that could steer a terminal (a control character
// other than a line break, or a bidirectional control), or nothing.
std::optional<QChar> steering(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The ranges are C0 controls except the line feed (so tab, 0x09, counts), DEL and the C1
        // controls (0x7f to 0x9f), the embedding and override controls (0x202a to 0x202e), and the
        // isolates (0x2066 to 0x2069). ESC, 0x1b, is caught and '\n' is not.
        if ((u < 0x20 && u != u'\n') || (u >= 0x7f && u < 0xa0) || (u >= 0x202a && u <= 0x202e)
            || (u >= 0x2066 && u <= 0x2069))
            return c;
    }
    // An empty result means the text holds none of these characters.
    return std::nullopt;
}

} // namespace

// Each test makes fresh temporary folders and runs the built program as a separate process through
// book() or import(). It then checks the exit status, stdout, stderr and the book's bytes or rows.
class Book : public QObject {
    Q_OBJECT
private slots:
    void importsEachFormat_data();
    void importsEachFormat();
    void refusesBadInput_data();
    void refusesBadInput();
    void keepsTheBookRules();
    void allOrNothing();
    void followsTheLastRow();
    void dryRunWritesNothing();
    void refusesWhileKestrumHasTheBook();
    void reportsProgressOnLargeFiles();
    void exportReadsBackTheSame_data();
    void exportReadsBackTheSame();
    void importsOldJetBooks_data();
    void importsOldJetBooks();
    void check_data();
    void check();
    void neverWritesTheBook_data();
    void neverWritesTheBook();
    void backupAndRestore();
    void restoreOverAStaleJournal();
    void restoreRefusesUnsoundBackups_data();
    void restoreRefusesUnsoundBackups();
    void keepsTerminalControlsOut();
    void readsOnlyOrdinaryFiles_data();
    void readsOnlyOrdinaryFiles();
    void warnsOfALoneSurrogate();
    void commandLine_data();
    void commandLine();
};

void Book::importsEachFormat_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Rows>("expected");
    // Each entry must equal one whole line of stdout, with the fixture's full path replaced by
    // "fixture".
    QTest::addColumn<QStringList>("report"); // lines the report must hold

    // card30 is used three ways: behind a UTF-8 byte-order mark, with bare LF line ends, and
    // re-encoded as UTF-16.
    const QByteArray card30 = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;John;;;\r\nFN:John Smith\r\n"
                              "TEL;TYPE=HOME:210 1\r\nTEL;TYPE=WORK:210 2\r\nTEL;TYPE=CELL:697 3\r\n"
                              "ADR;TYPE=HOME:;;1 Main St;Springfield;;12345;USA\r\nEND:VCARD\r\n";
    // Expected fields are Surname, Name, Home, Job, Mobile and Address. The ADR parts are joined
    // with ", " and empty parts are dropped: ";;1 Main St;Springfield;;12345;USA" gives "1 Main
    // St, Springfield, 12345, USA".
    const QStringList smith{"Smith", "John", "210 1", "210 2", "697 3", "1 Main St, Springfield, 12345, USA"};
    QTest::newRow("vCard 3.0, byte-order mark, CRLF")
        << QByteArray("\xEF\xBB\xBF") + card30 << QStringList() << Rows{smith} << QStringList();
    QTest::newRow("vCard 3.0, LF") << QByteArray(card30).replace("\r\n", "\n") << QStringList() << Rows{smith}
                                   << QStringList();
    // WriteBom puts the UTF-16LE mark first, and the import must find the encoding from that mark
    // alone.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("vCard in UTF-16 with its mark")
        << QByteArray(utf16(QString::fromUtf8(card30))) << QStringList() << Rows{smith} << QStringList();

    QByteArray folded = QStringLiteral("N:Παπαδόπουλος;Γιώργος;;;").toUtf8();
    // "N:" takes bytes 0 and 1, and each Greek letter takes two bytes. Offset 9 therefore splits
    // the letter at bytes 8 and 9, and unfolding must join the bytes before decoding them.
    folded.insert(9, "\r\n "); // inside the second letter
    // The TEL line is folded too: "69" CRLF space "7 1" unfolds to "697 1", because the fold takes
    // away the line break and exactly one space.
    QTest::newRow("folded lines, one inside a Greek letter")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\n" + folded + "\r\nTEL;TYPE=CELL:69\r\n 7 1\r\nEND:VCARD\r\n"
        << QStringList() << Rows{{"Παπαδόπουλος", "Γιώργος", "", "", "697 1", ""}} << QStringList();

    // A trailing "=" is a quoted-printable soft break that joins the next physical line to the
    // value. In the ADR line, one such break falls right before the postal-code field.
    QTest::newRow("2.1 quoted-printable ISO-8859-7, soft line breaks")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\n"
                      "N;CHARSET=ISO-8859-7;ENCODING=QUOTED-PRINTABLE:=D0=E1=F0=E1=E4=FC=F0=EF=F5=EB=EF=F2;=B6=ED=\r\n"
                      "=ED=E1\r\n"
                      "ADR;HOME;CHARSET=ISO-8859-7;ENCODING=QUOTED-PRINTABLE:;;=C5=F1=EC=EF=FD 5;=C1=E8=DE=\r\n"
                      "=ED=E1;;=\r\n"
                      "10563;\r\n"
                      "TEL;HOME:210 5\r\nEND:VCARD\r\n")
        << QStringList() << Rows{{"Παπαδόπουλος", "Άννα", "210 5", "", "", "Ερμού 5, Αθήνα, 10563"}} << QStringList();
    // The parameters come in the reverse order here, ENCODING before CHARSET, and TEL;CELL;VOICE
    // must still go to Mobile.
    QTest::newRow("2.1 quoted-printable windows-1253")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\n"
                      "N;ENCODING=QUOTED-PRINTABLE;CHARSET=windows-1253:=CD=E9=EA=EF=EB=DC=EF=F5;=A2=ED=ED=E1\r\n"
                      "TEL;CELL;VOICE:6944\r\nEND:VCARD\r\n")
        << QStringList() << Rows{{"Νικολάου", "Άννα", "", "", "6944", ""}} << QStringList();

    // The indented continuation lines of the base64 photo belong to PHOTO and must not be read as
    // properties of their own.
    QTest::newRow("3.0 ENCODING=b photo skipped")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Photo;Pam;;;\r\n"
                      "PHOTO;ENCODING=b;TYPE=JPEG:MIICajCCAdOgAwIBAgICBEUwDQYJKoZIhvcNAQEEBQAwdzELMAkGA1UEBhMCVVMx\r\n"
                      " LDAqBgNVBAoTI05ldHNjYXBlIENvbW11bmljYXRpb25zIENvcnBvcmF0aW9uMRwwGgYDVQQLExNJ\r\n"
                      " bmZvcm1hdGlvbiBTeXN0ZW1z\r\nTEL;TYPE=cell:699\r\nEND:VCARD\r\n")
        << QStringList() << Rows{{"Photo", "Pam", "", "", "699", ""}} << QStringList();
    // In 2.1, base64 continues on lines that are not indented until a blank line. The blank line
    // ends the value, so the TEL after it is read.
    QTest::newRow("2.1 base64 photo whose lines are not indented")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Photo;Pam\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n"
                      "/9j/4AAQSkZJRgABAQEASABIAAD\r\n2wBDAP//////////////////////\r\n\r\n"
                      "TEL;CELL:699\r\nEND:VCARD\r\n")
        << QStringList() << Rows{{"Photo", "Pam", "", "", "699", ""}} << QStringList();
    // The tel: prefix is dropped and %2B is decoded to '+'. The quoted TYPE list "voice,home"
    // gives Home, and the address comes from the structured ADR parts, not from its LABEL
    // parameter.
    QTest::newRow("4.0 tel: and data: URIs")
        << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\n"
                      "PHOTO:data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk\r\n"
                      "TEL;VALUE=uri;TYPE=\"voice,home\":tel:+30-210-555-0100\r\n"
                      "TEL;VALUE=uri;TYPE=cell;PREF=1:tel:+30-697-555-0101\r\n"
                      "TEL;VALUE=uri;TYPE=work:tel:%2B30-210-555-0102\r\n"
                      "ADR;TYPE=work;LABEL=\"Ermou 5\\nAthens\":;;Ermou 5;Athens;;10563;Greece\r\nEND:VCARD\r\n")
        << QStringList()
        << Rows{{"Doe", "Jane", "+30-210-555-0100", "+30-210-555-0102", "+30-697-555-0101",
                 "Ermou 5, Athens, 10563, Greece"}}
        << QStringList();
    // Bare type names place each number by its kind, not by its order: CELL 333 goes to Mobile
    // although it comes first.
    QTest::newRow("2.1 bare types") << QByteArray(
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Brown;Bob\r\nTEL;CELL:333\r\nTEL;WORK;VOICE:222\r\n"
        "TEL;HOME;VOICE:111\r\nEND:VCARD\r\n")
                                    << QStringList() << Rows{{"Brown", "Bob", "111", "222", "333", ""}}
                                    << QStringList();
    // Property and type names match whatever their case. 444 is typed both cell and work; it ends
    // up in Mobile, because 222 already holds Job.
    QTest::newRow("TYPE=a,b, repeated TYPE=, quoted lists, mixed case")
        << QByteArray("begin:vcard\r\nversion:3.0\r\nn:Green;Gail;;;\r\ntel;type=WORK,voice:222\r\n"
                      "TEL;TYPE=cell;TYPE=work:444\r\nTel;Type=\"Home,Voice\":111\r\nEnd:VCard\r\n")
        << QStringList() << Rows{{"Green", "Gail", "111", "222", "444", ""}} << QStringList();
    // The pref number 2 takes Home ahead of the earlier home 1, which is left out as a second
    // home. Mobile already holds 3, so the work cell 4 goes to Job.
    QTest::newRow("the preferred number of a kind first, a work mobile to Job when Mobile is taken")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Pref;Pia;;;\r\nTEL;TYPE=home:1\r\nTEL;TYPE=cell:3\r\n"
                      "TEL;TYPE=work,cell:4\r\nTEL;TYPE=home,pref:2\r\nEND:VCARD\r\n")
        << QStringList() << Rows{{"Pref", "Pia", "2", "4", "3", ""}}
        << QStringList{"fixture:1: Pia Pref: left out 1 (second home)"};
    // The X-ABLabel of the same item group types each TEL: item1 goes to Mobile and item2 to Job,
    // while item3's fax label leaves it out. The report gives the card's first line, 1.
    QTest::newRow("grouped item1.TEL with a label")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Apple;Anna;;;\r\nitem1.TEL:555 1\r\n"
                      "item1.X-ABLabel:_$!<Mobile>!$_\r\nitem2.TEL;type=pref:555 2\r\nitem2.X-ABLabel:Work\r\n"
                      "item3.TEL:555 3\r\nitem3.X-ABLabel:_$!<HomeFAX>!$_\r\nEND:VCARD\r\n")
        << QStringList() << Rows{{"Apple", "Anna", "", "555 2", "555 1", ""}}
        << QStringList{"fixture:1: Anna Apple: left out 555 3 (fax)"};
    // \, and \; are unescaped inside N. The ADR parts are reordered as street, extended address,
    // PO box, locality, postal code and country, with the empty region dropped and the \n in the
    // street turned into ", ". An untyped TEL goes to Home.
    QTest::newRow("escapes, structured ADR to one line")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:O\\,Brien\\; Jr;Se\xC3\xA1n;;;\r\nORG:Acme\\, Inc.;Sales\r\n"
                      "ADR;TYPE=home:PO Box 7;Flat 2;12 High St\\nBack door;Dublin;;D02;Ireland\r\n"
                      "TEL:01 555\r\nEND:VCARD\r\n")
        << QStringList()
        << Rows{{"O,Brien; Jr", "Seán", "01 555", "", "",
                 "12 High St, Back door, Flat 2, PO Box 7, Dublin, D02, Ireland"}}
        << QStringList();
    // With no N, FN goes whole into Surname. When both N and FN are empty, ORG's first part does:
    // "Hellenic Post;Athens" gives "Hellenic Post".
    QTest::newRow("only FN, only ORG") << QByteArray(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dr. Maria Nikolaou\r\nTEL;TYPE=cell:697\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:\r\nORG:Hellenic Post;Athens\r\n"
        "TEL;TYPE=work:210\r\nEND:VCARD\r\n")
                                       << QStringList()
                                       << Rows{{"Dr. Maria Nikolaou", "", "", "", "697", ""},
                                               {"Hellenic Post", "", "", "210", "", ""}}
                                       << QStringList();
    // The second TEL;TYPE=cell:3 repeats a kept number, so it is dropped without a report line,
    // and only 4 numbers count as left out. The summary lists the kinds in alphabetical order.
    QTest::newRow("more than three numbers")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Many;Max;;;\r\nTEL;TYPE=home:1\r\nTEL;TYPE=work:2\r\n"
                      "TEL;TYPE=cell:3\r\nTEL;TYPE=cell:4\r\nTEL;TYPE=fax:5\r\nTEL:6\r\nTEL;TYPE=pager:7\r\n"
                      "TEL;TYPE=cell:3\r\nEND:VCARD\r\n")
        << QStringList() << Rows{{"Many", "Max", "1", "2", "3", ""}}
        << QStringList{"fixture:1: Max Many: left out 4 (second mobile)", "fixture:1: Max Many: left out 5 (fax)",
                       "fixture:1: Max Many: left out 6 (fourth number)", "fixture:1: Max Many: left out 7 (pager)",
                       "1 stored (Id 1), 0 skipped as duplicates, 4 numbers left out (1 fax, 1 fourth number, "
                       "1 pager, 1 second mobile)."};

    QTest::newRow("Google CSV, older header")
        << csvHeader(GoogleOld)
               + csvLine(GoogleOld, {{"Name", "Giorgos Papadopoulos"},
                                     {"Given Name", "Giorgos"},
                                     {"Family Name", "Papadopoulos"},
                                     {"Group Membership", "* myContacts"},
                                     {"Phone 1 - Type", "Mobile"},
                                     {"Phone 1 - Value", "697 111 ::: 697 222"},
                                     {"Phone 2 - Type", "* Home"},
                                     {"Phone 2 - Value", "210 555"},
                                     {"Address 1 - Formatted", "Ermou 5\nAthens 10563\nGreece"},
                                     {"Address 1 - Street", "Ermou 5"},
                                     {"Address 1 - City", "Athens"}})
               + csvLine(GoogleOld, {{"Phone 1 - Type", "Work"},
                                     {"Phone 1 - Value", "210 999"},
                                     {"Organization 1 - Name", "Hellenic Post"}})
        << QStringList()
        << Rows{{"Papadopoulos", "Giorgos", "210 555", "", "697 111", "Ermou 5, Athens 10563, Greece"},
                {"Hellenic Post", "", "", "210 999", "", ""}}
        << QStringList{"fixture:2: Giorgos Papadopoulos: left out 697 222 (second mobile)"};
    // This layout uses labels rather than types. "Work Fax" is left out as a fax, and the address
    // is built from its parts in the order Street, Extended Address, City, Region, Postal Code.
    QTest::newRow("Google CSV, newer header")
        << csvHeader(GoogleNew)
               + csvLine(GoogleNew, {{"First Name", "Maria"},
                                     {"Last Name", "Ioannou"},
                                     {"Labels", "* myContacts"},
                                     {"Phone 1 - Label", "Work Fax"},
                                     {"Phone 1 - Value", "210 777"},
                                     {"Phone 2 - Label", "Work"},
                                     {"Phone 2 - Value", "210 888"},
                                     {"Address 1 - Street", "Patision 10"},
                                     {"Address 1 - City", "Athens"},
                                     {"Address 1 - Region", "Attica"},
                                     {"Address 1 - Postal Code", "10434"},
                                     {"Address 1 - Extended Address", "Flat 3"}})
        << QStringList() << Rows{{"Ioannou", "Maria", "", "210 888", "", "Patision 10, Flat 3, Athens, Attica, 10434"}}
        << QStringList{"fixture:2: Maria Ioannou: left out 210 777 (fax)"};
    // Both Business and Home addresses are given, and the Home one becomes Address. Home Phone
    // goes to Home, Business Phone to Job, Mobile Phone to Mobile, and Business Fax is left out.
    QTest::newRow("Outlook CSV, English headers, all quoted")
        << csvHeader(Outlook, true)
               + csvLine(Outlook, {{"First Name", "Kostas"},
                                   {"Last Name", "Georgiou"},
                                   {"Company", "Acme"},
                                   {"Business Street", "Stadiou 1"},
                                   {"Business City", "Athens"},
                                   {"Home Street", "Kifisias 20"},
                                   {"Home City", "Marousi"},
                                   {"Home Postal Code", "15124"},
                                   {"Business Phone", "210 1"},
                                   {"Home Phone", "210 2"},
                                   {"Mobile Phone", "697 3"},
                                   {"Business Fax", "210 4"}})
        << QStringList() << Rows{{"Georgiou", "Kostas", "210 2", "210 1", "697 3", "Kifisias 20, Marousi, 15124"}}
        << QStringList{"fixture:2: Kostas Georgiou: left out 210 4 (fax)"};
    QTest::newRow("Thunderbird CSV") << csvHeader(Thunderbird)
                                            + csvLine(Thunderbird, {{"First Name", "Eleni"},
                                                                    {"Last Name", "Dimou"},
                                                                    {"Display Name", "Eleni Dimou"},
                                                                    {"Work Phone", "210 1"},
                                                                    {"Mobile Number", "697 2"},
                                                                    {"Work Address", "Panepistimiou 3"},
                                                                    {"Work City", "Athens"}})
                                     << QStringList()
                                     << Rows{{"Dimou", "Eleni", "", "210 1", "697 2", "Panepistimiou 3, Athens"}}
                                     << QStringList();
    QTest::newRow("Kestrum CSV, quoted fields")
        << QByteArray("Surname,Name,Home,Job,Mobile,Address\r\nSmith,John,1,,3,\"a, \"\"b\"\"\"\r\n"
                      "Doe,Jane,,,,\"Line 1\r\nLine 2\"\r\n\r\n")
        << QStringList()
        << Rows{{"Smith", "John", "1", "", "3", "a, \"b\""}, {"Doe", "Jane", "", "", "", "Line 1, Line 2"}}
        << QStringList();
    // No byte-order mark and no valid UTF-8, so the character set comes only from --charset.
    QTest::newRow("CSV in windows-1253 with --charset")
        << encoded(QStringLiteral("Surname,Name,Home,Job,Mobile,Address\nΝικολάου,Άννα,210,,,Αθήνα\n"), "windows-1253")
        << QStringList{"--charset", "windows-1253"} << Rows{{"Νικολάου", "Άννα", "210", "", "", "Αθήνα"}}
        << QStringList();
}

void Book::importsEachFormat()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, options);
    QFETCH(Rows, expected);
    QFETCH(QStringList, report);
    Folder folder;
    folder.makeBook();
    // today is taken before the run and again after it, so a run that crosses midnight still
    // passes dataOf.
    const QString today = kestrum::todayText();
    const Run run = import(folder, {folder.write(QStringLiteral("fixture"), content)}, options);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    QCOMPARE(dataOf(folder.table(), {today, kestrum::todayText()}), expected);
    const QString out = QString(run.out).replace(folder.path(QStringLiteral("fixture")), QStringLiteral("fixture"));
    for (const QString &line : report)
        QVERIFY2(out.split(QLatin1Char('\n')).contains(line), qPrintable(out));
    // Every successful import states its count, for example "1 stored", even when report lists
    // nothing.
    QVERIFY2(out.contains(QStringLiteral("%1 stored").arg(expected.size())), qPrintable(out));
}

void Book::refusesBadInput_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;John;;;\r\nEND:VCARD\r\n";
    QTest::newRow("no known format") << QByteArray("Dear John,\nthe numbers are 210 1 and 697 2.\n")
                                     << "line 1: not a file of a known format";
    QTest::newRow("CSV of an unknown layout")
        << QByteArray("Nom,Prénom,Téléphone\nDupont,Jean,01\n") << "line 1: not a file of a known format";
    // A file holding only a line break counts as empty, not as one of an unknown format.
    QTest::newRow("empty") << QByteArray("\r\n") << "the file is empty";
    QTest::newRow("card without END at the end") << card + "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\n"
                                                 << "line 5: the card begun here has no END:VCARD";
    QTest::newRow("card without END before the next")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\n" + card
        << "line 4: a new card begins, but the card begun at line 1 has no END:VCARD";
    QTest::newRow("broken quoted-printable")
        << card + "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:Sm=\r\nit=G8;John\r\nEND:VCARD\r\n"
        << "line 8: broken quoted-printable text: \"=G8\"";
    QTest::newRow("quoted-printable soft break into END")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN;QUOTED-PRINTABLE:Smith;John=\r\nEND:VCARD\r\n")
        << "line 3: broken quoted-printable text";
    QTest::newRow("unknown character set")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=KLINGON-8:Smith;John\r\nEND:VCARD\r\n")
        << "line 3: unknown character set \"KLINGON-8\"";
    QTest::newRow("not UTF-8 and no character set named")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;John;;;\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:"
               + encoded(QStringLiteral("Νικολάου"), "ISO-8859-7") + "\r\nEND:VCARD\r\n"
        << "line 6: the text is not valid UTF-8 and names no character set; give it with --charset";
    QTest::newRow("CSV quote never closed")
        << QByteArray("Surname,Name,Home,Job,Mobile,Address\nSmith,John,1,2,3,a\nDoe,\"Jane,1,2,3,b\n"
                      "Roe,Rita,1,2,3,c\n")
        << "line 3: a quoted field that begins here never ends";
    QTest::newRow("CSV quote closed too early")
        << QByteArray("Surname,Name,Home,Job,Mobile,Address\nDoe,\"Jane\"x,1,2,3,b\nRoe,\"Rita,1,2,3,c\n")
        << "line 2: a quoted field that begins here is followed by more text";
    QTest::newRow("text outside a card") << card + "NOTE:stray\r\n"
                                         << "line 5: \"NOTE:stray\" stands outside any card";
    // Bounds on what one import holds while it reads.
    QTest::newRow("a card of more than 10000 properties")
        << card + "BEGIN:VCARD\r\nN:Doe;Jane;;;\r\n" + QByteArray("TEL:1\r\n").repeated(10000) + "END:VCARD\r\n"
        << "line 5: the card begun here has more than 10000 properties; no contact has that many";
    QTest::newRow("more than 100000 contacts")
        << QByteArray("BEGIN:VCARD\r\nN:Doe;Jane;;;\r\nEND:VCARD\r\n").repeated(100001)
        << "line 300001: more than 100000 contacts in the files; a phone book holds at most 32767";
}

void Book::refusesBadInput()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    Folder folder;
    // The book holds a record, so the unchanged bytes at the end show that nothing was added to a
    // real book.
    folder.makeBook({{"Adams", "Ann", "1", "", "", ""}});
    const QByteArray before = folder.bytes();
    const QString file = folder.write(QStringLiteral("bad.vcf"), content);
    const Run run = import(folder, {file});
    // Exit status 3 marks input the program will not read. The error names the file and the
    // problem, and stdout stays empty.
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.startsWith(QStringLiteral("kestrum-book: %1: %2").arg(file, message)), qPrintable(run.err));
    QVERIFY(run.err.contains(QLatin1String("Nothing was written.")));
    QCOMPARE(run.out, QString());
    QCOMPARE(folder.bytes(), before);
}

void Book::keepsTheBookRules()
{
    Folder folder;
    folder.makeBook({{"Smith", "John", "1", "2", "3", "a"}, {"Adams", "Ann", "", "", "", ""}});
    const QString today = kestrum::todayText();
    const QString file =
        folder.write(QStringLiteral("in.vcf"),
                     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;John;;;\r\nTEL:9\r\nEND:VCARD\r\n"     // in the book
                     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nTEL:1\r\nEND:VCARD\r\n"       // new
                     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:smith;John;;;\r\nEND:VCARD\r\n"              // capitals count
                     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nTEL:2\r\nEND:VCARD\r\n"       // repeats line 6
                     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Adams;Ann;;;\r\nTEL;CELL:5\r\nEND:VCARD\r\n" // in the book
                     "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL;CELL:697\r\nEND:VCARD\r\n"                 // nothing to store
                     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;Zoe;;;\r\nEND:VCARD\r\n");                  // name only
    const Run run = import(folder, {file});
    QCOMPARE(run.status, 0);
    // Two names match when their case matches too. The card with only a mobile counts as nothing
    // to store, and a name alone is enough to store a contact.
    QCOMPARE(dataOf(folder.table(), {today, kestrum::todayText()}), (Rows{{"Smith", "John", "1", "2", "3", "a"},
                                                                          {"Adams", "Ann", "", "", "", ""},
                                                                          {"Doe", "Jane", "1", "", "", ""},
                                                                          {"smith", "John", "", "", "", ""},
                                                                          {"", "Zoe", "", "", "", ""}}));
    QCOMPARE(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{file
                              + ":1: John Smith: skipped: a contact with this name and surname is already in the "
                                "phone book",
                          file + ":15: Jane Doe: skipped: the same name and surname as " + file + ":6",
                          file
                              + ":20: Ann Adams: skipped: a contact with this name and surname is already in the "
                                "phone book",
                          file + ":25: (no name): skipped: nothing to store (no name, surname or home number)",
                          "3 stored (Ids 3 to 5), 3 skipped as duplicates, 1 skipped with nothing to store, 0 numbers "
                          "left out."}));
    // The program's own rule holds on what was stored: a second import adds nothing.
    QCOMPARE(import(folder, {file}).out.split(QLatin1Char('\n')).filter(QStringLiteral("stored")).last(),
             QStringLiteral("0 stored, 6 skipped as duplicates, 1 skipped with nothing to store, 0 numbers left out."));
}

void Book::allOrNothing()
{
    Folder folder;
    // One short of full: two fit, three do not.
    folder.makeBook({{"First", "", "", "", "", ""}});
    // Ids 2 to 32765 are added after "First", so the book holds 32765 records, two short of the
    // 32767 limit.
    folder.sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 32765) "
                              "INSERT INTO TableT SELECT i, 'S' || i, 'N', '1', '2', '3', 'a', '01/01/00' FROM n"));
    const QByteArray before = folder.bytes();
    auto card = [](const char *surname) {
        return QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:") + surname + ";N;;;\r\nEND:VCARD\r\n";
    };
    const QString good = folder.write(QStringLiteral("good.vcf"), card("New1") + card("New2"));
    // third.vcf holds one new contact and one duplicate of record S7.
    const QString third = folder.write(QStringLiteral("third.vcf"), card("New3") + card("S7"));
    // bad.vcf holds a card with no END:VCARD.
    const QString bad = folder.write(QStringLiteral("bad.vcf"), "BEGIN:VCARD\r\nN:X;Y;;;\r\n");

    // One unreadable file stops the whole import: good.vcf's two contacts are not written either.
    Run run = import(folder, {good, bad});
    QCOMPARE(run.status, 3);
    QCOMPARE(folder.bytes(), before);

    // New1, New2 and New3 make 3 new contacts against room for 2, so the import is refused with
    // status 4 and nothing is stored.
    run = import(folder, {good, third});
    QCOMPARE(run.status, 4);
    QCOMPARE(run.err, QStringLiteral("kestrum-book: 3 new contacts, but the phone book has room for 2 more (it holds "
                                     "32765 of at most 32767).\nNothing was written.\n"));
    QCOMPARE(folder.bytes(), before);

    // The duplicate does not count against the room.
    run = import(folder, {good, folder.write(QStringLiteral("dup.vcf"), card("S7"))});
    QCOMPARE(run.status, 0);
    const Rows table = folder.table();
    QCOMPARE(table.size(), 32767);
    QCOMPARE(table.last().mid(0, 2), (QStringList{"32767", "New2"}));
    // The output ends with a newline, so its last split piece is empty.
    QCOMPARE(run.out.split(QLatin1Char('\n')).last(), QString());
    QVERIFY(run.out.contains(QLatin1String("2 stored (Ids 32766 to 32767), 1 skipped as duplicates")));
}

// New records follow the last row in table order, also when its rowid is near the
// largest SQLite can hold (left to itself, SQLite would then pick one anywhere);
// past it there is no room, and nothing is written.
void Book::followsTheLastRow()
{
    Folder folder;
    folder.makeBook({{"First", "", "", "", "", ""}});
    // 9223372036854775806 is one below SQLite's largest rowid, 9223372036854775807. One more
    // record fits after it, and two do not.
    folder.sql(QStringLiteral("INSERT INTO TableT (rowid, Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date) "
                              "VALUES (9223372036854775806, 2, 'Last', 'L', '1', '2', '3', 'a', '01/01/00')"));
    auto card = [](const char *surname) {
        return QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:") + surname + ";N;;;\r\nEND:VCARD\r\n";
    };
    const QByteArray before = folder.bytes();
    Run run = import(folder, {folder.write(QStringLiteral("two.vcf"), card("New1") + card("New2"))});
    QCOMPARE(run.status, 4);
    QCOMPARE(run.err, QStringLiteral("kestrum-book: the phone book has no room after its last record, which has the "
                                     "largest row number SQLite can hold.\nNothing was written.\n"));
    QCOMPARE(folder.bytes(), before);

    // New1 takes the last free rowid and gets Id 3, following the row with the largest rowid.
    run = import(folder, {folder.write(QStringLiteral("one.vcf"), card("New1"))});
    QCOMPARE(run.status, 0);
    const Rows table = folder.table();
    QCOMPARE(table.size(), 3);
    QCOMPARE(table.last().mid(0, 2), (QStringList{"3", "New1"}));
    // The last rowid is now the largest possible, so even one new contact is refused.
    QCOMPARE(import(folder, {folder.write(QStringLiteral("next.vcf"), card("New2"))}).status, 4);
}

void Book::dryRunWritesNothing()
{
    Folder folder;
    folder.makeBook({{"Smith", "John", "1", "", "", ""}});
    const QByteArray before = folder.bytes();
    const QString file = folder.write(QStringLiteral("in.vcf"),
                                      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;John;;;\r\nEND:VCARD\r\n"
                                      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nTEL;CELL:6\r\nTEL;CELL:7\r\n"
                                      "ADR:;;Main St 1;Town;;;\r\nEND:VCARD\r\n");
    const Run run = import(folder, {file}, {QStringLiteral("--dry-run")});
    QCOMPARE(run.status, 0);
    // A dry run reports each contact that would be stored with its Id and fields, and the numbers
    // it would leave out, then gives a summary in place of the usual one.
    QCOMPARE(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{file
                              + ":1: John Smith: skipped: a contact with this name and surname is already in the "
                                "phone book",
                          file
                              + ":5: Jane Doe: would be stored as Id 2: Surname \"Doe\", Name \"Jane\", Mobile \"6\", "
                                "Address \"Main St 1, Town\"",
                          file + ":5: Jane Doe: left out 7 (second mobile)",
                          "Dry run, nothing written: 1 would be stored (Id 2), 1 skipped as duplicates, 1 number left "
                          "out (1 second mobile)."}));
    QCOMPARE(folder.bytes(), before);
}

void Book::refusesWhileKestrumHasTheBook()
{
    Folder folder;
    folder.makeBook();
    const QByteArray before = folder.bytes();
    const QString file = folder.write(QStringLiteral("in.vcf"), "BEGIN:VCARD\r\nN:Doe;Jane;;;\r\nEND:VCARD\r\n");
    // This BookLock, held by the test process, stands for a running Kestrum app holding the book.
    kestrum::BookLock kestrum; // what a running Kestrum holds
    QCOMPARE(kestrum.acquire(folder.path()), kestrum::BookLock::Result::Locked);

    Run run = import(folder, {file});
    QCOMPARE(run.status, 4);
    QCOMPARE(run.err, QStringLiteral("kestrum-book: the phone book %1 is open in Kestrum; close Kestrum and try "
                                     "again.\nNothing was written.\n")
                          .arg(folder.path()));
    QCOMPARE(folder.bytes(), before);

    // A dry run writes nothing, so it goes ahead under the lock, with a warning on stderr.
    run = import(folder, {file}, {QStringLiteral("--dry-run")});
    QCOMPARE(run.status, 0);
    QVERIFY(run.err.contains(QLatin1String("close Kestrum before the import itself")));
    QVERIFY(run.out.contains(QLatin1String("1 would be stored")));

    kestrum.release();
    // Once the lock is released, the same import is allowed.
    QCOMPARE(import(folder, {file}).status, 0);
    QCOMPARE(folder.table().size(), 1);

    // A missing phone book is reported, never made.
    QVERIFY(QFile::remove(folder.path()));
    // With the book gone, the import fails with status 4 and no new file is made at the book's
    // path.
    run = import(folder, {file});
    QCOMPARE(run.status, 4);
    QVERIFY2(run.err.contains(QLatin1String("Could not find the phone book file")), qPrintable(run.err));
    QVERIFY(!QFile::exists(folder.path()));
}

void Book::reportsProgressOnLargeFiles()
{
    Folder folder;
    folder.makeBook();
    QByteArray cards;
    for (int i = 1; i <= 6000; ++i)
        cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:S" + QByteArray::number(i) + ";N;;;\r\nTEL:1\r\nEND:VCARD\r\n";
    const QString file = folder.write(QStringLiteral("big.vcf"), cards);
    const Run run = import(folder, {file});
    QCOMPARE(run.status, 0);
    // For 6000 contacts, stderr holds exactly these two progress lines: one after reading and one
    // at 5000 stored. The summary stays on stdout.
    QCOMPARE(run.err, QStringLiteral("kestrum-book: read 6000 contacts from %1 (vCard)\n"
                                     "kestrum-book: stored 5000 of 6000 contacts\n")
                          .arg(file));
    QCOMPARE(run.out, QStringLiteral("6000 stored (Ids 1 to 6000), 0 skipped as duplicates, 0 numbers left out.\n"));
    QCOMPARE(folder.table().size(), 6000);
}

void Book::exportReadsBackTheSame_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("vCard") << "out.vcf";
    QTest::newRow("CSV") << "out.csv";
}

void Book::exportReadsBackTheSame()
{
    QFETCH(QString, name);
    // These rows stress the export: a quote, a semicolon and a comma in names and numbers, a
    // backslash in an address, an empty surname, and an address long enough to fold vCard lines.
    const Rows rows{
        {"Smith", "John", "210 1", "210 2", "697 3", "1 Main St, Springfield"},
        {"Παπαδόπουλος", "Γιώργος", "", "", "+30 697 000", ""},
        {"O'Brien; \"Jr\"", "Seán", "555,,12;ext=4", "", "", "a\\b, c; d"},
        {"", "Zoe", "1", "", "", ""},
        {"Long", "Lou", "", "", "",
         QStringLiteral("Λεωφόρος Βασιλίσσης Σοφίας 123, Κολωνάκι, 10675 Αθήνα, Ελλάδα, Ευρώπη, Γη")},
    };
    Folder from;
    from.makeBook(rows);
    Run run = book({QStringLiteral("--book"), from.path(), QStringLiteral("export"), from.path(name)});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QStringLiteral("5 contacts written to %1 (%2).\n")
                          .arg(from.path(name), name.endsWith(QLatin1String("vcf")) ? "vCard 3.0" : "CSV"));
    const QByteArray first = from.bytes(name);
    // The blank marker must never appear in an export; empty fields are written empty.
    QVERIFY(!first.contains(kestrum::blankMarker().toUtf8()));
    if (name.endsWith(QLatin1String(".vcf"))) {
        for (const QByteArray &line : first.split('\n'))
            QVERIFY2(line.size() <= 76, line.constData()); // 75 octets and the CR
        QVERIFY(first.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;John;;;\r\nFN:John Smith\r\n"
                                 "TEL;TYPE=HOME,VOICE:210 1\r\nTEL;TYPE=WORK,VOICE:210 2\r\nTEL;TYPE=CELL:697 3\r\n"
                                 "ADR;TYPE=HOME:;;1 Main St\\, Springfield;;;;\r\nEND:VCARD\r\n"));
    } else {
        QVERIFY(first.startsWith("Surname,Name,Home,Job,Mobile,Address\r\nSmith,John,210 1,210 2,697 3,\"1 Main St, "
                                 "Springfield\"\r\n"));
    }

    // A round trip: the export is imported into an empty book, that book is exported again, and
    // the second file must match the first byte for byte.
    Folder to;
    to.makeBook();
    QCOMPARE(import(to, {from.path(name)}).status, 0);
    const QString today = kestrum::todayText();
    // Only today's date is allowed, because every row of the new book was imported.
    QCOMPARE(dataOf(to.table(), {today}), rows);
    run = book({QStringLiteral("--book"), to.path(), QStringLiteral("export"), to.path(name)});
    QCOMPARE(run.status, 0);
    QCOMPARE(to.bytes(name), first);
}

void Book::importsOldJetBooks_data()
{
    QTest::addColumn<int>("index");
    const std::vector<jetfixture::Fixture> all = jetfixture::fixtures();
    // There is one test row per fixture, named after it. The row carries the fixture's index, not
    // the fixture itself.
    for (size_t i = 0; i < all.size(); ++i)
        QTest::newRow(qPrintable(all[i].name)) << int(i);
}

void Book::importsOldJetBooks()
{
    // Into an empty book the old rows come over in their stored order with their own Ids;
    // a damaged file is refused with the place of the damage, and nothing is written.
    QFETCH(int, index);
    // fixtures() is called again here, so the index picks the right fixture only if each call
    // returns the list in the same order.
    const jetfixture::Fixture fixture = jetfixture::fixtures()[size_t(index)];
    Folder folder;
    folder.makeBook();
    const QByteArray before = folder.bytes();
    const QString file = folder.write(QStringLiteral("old.mdb"), fixture.file);
    QStringList options;
    if (fixture.codePage)
        options << QStringLiteral("--code-page") << QString::number(*fixture.codePage);
    const QString today = kestrum::todayText();
    const Run run = import(folder, {file}, options);
    if (!fixture.error.isEmpty()) {
        // A file that does not begin like a Jet file is no format the import knows.
        const bool jet = fixture.file.mid(4, 15) == "Standard Jet DB";
        const QString error = jet ? fixture.error : QStringLiteral("line 1: not a file of a known format");
        QCOMPARE(run.status, 3);
        QVERIFY2(run.err.startsWith(QStringLiteral("kestrum-book: %1: %2").arg(file, error)), qPrintable(run.err));
        QCOMPARE(folder.bytes(), before);
        return;
    }
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    Rows expected;
    for (const jetfixture::Row &r : fixture.rows) {
        QStringList fields;
        for (int c = 1; c <= 6; ++c)
            fields << (r[size_t(c)] == kestrum::blankMarker() ? QString() : r[size_t(c)]);
        expected << fields;
        // The fixture's Ids must already run 1, 2, … in stored order, because the import keeps
        // each row's own Id.
        QCOMPARE(r[0], QString::number(expected.size()));
    }
    QCOMPARE(dataOf(folder.table(), {today, kestrum::todayText()}), expected);
}

void Book::check_data()
{
    QTest::addColumn<QString>("damage"); // SQL run on a sound book, or a way to spoil its bytes
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("problems");

    QTest::newRow("sound") << "" << 0 << QStringList();
    // check exits 1 when it finds any problem.
    QTest::newRow("an Id that is no number") << "UPDATE TableT SET Id = 'x' WHERE Id = 2" << 1
                                             << QStringList{"Id \"x\" is not a whole number from 1 to 32767"};
    // Id = 3 - Id swaps the Ids 1 and 2, so record 1 in table order, Smith, now has Id 2.
    QTest::newRow("Ids out of order") << "UPDATE TableT SET Id = 3 - Id" << 1
                                      << QStringList{"record 1 in table order (rowid 1: Smith John) has the Id 2"};
    QTest::newRow("several problems")
        << "CREATE TRIGGER t AFTER INSERT ON TableT BEGIN SELECT 1; END; UPDATE TableT SET Id = 3 - Id" << 1
        << QStringList{"has a trigger, \"t\", on its table TableT", "has the Id 2 where 1 belongs"};
    QTest::newRow("a field missing") << "ALTER TABLE TableT DROP COLUMN Date" << 1 << QStringList{"has no field Date"};
    QTest::newRow("an index that lost a row")
        << "index" << 1 << QStringList{"integrity check: row 1 missing from index bySurname"};
    QTest::newRow("not a database") << "garbage" << 1 << QStringList{"is not a phone book"};
    // Told by SQLite, not by the text of the table's definition.
    QTest::newRow("a virtual table whose definition opens with a comment")
        << "ALTER TABLE TableT RENAME TO Kept; CREATE VIRTUAL TABLE TableT USING fts5(Id, Surname, Name, Phone1, "
           "Phone2, Phone3, Address, Date); PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = 'CREATE /*x*/ "
           "VIRTUAL TABLE TableT USING fts5(Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date)' WHERE name = "
           "'TableT'"
        << 1 << QStringList{"holds TableT as a virtual table"};
    QTest::newRow("an index with an unknown collation")
        << "CREATE INDEX bySurname ON TableT(Surname); PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = "
           "'CREATE INDEX bySurname ON TableT(Surname COLLATE foo)' WHERE name = 'bySurname'"
        << 1
        << QStringList{"that Kestrum could not write with. SQLite says: no such collation sequence: foo",
                       "no such collation sequence: foo"};
}

void Book::check()
{
    QFETCH(QString, damage);
    QFETCH(int, status);
    QFETCH(QStringList, problems);
    Folder folder;
    folder.makeBook({{"Smith", "John", "1", "", "", ""}, {"Adams", "Ann", "", "", "", ""}});
    spoil(folder, damage);
    const QByteArray before = folder.bytes();
    // check takes the book path and no file, and must never change the book.
    const Run run = book({QStringLiteral("--book"), folder.path(), QStringLiteral("check")});
    QCOMPARE(run.status, status);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (problems.isEmpty()) {
        QCOMPARE(lines, QStringList{folder.path() + QStringLiteral(": the phone book is sound.")});
    } else {
        // There is one line per problem, each starting with the book's path, then one summary
        // line.
        QCOMPARE(lines.size(), problems.size() + 1);
        for (int i = 0; i < problems.size(); ++i) {
            QVERIFY2(lines[i].startsWith(folder.path() + QStringLiteral(": ")), qPrintable(lines[i]));
            QVERIFY2(lines[i].contains(problems[i]), qPrintable(lines[i]));
        }
        QCOMPARE(lines.last(),
                 QStringLiteral("%1 problem%2 found.").arg(problems.size()).arg(problems.size() > 1 ? "s" : ""));
    }
    QCOMPARE(folder.bytes(), before);
}

void Book::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown"); // the start of what is shown, out or err
    QTest::addColumn<bool>("writes");   // the book beside the program is changed

    // Exit status 0 with stdout for help and version, 2 for command-line mistakes, 3 for input
    // that cannot be read.
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: kestrum-book [--book FILE] COMMAND" << false;
    QTest::newRow("version") << QStringList{"--version"} << 0 << "kestrum-book 1.0\n" << false;
    // No --book is given, so the program takes Main.mdb beside itself. The book holds Smith as Id
    // 1, so Jane Doe from in.vcf becomes Id 2.
    QTest::newRow("import into the book beside the program")
        << QStringList{"import", "in.vcf"} << 0 << "1 stored (Id 2)" << true;
    QTest::newRow("options after the files")
        << QStringList{"import", "in.vcf", "--charset", "UTF-8", "--book=Main.mdb"} << 0 << "1 stored (Id 2)" << true;
    // After --, "--dry-run" is taken as a file name. No such file exists, so the run fails with
    // status 3.
    QTest::newRow("options end at --") << QStringList{"import", "--", "--dry-run"} << 3
                                       << "kestrum-book: --dry-run: cannot be read" << false;
    // Usage errors end with a hint to run --help.
    QTest::newRow("empty --book=") << QStringList{"--book=", "import", "in.vcf"} << 2
                                   << "kestrum-book: --book needs a value\nTry kestrum-book --help." << false;
    QTest::newRow("empty --book value") << QStringList{"import", "--book", "", "in.vcf"} << 2
                                        << "kestrum-book: --book needs a value" << false;
    QTest::newRow("--book without a value")
        << QStringList{"import", "in.vcf", "--book"} << 2 << "kestrum-book: --book needs a value" << false;
    QTest::newRow("empty --charset=") << QStringList{"import", "--charset=", "in.vcf"} << 2
                                      << "kestrum-book: --charset needs a value" << false;
    QTest::newRow("empty --code-page value") << QStringList{"import", "--code-page", "", "in.vcf"} << 2
                                             << "kestrum-book: --code-page needs a value" << false;
    QTest::newRow("no command") << QStringList() << 2 << "kestrum-book: no command given\nTry kestrum-book --help."
                                << false;
    QTest::newRow("unknown command") << QStringList{"merge"} << 2 << "kestrum-book: unknown command \"merge\"" << false;
    QTest::newRow("unknown option") << QStringList{"check", "--force"} << 2 << "kestrum-book: unknown option --force\n"
                                    << false;
    QTest::newRow("unknown short option")
        << QStringList{"import", "-hx", "in.vcf"} << 2 << "kestrum-book: unknown option -hx\n"
        << false;
    QTest::newRow("a value given to a switch")
        << QStringList{"import", "--dry-run=yes", "in.vcf"} << 2 << "kestrum-book: unknown option --dry-run=yes\n"
        << false;
    QTest::newRow("import without files")
        << QStringList{"import"} << 2 << "kestrum-book: import needs one or more files" << false;
    QTest::newRow("backup without a file")
        << QStringList{"backup"} << 2 << "kestrum-book: backup needs one file" << false;
    QTest::newRow("check with a file") << QStringList{"check", "in.vcf"} << 2 << "kestrum-book: check takes no file"
                                       << false;
    QTest::newRow("dry run of a check") << QStringList{"check", "--dry-run"} << 2
                                        << "kestrum-book: --dry-run, --charset and --code-page go with import only"
                                        << false;
    QTest::newRow("unknown character set") << QStringList{"import", "--charset", "nope", "in.vcf"} << 2
                                           << "kestrum-book: unknown character set \"nope\"" << false;
    QTest::newRow("code page out of range")
        << QStringList{"import", "--code-page=65536", "in.vcf"} << 2
        << "kestrum-book: --code-page takes a code page number, such as 1253" << false;
    QTest::newRow("export to another kind of file")
        << QStringList{"export", "out.txt"} << 2 << "kestrum-book: export: name the file FILE.vcf (vCard) or FILE.csv"
        << false;
    QTest::newRow("a file that is not there")
        << QStringList{"import", "nowhere.vcf"} << 3 << "kestrum-book: nowhere.vcf: cannot be read" << false;
}

// The program runs from a copy beside the folder's book, so that the book it takes when none
// is named is one the test can look at.
void Book::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, shown);
    QFETCH(bool, writes);
    Folder folder;
    folder.makeBook({{"Smith", "John", "1", "", "", ""}});
    folder.write(QStringLiteral("in.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nTEL;TYPE=HOME:2\r\n"
                                           "END:VCARD\r\n");
    const QString program = folder.path(QStringLiteral("kestrum-book"));
    // The copy sits beside Main.mdb, so the book it takes by default is the test's own book.
    QVERIFY(QFile::copy(QStringLiteral(KESTRUM_BOOK), program));
    const QByteArray before = folder.bytes();

    QProcess p;
    // Relative names such as in.vcf and Main.mdb resolve inside the folder.
    p.setWorkingDirectory(folder.path(QString()));
    p.start(program, args);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), status);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Success text goes to stdout and errors to stderr, and the other stream must be empty.
    const QString text = status == 0 ? out : err;
    QVERIFY2(text.startsWith(shown), qPrintable(text));
    QCOMPARE(status == 0 ? err : out, QString());
    // The book's bytes change exactly when the row says the command writes.
    QCOMPARE(folder.bytes() != before, writes);
    if (writes)
        QCOMPARE(folder.table().last().mid(1, 2), (QStringList{"Doe", "Jane"}));
}

// Nothing a command writes lands on the phone book or its journal, however the path leads there.
void Book::neverWritesTheBook_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target");  // in the folder
    QTest::addColumn<QString>("leadsTo"); // made a symbolic link to this, "hard" a hard link to the book
    QTest::addColumn<QString>("shown");
    QTest::newRow("export through a symbolic link") << "export"
                                                    << "out.csv"
                                                    << "Main.mdb"
                                                    << "the phone book";
    QTest::newRow("export through a hard link") << "export"
                                                << "out.vcf"
                                                << "hard"
                                                << "the phone book";
    QTest::newRow("export through a link to the journal") << "export"
                                                          << "out.csv"
                                                          << "Main.mdb-journal"
                                                          << "the journal";
    // With leadsTo empty no link is made: "sub/../Main.mdb" reaches the book by a path through
    // another folder.
    QTest::newRow("backup by a path through another folder") << "backup"
                                                             << "sub/../Main.mdb"
                                                             << ""
                                                             << "the phone book";
    QTest::newRow("backup through a link to a link") << "backup"
                                                     << "copy.mdb"
                                                     << "sub/link"
                                                     << "the phone book";
}

void Book::neverWritesTheBook()
{
    QFETCH(QString, command);
    QFETCH(QString, target);
    QFETCH(QString, leadsTo);
    QFETCH(QString, shown);
    Folder folder;
    folder.makeBook({{"Smith", "John", "1", "", "", ""}});
    QVERIFY(QDir(folder.path(QString())).mkdir(QStringLiteral("sub")));
    // sub/link is made for every row. Its target is resolved from sub, so it names the book.
    QVERIFY(QFile::link(QStringLiteral("../Main.mdb"), folder.path(QStringLiteral("sub/link"))));
    if (leadsTo == QLatin1String("hard"))
        QCOMPARE(
            ::link(QFile::encodeName(folder.path()).constData(), QFile::encodeName(folder.path(target)).constData()),
            0);
    else if (!leadsTo.isEmpty())
        QVERIFY(QFile::link(leadsTo, folder.path(target)));
    const QByteArray before = folder.bytes();

    const Run run = book({QStringLiteral("--book"), folder.path(), command, folder.path(target)});
    // Status 3. The error begins with the path as given and says whether it is the book or its
    // journal.
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.startsWith(QStringLiteral("kestrum-book: %1 is %2").arg(folder.path(target), shown)),
             qPrintable(run.err));
    QVERIFY(run.err.endsWith(QLatin1String("Nothing was written.\n")));
    QCOMPARE(run.out, QString());
    QCOMPARE(folder.bytes(), before);
    // No journal may be made either, which would happen if the book were opened for writing.
    QVERIFY(!QFileInfo::exists(folder.path(QStringLiteral("Main.mdb-journal"))));
}

// A backup made while Kestrum has the book open, restored once Kestrum is closed.
void Book::backupAndRestore()
{
    Folder folder;
    const Rows rows{{"Smith", "John", "1", "", "", ""}, {"Adams", "Ann", "", "2", "", "Main St"}};
    folder.makeBook(rows);
    const QString backup = folder.path(QStringLiteral("backup.mdb"));
    kestrum::BookLock kestrum;
    // The backup is taken while the lock is held, as it would be with the app open.
    QCOMPARE(kestrum.acquire(folder.path()), kestrum::BookLock::Result::Locked);

    Run run = book({QStringLiteral("--book"), folder.path(), QStringLiteral("backup"), backup});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out,
             QStringLiteral("The phone book %1 was backed up to %2 (2 contacts).\n").arg(folder.path(), backup));
    QCOMPARE(run.err, QString());
    // The backup must pass check as a phone book in its own right.
    QCOMPARE(book({QStringLiteral("--book"), backup, QStringLiteral("check")}).status, 0);

    // The book is changed after the backup, so a restore must bring back the two original rows.
    folder.sql(QStringLiteral("UPDATE TableT SET Surname = 'Changed'; INSERT INTO TableT VALUES (3, 'New', 'Ned', "
                              "'3', '-', '-', '-', '01/01/00')"));
    const QByteArray changed = folder.bytes();
    run = book({QStringLiteral("--book"), folder.path(), QStringLiteral("restore"), backup});
    // A restore is refused with status 4 while the lock is held, and the changed book stays as it
    // is.
    QCOMPARE(run.status, 4);
    QCOMPARE(run.err, QStringLiteral("kestrum-book: the phone book %1 is open in Kestrum; close Kestrum and restore "
                                     "again.\nNothing was written.\n")
                          .arg(folder.path()));
    QCOMPARE(folder.bytes(), changed);

    kestrum.release();
    run = book({QStringLiteral("--book"), folder.path(), QStringLiteral("restore"), backup});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out,
             QStringLiteral("The phone book %1 was restored from %2 (2 contacts).\n").arg(folder.path(), backup));
    // No date of today is allowed: every row must carry the 01/01/00 written by makeBook.
    QCOMPARE(dataOf(folder.table(), {}), rows);

    // A book that is gone, or no database at all, is made again from the backup.
    for (const QByteArray &lost : {QByteArray(), QByteArray(4096, 'x')}) {
        QVERIFY(QFile::remove(folder.path()));
        if (!lost.isEmpty())
            folder.write(QStringLiteral("Main.mdb"), lost);
        QCOMPARE(book({QStringLiteral("--book"), folder.path(), QStringLiteral("restore"), backup}).status, 0);
        QCOMPARE(dataOf(folder.table(), {}), rows);
    }
}

// A writer killed part-way leaves a hot journal beside the book. A plain copy of a
// backup over the book would meet it at the next open; restore must not.
void Book::restoreOverAStaleJournal()
{
    Folder folder;
    Rows rows;
    // 2000 rows fill many pages, so the UPDATE below changes far more than a one-page cache can
    // hold.
    for (int i = 1; i <= 2000; ++i)
        rows << QStringList{
            QStringLiteral("Surname%1").arg(i), QStringLiteral("Name%1").arg(i), QString::number(i), "", "",
            QStringLiteral("Street %1").arg(i)};
    folder.makeBook(rows);
    const QString backup = folder.path(QStringLiteral("backup.mdb"));
    QCOMPARE(book({QStringLiteral("--book"), folder.path(), QStringLiteral("backup"), backup}).status, 0);
    // Ten more rows are added after the backup, so the book and the backup differ.
    folder.sql(
        QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 2001 UNION ALL SELECT i + 1 FROM c WHERE i < 2010) "
                       "INSERT INTO TableT SELECT i, 'S' || i, 'N' || i, '1', '-', '-', '-', '01/01/00' FROM c"));

    // The sqlite3 shell changes every row with a cache too small to hold the change, so that
    // the book itself is written before the commit, and is killed there.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    QVERIFY2(!shell.isEmpty(), "the sqlite3 shell (package sqlite3) is missing");
    const QByteArray committed = folder.bytes();
    QProcess writer;
    writer.start(shell, {folder.path()});
    // cache_size = 1 forces changed pages out to the database file before COMMIT. 'written' is
    // printed only after the UPDATE has run, and no COMMIT is sent.
    writer.write("PRAGMA cache_size = 1;\nBEGIN;\nUPDATE TableT SET Address = hex(randomblob(200));\n"
                 "SELECT 'written';\n");
    QByteArray said;
    // Reads the shell's output in 100 ms waits, for up to 60 seconds, until 'written' appears.
    const bool written = QTest::qWaitFor(
        [&] {
            writer.waitForReadyRead(100);
            said += writer.readAllStandardOutput();
            return said.contains("written");
        },
        60000);
    QVERIFY2(written, writer.readAllStandardError().constData());
    // Killing the shell mid-transaction leaves the journal beside a book whose bytes were already
    // changed.
    writer.kill();
    QVERIFY(writer.waitForFinished(5000));
    QVERIFY(QFileInfo::exists(folder.path(QStringLiteral("Main.mdb-journal"))));
    QVERIFY(folder.bytes() != committed);

    const Run run = book({QStringLiteral("--book"), folder.path(), QStringLiteral("restore"), backup});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
    // If the journal were left in place, the next open would roll it back onto the restored file.
    QVERIFY(!QFileInfo::exists(folder.path(QStringLiteral("Main.mdb-journal"))));
    QCOMPARE(dataOf(folder.table(), {}), rows);
    // check opens the book again, and the table read after it shows that this open rolled nothing
    // back.
    const Run check = book({QStringLiteral("--book"), folder.path(), QStringLiteral("check")});
    QCOMPARE(check.out, folder.path() + QStringLiteral(": the phone book is sound.\n"));
    QCOMPARE(dataOf(folder.table(), {}), rows);
}

void Book::restoreRefusesUnsoundBackups_data()
{
    QTest::addColumn<QString>("damage"); // as spoil() takes it; "book" for the phone book itself, "folder" for one
    QTest::addColumn<QString>("shown");
    QTest::newRow("not a database") << "garbage"
                                    << "is not a backup of a phone book";
    QTest::newRow("an index that lost a row") << "index"
                                              << "integrity check: row 1 missing from index bySurname";
    QTest::newRow("a trigger") << "CREATE TRIGGER t AFTER INSERT ON TableT BEGIN SELECT 1; END"
                               << "has a trigger, \"t\", on its table TableT";
    QTest::newRow("Ids out of order") << "UPDATE TableT SET Id = 3 - Id"
                                      << "has the Id 2 where 1 belongs";
    QTest::newRow("the phone book itself") << "book"
                                           << "is the phone book";
    QTest::newRow("a folder") << "folder"
                              << "is a folder";
}

void Book::restoreRefusesUnsoundBackups()
{
    QFETCH(QString, damage);
    QFETCH(QString, shown);
    // The other folder supplies the backup, a sound two-record book unless damage spoils it.
    Folder folder, other;
    folder.makeBook({{"Adams", "Ann", "1", "", "", ""}});
    other.makeBook({{"Smith", "John", "1", "", "", ""}, {"Adams", "Ann", "", "", "", ""}});
    QString backup = other.path();
    if (damage == QLatin1String("book")) {
        backup = folder.path(QStringLiteral("hard.mdb"));
        // A hard link gives the book a second name, so the "backup" is the book itself.
        QCOMPARE(::link(QFile::encodeName(folder.path()).constData(), QFile::encodeName(backup).constData()), 0);
    } else if (damage == QLatin1String("folder")) {
        // The empty name gives the other folder's own path, so the backup named is a folder.
        backup = other.path(QString());
    } else {
        spoil(other, damage);
    }
    const QByteArray before = folder.bytes();
    const QByteArray backupBefore = other.bytes();
    const Run run = book({QStringLiteral("--book"), folder.path(), QStringLiteral("restore"), backup});
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.contains(shown), qPrintable(run.err));
    QVERIFY(run.err.endsWith(QLatin1String("Nothing was written.\n")));
    QCOMPARE(folder.bytes(), before);
    // The backup file itself must stay unchanged too.
    QCOMPARE(other.bytes(), backupBefore);
}

// Control characters and bidirectional controls from files and books reach neither the
// terminal nor the stored fields.
void Book::keepsTerminalControlsOut()
{
    Folder folder;
    folder.makeBook();
    // Surname holds ESC ]0 … BEL with an escaped semicolon, Name starts with U+202E, and the
    // mobile holds ESC [2J. That makes 4 controls; the printable rest of each sequence is kept.
    const QString file = folder.write(QStringLiteral("in.vcf"),
                                      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Sm\x1b]0\\;owned\x07ith;\xe2\x80\xaeJohn;;;\r\n"
                                      "TEL;CELL:69\x1b[2J7\r\nEND:VCARD\r\n");
    // The report line shows the name with the 4 controls already removed.
    const QString line = file + QStringLiteral(":1: John Sm]0;ownedith: ");
    Run run = import(folder, {file}, {QStringLiteral("--dry-run")});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{line + "would be stored as Id 1: Surname \"Sm]0;ownedith\", Name \"John\", Mobile \"69[2J7\"",
                          line + "warning: 4 control characters left out of Surname, Name, Mobile",
                          "Dry run, nothing written: 1 would be stored (Id 1), 0 skipped as duplicates, 0 numbers left "
                          "out."}));
    run = import(folder, {file});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.contains(line + "warning: 4 control characters left out of Surname, Name, Mobile"));
    QCOMPARE(dataOf(folder.table(), {kestrum::todayText()}), (Rows{{"Sm]0;ownedith", "John", "", "", "69[2J7", ""}}));

    // Shown escaped where a report quotes them: a refused file's text, and a book's Id.
    const QString stray = folder.write(QStringLiteral("stray.vcf"),
                                       "BEGIN:VCARD\r\nN:Doe;Jane;;;\r\nEND:VCARD\r\nNOTE:\x1b[2J\xe2\x80\xae\r\n");
    run = import(folder, {stray});
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.contains(QLatin1String("\"NOTE:\\x1B[2J\\u202E\" stands outside any card")), qPrintable(run.err));
    QVERIFY(!steering(run.err));
    // The Id becomes ESC followed by "[2J", which check must quote escaped.
    folder.sql(QStringLiteral("UPDATE TableT SET Id = char(27) || '[2J'"));
    run = book({QStringLiteral("--book"), folder.path(), QStringLiteral("check")});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.out.contains(QLatin1String("Id \"\\x1B[2J\"")), qPrintable(run.out));
    // Beyond the escaped Id, no control character may reach stdout at all.
    QVERIFY(!steering(run.out));
}

// Only an ordinary file of contacts is read, and no larger one than 256 MB; the rest
// is refused at once, before anything is read.
void Book::readsOnlyOrdinaryFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a named pipe") << "fifo"
                                  << "is a named pipe (FIFO), not a file of contacts";
    QTest::newRow("a device") << "/dev/zero"
                              << "is a device, not a file of contacts";
    QTest::newRow("a folder") << "folder"
                              << "is a folder, not a file of contacts";
    QTest::newRow("a file over 256 MB") << "large"
                                        << "is 257 MB; files of more than 256 MB are not read";
}

void Book::readsOnlyOrdinaryFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    Folder folder;
    folder.makeBook();
    QString file = folder.path(QStringLiteral("in.vcf"));
    if (kind == QLatin1String("fifo")) {
        // Opening a FIFO for reading blocks until a writer appears, so the refusal has to come
        // from the file's type alone.
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(folder.path(QString())).mkdir(QStringLiteral("in.vcf")));
    } else if (kind == QLatin1String("large")) {
        QFile large(file); // sparse: no disk space taken
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.write("BEGIN:VCARD\r\n") > 0);
        // (257 << 20) - 1 = 269484031 bytes, above 256 MB (268435456 bytes); the message rounds it
        // up to 257 MB.
        QVERIFY(large.resize((qint64(257) << 20) - 1));
    } else {
        // Any other kind is a path in its own right, here /dev/zero.
        file = kind;
    }
    const QByteArray before = folder.bytes();
    const Run run = import(folder, {file});
    QCOMPARE(run.status, 3);
    QCOMPARE(run.err, QStringLiteral("kestrum-book: %1: %2\nNothing was written.\n").arg(file, shown));
    QCOMPARE(folder.bytes(), before);
}

// Half of a UTF-16 surrogate pair is no character: it is read as U+FFFD, and said so.
void Book::warnsOfALoneSurrogate()
{
    Folder folder;
    folder.makeBook();
    QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;Jo_;;;\r\nEND:VCARD\r\n");
    // 0xd800 is a high surrogate with no low surrogate after it.
    text[text.indexOf(u'_')] = QChar(0xd800);
    // Each UTF-16 unit is written by hand, low byte first, after the FF FE mark, so the lone unit
    // reaches the file exactly as it is.
    QByteArray bytes("\xff\xfe"); // UTF-16, little-endian
    for (const QChar c : std::as_const(text))
        bytes += char(c.unicode() & 0xff) + QByteArray(1, char(c.unicode() >> 8));
    const QString file = folder.write(QStringLiteral("in.vcf"), bytes);
    const Run run = import(folder, {file});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QStringLiteral("kestrum-book: %1: line 3: warning: half of a UTF-16 surrogate pair stands alone; "
                                     "it is read as U+FFFD, the replacement character\n")
                          .arg(file));
    QCOMPARE(dataOf(folder.table(), {kestrum::todayText()}),
             (Rows{{"Smith", QStringLiteral("Jo\ufffd"), "", "", "", ""}}));
}

// No GUI is made: every test runs the program as a separate process.
QTEST_GUILESS_MAIN(Book)
#include "tst_book.moc"
