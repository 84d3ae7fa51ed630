#include "calls/AlsaConfiguration.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

// Bounds on one reading, far above any real configuration (Debian's is a dozen files and
// 40 KiB, and a dozen more per sound card): one of the user's own cannot make it take long.
constexpr qint64 MaxFileBytes = 1 << 20;
constexpr qint64 MaxBytes = 16 << 20;
constexpr int MaxFiles = 1024;
constexpr int MaxDepth = 64;     // blocks within blocks, includes within includes
constexpr int MaxWork = 1 << 16; // names looked at, files and folders opened

// A part of a name only ALSA's run knows.
constexpr char Unknown = '\x01';

constexpr int End = -1;
constexpr int Nothing = -2;

struct Node {
    QByteArray id;
    QByteArray value; // of a leaf
    bool compound = false;
    std::vector<Node> children; // an array's ids are "0", "1", …

    // A later definition overrides an earlier one.
    const Node *child(const char *name) const
    {
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (it->id == name)
                return &*it;
        return nullptr;
    }

    Node &add(const QByteArray &childId, bool isCompound)
    {
        children.emplace_back();
        children.back().id = childId;
        children.back().compound = isCompound;
        return children.back();
    }
};

QByteArray dataDirectory()
{
    const QByteArray set = qgetenv("ALSA_CONFIG_DIR");
    if (set.startsWith('/') && set.size() < PATH_MAX)
        return set;
    return QByteArrayLiteral("/usr/share/alsa");
}

bool matches(const QByteArray &pattern, const QByteArray &name)
{
    const QList<QByteArray> pieces = pattern.split(Unknown);
    if (!name.startsWith(pieces.first()) || !name.endsWith(pieces.last()) ||
        name.size() < pieces.first().size() + pieces.last().size())
        return false;
    int at = pieces.first().size();
    const int stop = name.size() - pieces.last().size();
    for (int i = 1; i + 1 < pieces.size(); ++i) {
        at = name.indexOf(pieces.at(i), at);
        if (at < 0 || at + pieces.at(i).size() > stop)
            return false;
        at += pieces.at(i).size();
    }
    return true;
}

// A sound card as ALSA's hooks see it: its number and its driver.
struct Card {
    QByteArray number;
    QByteArray driver;
};

// The kernel's list of cards: " 0 [PCH            ]: HDA-Intel - HDA Intel PCH", then a line of
// the card's long name.
std::vector<Card> cardsIn(const QByteArray &list)
{
    std::vector<Card> cards;
    for (const QByteArray &line : list.split('\n')) {
        const int open = line.indexOf(" [");
        const int close = line.indexOf("]: ", open);
        const int dash = line.indexOf(" - ", close);
        bool number = false;
        line.left(open).trimmed().toInt(&number);
        if (open > 0 && close > open && dash > close && number)
            cards.push_back({line.left(open).trimmed(), line.mid(close + 3, dash - close - 3)});
    }
    return cards;
}

QByteArray contentOf(const QByteArray &path)
{
    // A kernel list has no size to read up to.
    QFile file(QFile::decodeName(path));
    QByteArray content;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return content;
    char chunk[4096];
    for (qint64 got; content.size() < MaxFileBytes && (got = file.read(chunk, sizeof chunk)) > 0;)
        content.append(chunk, int(got));
    return content;
}

class Reader {
public:
    Reader(AlsaConfiguration &found, const QByteArray &cardList)
        : found(found)
    {
        if (cardList.isEmpty())
            return;
        found.contents << QFile::decodeName(cardList);
        cards = cardsIn(contentOf(cardList));
    }

    void readTop(const QByteArray &top)
    {
        const QByteArray path = expandHome(top);
        watchFile(path);
        readFile(path, true);
        // What is loaded per card comes last, as ALSA loads it when a card is first asked for:
        // the aliases of drivers are known by then.
        while (work < MaxWork) {
            if (!loads.empty()) {
                const Load next = loads.front();
                loads.pop_front();
                loadFirst(next.names, next.atRoot);
            } else if (!cardLoads.empty()) {
                const Node entry = cardLoads.front();
                cardLoads.pop_front();
                for (const Card &card : cards)
                    loadFirst(evaluate(nameIn(entry), 0, &card), atRootOf(entry));
            } else {
                break;
            }
        }
    }

private:
    struct Frame {
        QByteArray text;
        int at = 0;
        QList<QByteArray> searchDirectories;
    };
    struct Load {
        QByteArray names;
        bool atRoot;
    };

