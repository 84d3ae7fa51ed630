// The account page of the settings section: its form walked as a tree, then what it does with
// the logged-in account: saving the name and the password (signals and the frames the client
// would write), the error marks on the fields, the server's answers, the avatar picture, the
// administrator blocks, the search-code and invitation dialogs (answered in place of a user), and
// the English interface.
#include "FormWalk.h"
#include "PictureFixtures.h"
#include "SandboxTestMain.h"

#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "contacts/ZdIconWidget.h"
#include "core/web/WSClient.h"
#include "ui/main/AccountWidget.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/QZDWidgetInfoDialog.h"

#include "ui_AccountWidget.h"

#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTranslator>

#include <functional>

namespace {

const int MyId = 42;
const QString MyName = QStringLiteral("Анна Петрова");
const QString Server = QStringLiteral("wss://chat.example.test:443");
const QByteArray PrivateKeyPem = "-----BEGIN RSA PRIVATE KEY-----\nMIIBOgIBAAJBAKj34GkxFhD90vcN\n"
                                 "-----END RSA PRIVATE KEY-----\n";

const char *const InvalidFields[] = {"nameEdit", "oldPassEdit", "newPassEdit", "confirmPassEdit",
                                     "serverAddressEdit"};

using Action = std::function<void(AccountWidget &page)>;

QLineEdit *edit(QWidget &page, const char *name)
{
    return page.findChild<QLineEdit *>(QLatin1String(name));
}

QWidget *child(QWidget &page, const char *name)
{
    return page.findChild<QWidget *>(QLatin1String(name));
}

// Every frame the client writes while `run` runs, as command and JSON.
QList<QPair<QString, QJsonObject>> framesOf(const std::function<void()> &run)
{
    QList<QPair<QString, QJsonObject>> frames;
    WSClient::instance()->setFrameTap([&](const QString &frame) {
        const int at = frame.indexOf(QLatin1Char('='));
        frames << qMakePair(frame.left(at),
                            QJsonDocument::fromJson(frame.mid(at + 1).toUtf8()).object());
    });
    run();
    WSClient::instance()->setFrameTap(nullptr);
    return frames;
}

// What a dialog showed, in a line a test can compare.
QString describe(QDialog &dialog)
{
    if (auto *box = qobject_cast<QMessageBox *>(&dialog))
        return QStringLiteral("warning: %1 | %2").arg(box->windowTitle(), box->text());
    if (qobject_cast<QZDWidgetInfoDialog *>(&dialog)) {
        auto *subTitle = dialog.findChild<QLabel *>(QStringLiteral("subTitle"));
        return QStringLiteral("info: %1 | %2")
            .arg(dialog.findChild<QLabel *>(QStringLiteral("title"))->text(),
                 subTitle->text().contains(QLatin1String("3")) ? QStringLiteral("closes in 3")
                                                               : subTitle->text());
    }
    if (auto *code = dialog.findChild<QLineEdit *>(QStringLiteral("code")))
        return QStringLiteral("code: ") + code->text();
    return QString::fromLatin1(dialog.metaObject()->className());
}

void click(QDialog &dialog, const char *button)
{
    auto *found = dialog.findChild<QPushButton *>(QLatin1String(button));
    QVERIFY(found);
    QVERIFY(found->isEnabled());
    found->click();
}

using PictureFixtures::encoded;

} // namespace

Q_DECLARE_METATYPE(Action)

class TestAccountPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form_data();
    void form();
    void spacers();
    void formKeepsAPagesName();
    void pageSettings();

    void loadFillsThePage();
    void loadWithoutAccountLeavesThePageEmpty();
    void avatarFromIconData();
    void editsBringBackTheSaveButton_data();
    void editsBringBackTheSaveButton();

    void saveSends_data();
    void saveSends();
    void saveMarksErrors_data();
    void saveMarksErrors();
    void nextSaveClearsTheMarks();
    void statusNotKeptWhileAway();

    void saveReply_data();
    void saveReply();
    void droppedAccountIsNotTouched();

    void avatarPicture_data();
    void avatarPicture();
    void unusablePictureIsRejected_data();
    void unusablePictureIsRejected();

    void adminMode_data();
    void adminMode();
    void exitAsksToLogOut();

    void searchCode_data();
    void searchCode();
    void invitation_data();
    void invitation();
    void invitationReply_data();
    void invitationReply();

    void english_data();
    void english();

private:
    ZD_User *me = nullptr;
    QStringList dialogs;
    QTemporaryDir files;
};

void TestAccountPage::initTestCase()
{
    QVERIFY(files.isValid());
    ContactList *list = ContactList::instance();
    list->setMyId(MyId);
    ServerParameters::instance()->setMyUserId(MyId);
    me = new ZD_User(QJsonObject{{"id", MyId},
                                 {"name", MyName},
                                 {"login", "anna.p"},
                                 {"auth", "authed"},
                                 {"info_public", QJsonObject{{"title", "Lead"}}}});
    list->addUser(me);
}

void TestAccountPage::init()
{
    // What is sent here goes to the tap alone: the client counts as logged in on a connection.
    WSClient::instance()->overrideOnline(true);
    ContactList::instance()->setMe(me);
    me->setName(MyName);
    me->setIconData(QByteArray());
    ServerParameters::instance()->fromJson(QJsonObject{{"USERNAME_LENGTH", 3}});
    ServerParameters::instance()->setPrivateKey(PrivateKeyPem);
    KorvainSettings::Settings::instance()->setCurrentServer(Server);
    KorvainSettings::Settings::instance()->setAutoCollapse(true);
    dialogs.clear();
}

void TestAccountPage::cleanup()
{
    WSClient::instance()->overrideOnline(std::nullopt);
    ModalHooks::setDialogAnswerer(nullptr);
    WSClient::instance()->setFrameTap(nullptr);
    ServerParameters::instance()->setPrivateKey(QByteArray());
}

