/*
 * Pins down the observable behaviour of six small value types: which checks QML can call, what
 * counts as valid or empty, how assignment and comparison treat the stored extras, and which JSON
 * each type produces. QtTest runs each private slot, and where a slot has a partner ending in
 * _data, that partner first fills a table and the test body runs once per row, reading the columns
 * back by name. Many rows are checked twice, once on a value that holds the input and once by
 * passing the input to a value that holds something else. No state is shared between tests.
 */
#include "app/EmailValue.h"
#include "app/IdValue.h"
#include "app/LatinValue.h"
#include "app/NotEmptyString.h"
#include "app/PasswordValue.h"
#include "app/StringValue.h"

#include <QtTest>

#include <QMetaMethod>

// Lets the test table below carry a meta-object pointer in a column, since addColumn and QFETCH
// work through registered metatypes.
Q_DECLARE_METATYPE(const QMetaObject *)

class TestValueTypes : public QObject {
    Q_OBJECT
private slots:
    void invokables_data();
    void invokables();
    void invokableThroughMetaObject();
    void valuePropertyStoresUnchecked();
    void jsonForms();

    void notEmptyString_data();
    void notEmptyString();
    void notEmptyStringAssignment();

    void emailCheck_data();
    void emailCheck();
    void emailKeepsLowerCase();

    void latin_data();
    void latin();

    void passwordChecks_data();
    void passwordChecks();
    void passwordEquality();
    void passwordCredential_data();
    void passwordCredential();

    void idValue_data();
    void idValue();
    void stringValue();
};

void TestValueTypes::invokables_data()
{
    QTest::addColumn<const QMetaObject *>("metaObject");
    QTest::addColumn<QStringList>("methods");

    // The whole list is compared, order included, so adding, removing or reordering an invokable
    // in one of these classes means changing its row here. The signatures are in Qt's normalized
    // form.
    const QStringList textChecks{"canEmpty()", "isEmpty()", "isValid()", "isEmpty(QString)",
                                 "isValid(QString)"};
    QTest::newRow("NotEmptyString") << &NotEmptyString::staticMetaObject << textChecks;
    QTest::newRow("EmailValue") << &EmailValue::staticMetaObject << textChecks;
    QTest::newRow("LatinValue") << &LatinValue::staticMetaObject << textChecks;
    QTest::newRow("StringValue") << &StringValue::staticMetaObject << textChecks;
    // There is no overload taking text here: an id can only be asked about the number it holds.
    QTest::newRow("IdValue") << &IdValue::staticMetaObject
                             << QStringList{"canEmpty()", "isEmpty()", "isValid()"};
    QTest::newRow("PasswordValue") << &PasswordValue::staticMetaObject
                                   << QStringList{"canEmpty()",
                                                  "isEmpty()",
                                                  "isValid()",
                                                  "isLongEnough(QString)",
                                                  "isOfGoodSymbols(QString)",
                                                  "isEmpty(QString)",
                                                  "isValid(QString)"};
}

// QML finds the checks through the meta-object, in this order.
void TestValueTypes::invokables()
{
    QFETCH(const QMetaObject *, metaObject);
    QFETCH(QStringList, methods);

    QStringList listed;
    // Starting at methodOffset() skips inherited methods, so a check that moved to a base gadget
    // would vanish from the list and fail the comparison.
    for (int i = metaObject->methodOffset(); i < metaObject->methodCount(); ++i)
        listed << QString::fromLatin1(metaObject->method(i).methodSignature());
    QCOMPARE(listed, methods);

    // indexOfProperty() gives -1 for an unknown name, so this must hold before the index is used.
    const int property = metaObject->indexOfProperty("value");
    QVERIFY(property >= 0);
    QVERIFY(metaObject->property(property).isReadable());
    QVERIFY(metaObject->property(property).isWritable());
}

void TestValueTypes::invokableThroughMetaObject()
{
    LatinValue login(QStringLiteral("good.login"));
    const QMetaObject &meta = LatinValue::staticMetaObject;
    // The lookup takes the exact signature, which selects the overload with an argument. An
    // unknown signature would give an invalid method, and invokeOnGadget would then return false.
    const QMetaMethod isValid = meta.method(meta.indexOfMethod("isValid(QString)"));

    // Starts as the opposite of the first expected answer, so an invocation that wrote nothing
    // back would be noticed. The second call likewise has to turn false into true.
    bool result = true;
    // The object holds good.login, so a false result can only come from the doubled hyphen in the
    // argument.
    QVERIFY(isValid.invokeOnGadget(&login, Q_RETURN_ARG(bool, result),
                                   Q_ARG(QString, QStringLiteral("bad--login"))));
    QVERIFY(!result);
    QVERIFY(isValid.invokeOnGadget(&login, Q_RETURN_ARG(bool, result),
                                   Q_ARG(QString, QStringLiteral("ok-login"))));
    QVERIFY(result);
}

