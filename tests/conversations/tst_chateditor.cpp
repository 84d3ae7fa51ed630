// The group chat editor as the wire sees it: every save carries a fresh chat key wrapped for
// each member (opened with openssl pkeyutl and each member's private key), public keys fetched
// first, members the picker can't show kept, names and counts checked, and the icon as chats
// carry it (decoded by Python: its pixels and nothing else), a picked file of any size that
// holds a picture made the icon and any other refused with its reason, and a chat's icon from
// outside drawn only within bounds.
#include "SandboxTestMain.h"

#include "ChatFixtures.h"
#include "PictureFixtures.h"

#include "contacts/ContactSelectionWidget.h"
#include "conversations/ChatEditWidget.h"
#include "conversations/ChatInfoWidget.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>

using namespace groupchat;

namespace {

const QString DaveKeyFile =
    QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/../server/fixtures/keys/dave.pem");
const QString DavePubFile =
    QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/../server/fixtures/keys/dave.pub.pem");
const int VeraId = 7;
const int BorisId = 6;

QByteArray unwrapWith(const QString &privateKeyFile, const QString &wrapped)
{
    return run(QStringLiteral("openssl"),
               {"pkeyutl", "-decrypt", "-inkey", privateKeyFile, "-pkeyopt",
                "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha1", "-pkeyopt",
                "rsa_mgf1_md:sha1"},
               QByteArray::fromBase64(wrapped.toLatin1()));
}

QString keyOf(const QJsonObject &save, int member)
{
    return save.value("users").toObject().value(QString::number(member)).toObject().value("key")
        .toString();
}

// A red picture at one bit a pixel: a few kilobytes whatever its side. Decoded as a pixmap, a side
// of 20000 takes 1.6 GB.
QByteArray redIconText(int side)
{
    QImage image(side, side, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 0, 0), qRgb(255, 0, 0)});
    image.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + png.toBase64();
}

} // namespace

class TestChatEditor : public QObject {
    Q_OBJECT
    Fixture fixture;
    std::unique_ptr<ChatEditWidget> editor;
    QStringList boxes;

    void pick(const QList<int> &ids);

private slots:
    void init();
    void cleanup();

    void saveWrapsAFreshKeyForEveryMember();
    void missingPublicKeysFetchedFirst_data();
    void missingPublicKeysFetchedFirst();
    void anUnusablePublicKeyRefusesTheSave();
    void refusedForms_data();
    void refusedForms();
    void editingKeepsMembersThePickerCannotShow();
    void iconAsChatsCarryIt_data();
    void iconAsChatsCarryIt();
    void cancelPutsTheIconBack();
    void englishCountsOneMemberInTheSingular();
    void iconFromOutside_data();
    void iconFromOutside();
    void iconOfPickedFile_data();
    void iconOfPickedFile();
};

void TestChatEditor::init()
{
    fixture.start();
    ContactList::currentUser()->setPublicKey(fileBytes(AlicePubFile));
    fixture.user(AnnaId)->setPublicKey(fileBytes(BobPubFile));
    fixture.user(VeraId)->setPublicKey(fileBytes(DavePubFile));
    // Boris is a member the picker never lists: his authorisation is still pending.
    fixture.user(BorisId)->setPublicKey(fileBytes(DavePubFile));
    editor = std::make_unique<ChatEditWidget>();
    connect(editor.get(), &ChatEditWidget::saveChat, WSClient::instance(), &WSClient::saveChat);
    boxes.clear();
    ModalHooks::setDialogAnswerer([this](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            boxes << box->text();
        return int(QMessageBox::Ok);
    });
}

void TestChatEditor::cleanup()
{
    editor.reset();
    fixture.stop();
}

void TestChatEditor::pick(const QList<int> &ids)
{
    ZDModelList items;
    for (int id : ids)
        items << fixture.user(id);
    editor->picker()->setSelectedIds(items);
}