    // A hook's entry is a name, or { root … file … } for one loaded under a block of its own.
    static const Node &nameIn(const Node &entry)
    {
        const Node *file = entry.compound && !entry.child("@func") ? entry.child("file") : nullptr;
        return file ? *file : entry;
    }
    static bool atRootOf(const Node &entry)
    {
        return &nameIn(entry) == &entry || !entry.child("root");
    }

    // "first|||second": the first that is there.
    void loadFirst(const QByteArray &names, bool atRoot)
    {
        int from = 0;
        for (;;) {
            const int bar = names.indexOf("|||", from);
            if (load(names.mid(from, bar < 0 ? -1 : bar - from), false, atRoot) || bar < 0)
                break;
            from = bar + 3;
        }
    }

    static QByteArray expandHome(const QByteArray &path)
    {
        if (!path.startsWith("~/"))
            return path;
        return QFile::encodeName(QDir::homePath()) + path.mid(1);
    }

    void watchFile(const QByteArray &path)
    {
        if (watched.contains(path))
            return;
        watched.insert(path);
        found.files << QFile::decodeName(path);
    }

    void watchDirectory(const QByteArray &path)
    {
        if (watchedDirectories.contains(path))
            return;
        watchedDirectories.insert(path);
        found.directories << QFile::decodeName(path);
    }

