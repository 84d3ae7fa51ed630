/*
 * Checks how a property value travels between a C++ source, the objects that wrap it, and QML. A
 * user's write is shown as text, validated, applied, formatted and then reported, while an update
 * from the source skips validation and applying. An open batch holds back the value, title and
 * flag signals until its outermost scope closes, but text changes and notices still go out at
 * once. The adapter and controller tests set their target first and complete the component
 * afterwards, since binding happens at completion. Most expectations are exact event lists, so a
 * reordered or extra signal fails a test just as a wrong value does.
 */
#include "SandboxTestMain.h"

#include "admin/CompositeProperty.h"
#include "admin/PropertyAdapter.h"
#include "admin/PropertyChangeBatch.h"
#include "admin/PropertyController.h"
#include "app/Application.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

#include <memory>

namespace {

// A property whose functions and signals all write into one journal, so a test sees their order.
// The validator refuses "bad"; the formatter shows the value in upper case plus `suffix`; the
// parser reads a number.
struct Journaled {
    QStringList events;
    QString suffix;
    // Declared last and so destroyed first: the lambdas held by the property write into `events`
    // and read `suffix`, which must still exist while it goes away.
    std::unique_ptr<CompositeProperty> property;

    // The lambdas capture `this`, so a Journaled must stay at one address once built. Moving it
    // would leave them writing into the old object; tests that need to delete one early hold it by
    // pointer instead.
    explicit Journaled(const QString &name = QString())
    {
        // The prefix carries its own blank, so property "b" logs "b title:U", while an unnamed
        // journal logs plain "title:U".
        const QString tag = name.isEmpty() ? QString() : name + QLatin1Char(' ');
        property = std::make_unique<CompositeProperty>(
            7,
            [this, tag](const QVariant &v, bool fromQml) {
                // The flag tells where the value came from: a write through setValue ends in
                // ":qml", an updateValue in ":source".
                events << tag + "notice:" + v.toString() + (fromQml ? ":qml" : ":source");
            },
            [this, tag](const QVariant &v, QString &error) {
                events << tag + "validate:" + v.toString();
                // Refusal is expressed by filling `error`; the result follows from it, so the
                // message and the verdict can't disagree.
                if (v.toString() == QLatin1String("bad"))
                    error = QStringLiteral("no bad");
                return error.isEmpty();
            },
            [this, tag](const QVariant &v) { events << tag + "apply:" + v.toString(); },
            [this](const QVariant &v) { return v.toString().toUpper() + suffix; },
            [](const QString &text) { return QVariant(text.trimmed().toInt()); });
        CompositeProperty *p = property.get();
        // The text is read when the signal arrives, not when the change was made. Two text events
        // in one write therefore show the raw input first and the formatted value second.
        QObject::connect(p, &CompositeProperty::textChanged,
                         [this, p, tag] { events << tag + "text:" + p->text(); });
        QObject::connect(p, &CompositeProperty::titleChanged,
                         [this, p, tag] { events << tag + "title:" + p->title(); });
        QObject::connect(p, &CompositeProperty::valueChanged,
                         [this, p, tag] { events << tag + "value:" + p->value().toString(); });
        // Flags log only their name, because the tests count and order these signals and read the
        // state from the property itself.
        QObject::connect(p, &CompositeProperty::enabledChanged,
                         [this, tag] { events << tag + "enabled"; });
        QObject::connect(p, &CompositeProperty::visibleChanged,
                         [this, tag] { events << tag + "visible"; });
        QObject::connect(p, &CompositeProperty::readOnlyChanged,
                         [this, tag] { events << tag + "readOnly"; });
        QObject::connect(p, &CompositeProperty::error,
                         [this, tag](const QString &m) { events << tag + "error:" + m; });
    }
};

// A source object for the adapter: a notifying, a silent, a read-only and a value-type property.
class Source : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int silent MEMBER silent)
    Q_PROPERTY(QString fixed READ fixed CONSTANT)
public:
    QString name() const { return m_name; }
    void setName(const QString &name)
    {
        // Writing the same name again emits nothing, which also ends the round trip when a bound
        // object writes back what it has just read.
        if (m_name == name)
            return;
        m_name = name;
        emit nameChanged();
    }
    QString fixed() const { return QStringLiteral("const"); }

    // Public so that a test can change it directly. No signal tells of such a change, so an
    // observer can only learn of it by reading again.
    int silent = 7;