void TestAccountPage::form_data()
{
    using namespace FormWalk;
    addColumns();
    const QVariant none;
    const int centre = Qt::AlignCenter;
    const QVariant fixed = QVariant::fromValue(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    const int password = QLineEdit::Password;
    const QVariantMap field = props({{"invalid", false}});
    const QVariantMap secret = props({{"invalid", false}, {"echoMode", password}});
    const auto grid = [](int count) { return props({{"count", count}}); };

    row("AccountWidget", "AccountWidget", "", "", -1, QStringLiteral("Form"), 0,
        props({{"size", QSize(802, 738)}}));
    row("verticalLayout_3", "QVBoxLayout", "AccountWidget", "", -1, none, 0,
        props({{"count", 3}, {"spacing", 5}, {"margins", margins(0, 0, 0, 0)}}));
    row("header", "QLabel", "AccountWidget", "verticalLayout_3", 0,
        QStringLiteral("Настройки профиля"), 0,
        props({{"minimumSize", QSize(0, 55)}, {"alignment", centre}}));
    row("gridLayout", "QGridLayout", "AccountWidget", "verticalLayout_3", 1, none, 0,
        props({{"count", 2}, {"margins", margins(20, 20, 20, 20)}}));
    row("iconLayout", "QVBoxLayout", "AccountWidget", "gridLayout", 0, none, 0,
        props({{"count", 2}}));
    row("icon", "ZdIconWidget", "AccountWidget", "iconLayout", 0, QStringLiteral("Icon"), 0,
        props({{"sizePolicy", fixed},
               {"minimumSize", QSize(80, 80)},
               {"maximumSize", QSize(80, 80)},
               {"alignment", centre}}));
    row("verticalLayout_2", "QVBoxLayout", "AccountWidget", "gridLayout", 1, none, 0,
        props({{"count", 11}, {"spacing", 5}}));

    row("loginLayout", "QGridLayout", "AccountWidget", "verticalLayout_2", 0, none, 0, grid(3));
    row("loginEdit", "QLineEdit", "AccountWidget", "loginLayout", 0, QStringLiteral("Login"), 0,
        props({{"readOnly", true}, {"invalid", QVariant()}}));
    row("loginLabel", "QLabel", "AccountWidget", "loginLayout", 1, QStringLiteral("Login"));
    row("loginIcon", "QLabel", "AccountWidget", "loginLayout", 2, QString());
    row("nameLayout", "QGridLayout", "AccountWidget", "verticalLayout_2", 1, none, 0, grid(3));
    row("nameLabel", "QLabel", "AccountWidget", "nameLayout", 0,
        QStringLiteral("Отображаемое имя"));
    row("nameEdit", "QLineEdit", "AccountWidget", "nameLayout", 1, QStringLiteral("Имя"), 0, field);
    row("nameIcon", "QLabel", "AccountWidget", "nameLayout", 2, QString());
    row("oldPassLayout", "QGridLayout", "AccountWidget", "verticalLayout_2", 2, none, 0, grid(3));
    row("oldPassLabel", "QLabel", "AccountWidget", "oldPassLayout", 0,
        QStringLiteral("Старый пароль"));
    row("oldPassEdit", "QLineEdit", "AccountWidget", "oldPassLayout", 1, QStringLiteral("Пароль"),
        0, secret);
    row("oldPassIcon", "QLabel", "AccountWidget", "oldPassLayout", 2, QString());
    row("newPassLayout", "QGridLayout", "AccountWidget", "verticalLayout_2", 3, none, 0, grid(3));
    row("newPassEdit", "QLineEdit", "AccountWidget", "newPassLayout", 0,
        QStringLiteral("Новый пароль"), 0, secret);
    row("newPassLabel", "QLabel", "AccountWidget", "newPassLayout", 1,
        QStringLiteral("Новый пароль"));
    row("newPassIcon", "QLabel", "AccountWidget", "newPassLayout", 2, QString());
    row("confirmPassLayout", "QGridLayout", "AccountWidget", "verticalLayout_2", 4, none, 0,
        grid(3));
    row("confirmPassLabel", "QLabel", "AccountWidget", "confirmPassLayout", 0,
        QStringLiteral("Подтверждения пароля"));
    row("confirmPassEdit", "QLineEdit", "AccountWidget", "confirmPassLayout", 1,
        QStringLiteral("Подтверждение пароля"), 0, secret);
    row("confirmPassIcon", "QLabel", "AccountWidget", "confirmPassLayout", 2, QString());
    row("serverAddressLayout", "QGridLayout", "AccountWidget", "verticalLayout_2", 5, none, 0,
        grid(3));
    row("serverAddressEdit", "QLineEdit", "AccountWidget", "serverAddressLayout", 0,
        QStringLiteral("Адрес сервера"), 0, props({{"readOnly", true}, {"invalid", false}}));
    row("serverAddressLabel", "QLabel", "AccountWidget", "serverAddressLayout", 1,
        QStringLiteral("Адрес сервера"));
    row("serverAddressIcon", "QLabel", "AccountWidget", "serverAddressLayout", 2, QString());
    row("msg", "QLabel", "AccountWidget", "verticalLayout_2", 6, QString());

    row("searchCodeWidget", "QWidget", "AccountWidget", "verticalLayout_2", 7);
    row("horizontalLayout", "QHBoxLayout", "searchCodeWidget", "", -1, none, 0,
        props({{"count", 2}, {"margins", margins(-1, 5, -1, 5)}}));
    row("verticalLayout", "QVBoxLayout", "searchCodeWidget", "horizontalLayout", 0, none, 0,
        props({{"count", 2}, {"spacing", 2}}));
    row("horizontalLayout_3", "QHBoxLayout", "searchCodeWidget", "verticalLayout", 0, none, 0,
        props({{"count", 3}, {"spacing", 5}}));
    row("userSearchCodeLabel", "QLabel", "searchCodeWidget", "horizontalLayout_3", 0,
        QStringLiteral("Поделиться контактом:"));
    row("userSearchCode", "QPushButton", "searchCodeWidget", "horizontalLayout_3", 1,
        QStringLiteral("Создать код"));
    row("userSearchCodeHelper", "QLabel", "searchCodeWidget", "verticalLayout", 1,
        QStringLiteral("Этот код поможет другому пользователю найти и добавить вас в его список "
                       "контактов."),
        0,
        props({{"wordWrap", true},
               {"textInteractionFlags", int(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                            Qt::LinksAccessibleByKeyboard)}}));

    row("inviteNewTeamWidget", "QWidget", "AccountWidget", "verticalLayout_2", 8);
    row("InviteNewTeamToKarvainWidget", "QHBoxLayout", "inviteNewTeamWidget", "", -1, none, 0,
        props({{"count", 2}, {"margins", margins(9, 5, 9, 5)}}));
    row("verticalLayout_4", "QVBoxLayout", "inviteNewTeamWidget", "InviteNewTeamToKarvainWidget", 0,
        none, 0, props({{"count", 2}, {"spacing", 2}, {"margins", margins(0, 0, 0, 0)}}));
    row("horizontalLayout_2", "QHBoxLayout", "inviteNewTeamWidget", "verticalLayout_4", 0, none, 0,
        props({{"count", 3}, {"spacing", 5}}));
    row("inviteNewTeamLabel", "QLabel", "inviteNewTeamWidget", "horizontalLayout_2", 0,
        QStringLiteral("Пригласить новую Команду: "));
    row("inviteNewTeam", "QPushButton", "inviteNewTeamWidget", "horizontalLayout_2", 1,
        QStringLiteral("Пригласить"));
    row("inviteNewTeamHelper", "QLabel", "inviteNewTeamWidget", "verticalLayout_4", 1,
        QStringLiteral("Этот код приглашения поможет новому пользователю создать свою Команду в "
                       "Korvain и начать общаться с вами."),
        0, props({{"wordWrap", true}}));

    row("exitBtn", "QPushButton", "AccountWidget", "verticalLayout_2", 9, QStringLiteral("Выход"),
        0, props({{"sizePolicy", fixed}, {"flat", true}}));
    row("horizontalLayout_4", "QHBoxLayout", "AccountWidget", "verticalLayout_3", 2, none, 0,
        props({{"count", 2}, {"spacing", 0}, {"margins", margins(20, 20, -1, 20)}}));
    row("saveBtn", "QPushButton", "AccountWidget", "horizontalLayout_4", 0,
        QStringLiteral("Сохранить"), 0,
        props({{"sizePolicy", fixed}, {"minimumSize", QSize(120, 40)}}));
}

void TestAccountPage::form()
{
    AccountWidget page;
    FORMWALK_CHECK_ROW(&page);
}

void TestAccountPage::spacers()
{
    AccountWidget page;
    const int min = QSizePolicy::Minimum;
    const int expanding = QSizePolicy::Expanding;
    FormWalk::checkSpacer(&page, "iconLayout", 1, QSize(20, 40), min, expanding);
    FormWalk::checkSpacer(&page, "horizontalLayout_3", 2, QSize(40, 20), expanding, min);
    FormWalk::checkSpacer(&page, "horizontalLayout", 1, QSize(40, 20), expanding, min);
    FormWalk::checkSpacer(&page, "horizontalLayout_2", 2, QSize(40, 20), expanding, min);
    FormWalk::checkSpacer(&page, "InviteNewTeamToKarvainWidget", 1, QSize(40, 20), expanding, min);
    FormWalk::checkSpacer(&page, "verticalLayout_2", 10, QSize(17, 13), min, expanding);
    FormWalk::checkSpacer(&page, "horizontalLayout_4", 1, QSize(40, 20), expanding, min);
}

void TestAccountPage::formKeepsAPagesName()
{
    QWidget host;
    host.setObjectName(QStringLiteral("settingsPage"));
    Ui_AccountWidget form;
    form.setupUi(&host);
    QCOMPARE(host.objectName(), QStringLiteral("settingsPage"));
    QCOMPARE(form.icon->font().pointSize(), 24);
    QCOMPARE(form.userSearchCodeHelper->font().pointSize(), 11);
    QCOMPARE(form.inviteNewTeamHelper->font().pointSize(), 11);
    QCOMPARE(form.gridLayout->horizontalSpacing(), 40);
    QCOMPARE(form.gridLayout->verticalSpacing(), 20);
    // Each field block: the label right above its edit.
    for (QGridLayout *block :
         {form.loginLayout, form.nameLayout, form.oldPassLayout, form.newPassLayout,
          form.confirmPassLayout, form.serverAddressLayout})
        QVERIFY2(block->verticalSpacing() == 0, qPrintable(block->objectName()));
}

void TestAccountPage::pageSettings()
{
    AccountWidget page;
    QCOMPARE(edit(page, "nameEdit")->maxLength(), 50);
    // The style sheet draws a field's bottom line red only while it is marked.
    page.resize(802, 738);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QLineEdit *name = edit(page, "nameEdit");
    QLineEdit *old = edit(page, "oldPassEdit");
    const auto bottomLine = [&](QLineEdit *field) {
        const QImage image = field->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() - 1);
    };
    QCOMPARE(bottomLine(name), QColor(0x8a, 0xab, 0xe3));
    page.showErrors(AccountWidget::NameLength);
    QCOMPARE(bottomLine(name), QColor(0xee, 0x00, 0x00));
    QCOMPARE(bottomLine(old), QColor(0x8a, 0xab, 0xe3));
}

