// The notes vault as the server keeps it: a folder blob under each key text an account sends,
// never looked into. The demo vaults start as plain JSON and are encrypted here, with OpenSSL
// and our own CRC, under each account's own dialog key, as a client would write them.
#include "KorvainTestServer.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <openssl/evp.h>

#include <memory>

namespace {

// Bitwise CRC-32 over the reflected polynomial, starting from all ones and inverted at the end,
// the same variant zlib computes: the text "123456789" gives 0xCBF43926.
quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // The cast keeps a byte above 0x7F from being sign-extended, which would disturb the upper
        // 24 bits as well.
        crc ^= quint8(byte);
        // 0 minus the low bit is a mask of all ones or all zeros, so the polynomial is mixed in
        // just when a 1 is shifted out, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// One routine for both directions. It works on whole blocks only: padding is added by sealed() and
// taken off by opened(). A key that is not 32 bytes, an empty or uneven input and an OpenSSL
// failure all give an empty array.
QByteArray ecb(const QByteArray &in, const QByteArray &key, bool encrypt)
{
    if (key.size() != 32 || in.isEmpty() || in.size() % 16)
        return QByteArray();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    // EVP_CipherUpdate may write up to one block more than it reads, hence the spare 16 bytes; the
    // resize below cuts the array to what was really written.
    QByteArray out(in.size() + 16, '\0');
    int written = 0;
    int last = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *i = reinterpret_cast<const unsigned char *>(in.constData());
    // The order matters: the null check comes first, and padding is turned off once the cipher is
    // set. With OpenSSL's own padding left on, encryption would add another block and decryption
    // would reject X.923 tails.
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, k, nullptr, encrypt) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), o, &written, i, in.size()) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), o + written, &last) != 1)
        return QByteArray();
    out.resize(written + last);
    return out;
}

// Built by shifting, so the result doesn't depend on the host's byte order: 0x12345678 becomes 78
// 56 34 12.
QByteArray littleEndian(quint32 value)
{
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

// 00 00 ‖ AES-256-ECB(CRC-32 LE ‖ plain ‖ padding), X.923 for key texts, PKCS#7 otherwise.
QString sealed(const QByteArray &plain, const QByteArray &key, bool x923)
{
    // The checksum covers the plain bytes alone, not the padding. For "root" the stream is 4 + 4 =
    // 8 bytes, padded with 8 more to one block; with the two leading zeros that makes 18 bytes, or
    // 24 Base64 characters.
    QByteArray stream = littleEndian(crc32Of(plain)) + plain;
    // Ranges from 1 to 16: a stream that already fills its blocks gets a whole extra block, so the
    // last byte always holds a pad length.
    const int pad = 16 - stream.size() % 16;
    stream.append(x923 ? QByteArray(pad - 1, '\0') + char(pad) : QByteArray(pad, char(pad)));
    return QString::fromLatin1((QByteArray(2, '\0') + ecb(stream, key, true)).toBase64());
}

// Reverses sealed() for both paddings, since only the last byte is read as the pad length. Failure
// gives an empty array, and so does a sealed empty text; callers can't tell the two apart.
QByteArray opened(const QString &base64, const QByteArray &key)
{
    const QByteArray data = QByteArray::fromBase64(base64.toLatin1());
    // 18 is the two zero bytes plus one cipher block, the least sealed() makes with a valid key.
    if (data.size() < 18 || data.at(0) || data.at(1))
        return QByteArray();
    const QByteArray stream = ecb(data.mid(2), key, false);
    const int pad = stream.isEmpty() ? 0 : quint8(stream.at(stream.size() - 1));
    if (pad < 1 || pad > 16 || stream.size() < 4 + pad)
        return QByteArray();
    const QByteArray plain = stream.mid(4, stream.size() - 4 - pad);
    // The checksum is what tells the right key from a wrong one whose last byte happens to look
    // like a pad length; vaultContent() relies on this when it tries keys in turn.
    return littleEndian(crc32Of(plain)) == stream.left(4) ? plain : QByteArray();
}

QByteArray compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

// An account's own key is the one of its dialog with itself. The map is sorted by version, so the
// last entry is the newest; the empty check is needed because last() must not be called on an
// empty map.
QByteArray TestServerState::ownKey(int accountId) const
{
    const QMap<int, QByteArray> keys = dialogKeyTable.value(dialog(accountId, accountId));
    return keys.isEmpty() ? QByteArray() : keys.last();
}

// Sealing uses no random part, so the same text under the same key gives the same name again. That
// lets the root be found by sealing "root" under each key, newest first, and looking the result
// up; a vault without a root yet gets the name under the newest key.
QString TestServerState::vaultRootKey(int accountId) const
{
    // A client keeps the root under the name it first found it by, after newer keys arrive.
    const QMap<int, QByteArray> keys = dialogKeyTable.value(dialog(accountId, accountId));
    const QHash<QString, QString> vault = vaults.value(accountId);
    // The iterator starts past the end and is stepped back before it is read, so the oldest key is
    // tried too.
    for (auto it = keys.constEnd(); it != keys.constBegin();) {
        const QString name = sealed("root", (--it).value(), true);
        if (vault.contains(name))
            return name;
    }
    return sealed("root", ownKey(accountId), true);
}

// Decrypts one folder for inspection. Version 0 tries the account's keys from the oldest on,
// another number only that version; an unknown key text or a blob no key opens gives an empty
// array.
QJsonArray TestServerState::vaultContent(int accountId, const QString &keyText, int version) const
{
    const QString blob = vaults.value(accountId).value(keyText);
    const QMap<int, QByteArray> keys = dialogKeyTable.value(dialog(accountId, accountId));
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
        if (version && it.key() != version)
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(opened(blob, it.value()));
        if (document.isArray())
            return document.array();
    }
    return QJsonArray();
}