signals:
    void nameChanged();

private:
    QString m_name = QStringLiteral("ann");
};

// Something with a title only: the controller reads the rest as defaults.
class TitleOnly : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER title CONSTANT)
public:
    QString title = QStringLiteral("Name");
};

// Follows the order in which the QML engine drives a component: begin, set the properties,
// complete. Target and name must both be in place before completion, which is when the adapter
// binds. The first value signal has already gone by the time the caller gets the adapter, so later
// connections record only later changes.
std::unique_ptr<PropertyAdapter> adapterOn(QObject *target, const QString &name)
{
    auto adapter = std::make_unique<PropertyAdapter>();
    adapter->classBegin();
    adapter->setTarget(target);
    adapter->setPropertyName(name);
    adapter->componentComplete();
    return adapter;
}

} // namespace

// Changes made to a property inside a batch.
using Changes = std::function<void(CompositeProperty *)>;
// Lets a function travel through a QVariant, which the test table's columns require. The macro has
// to stand at global scope, hence its place outside the unnamed namespace.
Q_DECLARE_METATYPE(Changes)

class TestPropertyFramework : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots. Each slot ending in "_data" runs before its
    // namesake and supplies the rows it is called with.
    void initTestCase();

    void setValue_data();
    void setValue();
    void updateValue_data();
    void updateValue();
    void refreshTextRecomputesFromTheValue();
    void unchangedFlagsStaySilent();

    void batchNotifiesOnceWhenClosed_data();
    void batchNotifiesOnceWhenClosed();
    void batchFollowsTheOrderOfFirstChanges();
    void batchSkipsDeletedProperties();

    void adapterBindsAtCompletion_data();
    void adapterBindsAtCompletion();
    void adapterWrites_data();
    void adapterWrites();
    void adapterFollowsOnlyNotifyingSources();
    void adapterWithoutTargetKeepsItsOwnValue();

    void controllerMirrorsACompositeProperty();
    void controllerReadsMissingMembersAsDefaults();

    void qmlRoundTrip();
    void compositePropertyIsUncreatable();
    void valueTypesAreKnownBeforeUse_data();
    void valueTypesAreKnownBeforeUse();

private:
    // Kept as a member so that the application object lives through all the tests and not just
    // through the set-up slot.
    std::unique_ptr<Application> application;
};

// Registration comes first and does not need an Application instance; the QML tests and the value
// type test rely on it having happened.
void TestPropertyFramework::initTestCase()
{
    Application::registerQmlTypes();
    application = std::make_unique<Application>();
}

void TestPropertyFramework::setValue_data()
{
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("fromText");
    QTest::addColumn<QVariantList>("writes");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    // The full course of one accepted write. The raw text "abc" shows before validation, and "ABC"
    // replaces it only after applying, followed by the value signal and the notice.
    const QStringList accepted{"text:abc", "validate:abc", "apply:abc",
                               "text:ABC", "value:abc",    "notice:abc:qml"};
    QTest::newRow("new value") << false << false << QVariantList{"abc"} << accepted
                               << QVariant("abc") << "ABC";
    // The second write only shows its text again: no validation, storing or notice.
    QTest::newRow("same value twice")
        << false << false << QVariantList{"abc", "abc"}
        << accepted + QStringList{"text:abc", "text:ABC"} << QVariant("abc") << "ABC";
    // The required check comes before the input is shown: there is only an error, and no text
    // event. A refusal by the validator differs, as it leaves the refused text visible.
    QTest::newRow("blanks while required") << true << false << QVariantList{"  \t "}
                                           << QStringList{"error:Fill it in"} << QVariant() << "";
    QTest::newRow("text while required")
        << true << false << QVariantList{"abc"} << accepted << QVariant("abc") << "ABC";
    // The text already shows the refused input.
    QTest::newRow("refused by the validator")
        << false << false << QVariantList{"bad"}
        << QStringList{"text:bad", "validate:bad", "error:no bad"} << QVariant() << "bad";
    // Value and text part ways here: the stored value stays "abc" while the text keeps "bad", so
    // the user can correct what was typed.
    QTest::newRow("refused after an accepted one")
        << false << false << QVariantList{"abc", "bad"}
        << accepted + QStringList{"text:bad", "validate:bad", "error:no bad"} << QVariant("abc")
        << "bad";
    // The input " 42 " is shown as typed, then the parser trims it and yields the integer 42.
    // Validator, apply and notice all see that number, and the formatted "42" differs from the
    // typed text, so a second text event follows.
    QTest::newRow("parsed from its text")
        << false << true << QVariantList{" 42 "}
        << QStringList{"text: 42 ", "validate:42", "apply:42",
                       "text:42",   "value:42",    "notice:42:qml"}
        << QVariant(42) << "42";
}