void TestValueTypes::valuePropertyStoresUnchecked()
{
    const auto property = [](const QMetaObject &meta) {
        return meta.property(meta.indexOfProperty("value"));
    };

    // Writing through the property leaves the capitals alone, while constructing from the same
    // text would lower them.
    EmailValue email;
    QVERIFY(property(EmailValue::staticMetaObject)
                .writeOnGadget(&email, QStringLiteral("Mixed@Case.COM")));
    QCOMPARE(email.value(), QStringLiteral("Mixed@Case.COM"));
    QCOMPARE(property(EmailValue::staticMetaObject).readOnGadget(&email).toString(),
             QStringLiteral("Mixed@Case.COM"));

    LatinValue login;
    // The write succeeds even though the blank makes the login invalid. Callers have to ask
    // isValid() afterwards, because storing refuses nothing.
    QVERIFY(property(LatinValue::staticMetaObject).writeOnGadget(&login, QStringLiteral("a b")));
    QCOMPARE(login.toString(), QStringLiteral("a b"));
    QVERIFY(!login.isValid());

    IdValue id;
    QVERIFY(property(IdValue::staticMetaObject).writeOnGadget(&id, -3));
    QCOMPARE(id.value(), -3);
}

void TestValueTypes::jsonForms()
{
    // The minimum length is not part of the JSON; only the text is.
    QCOMPARE(NotEmptyString(QStringLiteral("Отдел"), 3).toJsonValue(), QJsonValue("Отдел"));
    QCOMPARE(EmailValue(QStringLiteral("A@Example.com")).toJsonValue(),
             QJsonValue("a@example.com"));
    QCOMPARE(LatinValue(QStringLiteral("login")).toJsonValue(), QJsonValue("login"));
    // A null string becomes an empty JSON string, not a JSON null; QJsonValue treats the two as
    // different.
    QCOMPARE(StringValue(QString()).toJsonValue(), QJsonValue(""));

    // The id has to travel as a JSON number. QJsonValue reports every number as a double, hence
    // isDouble().
    const QJsonValue id = IdValue(42).toJsonValue();
    QVERIFY(id.isDouble());
    QCOMPARE(id.toInt(), 42);
}

void TestValueTypes::notEmptyString_data()
{
    QTest::addColumn<int>("minLength");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    // With a minimum of 0 even the empty text is valid, since only the length is compared: 0 is
    // not below 0.
    QTest::newRow("no minimum, empty") << 0 << QString() << true;
    QTest::newRow("no minimum, one character") << 0 << "a" << true;
    QTest::newRow("minimum 3, 2 characters") << 3 << "ab" << false;
    QTest::newRow("minimum 3, 3 characters") << 3 << "abc" << true;
    // Three letters take six bytes in UTF-8 but count as three, so the length is not measured in
    // bytes.
    QTest::newRow("minimum 3, 3 Cyrillic letters") << 3 << "абв" << true;
    // Lengths count UTF-16 code units: one emoji is two.
    QTest::newRow("minimum 2, one emoji") << 2 << QStringLiteral("\U0001F600") << true;
    QTest::newRow("minimum 3, one emoji") << 3 << QStringLiteral("\U0001F600") << false;
}

void TestValueTypes::notEmptyString()
{
    QFETCH(int, minLength);
    QFETCH(QString, text);
    QFETCH(bool, valid);

    // Checks the stored text against the stored minimum. canEmpty() stays false for every row,
    // including those whose minimum is 0.
    const NotEmptyString own(text, minLength);
    QCOMPARE(own.isValid(), valid);
    QCOMPARE(own.isEmpty(), text.isEmpty());
    QVERIFY(!own.canEmpty());

    // This text has 14 characters and meets every minimum in the table, so the rows expecting
    // false pass only if the argument is measured. The minimum still comes from the object.
    const NotEmptyString other(QStringLiteral("unrelated text"), minLength);
    QCOMPARE(other.isValid(text), valid);
    QCOMPARE(other.isEmpty(text), text.isEmpty());
}