    QList<QByteArray> entries(const QByteArray &directory)
    {
        QList<QByteArray> names;
        ++work;
        DIR *dir = ::opendir(directory.constData());
        if (!dir)
            return names;
        while (const dirent *entry = ::readdir(dir)) {
            if (++work >= MaxWork)
                break;
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }

    static QByteArray join(const QByteArray &directory, const QByteArray &name)
    {
        return directory.endsWith('/') ? directory + name : directory + '/' + name;
    }

    // What a hook loads: a file, or a folder's "*.conf" files; a name with unknown parts, what
    // matches it in its folder. True when something was there to load.
    bool load(const QByteArray &name, bool inWatchedDirectory, bool atRoot)
    {
        if (++work >= MaxWork || name.isEmpty())
            return false;
        const QByteArray path = expandHome(name);
        const int unknown = path.indexOf(Unknown);
        if (unknown >= 0) {
            const int slash = path.lastIndexOf('/', unknown);
            if (slash < 0)
                return false;
            const QByteArray directory = slash == 0 ? QByteArray("/") : path.left(slash);
            watchDirectory(directory);
            const QByteArray pattern = path.mid(slash + 1);
            if (pattern.contains('/'))
                return false;
            bool any = false;
            for (const QByteArray &entry : entries(directory))
                if (matches(pattern, entry))
                    any = load(join(directory, entry), true, atRoot) || any;
            return any;
        }
        struct stat info;
        const bool there = ::stat(path.constData(), &info) == 0;
        if (there && S_ISDIR(info.st_mode)) {
            watchDirectory(path);
            for (const QByteArray &entry : entries(path))
                if (entry.size() > 5 && entry.endsWith(".conf"))
                    readFile(join(path, entry), atRoot);
            return true;
        }
        // A file in a folder watched whole is watched with it.
        if (!inWatchedDirectory)
            watchFile(path);
        if (there)
            readFile(path, atRoot);
        return there;
    }

    // The text of a regular file not read before (a pipe would block the check).
    bool take(const QByteArray &path, QByteArray &text)
    {
        if (++work >= MaxWork || visited.contains(path) || visited.size() >= MaxFiles ||
            bytes >= MaxBytes)
            return false;
        visited.insert(path);
        struct stat info;
        if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        QFile file(QFile::decodeName(path));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        text = file.read(std::min({qint64(info.st_size), MaxFileBytes, MaxBytes - bytes}));
        bytes += text.size();
        return true;
    }

    // One file with what it includes, as ALSA parses it; what a hook of it loads is queued.
    // A file ALSA would refuse is read as far as it goes. One loaded under a block of its own
    // defines no aliases of drivers.
    void readFile(const QByteArray &path, bool atRoot)
    {
        QByteArray text;
        if (!take(path, text))
            return;
        fileAtRoot = atRoot;
        frames.clear();
        frames.push_back({text, 0, {}});
        pushed = Nothing;
        std::vector<Node> hooks;
        this->hooks = &hooks;
        definitions(nullptr, 0, true);
        frames.clear();
        for (const Node &node : hooks)
            collectHooks(node);
    }

    int get()
    {
        if (pushed != Nothing) {
            const int c = pushed;
            pushed = Nothing;
            return c;
        }
        while (!frames.empty()) {
            Frame &frame = frames.back();
            if (frame.at < frame.text.size())
                return uchar(frame.text.at(frame.at++));
            if (frames.size() == 1)
                return End;
            frames.pop_back(); // the end of an included file goes on in the one that included it
        }
        return End;
    }

    void unget(int c) { pushed = c; }

    // The next character that is not blank, past comments and includes.
    int nonWhite()
    {
        for (;;) {
            int c = get();
            if (c == '<') {
                QByteArray name;
                if (!delimited('>', name))
                    return End;
                include(name);
                continue;
            }
            if (c == '#') {
                // A comment runs to the end of its line, which may lie past the end of an
                // included file.
                do {
                    if (pushed == Nothing && !frames.empty()) {
                        Frame &frame = frames.back();
                        const int newline = frame.text.indexOf('\n', frame.at);
                        frame.at = newline < 0 ? frame.text.size() : newline;
                    }
                    c = get();
                } while (c != '\n' && c != End);
                if (c == End)
                    return End;
                continue;
            }
            if (c != ' ' && c != '\f' && c != '\t' && c != '\n' && c != '\r')
                return c;
        }
    }

    int escaped()
    {
        const int c = get();
        switch (c) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        case 'b':
            return '\b';
        case 'r':
            return '\r';
        case 'f':
            return '\f';
        case 'x': {
            int value = 0;
            for (int i = 0; i < 2; ++i) {
                const int h = get();
                value <<= 4;
                if (h >= '0' && h <= '9')
                    value |= h - '0';
                else if (h >= 'a' && h <= 'f')
                    value |= h - 'a' + 10;
                else if (h >= 'A' && h <= 'F')
                    value |= h - 'A' + 10;
            }
            return value;
        }
        default:
            if (c >= '0' && c <= '7') {
                int value = c - '0';
                for (int i = 1; i < 3; ++i) {
                    const int d = get();
                    if (d < '0' || d > '7') {
                        unget(d);
                        break;
                    }
                    value = value * 8 + d - '0';
                }
                return value;
            }
            return c;
        }
    }

    bool delimited(int delimiter, QByteArray &out)
    {
        for (;;) {
            int c = get();
            if (c == End)
                return false;
            if (c == '\\') {
                c = escaped();
                if (c == End)
                    return false;
                if (c == '\n')
                    continue;
            } else if (c == delimiter) {
                return true;
            }
            out.append(char(c));
        }
    }

    // A quoted string, or a bare one up to the next separator (a dot ends an id's part).
    bool string(QByteArray &out, bool id)
    {
        int c = nonWhite();
        switch (c) {
        case End:
        case '=':
        case ',':
        case ';':
        case '.':
        case '{':
        case '}':
        case '[':
        case ']':
        case '\\':
            return false;
        case '"':
        case '\'':
            return delimited(c, out);
        default:
            break;
        }
        for (;; c = get()) {
            if (c == End)
                return true;
            if (ends(c, id)) {
                unget(c);
                return true;
            }
            out.append(char(c));
            // The rest of the run in one piece.
            if (pushed == Nothing && !frames.empty()) {
                Frame &frame = frames.back();
                const int from = frame.at;
                while (frame.at < frame.text.size() && !ends(uchar(frame.text.at(frame.at)), id))
                    ++frame.at;
                out.append(frame.text.constData() + from, frame.at - from);
            }
        }
    }