// Both options are set before the first write because they decide how each write is treated. All
// writes of a row go to the same property, so a later one meets the state left by the earlier.
void TestPropertyFramework::setValue()
{
    QFETCH(bool, required);
    QFETCH(bool, fromText);
    QFETCH(QVariantList, writes);

    Journaled j;
    j.property->setRequired(required, QStringLiteral("Fill it in"));
    j.property->setValueFromText(fromText);
    for (const QVariant &v : writes)
        j.property->setValue(v);

    QTEST(j.events, "events");
    QTEST(j.property->value(), "value");
    QTEST(j.property->text(), "text");
}

void TestPropertyFramework::updateValue_data()
{
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QVariantList>("updates");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("outside a batch")
        << false << QVariantList{"abc"}
        << QStringList{"text:ABC", "value:abc", "notice:abc:source", "closed"};
    // Only the value signal waits for the batch to close. Text and notice go out straight away, so
    // they come before "closed".
    QTest::newRow("inside a batch")
        << true << QVariantList{"abc"}
        << QStringList{"text:ABC", "notice:abc:source", "closed", "value:abc"};
    // The source repeating itself still reaches the notice, nothing else.
    QTest::newRow("the same value again")
        << false << QVariantList{"abc", "abc"}
        << QStringList{"text:ABC", "value:abc", "notice:abc:source", "notice:abc:source", "closed"};
    // Each update gives its own text and notice, but the two value changes merge into one signal,
    // which reads the latest value, "xyz".
    QTest::newRow("two values inside a batch")
        << true << QVariantList{"abc", "xyz"}
        << QStringList{"text:ABC", "notice:abc:source", "text:XYZ", "notice:xyz:source",
                       "closed",   "value:xyz"};
}

void TestPropertyFramework::updateValue()
{
    QFETCH(bool, batch);
    QFETCH(QVariantList, updates);

    Journaled j;
    {
        // Holds the batch only in the rows that ask for one; an empty pointer means no batch is
        // open. Being local to the block, it closes after "closed" is logged and before the
        // journal is compared.
        std::unique_ptr<PropertyChangeBatch> scope;
        if (batch)
            scope = std::make_unique<PropertyChangeBatch>();
        for (const QVariant &v : updates)
            j.property->updateValue(v);
        j.events << "closed";
    }
    QTEST(j.events, "events");
    // Nothing from the source is validated or written back.
    QVERIFY(j.events.filter("validate").isEmpty() && j.events.filter("apply").isEmpty());
}

void TestPropertyFramework::refreshTextRecomputesFromTheValue()
{
    Journaled j;
    j.property->updateValue("abc");
    j.events.clear();

    // The formatter still gives "ABC", so recomputing finds no difference and stays silent.
    j.property->refreshText();
    QCOMPARE(j.events, QStringList());

    // The formatter now gives "ABC!" for the same stored "abc". The changed text brings a value
    // signal with it although the value did not change, and no notice is sent.
    j.suffix = QStringLiteral("!");
    j.property->refreshText();
    QCOMPARE(j.events, (QStringList{"text:ABC!", "value:abc"}));
}

