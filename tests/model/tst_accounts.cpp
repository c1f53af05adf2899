/*
 * Checks the account records: UserInfo clearing and its text form, and SavedAccount reading and
 * writing JSON through a SecretCodec. The fake codec marks and reverses text, so a protected
 * password is recognisable in stored form, and an unmarked stored password is read as given.
 * Reading accepts several date forms, and every entry, even one with an unreadable or missing
 * date, gives a valid local time. Writing never puts the password in clear, whether the codec
 * fails or is default-constructed, and a non-object entry throws.
 */
#include "model/UserInfo.h"

#include <QtTest>

using namespace morvel;

namespace {

// Rows hold raw JSON text, which is parsed here before fromJson sees it.
Json doc(const QByteArray& text) { return json::parse(text); }

// A stand-in for the platform's protection: marks and reverses the text.
SecretCodec fakeCodec() {
    SecretCodec c;
    // Example: "pw" becomes "P:wp", which is exactly the stored form in the "protected password"
    // row.
    c.protect = [](const QString& s) -> std::optional<QString> {
        QString r = s;
        std::reverse(r.begin(), r.end());
        return "P:" + r;
    };
    c.unprotect = [](const QString& s) -> std::optional<QString> {
        // Unmarked text gives nullopt, and the "older store" row expects fromJson then to keep the
        // stored password as it is.
        if (!s.startsWith("P:")) return std::nullopt;
        QString r = s.mid(2);
        std::reverse(r.begin(), r.end());
        return r;
    };
    return c;
}

}  // namespace

class TestAccounts : public QObject {
    Q_OBJECT

private slots:
    void userInfoClear() {
        // Brace order is login, password, token, jwt, as the member check below shows.
        UserInfo u{"bob", "pw", "tok", "jwt"};
        u.clear();
        // Clearing must leave the record equal to a default-constructed one, not just with empty
        // texts.
        QCOMPARE(u, UserInfo());
        QVERIFY(u.login.isEmpty() && u.password.isEmpty() && u.token.isEmpty() && u.jwt.isEmpty());
    }