    static bool ends(int c, bool id)
    {
        switch (c) {
        case '.':
            return id;
        case ' ':
        case '\f':
        case '\t':
        case '\n':
        case '\r':
        case '=':
        case ',':
        case ';':
        case '{':
        case '}':
        case '[':
        case ']':
        case '\'':
        case '"':
        case '\\':
        case '#':
            return true;
        default:
            return false;
        }
    }

    // Blocks are parsed into nodes only within hooks: parent is null elsewhere.
    bool definitions(Node *parent, int depth, bool top)
    {
        for (;;) {
            const int c = nonWhite();
            if (c == End)
                return top;
            unget(c);
            if (c == '}')
                return !top;
            if (!definition(parent, depth))
                return false;
        }
    }

    bool definition(Node *parent, int depth)
    {
        Node *at = parent;
        QByteArray id;
        const int top = depth;
        int c;
        for (;;) {
            c = nonWhite();
            if (c != '+' && c != '-' && c != '?' && c != '!')
                unget(c);
            id.clear();
            if (!string(id, true))
                return false;
            c = nonWhite();
            if (c != '.')
                break;
            if (++depth >= MaxDepth)
                return false;
            if (at)
                at = &at->add(id, true); // a.b.c value: blocks a and b
        }
        if (c == '=')
            c = nonWhite();
        const bool leaf = c != '{' && c != '[';
        if (!value(at, id, c, depth))
            return false;
        // "Azalia cards.HDA-Intel": the card file of the driver Azalia is HDA-Intel's.
        if (leaf && top == 0 && depth == 0 && fileAtRoot)
            aliases.insert(id, leafText);
        return true;
    }

    bool array(Node *parent, int depth)
    {
        for (int index = 0;; ++index) {
            const int c = nonWhite();
            if (c == End)
                return false;
            if (c == ']') {
                unget(c);
                return true;
            }
            if (!value(parent, QByteArray::number(index), c, depth))
                return false;
        }
    }

    // The value of id, starting at c: a block, an array or a string; then a separator, if any.
    bool value(Node *parent, const QByteArray &id, int c, int depth)
    {
        if (!parent && id == "@hooks") {
            hooks->emplace_back();
            parent = &hooks->back();
            parent->compound = true;
        }
        if (c == '{' || c == '[') {
            if (depth + 1 >= MaxDepth)
                return false;
            Node *node = parent ? &parent->add(id, true) : nullptr;
            if (!(c == '{' ? definitions(node, depth + 1, false) : array(node, depth + 1)))
                return false;
            if (nonWhite() != (c == '{' ? '}' : ']'))
                return false;
        } else {
            unget(c);
            QByteArray text;
            if (!string(text, false))
                return false;
            if (parent)
                parent->add(id, false).value = text;
            leafText = text;
        }
        c = nonWhite();
        if (c != ';' && c != ',')
            unget(c);
        return true;
    }

    void include(const QByteArray &name)
    {
        QByteArray path;
        if (name.startsWith("searchdir:")) {
            // Where later relative includes of this file (and of what it includes) are looked for.
            frames.back().searchDirectories << join(data, name.mid(10));
            return;
        }
        if (name.startsWith("confdir:")) {
            path = join(data, name.mid(8));
        } else if (name.startsWith('/')) {
            path = name;
        } else {
            for (auto frame = frames.rbegin(); frame != frames.rend() && path.isEmpty(); ++frame) {
                for (const QByteArray &directory : qAsConst(frame->searchDirectories)) {
                    const QByteArray candidate = join(directory, name);
                    watchFile(candidate);
                    if (QFile::exists(QFile::decodeName(candidate))) {
                        path = candidate;
                        break;
                    }
                }
            }
            if (path.isEmpty())
                return;
        }
        watchFile(path);
        QByteArray text;
        if (frames.size() < MaxDepth && take(path, text))
            frames.push_back({text, 0, {}});
    }