void TestPropertyFramework::unchangedFlagsStaySilent()
{
    // The first four calls repeat the state a new property starts with: enabled, visible, writable
    // and without a title. The later calls differ from it, so each gives exactly one signal, at
    // once and in call order.
    Journaled j;
    j.property->setEnabled(true);
    j.property->setVisible(true);
    j.property->setReadOnly(false);
    j.property->setTitle(QString());
    QCOMPARE(j.events, QStringList());

    j.property->setEnabled(false);
    j.property->setReadOnly(true);
    j.property->setTitle("T");
    QCOMPARE(j.events, (QStringList{"enabled", "readOnly", "title:T"}));
    QVERIFY(!j.property->enabled() && j.property->readOnly());
}

void TestPropertyFramework::batchNotifiesOnceWhenClosed_data()
{
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<QStringList>("events");

    // Back to where it started, and still told once.
    QTest::newRow("enabled toggled back") << Changes([](CompositeProperty *p) {
        // Already true on a new property, so this call changes nothing; the next one is the first
        // real change. The flush does not compare the final state with the initial one.
        p->setEnabled(true);
        p->setEnabled(false);
        p->setEnabled(true);
    }) << QStringList{"closed", "enabled"};
    // The setters run in nearly the reverse of the flush order. Whatever the call order, closing
    // gives title, value, enabled, visible, readOnly; the text and the notice are not held back
    // and come before "closed".
    QTest::newRow("members in their fixed order") << Changes([](CompositeProperty *p) {
        p->setReadOnly(true);
        p->setVisible(false);
        p->setEnabled(false);
        p->updateValue("v");
        p->setTitle("T");
    }) << QStringList{"text:V",  "notice:v:source", "closed",  "title:T",
                      "value:v", "enabled",         "visible", "readOnly"};
    // Closing the inner scope leaves its changes to the outer one. The title goes from "T" to "U"
    // before the single signal is sent, so listeners only ever see "U".
    QTest::newRow("an inner scope flushes nothing") << Changes([](CompositeProperty *p) {
        {
            PropertyChangeBatch inner;
            p->setTitle("T");
            p->setVisible(false);
        }
        p->setTitle("U");
    }) << QStringList{"closed", "title:U", "visible"};
}

void TestPropertyFramework::batchNotifiesOnceWhenClosed()
{
    QFETCH(Changes, changes);

    Journaled j;
    {
        // The open state is asked of the class, not of an object: one batch covers every property
        // changed while it exists, without being told which ones.
        PropertyChangeBatch batch;
        QVERIFY(PropertyChangeBatch::isOpen());
        changes(j.property.get());
        j.events << "closed";
    }
    // Must stand after the block, since the destructor of the batch does the flushing. Checking
    // inside would find it still open and the held signals missing.
    QVERIFY(!PropertyChangeBatch::isOpen());
    QTEST(j.events, "events");

    // Closed: the next change notifies at once again.
    j.events.clear();
    j.property->setTitle("after");
    QCOMPARE(j.events, QStringList{"title:after"});
}

void TestPropertyFramework::batchFollowsTheOrderOfFirstChanges()
{
    QStringList events;
    Journaled a(QStringLiteral("a"));
    Journaled b(QStringLiteral("b"));
    {
        PropertyChangeBatch batch;
        // The first change puts b ahead of a, and its later title change does not move it. Within
        // b the fixed member order applies, so the title comes before enabled although enabled
        // changed first.
        b.property->setEnabled(false);
        a.property->setTitle("T");
        b.property->setTitle("U");
    }
    QCOMPARE(b.events, (QStringList{"b title:U", "b enabled"}));
    QCOMPARE(a.events, QStringList{"a title:T"});

    // Both journals see the flush in table order: b's signals, then a's.
    QStringList order;
    // Separate journals can't show which property was flushed first, so both properties write into
    // one shared list here.
    QObject::connect(a.property.get(), &CompositeProperty::visibleChanged, [&] { order << "a"; });
    QObject::connect(b.property.get(), &CompositeProperty::visibleChanged, [&] { order << "b"; });
    {
        PropertyChangeBatch batch;
        b.property->setVisible(false);
        a.property->setVisible(false);
    }
    QCOMPARE(order, (QStringList{"b", "a"}));
}