void TestValueTypes::notEmptyStringAssignment()
{
    NotEmptyString name(QStringLiteral("abc"), 3);
    name = QStringLiteral("ab"); // the minimum stays
    QVERIFY(!name.isValid());
    QCOMPARE(name.toString(), QStringLiteral("ab"));

    // Without a second constructor argument the minimum is low enough for two characters, so the
    // same text that failed above now passes.
    name = NotEmptyString(QStringLiteral("ab")); // the minimum comes along
    QVERIFY(name.isValid());

    // Equality looks at the text only: minimums of 5 and 0 do not make these differ, although the
    // first is invalid and the second valid.
    QVERIFY(NotEmptyString(QStringLiteral("x"), 5) == NotEmptyString(QStringLiteral("x"), 0));
    QVERIFY(NotEmptyString(QStringLiteral("x")) != NotEmptyString(QStringLiteral("y")));
    QVERIFY(NotEmptyString(QStringLiteral("x")) == QStringLiteral("x"));
    // Unlike email addresses, this text is compared with its case.
    QVERIFY(NotEmptyString(QStringLiteral("x")) != QStringLiteral("X"));
}

void TestValueTypes::emailCheck_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");

    QTest::newRow("plain") << "user@example.com" << true;
    QTest::newRow("dots, hyphen, underscore") << "first.last_x-y@mail-server.example.org" << true;
    QTest::newRow("upper case") << "User.Name@Example.COM" << true;
    // The part before the @ may be missing altogether, yet a leading dot in it is refused further
    // down.
    QTest::newRow("nothing before @") << "@example.com" << true;
    QTest::newRow("domain begins with a dot") << "user@.example.com" << true;
    QTest::newRow("six-letter ending") << "user@example.museum" << true;
    // The label before the ending needs more than one character: e fails here where example
    // passes.
    QTest::newRow("one-character label") << "user@e.com" << false;
    QTest::newRow("one-letter ending") << "user@example.c" << false;
    // Together with the museum row this fixes the upper limit of the ending at six letters.
    QTest::newRow("seven-letter ending") << "user@example.abcdefg" << false;
    QTest::newRow("digit ending") << "user@example.c0m" << false;
    QTest::newRow("leading dot") << ".user@example.com" << false;
    QTest::newRow("two dots before @") << "us..er@example.com" << false;
    QTest::newRow("no ending") << "user@example" << false;
    QTest::newRow("no @") << "user.example.com" << false;
    QTest::newRow("blank") << "us er@example.com" << false;
    QTest::newRow("plus") << "user+tag@example.com" << false;
    // The pattern has to cover the entire text; a valid address at its start is not enough.
    QTest::newRow("trailing text") << "user@example.com x" << false;
    QTest::newRow("empty") << QString() << false;
}

void TestValueTypes::emailCheck()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);

    QCOMPARE(EmailValue().isValid(address), valid);
    EmailValue own;
    // setValue() keeps the capitals, so the upper-case row shows that the check itself accepts
    // them and does not depend on earlier lowering.
    own.setValue(address);
    QCOMPARE(own.isValid(), valid);
}

void TestValueTypes::emailKeepsLowerCase()
{
    const EmailValue built(QStringLiteral("John.Smith@Example.COM"));
    QCOMPARE(built.value(), QStringLiteral("john.smith@example.com"));
    // The text on the right is lowered before comparing, so its case does not matter. Both
    // operators are tested because they must agree.
    QVERIFY(built == QStringLiteral("JOHN.smith@EXAMPLE.com"));
    QVERIFY(!(built != QStringLiteral("JOHN.smith@EXAMPLE.com")));
    // An empty address is allowed by canEmpty() but fails isValid(), as the table's last row
    // shows, so a caller with an optional address must ask both.
    QVERIFY(built.canEmpty());

    EmailValue assigned;
    assigned = QStringLiteral("Ann@Example.com");
    QCOMPARE(assigned.toString(), QStringLiteral("ann@example.com"));

    // The property keeps the case; copying and assigning lower it again.
    EmailValue typed;
    typed.setValue(QStringLiteral("Ann@Example.com"));
    QCOMPARE(typed.value(), QStringLiteral("Ann@Example.com"));
    QVERIFY(typed != QStringLiteral("Ann@Example.com"));
    QVERIFY(typed != assigned);
    // A copy can therefore differ from its source, so code that needs the typed case must not pass
    // the value through a copy.
    const EmailValue copied(typed);
    QCOMPARE(copied.value(), QStringLiteral("ann@example.com"));
    EmailValue reassigned;
    reassigned = typed;
    QCOMPARE(reassigned.value(), QStringLiteral("ann@example.com"));
}