void TestAccountPage::loadFillsThePage()
{
    AccountWidget page;
    page.loadAccount();
    QCOMPARE(edit(page, "loginEdit")->text(), QStringLiteral("anna.p"));
    QCOMPARE(edit(page, "nameEdit")->text(), MyName);
    QCOMPARE(edit(page, "serverAddressEdit")->text(), Server);
    auto *icon = page.findChild<ZdIconWidget *>(QStringLiteral("icon"));
    QCOMPARE(icon->text(), QStringLiteral("АП"));
    QVERIFY(child(page, "saveBtn")->isHidden());
    QVERIFY(child(page, "msg")->isHidden());
}

void TestAccountPage::loadWithoutAccountLeavesThePageEmpty()
{
    AccountWidget page;
    page.loadAccount();
    edit(page, "oldPassEdit")->setText(QStringLiteral("typed"));
    ContactList::instance()->setMe(nullptr);
    page.loadAccount();
    for (const char *name : {"loginEdit", "nameEdit", "oldPassEdit"})
        QVERIFY2(edit(page, name)->text().isEmpty(), name);
    QVERIFY(page.findChild<QLabel *>(QStringLiteral("icon"))->pixmap(Qt::ReturnByValue).isNull());
}

void TestAccountPage::avatarFromIconData()
{
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::red);
    me->setIconData("data:image/png;base64," + encoded(image, "PNG").toBase64());
    AccountWidget page;
    page.loadAccount();
    auto *icon = page.findChild<ZdIconWidget *>(QStringLiteral("icon"));
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).size(), QSize(10, 10));
    QVERIFY(icon->text().isEmpty());
    // Reset clears the picture.
    page.reset();
    QVERIFY(icon->pixmap(Qt::ReturnByValue).isNull());
}

void TestAccountPage::editsBringBackTheSaveButton_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("shows");
    QTest::newRow("name") << "nameEdit" << true;
    QTest::newRow("new password") << "newPassEdit" << true;
    QTest::newRow("old password") << "oldPassEdit" << false;
    QTest::newRow("confirmation") << "confirmPassEdit" << false;
}

void TestAccountPage::editsBringBackTheSaveButton()
{
    QFETCH(QString, field);
    QFETCH(bool, shows);
    AccountWidget page;
    page.loadAccount();
    child(page, "msg")->show();
    QTest::keyClicks(edit(page, field.toLatin1().constData()), QStringLiteral("x"));
    QCOMPARE(!child(page, "saveBtn")->isHidden(), shows);
    QCOMPARE(child(page, "msg")->isHidden(), shows);
}