// A property may go while a batch is open, before it or during the flush (ASan).
void TestPropertyFramework::batchSkipsDeletedProperties()
{
    // Held by pointer because both must be destroyed in mid-test: "gone" while the batch is still
    // open, "doomed" from within the flush.
    auto gone = std::make_unique<Journaled>(QStringLiteral("gone"));
    auto doomed = std::make_unique<Journaled>(QStringLiteral("doomed"));
    Journaled kept(QStringLiteral("kept"));
    // The first flushed signal deletes a property that is still waiting for its own.
    QObject::connect(kept.property.get(), &CompositeProperty::titleChanged,
                     [&] { doomed.reset(); });
    {
        PropertyChangeBatch batch;
        gone->property->setTitle("T");
        kept.property->setTitle("T");
        // Doomed must change after kept to stand behind it in the flush. Then kept's title signal
        // deletes it while its enabled signal is still pending; the other way round, that signal
        // would already have been sent.
        doomed->property->setEnabled(false);
        kept.property->setEnabled(false);
        gone.reset();
    }
    // Shows that the deletion really ran during the flush. The kept journal must then still have
    // its second signal, so the flush carried on past the deleted entries.
    QVERIFY(!doomed);
    QCOMPARE(kept.events, (QStringList{"kept title:T", "kept enabled"}));
}

void TestPropertyFramework::adapterBindsAtCompletion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("notifying") << "name" << false << QVariant("ann");
    QTest::newRow("without a notify signal") << "silent" << false << QVariant(7);
    QTest::newRow("read-only") << "fixed" << true << QVariant("const");
    // An unknown name is no failure here: the adapter stays writable, holds an invalid value and
    // sends no value signal.
    QTest::newRow("missing") << "nothing" << false << QVariant();
}

// Steps through the component's life by hand instead of using adapterOn, so that the state between
// setting the properties and completing can be checked.
void TestPropertyFramework::adapterBindsAtCompletion()
{
    QFETCH(QString, name);

    Source source;
    PropertyAdapter adapter;
    QSignalSpy changed(&adapter, &PropertyAdapter::valueChanged);
    adapter.classBegin();
    adapter.setTarget(&source);
    adapter.setPropertyName(name);
    // Nothing happens before completion.
    QCOMPARE(adapter.value(), QVariant());
    QCOMPARE(changed.count(), 0);

    adapter.componentComplete();
    QTEST(adapter.readOnly(), "readOnly");
    QTEST(adapter.value(), "value");
    QCOMPARE(adapter.text(), adapter.value().toString());
    // Completion signals once when it read a value from the target and not at all when there was
    // nothing to read.
    QCOMPARE(changed.count(), adapter.value().isValid() ? 1 : 0);
}

void TestPropertyFramework::adapterWrites_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("notifying") << "name" << QVariant("bob") << "" << QVariant("bob");
    QTest::newRow("without a notify signal") << "silent" << QVariant(9) << "" << QVariant(9);
    QTest::newRow("read-only") << "fixed" << QVariant("x") << "Value can't be set"
                               << QVariant("const");
    // "nine" can't be converted to an integer, so the meta-object system rejects the write and the
    // source keeps its 7.
    QTest::newRow("of the wrong type")
        << "silent" << QVariant(QStringLiteral("nine")) << "Value can't be set" << QVariant(7);
}

// The `error` column steers the expectation: empty means an accepted write and a single value
// event, otherwise the message must come before that event.
void TestPropertyFramework::adapterWrites()
{
    QFETCH(QString, name);
    QFETCH(QVariant, written);
    QFETCH(QString, error);
    QFETCH(QVariant, value);

    Source source;
    auto adapter = adapterOn(&source, name);
    QStringList events;
    connect(adapter.get(), &PropertyAdapter::valueChanged,
            [&] { events << "value:" + adapter->value().toString(); });
    connect(adapter.get(), &PropertyAdapter::error, [&](const QString &m) { events << m; });

    adapter->setValue(written);

    QCOMPARE(adapter->value(), value);
    // Reads the source directly, so an adapter that only remembered the written value without
    // passing it on would fail.
    QCOMPARE(source.property(name.toLatin1()), value);
    // A refused write is followed by a change signal, so that bindings read the old value again.
    const QStringList expected = error.isEmpty() ? QStringList{"value:" + value.toString()}
                                                 : QStringList{error, "value:" + value.toString()};
    QCOMPARE(events, expected);
}