    void userInfoTextHidesSecrets_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("jwt");
        QTest::newRow("all set") << "s3cret-pass"
                                 << "a1b2c3d4"
                                 << "eyJhbGciOi.xyz";
        QTest::newRow("offline") << "OFFLINE"
                                 << "OFFLINE"
                                 << "";
        // Secrets equal to their labels: the labels are removed with their delimiters, so a bare
        // "password" left behind could only be the secret itself.
        QTest::newRow("secret equal to the label") << "password"
                                                   << "token"
                                                   << "jwt";
    }
    void userInfoTextHidesSecrets() {
        QFETCH(QString, password);
        QFETCH(QString, token);
        QFETCH(QString, jwt);
        const UserInfo u{"alice", password, token, jwt};
        const QString text = u.toString();
        QVERIFY(text.startsWith("login: alice; password: "));
        // Remove the fixed labels; no secret may remain in what is left.
        QString rest = text;
        // QString::remove drops every occurrence of each label.
        for (const char* label : {"login: alice", "; password: ", "; token: ", "; jwt: "}) rest.remove(label);
        // The empty jwt of the "offline" row is skipped, since every text contains the empty
        // string.
        for (const QString& secret : {password, token, jwt})
            if (!secret.isEmpty()) QVERIFY2(!rest.contains(secret), qPrintable(text));
    }

    void savedAccountRead_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<qint64>("msecs");
        // Built as local time, matching the timeSpec checked below; date texts without an offset
        // are read as local time.
        const qint64 t = QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15, 250)).toMSecsSinceEpoch();
        QTest::newRow("protected password")
            << QByteArray(R"({"username": "bob", "password": "P:wp", "updatedAt": "2024-03-05T14:30:15.250"})") << "bob"
            << "pw" << t;
        QTest::newRow("older store, plain password")
            << QByteArray(R"({"username": "bob", "password": "plain", "updatedAt": "2024-03-05T14:30:15.250"})")
            << "bob"
            << "plain" << t;
        // A blank in place of 'T' between date and time is accepted too.
        QTest::newRow("blank separator") << QByteArray(R"({"username": "b", "updatedAt": "2024-03-05 14:30:15.250"})")
                                         << "b"
                                         << "" << t;
        // An explicit UTC offset is honoured, so the result is 12:00 UTC, although the value is
        // still given as local time.
        QTest::newRow("with offset") << QByteArray(R"({"updatedAt": "2024-03-05T12:00:00Z"})") << ""
                                     << "" << QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        // An unreadable date, or a number in place of a text, gives msecs 0, not an invalid date.
        QTest::newRow("unreadable date") << QByteArray(R"({"username": "x", "updatedAt": "yesterday"})") << "x"
                                         << "" << qint64(0);
        QTest::newRow("date as number") << QByteArray(R"({"updatedAt": 1700000000})") << ""
                                        << "" << qint64(0);
        QTest::newRow("all missing") << QByteArray("{}") << ""
                                     << "" << qint64(0);
        // A number becomes its text and a null password becomes empty; neither throws.
        QTest::newRow("texts from numbers") << QByteArray(R"({"username": 42, "password": null})") << "42"
                                            << "" << qint64(0);
    }
    void savedAccountRead() {
        QFETCH(QByteArray, entry);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(qint64, msecs);
        const SavedAccount a = SavedAccount::fromJson(doc(entry), fakeCodec());
        QCOMPARE(a.username, username);
        QCOMPARE(a.password, password);
        // Every row, including the fallbacks, must give a valid local-time value.
        QVERIFY(a.updatedAt.isValid());
        QCOMPARE(a.updatedAt.toMSecsSinceEpoch(), msecs);
        QCOMPARE(a.updatedAt.timeSpec(), Qt::LocalTime);
    }

    void savedAccountStoredForm() {
        SavedAccount a;
        a.username = "bob";
        a.password = "hunter2";
        a.updatedAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6));
        const Json stored = a.toJson(fakeCodec());
        QStringList members;
        for (const auto& [k, v] : stored.items()) members << QString::fromStdString(k);
        // Exactly three members, in this order.
        QCOMPARE(members, (QStringList{"username", "password", "updatedAt"}));
        // The stored password is the codec's output: the marker followed by the reversed text.
        QCOMPARE(stored["password"], Json("P:2retnuh"));
        // Written as ISO date and time with milliseconds and no offset, which the reading rows
        // accept back.
        QCOMPARE(stored["updatedAt"], Json("2024-01-02T03:04:05.006"));
        // Reading the stored form with the same codec gives back an equal account, password
        // included.
        QCOMPARE(SavedAccount::fromJson(stored, fakeCodec()), a);
    }

    void passwordNeverStoredInClear() {
        SavedAccount a;
        a.username = "bob";
        a.password = "hunter2";
        a.updatedAt = QDateTime::currentDateTime();
        // A failing protect returns nullopt. The loop also tries a default-constructed codec.
        SecretCodec failing = fakeCodec();
        failing.protect = [](const QString&) -> std::optional<QString> { return std::nullopt; };
        for (const SecretCodec& codec : {failing, SecretCodec{}}) {
            const QByteArray text = json::dump(a.toJson(codec));
            QVERIFY2(!text.contains("hunter2"), text.constData());
            // Either way the password member is written as an empty string, not left out and not
            // in clear.
            QCOMPARE(a.toJson(codec)["password"], Json(""));
        }
        // The text form hides the password too.
        QVERIFY(!a.toString().contains("hunter2"));
    }

    void savedAccountNotAnObject() {
        // A non-object entry throws JsonTypeError, whereas wrongly typed members inside an object
        // are converted.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, SavedAccount::fromJson(doc("[]"), fakeCodec()));
    }
};

QTEST_APPLESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