void TestChatEditor::saveWrapsAFreshKeyForEveryMember()
{
    editor->resetForm();
    QCOMPARE(editor->countEdit()->text(), QStringLiteral("1 участников"));
    pick({AnnaId, VeraId});
    QCOMPARE(editor->countEdit()->text(), QStringLiteral("3 участников"));
    editor->nameEdit()->setText(QStringLiteral("  Команда  "));
    editor->createChat();
    QList<QJsonObject> saves = fixture.take(QStringLiteral("chatSave"));
    QCOMPARE(saves.size(), 1);
    const QJsonObject first = saves.first();
    QCOMPARE(first.value("chat_id").toInt(), 0);
    QCOMPARE(first.value("chat_name").toString(), QStringLiteral("Команда"));
    QVERIFY(!first.contains("info"));
    QCOMPARE(first.value("users").toObject().keys(), (QStringList{"100", "5", "7"}));
    const QByteArray key = unwrapWith(AliceKeyFile, keyOf(first, OwnId));
    QCOMPARE(key.size(), 32);
    QCOMPARE(unwrapWith(BobKeyFile, keyOf(first, AnnaId)), key);
    QCOMPARE(unwrapWith(DaveKeyFile, keyOf(first, VeraId)), key);
    // The form is empty again, in create mode.
    QVERIFY(editor->nameEdit()->text().isEmpty());
    QVERIFY(editor->picker()->selectedIds().isEmpty());

    // The same chat saved again gets a new key.
    editor->resetForm();
    pick({AnnaId, VeraId});
    editor->nameEdit()->setText(QStringLiteral("Команда"));
    editor->createChat();
    saves = fixture.take(QStringLiteral("chatSave"));
    QCOMPARE(saves.size(), 1);
    const QByteArray second = unwrapWith(AliceKeyFile, keyOf(saves.first(), OwnId));
    QCOMPARE(second.size(), 32);
    QVERIFY(second != key);
    QVERIFY(boxes.isEmpty());
}

void TestChatEditor::missingPublicKeysFetchedFirst_data()
{
    QTest::addColumn<bool>("replyHasTheKey");
    QTest::newRow("key comes") << true;
    QTest::newRow("key never comes") << false;
}

void TestChatEditor::missingPublicKeysFetchedFirst()
{
    QFETCH(bool, replyHasTheKey);
    fixture.user(VeraId)->setPublicKey(QByteArray());
    editor->resetForm();
    pick({AnnaId, VeraId});
    editor->nameEdit()->setText(QStringLiteral("Команда"));
    editor->createChat();
    QVERIFY(fixture.take(QStringLiteral("chatSave")).isEmpty());
    const QList<QJsonObject> asked = fixture.take(QStringLiteral("keys.public_key.fetch"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().value("user_ids").toArray(), QJsonArray{VeraId});
    // Another form meanwhile does not change the pending save.
    editor->resetForm();
    editor->nameEdit()->setText(QStringLiteral("Другое"));

    QJsonObject payload;
    if (replyHasTheKey)
        payload.insert(QString::number(VeraId), QString::fromLatin1(fileBytes(DavePubFile)));
    inject(QJsonObject{{"command", "keys.public_key.fetch"},
                       {"payload", payload},
                       {"action_id", asked.first().value("action_id")}});
    const QList<QJsonObject> saves = fixture.take(QStringLiteral("chatSave"));
    if (!replyHasTheKey) {
        QVERIFY(saves.isEmpty());
        QTRY_COMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(fixture.user(VeraId)->name()), qPrintable(boxes.first()));
        return;
    }
    QCOMPARE(saves.size(), 1);
    QCOMPARE(saves.first().value("chat_name").toString(), QStringLiteral("Команда"));
    const QByteArray key = unwrapWith(DaveKeyFile, keyOf(saves.first(), VeraId));
    QCOMPARE(key.size(), 32);
    QCOMPARE(unwrapWith(BobKeyFile, keyOf(saves.first(), AnnaId)), key);
}