void TestAccountPage::saveSends_data()
{
    QTest::addColumn<QString>("accountName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("oldPass");
    QTest::addColumn<QString>("newPass");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("sentName");
    QTest::addColumn<bool>("passwordSent");

    const QString longName(50, QLatin1Char('x'));
    QTest::newRow("name only") << MyName << "Анна Иванова"
                               << ""
                               << ""
                               << ""
                               << "Анна Иванова" << false;
    QTest::newRow("name trimmed") << MyName << "  Анна Иванова \t"
                                  << ""
                                  << ""
                                  << ""
                                  << "Анна Иванова" << false;
    // The new password without the old one is not an error when the name changed.
    QTest::newRow("name, new password without old") << MyName << "Анна Иванова"
                                                    << ""
                                                    << "newpass12"
                                                    << "other123"
                                                    << "Анна Иванова" << false;
    QTest::newRow("name, old password without new") << MyName << "Анна Иванова"
                                                    << "oldpass12"
                                                    << ""
                                                    << ""
                                                    << "Анна Иванова" << false;
    QTest::newRow("password") << MyName << MyName << "oldpass12"
                              << "newpass12"
                              << "newpass12" << MyName << true;
    QTest::newRow("name and password") << MyName << "Anna"
                                       << "oldpass12"
                                       << "newpass12"
                                       << "newpass12"
                                       << "Anna" << true;
    QTest::newRow("shortest name") << MyName << "Ann"
                                   << ""
                                   << ""
                                   << ""
                                   << "Ann" << false;
    QTest::newRow("longest name") << MyName << QString(49, QLatin1Char('y')) << ""
                                  << ""
                                  << "" << QString(49, QLatin1Char('y')) << false;
    // The server once took it: an unchanged name is never refused for its length.
    QTest::newRow("unchanged long name") << longName << longName.left(50) << "oldpass12"
                                         << "newpass12"
                                         << "newpass12" << longName.left(50) << true;
    QTest::newRow("unchanged short name") << "Al"
                                          << "Al"
                                          << ""
                                          << ""
                                          << ""
                                          << "Al" << false;
}

void TestAccountPage::saveSends()
{
    QFETCH(QString, accountName);
    QFETCH(QString, name);
    QFETCH(QString, oldPass);
    QFETCH(QString, newPass);
    QFETCH(QString, confirm);
    QFETCH(QString, sentName);
    QFETCH(bool, passwordSent);
    me->setName(accountName);
    AccountWidget page;
    page.loadAccount();
    edit(page, "nameEdit")->setText(name);
    edit(page, "oldPassEdit")->setText(oldPass);
    edit(page, "newPassEdit")->setText(newPass);
    edit(page, "confirmPassEdit")->setText(confirm);

    QSignalSpy saves(&page, &AccountWidget::saveAccountSettings);
    connect(&page, &AccountWidget::saveAccountSettings, WSClient::instance(),
            &WSClient::saveAccountSettings);
    const auto frames = framesOf([&] {
        QTest::mouseClick(qobject_cast<QPushButton *>(child(page, "saveBtn")), Qt::LeftButton);
    });
    QCOMPARE(saves.size(), 1);
    QCOMPARE(saves.first().at(0).toString(), sentName);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().first, QStringLiteral("saveAccountProps"));
    const QJsonObject sent = frames.first().second;
    QCOMPARE(sent.value("name").toString(), sentName);
    QStringList expectedKeys{"name"};
    if (passwordSent) {
        QCOMPARE(saves.first().at(1).toString(), oldPass);
        QCOMPARE(saves.first().at(2).toString(), newPass);
        expectedKeys = QStringList{"hash2", "name", "oldpass", "priv_enc"};
    }
    QCOMPARE(sent.keys(), expectedKeys);
    // Nothing is marked, and the fields keep their text until the reply.
    for (const char *field : InvalidFields)
        QVERIFY2(!edit(page, field)->property("invalid").toBool(), field);
    QCOMPARE(edit(page, "newPassEdit")->text(), newPass);
}

void TestAccountPage::saveMarksErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("oldPass");
    QTest::addColumn<QString>("newPass");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<bool>("noServer");
    QTest::addColumn<QVariantMap>("marks"); // field -> placeholder it shows
    QTest::addColumn<QStringList>("emptied");

    const QString wrongLength = QStringLiteral("Недопустимая длина имени");
    const QString mismatch = QStringLiteral("Пароли не совпадают");
    const QString badSymbols = QStringLiteral("Недопустимые символы в пароле");
    QTest::newRow("changed name of 50")
        << QString(50, QLatin1Char('z')) << ""
        << ""
        << "" << false << QVariantMap{{"nameEdit", wrongLength}} << QStringList();
    QTest::newRow("changed name under the server's minimum")
        << "Al"
        << ""
        << ""
        << "" << false << QVariantMap{{"nameEdit", wrongLength}} << QStringList();
    QTest::newRow("blank name") << "   "
                                << ""
                                << ""
                                << "" << false << QVariantMap{{"nameEdit", wrongLength}}
                                << QStringList();
    QTest::newRow("changed long name with a password change")
        << QString(50, QLatin1Char('z')) << "oldpass12"
        << "newpass12"
        << "newpass12" << false << QVariantMap{{"nameEdit", wrongLength}} << QStringList();
    QTest::newRow("old password only")
        << MyName << "oldpass12"
        << ""
        << "" << false
        << QVariantMap{{"newPassEdit", "Введите новый пароль"},
                       {"confirmPassEdit", "Введите новый пароль еще раз"}}
        << QStringList();
    QTest::newRow("new password too short")
        << MyName << "oldpass12"
        << "abc"
        << "abc" << false << QVariantMap{{"newPassEdit", "Пароль слишком короткий"}}
        << QStringList();
    QTest::newRow("too short and different: the later message wins")
        << MyName << "oldpass12"
        << "abc"
        << "abd" << false << QVariantMap{{"newPassEdit", mismatch}, {"confirmPassEdit", mismatch}}
        << QStringList();
    QTest::newRow("confirmation missing")
        << MyName << "oldpass12"
        << "newpass12"
        << "" << false << QVariantMap{{"confirmPassEdit", "Введите новый пароль еще раз"}}
        << QStringList();
    QTest::newRow("new without old")
        << MyName << ""
        << "newpass12"
        << "newpass12" << false << QVariantMap{{"oldPassEdit", "Введите старый пароль"}}
        << QStringList{"newPassEdit", "confirmPassEdit"};
    QTest::newRow("confirmation without old")
        << MyName << ""
        << ""
        << "newpass12" << false << QVariantMap{{"oldPassEdit", "Введите старый пароль"}}
        << QStringList{"confirmPassEdit"};
    QTest::newRow("same as old") << MyName << "oldpass12"
                                 << "oldpass12"
                                 << "oldpass12" << false
                                 << QVariantMap{{"newPassEdit", "Новый пароль совпадает с старым"}}
                                 << QStringList();
    QTest::newRow("bad symbols") << MyName << "oldpass12"
                                 << "пароль 12345"
                                 << "пароль 12345" << false
                                 << QVariantMap{{"newPassEdit", badSymbols},
                                                {"confirmPassEdit", badSymbols}}
                                 << QStringList();
    QTest::newRow("bad symbols and different: the mismatch wins")
        << MyName << "oldpass12"
        << "пароль 12345"
        << "other 12345" << false
        << QVariantMap{{"newPassEdit", mismatch}, {"confirmPassEdit", mismatch}} << QStringList();
    QTest::newRow("no server address")
        << MyName << "oldpass12"
        << "newpass12"
        << "newpass12" << true << QVariantMap{{"serverAddressEdit", "Введите адрес сервера"}}
        << QStringList();
}