void TestValueTypes::latin_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("valid");

    QTest::newRow("letters, digits, single - and _") << "John_Smith-2" << true;
    // Only hyphens and underscores are barred from doubling; dots may repeat.
    QTest::newRow("dots, doubled too") << "j..smith.x" << true;
    // The ban concerns two of the same character in a row, so a mixed pair passes.
    QTest::newRow("hyphen next to underscore") << "a-_b" << true;
    QTest::newRow("leading and trailing -") << "-a-" << true;
    // Empty text breaks no character rule and is valid, while canEmpty() is false for this type. A
    // required login needs the emptiness check as well.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("blank") << "john smith" << false;
    QTest::newRow("tab") << "john\tsmith" << false;
    QTest::newRow("Cyrillic letter") << "jоhn" << false; // the o is Cyrillic
    QTest::newRow("accented letter") << "josé" << false;
    QTest::newRow("two hyphens") << "a--b" << false;
    QTest::newRow("two hyphens at the end") << "ab--" << false;
    QTest::newRow("two underscores") << "__ab" << false;
    QTest::newRow("at sign") << "john@smith" << false;
    QTest::newRow("plus") << "john+smith" << false;
}

void TestValueTypes::latin()
{
    QFETCH(QString, login);
    QFETCH(bool, valid);

    QCOMPARE(LatinValue().isValid(login), valid);
    QCOMPARE(LatinValue(login).isValid(), valid);
    QCOMPARE(LatinValue(login).isEmpty(), login.isEmpty());
    QVERIFY(!LatinValue(login).canEmpty());
}

void TestValueTypes::passwordChecks_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("longEnough");
    QTest::addColumn<bool>("goodSymbols");

    QTest::newRow("7 allowed characters") << "abcDEF1" << false << true;
    // The shortest accepted length: seven characters fail in the row above, eight pass.
    QTest::newRow("8 allowed characters") << "abcDEF12" << true << true;
    QTest::newRow("all 13 symbols") << "-+=_`~!@#$%^&" << true << true;
    QTest::newRow("hyphen after digits") << "01234567-" << true << true;
    // No character is a bad one in empty text, so the symbol check passes and only the length
    // check refuses it.
    QTest::newRow("empty") << QString() << false << true;
    QTest::newRow("blank") << "abcd efgh" << true << false;
    QTest::newRow("double quote") << "abcd\"efgh" << true << false;
    QTest::newRow("single quote") << "abcd'efgh" << true << false;
    QTest::newRow("comma") << "abcd,efgh" << true << false;
    QTest::newRow("dot") << "abcd.efgh" << true << false;
    QTest::newRow("asterisk") << "abcd*efgh" << true << false;
    QTest::newRow("backslash") << "abcd\\efgh" << true << false;
    QTest::newRow("brackets") << "abcd[efgh]" << true << false;
    // Six Cyrillic and two digit characters reach the minimum of eight, so the row fails on
    // symbols alone: letters must be Latin.
    QTest::newRow("Cyrillic letters") << "пароль12" << true << false;
    QTest::newRow("short and bad") << "a b" << false << false;
}

void TestValueTypes::passwordChecks()
{
    QFETCH(QString, password);
    QFETCH(bool, longEnough);
    QFETCH(bool, goodSymbols);

    // This text is nine Latin letters and would pass both checks, so any false below must come
    // from the argument.
    const PasswordValue other(QStringLiteral("unrelated"));
    QCOMPARE(other.isLongEnough(password), longEnough);
    QCOMPARE(other.isOfGoodSymbols(password), goodSymbols);
    // Validity is exactly both checks together, and the flag about emptiness plays no part: an
    // empty password is invalid even though canEmpty() is true by default.
    QCOMPARE(other.isValid(password), longEnough && goodSymbols);

    const PasswordValue own(password);
    QCOMPARE(own.isLongEnough(), longEnough);
    QCOMPARE(own.isOfGoodSymbols(), goodSymbols);
    QCOMPARE(own.isValid(), longEnough && goodSymbols);
    QCOMPARE(own.isEmpty(), password.isEmpty());
}