void TestChatEditor::anUnusablePublicKeyRefusesTheSave()
{
    fixture.user(VeraId)->setPublicKey(QByteArray("-----BEGIN PUBLIC KEY-----\nbm9wZQ==\n"));
    editor->resetForm();
    pick({AnnaId, VeraId});
    editor->nameEdit()->setText(QStringLiteral("Команда"));
    editor->createChat();
    // No empty key goes out for anyone.
    QVERIFY(fixture.take(QStringLiteral("chatSave")).isEmpty());
    QTRY_COMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains(fixture.user(VeraId)->name()), qPrintable(boxes.first()));
}

void TestChatEditor::refusedForms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("picked");
    QTest::addColumn<bool>("underlined");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("blank name") << QStringLiteral("   ") << QList<int>{AnnaId, VeraId} << true
                                << QStringList();
    QTest::newRow("one contact") << QStringLiteral("Двое") << QList<int>{AnnaId} << false
                                 << QStringList{"Количество пользователей должно быть не менее трех"};
}

void TestChatEditor::refusedForms()
{
    QFETCH(QString, name);
    QFETCH(QList<int>, picked);
    QFETCH(bool, underlined);
    QFETCH(QStringList, told);
    editor->resetForm();
    pick(picked);
    editor->nameEdit()->setText(name);
    editor->createChat();
    QVERIFY(fixture.take(QStringLiteral("chatSave")).isEmpty());
    QVERIFY(fixture.take(QStringLiteral("keys.public_key.fetch")).isEmpty());
    QCOMPARE(editor->nameEdit()->property("empty").toBool(), underlined);
    QCOMPARE(boxes, told);
    // The form keeps what was typed and picked.
    QCOMPARE(editor->picker()->selectedIds().size(), picked.size());
    // Names stop at 50 characters.
    QCOMPARE(editor->nameEdit()->maxLength(), 50);
}

void TestChatEditor::editingKeepsMembersThePickerCannotShow()
{
    ZD_Chat *project = chat(ProjectId);
    QVERIFY(project->members().contains(fixture.user(BorisId)));
    editor->setChat(project);
    editor->resetForm();
    QCOMPARE(editor->saveButton()->text(), QStringLiteral("Сохранить"));
    QCOMPARE(editor->nameEdit()->text(), QStringLiteral("Project"));
    // Anna is ticked; Boris is not on the list at all.
    QCOMPARE(editor->picker()->selectedIds(), (QVector<ZDModelAbstract *>{fixture.user(AnnaId)}));
    pick({AnnaId, VeraId});
    editor->createChat();
    const QList<QJsonObject> saves = fixture.take(QStringLiteral("chatSave"));
    QCOMPARE(saves.size(), 1);
    QCOMPARE(saves.first().value("chat_id").toInt(), ProjectId);
    QCOMPARE(saves.first().value("users").toObject().keys(),
             (QStringList{"100", "5", "6", "7"}));
    QCOMPARE(unwrapWith(DaveKeyFile, keyOf(saves.first(), BorisId)).size(), 32);
    QCOMPARE(editor->chat(), nullptr);
}

void TestChatEditor::iconAsChatsCarryIt_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("JPG") << "photo.JPG" << QByteArray("data:image/JPG;base64,")
                         << QByteArray("\xff\xd8\xff");
    QTest::newRow("png") << "face.png" << QByteArray("data:image/png;base64,")
                         << QByteArray("\x89PNG");
}