void TestAccountPage::saveMarksErrors()
{
    QFETCH(QString, name);
    QFETCH(QString, oldPass);
    QFETCH(QString, newPass);
    QFETCH(QString, confirm);
    QFETCH(bool, noServer);
    QFETCH(QVariantMap, marks);
    QFETCH(QStringList, emptied);
    AccountWidget page;
    page.loadAccount();
    edit(page, "nameEdit")->setText(name);
    edit(page, "oldPassEdit")->setText(oldPass);
    edit(page, "newPassEdit")->setText(newPass);
    edit(page, "confirmPassEdit")->setText(confirm);
    if (noServer)
        edit(page, "serverAddressEdit")->clear();

    QSignalSpy saves(&page, &AccountWidget::saveAccountSettings);
    page.save();
    QCOMPARE(saves.size(), 0);
    for (const char *field : InvalidFields) {
        QLineEdit *line = edit(page, field);
        const bool marked = marks.contains(QLatin1String(field));
        QVERIFY2(line->property("invalid").toBool() == marked, field);
        if (marked) {
            QCOMPARE(line->placeholderText(), marks.value(QLatin1String(field)).toString());
            QVERIFY2(line->text().isEmpty(), field);
        }
    }
    for (const QString &field : emptied)
        QVERIFY2(edit(page, field.toLatin1().constData())->text().isEmpty(), qPrintable(field));
}

void TestAccountPage::nextSaveClearsTheMarks()
{
    AccountWidget page;
    page.loadAccount();
    edit(page, "oldPassEdit")->setText(QStringLiteral("oldpass12"));
    edit(page, "newPassEdit")->setText(QStringLiteral("abc"));
    page.save();
    QVERIFY(edit(page, "newPassEdit")->property("invalid").toBool());
    edit(page, "oldPassEdit")->setText(QStringLiteral("oldpass12"));
    edit(page, "newPassEdit")->setText(QStringLiteral("newpass12"));
    edit(page, "confirmPassEdit")->setText(QStringLiteral("newpass12"));
    QSignalSpy saves(&page, &AccountWidget::saveAccountSettings);
    page.save();
    QCOMPARE(saves.size(), 1);
    QVERIFY(!edit(page, "newPassEdit")->property("invalid").toBool());
    // The message went with the mark: the field shows its own placeholder again.
    QCOMPARE(edit(page, "newPassEdit")->placeholderText(), QStringLiteral("Новый пароль"));
}

void TestAccountPage::statusNotKeptWhileAway()
{
    // The page among the others of the settings section.
    QStackedWidget pages;
    AccountWidget page;
    QWidget other;
    pages.addWidget(&page);
    pages.addWidget(&other);
    pages.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pages));
    page.loadAccount();
    connect(WSClient::instance(), &WSClient::accountSettingsChangeResult, &page,
            &AccountWidget::onAccountSettingsChangeResult, Qt::DirectConnection);
    WSClient::instance()->injectFrame(
        QStringLiteral(R"({"command":"account_props","status":"saved"})"));
    edit(page, "oldPassEdit")->setText(QStringLiteral("oldpass12"));
    edit(page, "newPassEdit")->setText(QStringLiteral("newpass12"));
    edit(page, "confirmPassEdit")->setText(QStringLiteral("newpass13"));
    page.save();
    auto *msg = page.findChild<QLabel *>(QStringLiteral("msg"));
    QCOMPARE(msg->text(), QStringLiteral("Настройки сохранены"));
    QVERIFY(msg->isVisible());
    QCOMPARE(edit(page, "confirmPassEdit")->placeholderText(),
             QStringLiteral("Пароли не совпадают"));

    pages.setCurrentWidget(&other);
    pages.setCurrentWidget(&page);
    QVERIFY(!msg->isVisible());
    const QList<QPair<const char *, QString>> own = {
        {"newPassEdit", QStringLiteral("Новый пароль")},
        {"confirmPassEdit", QStringLiteral("Подтверждение пароля")}};
    for (const auto &field : own) {
        QCOMPARE(edit(page, field.first)->placeholderText(), field.second);
        QVERIFY(!edit(page, field.first)->property("invalid").toBool());
    }
    pages.removeWidget(&page);
}

void TestAccountPage::saveReply_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("red");
    QTest::addColumn<bool>("nameTaken");

    QTest::newRow("saved") << R"({"command":"account_props","status":"saved"})"
                           << "Настройки сохранены" << false << true;
    QTest::newRow("duress password equal")
        << R"({"command":"account_props","status":"pwd_failed","error":"Block password can't be same as password"})"
        << "Пароль под принуждением должен отличаться от пароля аккаунта" << true << false;
    QTest::newRow("protocol error")
        << R"({"command":"account_props","status":"pwd_failed","error":"Protocol error"})"
        << "Неправильный пароль текущего пользователя" << true << false;
    QTest::newRow("no error text") << R"({"command":"account_props","status":"pwd_failed"})"
                                   << "Неправильный пароль текущего пользователя" << true << false;
    QTest::newRow("other error text shown as is")
        << R"({"command":"account_props","status":"pwd_failed","error":"wrong old password"})"
        << "wrong old password" << true << false;
    QTest::newRow("empty password") << R"({"command":"account_props","status":"hash2_is_empty"})"
                                    << "Пустой пароль не может быть принят" << true << false;
    QTest::newRow("empty private key")
        << R"({"command":"account_props","status":"priv_enc_is_empty"})"
        << "Пустой приватный ключ не может быть принят" << true << false;
}

void TestAccountPage::saveReply()
{
    QFETCH(QString, reply);
    QFETCH(QString, message);
    QFETCH(bool, red);
    QFETCH(bool, nameTaken);
    AccountWidget page;
    page.loadAccount();
    connect(WSClient::instance(), &WSClient::accountSettingsChangeResult, &page,
            &AccountWidget::onAccountSettingsChangeResult, Qt::DirectConnection);
    QTest::keyClicks(edit(page, "nameEdit"), QStringLiteral(" Maria"));
    for (const char *field : {"oldPassEdit", "newPassEdit", "confirmPassEdit"})
        edit(page, field)->setText(QStringLiteral("newpass12"));

    WSClient::instance()->injectFrame(reply);
    auto *msg = page.findChild<QLabel *>(QStringLiteral("msg"));
    QCOMPARE(msg->text(), message);
    QCOMPARE(msg->styleSheet(), red ? QStringLiteral("QLabel { color : red; }") : QString());
    QVERIFY(!msg->isHidden());
    QVERIFY(child(page, "saveBtn")->isHidden());
    // A refused save leaves the account's name as the server keeps it.
    const QString expectedName = nameTaken ? MyName + QStringLiteral(" Maria") : MyName;
    QCOMPARE(me->name(), expectedName);
    QCOMPARE(edit(page, "nameEdit")->text(), expectedName);
    for (const char *field : {"oldPassEdit", "newPassEdit", "confirmPassEdit"})
        QVERIFY2(edit(page, field)->text().isEmpty(), field);
}