void TestValueTypes::passwordEquality()
{
    const QString text = QStringLiteral("abcDEF12");
    QVERIFY(PasswordValue().canEmpty());
    QVERIFY(PasswordValue(text).canEmpty());
    QVERIFY(!PasswordValue(text, false).canEmpty());

    // The flag counts when two passwords are compared, unlike the minimum length of
    // NotEmptyString.
    QVERIFY(PasswordValue(text, true) != PasswordValue(text, false));
    QVERIFY(PasswordValue(text, false) == PasswordValue(text, false));
    QVERIFY(PasswordValue(text, false) != PasswordValue(QStringLiteral("other123"), false));
    // Comparing with plain text ignores the flag. If the text were first turned into a password
    // with the default flag of true, this would be unequal.
    QVERIFY(PasswordValue(text, false) == text);

    PasswordValue password(text, false);
    password = QStringLiteral("other123"); // the flag stays
    QVERIFY(!password.canEmpty());
    QCOMPARE(password.value(), QStringLiteral("other123"));
    password = PasswordValue(text); // the flag comes along
    QVERIFY(password.canEmpty());
    QCOMPARE(password.value(), text);
}

void TestValueTypes::passwordCredential_data()
{
    QTest::addColumn<QString>("password");
    // An empty password still yields a full digest, so the receiver cannot recognise it by an
    // empty JSON string.
    QTest::addColumn<QString>("credential");

    // Computed with Python: hashlib.sha512(p + hashlib.sha256(p + b"tnb62ue9rhzxwv5yjg")
    // .digest()).hexdigest(), p being the UTF-8 bytes (the tests run under a UTF-8 locale).
    QTest::newRow("empty") << QString()
                           << "f6faca0eac33adae3b9b23dfe1418cdcbda2f97ec023013f0bda6ce055e08e4c"
                              "d490b693f933b928b29d22fec3e8d648fcb50ab3a35faf15b162132e443a9e49";
    QTest::newRow("ASCII") << "Secret-pass1"
                           << "fc670f4bdc248891e5cad514ea3779b14aa33dc363e7bae20f908a253fd13e66"
                              "e6568e4d933c90cc10d2b31be975366965bcbb1a2302f885bcca5c1a4529c010";
    // Fixes the encoding: these eight characters are 14 bytes in UTF-8, and another encoding would
    // give a different digest.
    QTest::newRow("Cyrillic") << "пароль1x"
                              << "bc8ad059a3fce991b14629e44d6b23065c8dd706f78fbcce8731c58622531f51"
                                 "607d9eaf5ebd2f5cccf414ed45487b9175608822f22aba11fd07e3e8f6133757";
}

void TestValueTypes::passwordCredential()
{
    QFETCH(QString, password);
    QFETCH(QString, credential);

    // Here the JSON form is a digest of the password, not the stored text as with the other text
    // types. The comparison is case-sensitive, so the hex digits must be lower case.
    const QJsonValue json = PasswordValue(password).toJsonValue();
    QVERIFY(json.isString());
    QCOMPARE(json.toString(), credential);
}

void TestValueTypes::idValue_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("valid");

    QTest::newRow("positive") << 7 << true;
    QTest::newRow("one") << 1 << true;
    // The boundary: ids are valid from 1 upwards.
    QTest::newRow("zero") << 0 << false;
    QTest::newRow("negative") << -1 << false;
}

void TestValueTypes::idValue()
{
    QFETCH(int, id);
    QFETCH(bool, valid);

    const IdValue value(id);
    QCOMPARE(value.isValid(), valid);
    // An id is never reported as empty in these rows, not even 0, so an unset id has to be
    // detected with isValid().
    QVERIFY(!value.isEmpty());
    QVERIFY(value.canEmpty());
    QCOMPARE(value.value(), id);
    QCOMPARE(value.toInt(), id);
    QVERIFY(value == id);
    QVERIFY(value != id + 1);
    QVERIFY(value == IdValue(id));

    IdValue assigned;
    // Assigning a plain number must give the same value as constructing from it.
    assigned = id;
    QVERIFY(assigned == value);
}

void TestValueTypes::stringValue()
{
    const StringValue empty;
    QVERIFY(empty.canEmpty());
    QVERIFY(empty.isEmpty());
    QVERIFY(empty.isValid());
    // Blanks, doubled hyphens and quotes, which the login or password checks refuse, are all
    // accepted here.
    QVERIFY(empty.isValid(QStringLiteral(" --__ \"'")));
    // A lone blank counts as content; nothing is trimmed before the check.
    QVERIFY(!empty.isEmpty(QStringLiteral(" ")));

    StringValue text(QStringLiteral("a"));
    text = StringValue(QStringLiteral("b"));
    QVERIFY(text == QStringLiteral("b"));
    QVERIFY(text != StringValue(QStringLiteral("a")));
}

// Provides a main() with a QCoreApplication, so the tests run without a display. The .moc include
// after it is needed because a Q_OBJECT class is defined in this source file rather than in a
// header.
QTEST_GUILESS_MAIN(TestValueTypes)
#include "tst_valuetypes.moc"