// Two layers: "key_version" picks the account's key, which opens the node's own key, which in turn
// opens "display_info". A miss at either step carries through as empty bytes and ends as an empty
// object.
QJsonObject TestServerState::noteDisplayInfo(int accountId, int nodeId) const
{
    const QJsonObject node = noteNodes.value(accountId).value(nodeId);
    const QByteArray userKey = dialogKeyTable.value(dialog(accountId, accountId))
                                   .value(node.value(QStringLiteral("key_version")).toInt());
    const QByteArray nodeKey = opened(node.value(QStringLiteral("key")).toString(), userKey);
    return QJsonDocument::fromJson(
               opened(node.value(QStringLiteral("display_info")).toString(), nodeKey))
        .object();
}

// The dialog keys must be in place before this runs, as ownKey() reads them. On failure `error` is
// written without a null check, and vaults stored before the failing entry remain.
bool TestServerState::loadVaults(const QJsonObject &root, QString *error)
{
    vaults.clear();
    for (const QJsonValue &value : root.value(QStringLiteral("vaults")).toArray()) {
        const QJsonObject entry = value.toObject();
        const int id = entry.value(QStringLiteral("user")).toInt();
        const QByteArray key = ownKey(id);
        if (key.isEmpty()) {
            *error = QStringLiteral("the vault of %1 needs the account's own dialog key").arg(id);
            return false;
        }
        // Folders get key texts the way the client makes them: Base64 of 32 bytes, here
        // derived from the folder's path so that the demo stays the same from run to run.
        std::function<void(const QJsonArray &, const QString &, const QString &, const QString &,
                           const QString &, const QString &)>
            store = [&](const QJsonArray &items, const QString &keyText, const QString &path,
                        const QString &ownName, const QString &upName, const QString &upKey) {
                QJsonArray content;
                // Only the root is stored with an empty `upKey`; every other folder starts with an
                // entry leading back to its parent.
                if (!upKey.isEmpty())
                    content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("folderUp")},
                                               {QStringLiteral("name"), upName},
                                               {QStringLiteral("key"), upKey}});
                for (const QJsonValue &v : items) {
                    QJsonObject item = v.toObject();
                    if (item.value(QStringLiteral("type")) == QLatin1String("folder")) {
                        const QString name = item.value(QStringLiteral("name")).toString();
                        const QString sub = path + QLatin1Char('/') + name;
                        // The account id is hashed in, so equal paths in two accounts get
                        // different key texts: "/Work" of account 3 hashes "/Work3". Folder names
                        // must differ within one parent, or the later blob replaces the earlier.
                        const QString subKey = QString::fromLatin1(
                            QCryptographicHash::hash(sub.toUtf8() + QByteArray::number(id),
                                                     QCryptographicHash::Sha256)
                                .toBase64());
                        // take() moves the children out of the item, so the parent's blob keeps
                        // only the subfolder's key text while the children go into a blob of their
                        // own. This folder's name and key text become the child's way up.
                        store(item.take(QStringLiteral("items")).toArray(), subKey, sub, name,
                              ownName, keyText);
                        item.insert(QStringLiteral("key"), subKey);
                    } else if (item.contains(QStringLiteral("content"))) {
                        // An attachment with its bytes: the file service holds it sealed under
                        // the account's own key, as the client uploads it.
                        const QByteArray bytes =
                            item.take(QStringLiteral("content")).toString().toUtf8();
                        // The size is that of the plain UTF-8 bytes, written as a string, not that
                        // of the sealed file.
                        item.insert(QStringLiteral("size"), QString::number(bytes.size()));
                        // sealed() returns Base64 text, so it is decoded again to store the raw
                        // bytes.
                        fixtureFiles << StoredFile{
                            item.value(QStringLiteral("key_file")).toString(),
                            item.value(QStringLiteral("name")).toString(), id,
                            QByteArray::fromBase64(sealed(bytes, key, false).toLatin1())};
                    }
                    content.append(item);
                }
                vaults[id].insert(keyText, sealed(compact(content), key, false));
            };
        store(entry.value(QStringLiteral("root")).toArray(), vaultRootKey(id), QString(),
              QStringLiteral("Мои записи"), QString(), QString());
    }
    return true;
}