void TestPropertyFramework::adapterFollowsOnlyNotifyingSources()
{
    Source source;
    auto named = adapterOn(&source, "name");
    auto silent = adapterOn(&source, "silent");

    source.setName("cid");
    // A plain assignment that no signal announces, so the adapter goes on showing the 7 it read at
    // completion.
    source.silent = 8;
    QCOMPARE(named->value(), QVariant("cid"));
    QCOMPARE(silent->value(), QVariant(7));

    // Its own write reads the source again.
    silent->setValue(9);
    QCOMPARE(silent->value(), QVariant(9));
}

void TestPropertyFramework::adapterWithoutTargetKeepsItsOwnValue()
{
    PropertyAdapter adapter;
    QSignalSpy changed(&adapter, &PropertyAdapter::valueChanged);
    QSignalSpy errors(&adapter, &PropertyAdapter::error);
    adapter.classBegin();
    // Written before completion and with no target at all: the value must survive completion
    // instead of being reset to an invalid one.
    adapter.setValue("early");
    adapter.componentComplete();
    QCOMPARE(adapter.value(), QVariant("early"));

    adapter.setValue("early");
    adapter.setValue("late");
    QCOMPARE(adapter.value(), QVariant("late"));
    // Three writes but only two distinct values, so the repeated "early" adds no signal.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(errors.count(), 0);
}

void TestPropertyFramework::controllerMirrorsACompositeProperty()
{
    // The property is filled before the controller exists, so the controller has to read the
    // present state and can't rely on having seen the changes.
    Journaled j;
    j.property->setTitle("Name");
    j.property->updateValue("abc");

    PropertyController controller;
    QStringList events;
    // These signals take no arguments and so fit one member pointer type; `error` carries a
    // message and is connected separately.
    const QList<QPair<const char *, void (PropertyController::*)()>> signalList{
        {"title", &PropertyController::titleChanged},
        {"text", &PropertyController::textChanged},
        {"value", &PropertyController::valueChanged},
        {"readOnly", &PropertyController::readOnlyChanged},
        {"enabled", &PropertyController::enabledChanged},
        {"visible", &PropertyController::visibleChanged}};
    for (const auto &s : signalList)
        connect(&controller, s.second, [&events, name = s.first] { events << name; });
    connect(&controller, &PropertyController::error, [&](const QString &m) { events << m; });

    controller.classBegin();
    controller.setBoundObject(j.property.get());
    QCOMPARE(events, QStringList());
    controller.componentComplete();
    // Completion announces all six members, including flags that still have their default values,
    // so that bindings made earlier read them afresh.
    QCOMPARE(events, (QStringList{"title", "text", "value", "readOnly", "enabled", "visible"}));
    QCOMPARE(controller.title(), QString("Name"));
    QCOMPARE(controller.text(), QString("ABC"));
    QCOMPARE(controller.value(), QVariant("abc"));
    QVERIFY(controller.enabled() && controller.visible() && !controller.readOnly());

    // The property's own signals come through the controller.
    events.clear();
    j.property->setReadOnly(true);
    j.property->setVisible(false);
    QCOMPARE(events, (QStringList{"readOnly", "visible"}));
    QVERIFY(controller.readOnly() && !controller.visible());

    // Writes go to the property; its refusal arrives as the controller's error.
    events.clear();
    j.events.clear();
    controller.setValue("bad");
    // The refused text is shown and the error follows, but there is no value event because the
    // stored value is still "abc".
    QCOMPARE(events, (QStringList{"text", "no bad"}));
    controller.setValue("xyz");
    QCOMPARE(j.events,
             (QStringList{"text:bad", "validate:bad", "error:no bad", "text:xyz", "validate:xyz",
                          "apply:xyz", "text:XYZ", "value:xyz", "notice:xyz:qml"}));
    QCOMPARE(controller.value(), QVariant("xyz"));
}