void TestChatEditor::iconAsChatsCarryIt()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, magic);
    QTemporaryDir dir;
    QImage picture(300, 170, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    // Written into the file as its text; no member of the chat is to read it.
    picture.setText(QStringLiteral("Comment"), QStringLiteral("a note for nobody"));
    const QString path = dir.filePath(fileName);
    QVERIFY(picture.save(path, QFileInfo(path).suffix().toUpper().toLatin1().constData()));

    editor->resetForm();
    editor->useIconFile(path);
    const QByteArray text = editor->picked();
    QVERIFY2(text.startsWith(prefix), text.left(40).constData());
    // Python reads the picture's format and size straight from the bytes (JPEG SOF / PNG IHDR).
    const QByteArray script =
        "import sys,base64,struct\n"
        "t=sys.stdin.buffer.read()\n"
        "b=base64.b64decode(t.split(b',',1)[1])\n"
        "if b[:4]==b'\\x89PNG':\n"
        "  w,h=struct.unpack('>II',b[16:24]);print('png',w,h)\n"
        "else:\n"
        "  i=2\n"
        "  while b[i]==0xff and b[i+1] not in (0xc0,0xc1,0xc2):\n"
        "    i+=2+struct.unpack('>H',b[i+2:i+4])[0]\n"
        "  h,w=struct.unpack('>HH',b[i+5:i+9]);print('jpeg',w,h)\n";
    const QByteArray out =
        run(QStringLiteral("python3"), {"-c", QString::fromLatin1(script)}, text).trimmed();
    QCOMPARE(out, QByteArray(magic.startsWith("\x89") ? "png 128 128" : "jpeg 128 128"));
    // What makes the pixels, and nothing else: no text, resolution, JFIF header or comment.
    QCOMPARE(
        PictureFixtures::pictureParts(QByteArray::fromBase64(text.mid(prefix.size()))),
        QByteArray(magic.startsWith("\x89") ? "IHDR IDAT IEND" : "D8 DB DB C0 C4 C4 C4 C4 DA D9"));
    QVERIFY(QByteArray::fromBase64(text.mid(prefix.size())).startsWith(magic));

    // A save carries it as the chat's icon.
    pick({AnnaId, VeraId});
    editor->nameEdit()->setText(QStringLiteral("С картинкой"));
    editor->createChat();
    const QList<QJsonObject> saves = fixture.take(QStringLiteral("chatSave"));
    QCOMPARE(saves.size(), 1);
    QCOMPARE(saves.first().value("info").toObject().value("chat_icon").toString().toLatin1(), text);
    // Create mode again: the picked icon is gone.
    QVERIFY(editor->picked().isEmpty());
}

void TestChatEditor::cancelPutsTheIconBack()
{
    ZD_Chat *project = chat(ProjectId);
    const QByteArray before = project->iconData();
    QTemporaryDir dir;
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("red.png"));
    QVERIFY(picture.save(path));
    editor->setChat(project);
    editor->resetForm();
    editor->useIconFile(path);
    // The list shows the new icon at once.
    QVERIFY(project->iconData() != before);
    QSignalSpy back(editor.get(), &ChatEditWidget::back);
    emit editor->cancelButtonWidget()->clicked();
    QCOMPARE(back.size(), 1);
    QCOMPARE(project->iconData(), before);
    QCOMPARE(editor->chat(), nullptr);
    QVERIFY(fixture.take(QStringLiteral("chatSave")).isEmpty());
}

KORVAIN_SANDBOXED_TEST_MAIN(TestChatEditor)
// The user alone is "1 member", never "1 members".
void TestChatEditor::englishCountsOneMemberInTheSingular()
{
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/translations/en.qm")));
    QCoreApplication::installTranslator(&english);
    editor->resetForm();
    const QString alone = editor->countEdit()->text();
    pick({AnnaId});
    const QString two = editor->countEdit()->text();
    QCoreApplication::removeTranslator(&english);
    QCOMPARE(alone, QStringLiteral("1 member"));
    QCOMPARE(two, QStringLiteral("2 members"));
}

void TestChatEditor::iconFromOutside_data()
{
    QTest::addColumn<QByteArray>("iconText");
    QTest::addColumn<bool>("filled"); // the circle holds the picture, or only its outline
    QTest::newRow("small") << redIconText(4) << true;
    QTest::newRow("larger than shown") << redIconText(2048) << true;
    QTest::newRow("20000 × 20000") << redIconText(20000) << false;
}

// The round icon the chat's information page and the editor show for an icon text from the
// server: a picture too large to read leaves the circle empty.
void TestChatEditor::iconFromOutside()
{
    QFETCH(QByteArray, iconText);
    QFETCH(bool, filled);
    const QImage canvas =
        QPixmap(QStringLiteral(":/style/newStyle/pics/chat/canvas.png")).toImage();
    QVERIFY(!canvas.isNull());
    const QImage icon = ChatInfoWidget::chatIcon(iconText).toImage();
    QCOMPARE(icon.size(), canvas.size());
    const QPoint centre(61, 61);
    QCOMPARE(icon.pixelColor(centre), filled ? QColor(Qt::red) : canvas.pixelColor(centre));
}

