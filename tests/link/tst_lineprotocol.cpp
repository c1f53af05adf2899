// The wire format of the tracker's line protocol: command table, framing, byte mapping,
// line assembly and the masking of secrets.
#include "link/Command.h"

#include <QRegularExpression>
#include <QTest>

using namespace morvel;

class TestLineProtocol : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a command, a sample line, whether the line is collected (matches the
    // command's lineRegex) and whether it ends the command (matches its endRegex); patterns()
    // checks the collected flag only when the line is not an end, so the collected value in rows
    // that end is never compared.
    void patterns_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("collected");
        QTest::addColumn<bool>("ends");

        // The command goes into an int column and patterns() turns it back with Command(command),
        // so the enum values must round-trip through int.
        auto row = [](const char* tag, Command c, const char* l, bool collected, bool ends) {
            QTest::newRow(tag) << int(c) << QString::fromLatin1(l) << collected << ends;
        };
        row("status line", Command::INFO, "INFO:STAT:123456789012345:2550:aster_hv3-1.2", true, false);
        // The end pattern is searched, not anchored: text before and after "INFO:STAT:FINISH"
        // still ends the command.
        row("finish searched, not anchored", Command::INFO, "xxINFO:STAT:FINISHyy", true, true);
        // Matching is case-sensitive: the lower-case finish neither ends the command nor is
        // collected.
        row("lower-case finish", Command::INFO, "info:stat:finish", false, false);
        row("setting", Command::SettREAD, "SETT:0001:5", true, false);
        row("setting without value", Command::SettREAD, "SETT:0001:", true, false);
        // The setting id must have four digits; "001" is rejected while an empty value after the
        // last colon is still collected.
        row("setting id of three digits", Command::SettREAD, "SETT:001:5", false, false);
        row("save report", Command::SettSAVE, "Save file settings", true, false);
        // "Save file" must be followed by a space; as the next row shows, any text may come before
        // it or after the space.
        row("not a save report", Command::SettSAVE, "Save filesettings", false, false);
        row("save report with text", Command::SettSAVE, "xx Save file ok", true, false);
        row("sensor line", Command::SensREAD, "SENS:1:2:3:4", true, false);
        row("data line", Command::SensDATA, "SENS:DATA:1:2:3:42", true, false);
        row("CAN frame", Command::SCANmod2, "SCAN:18FEF1FE::FF00", true, false);
        // The hex of a CAN frame must be upper-case; "18fef1fe" is not collected.
        row("CAN frame lower-case hex", Command::SCANmod2, "SCAN:18fef1fe::ff", false, false);
        row("BLE advert", Command::SCANBLE, "SCAN:AABBCCDDEEFF:12:0201", true, false);
        row("PASS ends on any UART line", Command::PASS, "xx UART whatever", false, true);
        row("WAIT ends on plain brackets", Command::WAIT, "Activate PDP [OK]", false, true);
        row("REBOOT start report", Command::REBOOT, "Start", true, false);
    }

    // Both patterns are built from the table's Latin-1 strings for the command; the end test runs
    // first and decides alone for lines that end, mirroring how an end line is not also collected.
    void patterns() {
        QFETCH(int, command);
        QFETCH(QString, line);
        QFETCH(bool, collected);
        QFETCH(bool, ends);
        const auto& info = commandInfo(Command(command));
        const QRegularExpression endRe(QString::fromLatin1(info.endRegex));
        const QRegularExpression lineRe(QString::fromLatin1(info.lineRegex));
        const bool isEnd = endRe.match(line).hasMatch();
        QCOMPARE(isEnd, ends);
        if (!isEnd) QCOMPARE(lineRe.match(line).hasMatch(), collected);
    }

    // Command texts carry their own framing or none: INFO already ends in CR LF, REBOOT's
    // "INFO:kill" has no line end, and PASS has no text at all. The loop checks that every table
    // name maps back to its own command, so two entries with one name would fail here.
    void table() {
        QCOMPARE(commandText(Command::INFO), QStringLiteral("INFO:stat\r\n"));
        QCOMPARE(commandText(Command::REBOOT), QStringLiteral("INFO:kill"));
        QCOMPARE(commandText(Command::PASS), QString());
        QCOMPARE(commandTimeoutSeconds(Command::FOTAmcu), 120);
        QCOMPARE(commandTimeoutSeconds(Command::SensSAVE), 10);
        QCOMPARE(commandTextForm(Command::SettREAD), QStringLiteral("Command.SettREAD"));
        for (const auto& info : commandTable()) QCOMPARE(commandFromName(QString::fromLatin1(info.name)), info.command);
    }

    // frame() adds CR LF to a bare line, keeps a line that already ends in one CR LF, and refuses
    // (returns no value) any text with another CR or LF anywhere, including a second CR LF at the
    // end, so one framed string always holds exactly one line.
    void framing_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << "SETT:0001:5"
                               << "SETT:0001:5\r\n"
                               << false;
        QTest::newRow("already framed") << "SETT:save\r\n"
                                        << "SETT:save\r\n"
                                        << false;
        QTest::newRow("reboot text") << "INFO:kill"
                                     << "INFO:kill\r\n"
                                     << false;
        QTest::newRow("LF inside") << "SETT:0001:a\nSETT:0008:x"
                                   << "" << true;
        QTest::newRow("CR inside") << "SETT:0001:a\rb"
                                   << "" << true;
        QTest::newRow("CR LF inside") << "SETT:0001:a\r\nINFO:kill"
                                      << "" << true;
        QTest::newRow("lone LF at end") << "SETT:0001:a\n"
                                        << "" << true;
        QTest::newRow("double CR LF") << "SETT:0001:a\r\n\r\n"
                                      << "" << true;
    }

    void framing() {
        QFETCH(QString, line);
        QFETCH(QString, wire);
        QFETCH(bool, refused);
        const auto framed = line::frame(line);
        QCOMPARE(!framed.has_value(), refused);
        // The wire text is compared only when framing succeeded; refused rows carry an empty wire.
        if (framed) QCOMPARE(*framed, wire);
    }

    // decode() maps each byte to the character with the same code, so 0xD0 becomes U+00D0 (208)
    // and 0xB0 becomes U+00B0 (176). encode() writes characters up to U+00FF back as one byte
    // each, which is why a decoded value round-trips to the same two bytes.
    void byteMapping() {
        // Received bytes map one to one onto characters.
        const QString read = line::decode(QByteArray("\xD0\xB0", 2));
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0).unicode(), ushort(208));
        QCOMPARE(read.at(1).unicode(), ushort(176));
        // Writing it back gives the same bytes: a value read and written unchanged does not grow.
        QCOMPARE(line::encode(read), QByteArray("\xD0\xB0", 2));
        // Characters above U+00FF go as UTF-8.
        QCOMPARE(line::encode(QStringLiteral("Київ")), QStringLiteral("Київ").toUtf8());
        // A character outside the 16-bit range, held as a surrogate pair, also goes out as its
        // UTF-8 bytes.
        QCOMPARE(line::encode(QString::fromUtf8("\xF0\x9F\x9A\x97")), QByteArray("\xF0\x9F\x9A\x97"));
        // U+00E9 is at most U+00FF, so it is written as the single byte 0xE9, not as two UTF-8
        // bytes.
        QCOMPARE(line::encode(QStringLiteral("é")), QByteArray("\xE9"));
    }

    // The assembler keeps the unfinished tail between feeds and cuts only at CR LF. Traced: the
    // first chunk yields "SETT:0001:5" and keeps "SETT:00"; the second chunk completes
    // "SETT:0002:7", drops the whitespace-only and empty lines, and trims the spaces around
    // "INFO:STAT:FINISH".
    void assembler() {
        line::LineAssembler a;
        QCOMPARE(a.feed("SETT:0001:5\r\nSETT:00"), QStringList{"SETT:0001:5"});
        QCOMPARE(a.buffer(), QStringLiteral("SETT:00"));
        QCOMPARE(a.feed("02:7\r\n   \r\n\r\n  INFO:STAT:FINISH  \r\n"),
                 (QStringList{"SETT:0002:7", "INFO:STAT:FINISH"}));
        QCOMPARE(a.feed("a\rb\n"), QStringList{});  // CR or LF alone cut nothing
        QCOMPARE(a.feed("\r\n"), QStringList{"a\rb"});
    }

    // Pending text is capped at kMaxPendingChars. Junk longer than the cap yields nothing and
    // leaves the buffer within the cap, and the next CR LF line comes out without junk glued in
    // front of it.
    void assemblerDropsEndlessLine() {
        line::LineAssembler a;
        const QByteArray junk(line::LineAssembler::kMaxPendingChars + 10, 'x');
        QCOMPARE(a.feed(junk), QStringList{});
        QVERIFY(a.buffer().size() <= line::LineAssembler::kMaxPendingChars);
        QCOMPARE(a.feed("INFO:STAT:FINISH\r\n"), QStringList{"INFO:STAT:FINISH"});
        // An over-long line that arrives with its end in the same chunk is dropped as well.
        QCOMPARE(a.feed(junk + "\r\nSETT:0001:5\r\n"), QStringList{"SETT:0001:5"});
        // A short pending prefix that then grows past the cap is dropped with the junk, so only
        // "SETT:0002:7" comes out.
        QCOMPARE(a.feed("SETT:00"), QStringList{});
        QCOMPARE(a.feed(junk + "\r\nSETT:0002:7\r\n"), QStringList{"SETT:0002:7"});
    }

    // The value after "UART:OPEN:", "SETT:0008:" or "SETT:0012:" becomes "****" whatever its
    // length. An empty value, other setting ids and the answers ERROR and OK stay as they are, but
    // only when the answer is the whole value.
    void masking_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("unlock") << "UART:OPEN:1234"
                                << "UART:OPEN:****";
        QTest::newRow("unlock answer error") << "UART:OPEN:ERROR"
                                             << "UART:OPEN:ERROR";
        QTest::newRow("owner token") << "SETT:0008:abcdef"
                                     << "SETT:0008:****";
        QTest::newRow("port password") << "SETT:0012:4321"
                                       << "SETT:0012:****";
        QTest::newRow("empty password") << "SETT:0012:"
                                        << "SETT:0012:";
        QTest::newRow("other setting") << "SETT:0004:60"
                                       << "SETT:0004:60";
        QTest::newRow("setting 0009") << "SETT:0009:x"
                                      << "SETT:0009:x";
        // A line break inside the text does not end the secret.
        QTest::newRow("unlock, lone CR") << "UART:OPEN:12\r34"
                                         << "UART:OPEN:****";
        QTest::newRow("unlock, lone LF") << "UART:OPEN:12\n34"
                                         << "UART:OPEN:****";
        // ERROR followed by more text is no longer a bare answer, so everything after the prefix
        // is masked.
        QTest::newRow("unlock answer, then a password") << "UART:OPEN:ERROR\n1234"
                                                        << "UART:OPEN:****";
        // A CR LF that closes the line is not part of the value, so "OK" is still recognised as an
        // answer.
        QTest::newRow("unlock answer with its line end") << "UART:OPEN:OK\r\n"
                                                         << "UART:OPEN:OK\r\n";
        QTest::newRow("owner token, CR LF inside") << "SETT:0008:ab\r\ncd"
                                                   << "SETT:0008:****";
        // A lone CR still lets the later SETT:0012 command be found; the mask then runs from its
        // value to the end, taking in the "\n21".
        QTest::newRow("port password after a line break") << "SETT:0004:60\rSETT:0012:43\n21"
                                                          << "SETT:0004:60\rSETT:0012:****";
    }

    // holdsSecret() must be true exactly when masked() changes the line, so the two stay in step
    // on every row.
    void masking() {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QCOMPARE(line::masked(line), shown);
        QCOMPARE(line::holdsSecret(line), shown != line);
    }

    // The builders join their parts with ':' and add no line end; framing is left to line::frame.
    void writeLines() {
        QCOMPARE(line::settWriteLine("0004", "60"), QStringLiteral("SETT:0004:60"));
        QCOMPARE(line::uartUnlockLine("1234"), QStringLiteral("UART:OPEN:1234"));
        QCOMPARE(line::sensWriteLine({"1", "2", "3"}), QStringLiteral("SENS:1:2:3"));
    }
};

QTEST_GUILESS_MAIN(TestLineProtocol)
#include "tst_lineprotocol.moc"