// The object offers no text, value or flags. The defaults keep a control usable: enabled, visible
// and not read-only, with empty text and an invalid value.
void TestPropertyFramework::controllerReadsMissingMembersAsDefaults()
{
    TitleOnly object;
    PropertyController controller;
    controller.classBegin();
    controller.setBoundObject(&object);
    controller.componentComplete();

    QCOMPARE(controller.title(), QString("Name"));
    QCOMPARE(controller.text(), QString());
    QCOMPARE(controller.value(), QVariant());
    QVERIFY(!controller.readOnly());
    QVERIFY(controller.enabled());
    QVERIFY(controller.visible());

    QStringList events;
    connect(&controller, &PropertyController::valueChanged, [&] { events << "value"; });
    connect(&controller, &PropertyController::error, [&](const QString &m) { events << m; });
    // With no value member to write to, the error comes first and a value signal after it, so a
    // control that already shows "x" reads the real value again.
    controller.setValue("x");
    QCOMPARE(events, (QStringList{"Value can't be set", "value"}));
}

// The types as a page would use them: an adapter over a C++ object, a controller over a property.
void TestPropertyFramework::qmlRoundTrip()
{
    // Source and journal are declared before the engine, so they outlive the engine and the QML
    // objects bound to them. Setting them as context properties does not hand over their
    // ownership.
    Source source;
    Journaled j;
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("source", &source);
    engine.rootContext()->setContextProperty("composite", j.property.get());
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick 2.12
        import Korvain.Common 1.0
        Item {
            property alias adapter: adapter
            property alias controller: controller
            property string shown: adapter.text
            property string controllerText: controller.text
            PropertyAdapter { id: adapter; target: source; property: "name" }
            PropertyController { id: controller; property: composite }
            function edit() { adapter.value = "dora"; controller.value = "qml" }
        }
    )",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    // A null root means the component failed to load or create; the message then names the QML
    // error instead of leaving only a failed check.
    QVERIFY2(root, qPrintable(component.errorString()));

    QCOMPARE(root->property("shown").toString(), QString("ann"));
    // A change in C++ has to reach the page through the notify signal, the adapter's text and the
    // binding on `shown`.
    source.setName("eve");
    QCOMPARE(root->property("shown").toString(), QString("eve"));

    QMetaObject::invokeMethod(root.get(), "edit");
    QCOMPARE(source.name(), QString("dora"));
    QCOMPARE(root->property("shown").toString(), QString("dora"));
    // Shows that the controller's write took the user's path through validation and apply. An
    // update from the source would store the value too, but leave no "apply" event.
    QVERIFY(j.events.contains("apply:qml"));
    QCOMPARE(j.property->value(), QVariant("qml"));
    QCOMPARE(root->property("controllerText").toString(), QString("QML"));
}

void TestPropertyFramework::compositePropertyIsUncreatable()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import Korvain.Common 1.0\nCompositeProperty {}\n", QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY(!object);
    // A null object alone could also come from a failed import or an unknown name. The message
    // pins it down: the type is known to QML but may not be created there.
    QVERIFY2(component.errorString().contains("Uncreatable type"),
             qPrintable(component.errorString()));
}

void TestPropertyFramework::valueTypesAreKnownBeforeUse_data()
{
    QTest::addColumn<QByteArray>("name");
    for (const char *name :
         {"NotEmptyString", "StringValue", "LatinValue", "EmailValue", "PasswordValue", "IdValue"})
        QTest::newRow(name) << QByteArray(name);
}

// Nothing in this program has read such a property yet: the registration alone must make QML see
// a value type, or a page's field loses the object it saves into.
void TestPropertyFramework::valueTypesAreKnownBeforeUse()
{
    QFETCH(QByteArray, name);
    // Looked up by name at run time. Mentioning the C++ type here could register it on the spot
    // and hide a missing registration.
    const int type = QMetaType::type(name);
    QVERIFY(type != QMetaType::UnknownType);
    // QML can reach the members of a value type only through its gadget meta-object, so the type
    // has to carry the flag and supply that object, with a `value` property in it.
    QVERIFY(QMetaType::typeFlags(type) & QMetaType::IsGadget);
    QVERIFY(QMetaType::metaObjectForType(type));
    QVERIFY(QMetaType::metaObjectForType(type)->indexOfProperty("value") >= 0);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestPropertyFramework)
#include "tst_propertyframework.moc"