void TestChatEditor::iconOfPickedFile_data()
{
    using namespace PictureFixtures;
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("refusal"); // the reason shown; empty when the file became the icon

    const QString tooLarge =
        QStringLiteral("Картинка слишком велика: 20000\u00a0×\u00a020000 пикселей.");
    const QString noPicture = QStringLiteral("Картинки PNG или JPEG в файле нет.");
    QTest::newRow("100-megapixel camera photo")
        << "camera.JPG" << flatJpeg(10000, 10000, Qt::red) << QString();
    QTest::newRow("camera photo") << "camera.JPG" << redJpeg(4032, 3024) << QString();
    QTest::newRow("large PNG") << "scan.png" << redPng(6000, 4000) << QString();
    QTest::newRow("16-bit PNG of a camera's size")
        << "camera.png" << flatPng(6000, 4000, 16, 2, QByteArray::fromHex("ffff00000000"))
        << QString();
    QTest::newRow("progressive JPEG of a camera's size")
        << "edited.jpg" << flatJpeg(6000, 4000, Qt::red, true) << QString();
    QTest::newRow("PNG of 20000 × 20000") << "huge.png" << hugePng() << tooLarge;
    // Read as their signatures name them, whatever the suffix says.
    QTest::newRow("icon") << "icon.png" << icoHolding(redPng(4, 4), 4) << noPicture;
    QTest::newRow("icon saying 16 × 16, holding 20000 × 20000")
        << "icon.png" << icoHolding(hugePng()) << noPicture;
    QTest::newRow("SVG") << "drawing.jpg" << svgHolding(redPng(4, 4)) << noPicture;
    QTest::newRow("GIF") << "moving.png" << gifClaiming(16, 16) << noPicture;
    QTest::newRow("JPEG of 5000 empty scans")
        << "scans.jpg" << emptyScansJpeg(2048, 5000)
        << QStringLiteral("Картинка в файле повреждена или не читается.");
    QTest::newRow("PNG named without a format to write")
        << "picture" << redPng(64, 64)
        << QStringLiteral("Подходят только файлы .png и .jpg: у этого файла другое расширение.");
}

// Picked while the chat is being edited: a file that gives an icon shows at once in the chat
// list; one that gives none leaves the chat's icon, the preview and the form as they were.
void TestChatEditor::iconOfPickedFile()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString path = PictureFixtures::fileHolding(dir, fileName, content);
    QVERIFY(!path.isEmpty());
    content.clear();

    ZD_Chat *project = chat(ProjectId);
    project->setIconData(redIconText(64));
    editor->setChat(project);
    editor->resetForm();
    const QImage preview = editor->iconLabel()->pixmap(Qt::ReturnByValue).toImage();
    QVERIFY(!preview.isNull());
    editor->useIconFile(path);

    if (!refusal.isEmpty()) {
        QCOMPARE(boxes, QStringList{refusal});
        QCOMPARE(project->iconData(), redIconText(64));
        QVERIFY(editor->picked().isEmpty());
        QCOMPARE(editor->iconLabel()->pixmap(Qt::ReturnByValue).toImage(), preview);
        return;
    }
    QVERIFY(boxes.isEmpty());
    const QByteArray text = editor->picked();
    QCOMPARE(project->iconData(), text);
    const QByteArray prefix = "data:image/" + QFileInfo(path).suffix().toLatin1() + ";base64,";
    QVERIFY(text.startsWith(prefix));
    QByteArray picture = QByteArray::fromBase64(text.mid(prefix.size()));
    QBuffer buffer(&picture);
    QImageReader reader(&buffer);
    QCOMPARE(reader.size(), QSize(128, 128));
    const QColor centre = reader.read().pixelColor(64, 64);
    QVERIFY2(centre.red() > 240 && centre.green() < 16 && centre.blue() < 16,
             qPrintable(centre.name()));
}

#include "tst_chateditor.moc"