    // Every hook's files, whatever its function: a hook of a library's own ("load if the sound
    // server runs") loads them on a condition this reading does not follow.
    void collectHooks(const Node &holder)
    {
        for (const Node &child : holder.children) {
            if (!child.compound)
                continue;
            for (const Node &hook : child.children) {
                const Node *files = hook.compound ? hook.child("files") : nullptr;
                if (!files || !files->compound)
                    continue;
                const Node *function = hook.child("func");
                const bool perCard = function && function->value == "load_for_all_cards";
                for (const Node &file : files->children) {
                    if (perCard)
                        cardLoads.push_back(file);
                    else
                        loads.push_back({evaluate(nameIn(file), 0, nullptr), atRootOf(file)});
                }
            }
        }
    }

    // A name as ALSA's functions build it, for a card when it is loaded per card; what only
    // ALSA's run knows is unknown.
    QByteArray evaluate(const Node &node, int depth, const Card *card) const
    {
        const QByteArray unknown(1, Unknown);
        if (!node.compound)
            return node.value;
        const Node *function = node.child("@func");
        if (!function || function->compound || depth >= MaxDepth)
            return unknown;
        if (function->value == "concat") {
            const Node *strings = node.child("strings");
            if (!strings || !strings->compound)
                return unknown;
            QByteArray joined;
            for (const Node &part : strings->children) {
                joined += evaluate(part, depth + 1, card);
                if (joined.size() > PATH_MAX)
                    return unknown;
            }
            return joined;
        }
        if (function->value == "getenv") {
            const Node *variables = node.child("vars");
            const auto set = [](const Node &variable) {
                return variable.compound ? QByteArray() : qgetenv(variable.value.constData());
            };
            if (variables && !variables->compound && !set(*variables).isEmpty())
                return set(*variables).left(PATH_MAX);
            if (variables && variables->compound) {
                for (const Node &variable : variables->children)
                    if (!set(variable).isEmpty())
                        return set(variable).left(PATH_MAX);
            }
            const Node *otherwise = node.child("default");
            return otherwise ? evaluate(*otherwise, depth + 1, card) : QByteArray();
        }
        if (function->value == "datadir")
            return data;
        if (function->value == "private_integer" && card)
            return card->number;
        if (function->value == "private_string" && card) {
            const auto alias = aliases.constFind(card->driver);
            if (alias == aliases.constEnd())
                return card->driver;
            return alias->mid(alias->lastIndexOf('.') + 1);
        }
        return unknown;
    }

    AlsaConfiguration &found;
    const QByteArray data = dataDirectory();
    QSet<QByteArray> watched;
    QSet<QByteArray> watchedDirectories;
    QSet<QByteArray> visited;
    std::vector<Card> cards;
    QHash<QByteArray, QByteArray> aliases;
    std::deque<Load> loads;
    std::deque<Node> cardLoads; // a file entry of a hook that loads per card
    std::vector<Frame> frames;
    std::vector<Node> *hooks = nullptr; // the "@hooks" blocks of the file being read
    bool fileAtRoot = true;
    QByteArray leafText; // the value last read
    int pushed = Nothing;
    qint64 bytes = 0;
    int work = 0;
};

} // namespace

AlsaConfiguration AlsaConfiguration::read(const QStringList &tops, const QString &cards)
{
    AlsaConfiguration found;
    Reader reader(found, QFile::encodeName(cards));
    for (const QString &top : tops)
        reader.readTop(QFile::encodeName(top));
    return found;
}

QStringList AlsaConfiguration::tops()
{
    const QByteArray set = qgetenv("ALSA_CONFIG_PATH");
    if (set.isEmpty())
        return {QFile::decodeName(dataDirectory() + "/alsa.conf")};
    // Separated by colons or blanks, up to the first empty one.
    QStringList tops;
    int from = 0;
    while (from < set.size()) {
        int stop = from;
        while (stop < set.size() && set.at(stop) != ':' && set.at(stop) != ' ')
            ++stop;
        if (stop == from)
            break;
        tops << QFile::decodeName(set.mid(from, stop - from));
        from = stop + 1;
    }
    return tops;
}