bool KorvainTestServer::answerNotes(const Frame &frame, TestServerState::Account &own)
{
    const QString &command = frame.command;
    const QJsonValue actionId = frame.object.value(QLatin1String("actionId"));
    if (command == QLatin1String("getNode")) {
        QJsonObject answer{{QStringLiteral("actionId"), actionId}};
        const QString key = frame.object.value(QLatin1String("key")).toString();
        const auto &vault = serverState.vaults[own.id];
        // For an unknown key the answer goes out without "value", which differs from a stored
        // empty one.
        if (vault.contains(key))
            answer.insert(QStringLiteral("value"), vault.value(key));
        reply(frame.connection, command, answer);
    } else if (command == QLatin1String("changeNode")) {
        // Updates are applied in order: a new key is added, an existing one overwritten, and for a
        // key named twice the last value stays. Folders not named are left alone.
        for (const QJsonValue &item : frame.object.value(QLatin1String("update")).toArray()) {
            const QJsonObject o = item.toObject();
            serverState.vaults[own.id].insert(o.value(QLatin1String("key")).toString(),
                                              o.value(QLatin1String("value")).toString());
        }
        reply(frame.connection, command,
              QJsonObject{{QStringLiteral("actionId"), actionId},
                          {QStringLiteral("status"), QStringLiteral("ok")}});
    } else {
        return answerNoteNodes(frame, own);
    }
    return true;
}

// Works on the account's numbered note nodes, kept apart from the vault blobs. A command not
// handled here returns false with no reply sent.
bool KorvainTestServer::answerNoteNodes(const Frame &frame, TestServerState::Account &own)
{
    const QString &command = frame.command;
    const QJsonObject &json = frame.object;
    QMap<int, QJsonObject> &nodes = serverState.noteNodes[own.id];
    const int id = json.value(QLatin1String("id")).toInt();
    QJsonValue payload = QJsonObject();
    bool known = true;
    // Keeps the request itself as the node, minus the "actionId" that belongs to the exchange; the
    // server's id and version override any the client sent.
    auto stored = [&json](int nodeId, int version) {
        QJsonObject node = json;
        node.remove(QStringLiteral("actionId"));
        node.insert(QStringLiteral("id"), nodeId);
        node.insert(QStringLiteral("version"), version);
        return node;
    };
    if (command == QLatin1String("add_note")) {
        // One above the highest id in use: nodes 1, 2 and 5 give 6. Gaps aren't filled, but
        // deleting the highest node frees its id.
        const int newId = nodes.isEmpty() ? 1 : nodes.lastKey() + 1;
        nodes.insert(newId, stored(newId, 1));
        payload = QJsonObject{{QStringLiteral("id"), newId}};
    } else if (command == QLatin1String("get_note_tree")) {
        QJsonArray list;
        for (const QJsonObject &node : nodes)
            list.append(node);
        payload = list;
    } else if (command == QLatin1String("get_note")) {
        // For a missing node the payload below is built from undefined values, but it is dropped
        // because `known` is false.
        known = nodes.contains(id);
        const QJsonObject node = nodes.value(id);
        payload = QJsonObject{{QStringLiteral("id"), id},
                              {QStringLiteral("version"), node.value(QStringLiteral("version"))},
                              {QStringLiteral("value"), node.value(QStringLiteral("value"))}};
    } else if (command == QLatin1String("save_note") ||
               command == QLatin1String("update_display_info")) {
        known = nodes.contains(id);
        // Each save raises the stored version by one, 3 to 4, whatever version the request
        // carries.
        if (known)
            nodes.insert(id,
                         stored(id, nodes.value(id).value(QStringLiteral("version")).toInt() + 1));
    } else if (command == QLatin1String("delete_note")) {
        // remove() returns how many entries went, so deleting the same note twice answers the
        // second time with an error.
        known = nodes.remove(id) > 0;
    } else if (command == QLatin1String("share_note")) {
        // Only checks that the note exists; nothing about the sharing is stored.
        known = nodes.contains(id);
    } else if (command == QLatin1String("get_shared") || command == QLatin1String("get_root")) {
        payload = QJsonArray();
    } else if (command == QLatin1String("delete_all_nodes")) {
        nodes.clear();
    } else {
        return false;
    }
    QJsonObject answer{{QStringLiteral("actionId"), json.value(QLatin1String("actionId"))}};
    if (known) {
        answer.insert(QStringLiteral("status"), QStringLiteral("ok"));
        answer.insert(QStringLiteral("payload"), payload);
    } else {
        answer.insert(QStringLiteral("status"), QStringLiteral("error"));
        answer.insert(QStringLiteral("error_code"), QStringLiteral("10008"));
        answer.insert(QStringLiteral("error"), QStringLiteral("Note not found"));
    }
    reply(frame.connection, command, answer);
    return true;
}