void TestAccountPage::droppedAccountIsNotTouched()
{
    // The contact list may drop the account's item (log-out) while the page still shows it.
    auto *gone = new ZD_User(QJsonObject{{"id", 7}, {"name", "Temporary"}});
    ContactList::instance()->setMe(gone);
    AccountWidget page;
    page.loadAccount();
    ContactList::instance()->setMe(me);
    delete gone;
    edit(page, "nameEdit")->setText(QStringLiteral("Another"));
    QSignalSpy saves(&page, &AccountWidget::saveAccountSettings);
    page.save();
    QCOMPARE(saves.size(), 1);
    QJsonObject saved{{"status", "saved"}};
    page.onAccountSettingsChangeResult(&saved);
    QCOMPARE(edit(page, "nameEdit")->text(), QStringLiteral("Another"));
}

void TestAccountPage::avatarPicture_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("fileFormat");
    QTest::addColumn<bool>("autoCollapse");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QByteArray>("sentFormat");

    QTest::newRow("JPG") << "photo.JPG" << QByteArray("JPEG") << true << "data:image/JPG;base64,"
                         << QByteArray("jpeg");
    QTest::newRow("png") << "face.png" << QByteArray("PNG") << true << "data:image/png;base64,"
                         << QByteArray("png");
    // The suffix names the written format, whatever the file held.
    QTest::newRow("png content in a .jpg")
        << "odd.jpg" << QByteArray("PNG") << true << "data:image/jpg;base64," << QByteArray("jpeg");
    QTest::newRow("without auto-collapse") << "plain.png" << QByteArray("PNG") << false
                                           << "data:image/png;base64," << QByteArray("png");
    // Larger than any picture taken from outside: the user's own photo still reads.
    QTest::newRow("camera photo") << "camera.jpg" << QByteArray("JPEG") << true
                                  << "data:image/jpg;base64," << QByteArray("jpeg");
    QTest::newRow("100-megapixel camera photo") << "camera.jpg" << QByteArray("JPEG") << true
                                                << "data:image/jpg;base64," << QByteArray("jpeg");
    QTest::newRow("16-bit PNG of a camera's size") << "camera.png" << QByteArray("PNG") << true
                                                   << "data:image/png;base64," << QByteArray("png");
    QTest::newRow("progressive JPEG of a camera's size")
        << "edited.jpg" << QByteArray("JPEG") << true << "data:image/jpg;base64,"
        << QByteArray("jpeg");
}

void TestAccountPage::avatarPicture()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, fileFormat);
    QFETCH(bool, autoCollapse);
    QFETCH(QString, prefix);
    QFETCH(QByteArray, sentFormat);
    KorvainSettings::Settings::instance()->setAutoCollapse(autoCollapse);
    const QString path = files.filePath(fileName);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QColor colour(0x20, 0x80, 0xc0);
    // Made here block by block or row by row, in a few megabytes.
    QByteArray made;
    if (tag == QLatin1String("100-megapixel camera photo"))
        made = PictureFixtures::flatJpeg(10000, 10000, colour);
    if (tag == QLatin1String("progressive JPEG of a camera's size"))
        made = PictureFixtures::flatJpeg(6000, 4000, colour, true);
    if (tag == QLatin1String("16-bit PNG of a camera's size"))
        made = PictureFixtures::flatPng(6000, 4000, 16, 2, QByteArray::fromHex("20208080c0c0"));
    if (!made.isEmpty()) {
        QVERIFY(!PictureFixtures::fileHolding(files, fileName, made).isEmpty());
    } else {
        QImage image(tag == QLatin1String("camera photo") ? QSize(4032, 3024) : QSize(300, 200),
                     QImage::Format_RGB32);
        image.fill(colour);
        // Written into the file as its text; nobody the picture goes to is to read it.
        image.setText(QStringLiteral("Comment"), QStringLiteral("a note for nobody"));
        QVERIFY(image.save(path, fileFormat.constData()));
    }

    AccountWidget page;
    page.loadAccount();
    connect(&page, &AccountWidget::saveUserInfo, WSClient::instance(), &WSClient::savePublicInfo);
    QSignalSpy watched(&page, &AccountWidget::newWatchedWidget);
    QString caption;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        caption = files->windowTitle() + QLatin1Char(' ') + files->nameFilters().join(';');
        files->selectFile(path);
        return int(QDialog::Accepted);
    });
    const auto frames = framesOf([&] { QTest::mouseClick(child(page, "icon"), Qt::LeftButton); });
    QCOMPARE(caption, QStringLiteral("Выберете файл (*.png *.jpg)"));
    QCOMPARE(watched.size(), autoCollapse ? 1 : 0);

    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().first, QStringLiteral("savePublicInfo"));
    const QJsonObject info = frames.first().second.value("info").toObject();
    QCOMPARE(info.value("title").toString(), QStringLiteral("Lead"));
    const QString dataUrl = info.value("dataUrl").toString();
    QVERIFY2(dataUrl.startsWith(prefix), qPrintable(dataUrl.left(40)));
    QByteArray picture = QByteArray::fromBase64(dataUrl.mid(prefix.size()).toLatin1());
    QBuffer buffer(&picture);
    QImageReader reader(&buffer);
    QCOMPARE(reader.format(), sentFormat);
    QCOMPARE(reader.size(), QSize(128, 128));
    // JPEG is lossy.
    const QColor centre = reader.read().pixelColor(64, 64);
    QVERIFY2(qAbs(centre.red() - colour.red()) < 12 && qAbs(centre.green() - colour.green()) < 12 &&
                 qAbs(centre.blue() - colour.blue()) < 12,
             qPrintable(centre.name()));
    // What makes the pixels, and nothing else: no text, resolution, JFIF header or comment.
    QCOMPARE(PictureFixtures::pictureParts(picture),
             sentFormat == "png" ? QByteArray("IHDR IDAT IEND")
                                 : QByteArray("D8 DB DB C0 C4 C4 C4 C4 DA D9"));
    QCOMPARE(me->infoPublic().value("dataUrl").toString(), dataUrl);
    auto *icon = page.findChild<ZdIconWidget *>(QStringLiteral("icon"));
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).size(), QSize(128, 128));
}

void TestAccountPage::unusablePictureIsRejected_data()
{
    using namespace PictureFixtures;
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("hadPicture"); // or the initials
    QTest::addColumn<QString>("reason");  // shown; none for a cancelled pick

    const QString noPicture = QStringLiteral("Картинки PNG или JPEG в файле нет.");
    QImage green(20, 20, QImage::Format_RGB32);
    green.fill(Qt::green);
    struct Row {
        const char *name;
        const char *fileName;
        QByteArray content;
        bool accept;
        QString reason;
    };
    const Row rows[] = {
        {"not a picture", "notes.png", "just some text", true, noPicture},
        {"empty file", "empty.jpg", QByteArray(), true, noPicture},
        {"no format to write", "picture", encoded(green, "PNG"), true,
         QStringLiteral("Подходят только файлы .png и .jpg: у этого файла другое расширение.")},
        {"cancelled", "kept.png", encoded(green, "PNG"), false, QString()},
        // Read as their signatures name them, whatever the suffix says.
        {"icon", "icon.png", icoHolding(redPng(4, 4), 4), true, noPicture},
        {"SVG", "drawing.jpg", svgHolding(redPng(4, 4)), true, noPicture},
        {"GIF", "moving.png", gifClaiming(16, 16), true, noPicture},
        {"PNG of 20000 × 20000", "huge.png", hugePng(), true,
         QStringLiteral("Картинка слишком велика: 20000\u00a0×\u00a020000 пикселей.")},
        {"JPEG of 5000 empty scans", "scans.jpg", emptyScansJpeg(2048, 5000), true,
         QStringLiteral("Картинка в файле повреждена или не читается.")},
    };
    for (const Row &row : rows) {
        for (bool hadPicture : {false, true}) {
            QTest::addRow("%s, %s", row.name, hadPicture ? "over a picture" : "over initials")
                << row.fileName << row.content << row.accept << hadPicture << row.reason;
        }
    }
}

// The account keeps the picture it has, everywhere, and the page says why.
void TestAccountPage::unusablePictureIsRejected()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(bool, accept);
    QFETCH(bool, hadPicture);
    QFETCH(QString, reason);
    const QString path = PictureFixtures::fileHolding(files, fileName, content);
    QVERIFY(!path.isEmpty());
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    if (hadPicture)
        me->setIconData("data:image/png;base64," + encoded(red, "PNG").toBase64());

    const QJsonObject before = me->infoPublic();
    AccountWidget page;
    page.loadAccount();
    auto *icon = page.findChild<ZdIconWidget *>(QStringLiteral("icon"));
    const QImage shown = icon->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.isNull(), !hadPicture);
    QSignalSpy saved(&page, &AccountWidget::saveUserInfo);
    QStringList boxes;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(&dialog))
            files->selectFile(path);
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            boxes << box->windowTitle() + QLatin1Char('|') + box->text();
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    });
    page.selectIcon();
    QCOMPARE(saved.size(), 0);
    QCOMPARE(me->infoPublic(), before);
    QCOMPARE(boxes, reason.isEmpty()
                        ? QStringList()
                        : QStringList{QStringLiteral("Картинка не изменена|") + reason});
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).toImage(), shown);
    // The initials stay in place of a picture.
    if (!hadPicture)
        QCOMPARE(icon->text(), QStringLiteral("АП"));
}

void TestAccountPage::adminMode_data()
{
    QTest::addColumn<bool>("isAdmin");
    QTest::addColumn<bool>("inviteEnabled");
    QTest::addColumn<bool>("hiddenLogins");
    QTest::addColumn<bool>("searchShown");
    QTest::addColumn<bool>("inviteShown");

    QTest::newRow("user") << false << false << false << false << false;
    QTest::newRow("user, invitations enabled") << false << true << false << false << false;
    QTest::newRow("admin") << true << false << false << true << false;
    QTest::newRow("admin, invitations enabled") << true << true << false << true << true;
    QTest::newRow("admin, hidden logins") << true << true << true << true << true;
    QTest::newRow("user, hidden logins") << false << false << true << false << false;
}

void TestAccountPage::adminMode()
{
    QFETCH(bool, isAdmin);
    QFETCH(bool, inviteEnabled);
    QFETCH(bool, hiddenLogins);
    QFETCH(bool, searchShown);
    QFETCH(bool, inviteShown);
    ServerParameters::instance()->fromJson(
        QJsonObject{{"ENABLE_ADMIN_INVITE", inviteEnabled}, {"HIDDEN_LOGINS", hiddenLogins}});
    AccountWidget page;
    page.setAdminMode(!isAdmin);
    page.setAdminMode(isAdmin);
    QCOMPARE(!child(page, "searchCodeWidget")->isHidden(), searchShown);
    QCOMPARE(!child(page, "inviteNewTeamWidget")->isHidden(), inviteShown);
    for (const char *name : {"serverAddressEdit", "serverAddressLabel", "serverAddressIcon"})
        QVERIFY2(child(page, name)->isHidden() == hiddenLogins, name);
}

void TestAccountPage::exitAsksToLogOut()
{
    AccountWidget page;
    page.loadAccount();
    QSignalSpy logouts(&page, &AccountWidget::logout);
    QSignalSpy requests(&page, &AccountWidget::requestUserSearchCode);
    qobject_cast<QPushButton *>(child(page, "exitBtn"))->click();
    qobject_cast<QPushButton *>(child(page, "userSearchCode"))->click();
    QCOMPARE(logouts.size(), 1);
    QCOMPARE(requests.size(), 1);
    // The page itself changes nothing on log-out.
    QCOMPARE(edit(page, "nameEdit")->text(), MyName);
}

void TestAccountPage::searchCode_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("shown");

    const QString reply =
        R"({"command":"getNewUserSearchCode","payload":{"code":"K7-19","expired_at":1700000000}})";
    QTest::newRow("copied") << reply << "copy"
                            << QStringList{"code: K7-19",
                                           "info: Код скопирован в буфер обмена | closes in 3"};
    QTest::newRow("back") << reply << "cancel" << QStringList{"code: K7-19"};
    QTest::newRow("null payload") << R"({"command":"getNewUserSearchCode","payload":null})"
                                  << "copy" << QStringList();
    QTest::newRow("no payload") << R"({"command":"getNewUserSearchCode"})"
                                << "cancel" << QStringList{"code: "};
}

void TestAccountPage::searchCode()
{
    QFETCH(QString, reply);
    QFETCH(QString, button);
    QFETCH(QStringList, shown);
    AccountWidget page;
    connect(WSClient::instance(), &WSClient::onUserSearchCode, &page,
            &AccountWidget::responseUserSearchCode);
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        dialogs << describe(dialog);
        QWidget *owner = dialog.parentWidget();
        if (owner != &page)
            dialogs << QStringLiteral("wrong parent");
        if (dialog.findChild<QLineEdit *>(QStringLiteral("code")))
            click(dialog, button.toLatin1().constData());
        return dialog.result();
    });
    WSClient::instance()->injectFrame(reply);
    // Shown without a loop of their own: answered once the dispatch has returned.
    QTRY_COMPARE(dialogs, shown);
    QCoreApplication::processEvents();
    QCOMPARE(dialogs, shown);
}

void TestAccountPage::invitation_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("send");

    QTest::newRow("russian") << "Boss@Example.com" << 1 << true;
    QTest::newRow("english") << "team@example.org" << 0 << true;
    QTest::newRow("cancelled") << "team@example.org" << 0 << false;
}

void TestAccountPage::invitation()
{
    QFETCH(QString, typed);
    QFETCH(int, language);
    QFETCH(bool, send);
    AccountWidget page;
    QSignalSpy invites(&page, &AccountWidget::sendInvite);
    // Only compared, never used: the dialog is gone when the click returns.
    QList<QWidget *> watched;
    connect(&page, &AccountWidget::newWatchedWidget, this,
            [&](QWidget *widget) { watched << widget; });
    QWidget *runDialog = nullptr;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        runDialog = &dialog;
        QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("email")), typed);
        auto *languages = dialog.findChild<QComboBox *>(QStringLiteral("language"));
        languages->setCurrentIndex(languages->findData(language));
        click(dialog, send ? "send" : "cancel");
        return dialog.result();
    });
    qobject_cast<QPushButton *>(child(page, "inviteNewTeam"))->click();
    QVERIFY(runDialog);
    QCOMPARE(watched, QList<QWidget *>{runDialog});
    QCOMPARE(invites.size(), send ? 1 : 0);
    if (send) {
        QCOMPARE(invites.first().at(0).toString(), typed);
        QCOMPARE(invites.first().at(1).toInt(), language);
    }
}

void TestAccountPage::invitationReply_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("shown");

    const QString sent = QStringLiteral("info: Приглашение успешно отправлено | closes in 3");
    const QString failed = QStringLiteral("warning: Ошибка | Не удалось отправить приглашение");
    QTest::newRow("sent") << R"({"command":"create_admin_invite","error_code":0})" << sent;
    QTest::newRow("sent, code as text")
        << R"({"command":"create_admin_invite","error_code":"0"})" << sent;
    QTest::newRow("refused") << R"({"command":"create_admin_invite","error_code":17})" << failed;
    QTest::newRow("no code") << R"({"command":"create_admin_invite"})" << failed;
    QTest::newRow("null code") << R"({"command":"create_admin_invite","error_code":null})"
                               << failed;
    // A code that is no number says nothing about success.
    QTest::newRow("code as other text")
        << R"({"command":"create_admin_invite","error_code":"quota"})" << failed;
    QTest::newRow("code of another type")
        << R"({"command":"create_admin_invite","error_code":{"n":0}})" << failed;
}

void TestAccountPage::invitationReply()
{
    QFETCH(QString, reply);
    QFETCH(QString, shown);
    AccountWidget page;
    connect(WSClient::instance(), &WSClient::onSendInvite, &page,
            &AccountWidget::responseSendInvite);
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        dialogs << describe(dialog);
        return int(QMessageBox::Ok);
    });
    WSClient::instance()->injectFrame(reply);
    QTRY_COMPARE(dialogs, QStringList{shown});
}

void TestAccountPage::english_data()
{
    QTest::addColumn<Action>("act");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");

    const Action nothing = [](AccountWidget &) {};
    const Action errors = [](AccountWidget &page) {
        page.showErrors(AccountWidget::NameLength | AccountWidget::TooShort |
                        AccountWidget::OldMissing | AccountWidget::ConfirmationMissing |
                        AccountWidget::NoServerAddress);
    };
    const auto reply = [](const char *status) {
        return Action([status](AccountWidget &page) {
            QJsonObject json{{"status", status}};
            page.onAccountSettingsChangeResult(&json);
        });
    };
    QTest::newRow("title") << nothing << "AccountWidget"
                           << "Form";
    QTest::newRow("header") << nothing << "header"
                            << "Profile settings";
    QTest::newRow("icon") << nothing << "icon"
                          << "Icon";
    QTest::newRow("login") << nothing << "loginLabel"
                           << "Login";
    QTest::newRow("login placeholder") << nothing << "loginEdit"
                                       << "Login";
    QTest::newRow("name") << nothing << "nameLabel"
                          << "Display name";
    QTest::newRow("name placeholder") << nothing << "nameEdit"
                                      << "Name";
    QTest::newRow("old") << nothing << "oldPassLabel"
                         << "Old password";
    QTest::newRow("old placeholder") << nothing << "oldPassEdit"
                                     << "Password";
    QTest::newRow("new") << nothing << "newPassLabel"
                         << "New password";
    QTest::newRow("confirm") << nothing << "confirmPassLabel"
                             << "Confirm password";
    QTest::newRow("confirm placeholder") << nothing << "confirmPassEdit"
                                         << "Confirm password";
    QTest::newRow("server") << nothing << "serverAddressLabel"
                            << "Server address";
    QTest::newRow("share") << nothing << "userSearchCodeLabel"
                           << "Share your contact:";
    QTest::newRow("create code") << nothing << "userSearchCode"
                                 << "Create a code";
    QTest::newRow("code helper")
        << nothing << "userSearchCodeHelper"
        << "This code lets another user find you and add you to their contacts.";
    QTest::newRow("invite label") << nothing << "inviteNewTeamLabel"
                                  << "Invite a new team: ";
    QTest::newRow("invite") << nothing << "inviteNewTeam"
                            << "Invite";
    QTest::newRow("invite helper") << nothing << "inviteNewTeamHelper"
                                   << "This invitation lets a new user set up their own team in "
                                      "Korvain and start chatting with you.";
    QTest::newRow("exit") << nothing << "exitBtn"
                          << "Log out";
    QTest::newRow("save") << nothing << "saveBtn"
                          << "Save";
    QTest::newRow("name error") << errors << "nameEdit"
                                << "The name is too short or too long";
    QTest::newRow("old error") << errors << "oldPassEdit"
                               << "Enter your old password";
    QTest::newRow("new error") << errors << "newPassEdit"
                               << "The password is too short";
    QTest::newRow("confirmation error") << errors << "confirmPassEdit"
                                        << "Enter the new password again";
    QTest::newRow("server error") << errors << "serverAddressEdit"
                                  << "Enter the server address";
    QTest::newRow("saved") << reply("saved") << "msg"
                           << "Settings saved";
    QTest::newRow("wrong password") << reply("pwd_failed") << "msg"
                                    << "Incorrect current password";
    QTest::newRow("empty password") << reply("hash2_is_empty") << "msg"
                                    << "The password cannot be empty";
    QTest::newRow("empty key") << reply("priv_enc_is_empty") << "msg"
                               << "The private key cannot be empty";
}

void TestAccountPage::english()
{
    QFETCH(Action, act);
    QFETCH(QString, object);
    QFETCH(QString, text);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/en.qm")));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    {
        AccountWidget page;

        act(page);
        QObject *found =
            object == QLatin1String("AccountWidget") ? &page : page.findChild<QObject *>(object);
        QVERIFY(found);
        QCOMPARE(FormWalk::shownText(found), text);
    }
    QCoreApplication::removeTranslator(&translator);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestAccountPage)
#include "tst_accountpage.moc"
