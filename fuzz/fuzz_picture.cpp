// Pictures through the whole road to pixels, Qt's decoders included: a chat's icon from outside,
// and a file the user picks as the icon the client sends. The first byte chooses: bit 0 the
// picked file, bit 1 its suffix (.png or .jpg), bit 2 leaves a PNG's checksums as they come (else
// they are made right, so that a mutated chunk reaches the decoder instead of being dropped for
// its checksum). The rest is the picture.
//
// A part that costs more than its bytes (a compressed text, a scan) shows once it is repeated:
// besides libFuzzer's own mutations, one whole chunk or segment is repeated, often up to the size
// limit. A picture fails here when its decoding holds more than its bounds allow of what it asks
// the allocator for, or takes longer than any picture within them by processor time, which a
// busy machine leaves as it is; the memory limit scripts/fuzz.sh sets stops the whole run before
// the machine runs out.
#include "AllocationCount.h"
#include "FuzzSandbox.h"
#include "ui/widgets/OutsidePicture.h"
#include "ui/widgets/PictureStream.h"

#include <QBuffer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <utility>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

QGuiApplication *app = nullptr;
QTemporaryDir *files = nullptr;

// The bounds a picked file is read within here: the program's own allow hundreds of megabytes
// and a picture of a quarter of a gigapixel, which would make every input that reaches them
// cost seconds. What costs more than its bounds does so at these as well.
constexpr OutsidePicture::PickedBounds Bounds{64 * 1024 * 1024, 8192 * 8192};

// The costliest picture within these bounds, a picked PNG of 64 megapixels inflated row by row,
// takes a second or two under ASan; a picture of repeated parts that took many times that
// would take the GUI thread for minutes in the product's own build.
constexpr double MaxSeconds = 10;

// What one input may hold at once of what it asks the allocator for, in bytes: a picked file's
// decoding holds up to the 64 MiB of the bounds, beside a few copies of the input and the
// pictures scaled from what was decoded. Counted where it is asked for, not by the resident
// size, it is the same on every machine, whatever the sanitiser keeps of each freed step.
constexpr qint64 MaxGrowth = 2 * Bounds.bytes;

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

quint32 bigEndian(const uint8_t *bytes, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The CRC-32 of PNG chunks, bit by bit.
quint32 crc32Of(const uint8_t *bytes, size_t size)
{
    quint32 crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool isPng(const uint8_t *data, size_t size)
{
    return size >= 8 && memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
}

// The whole chunks of a PNG, or the segments of a JPEG (a scan with its entropy-coded data), as
// [begin, end) offsets.
std::vector<std::pair<size_t, size_t>> partsOf(const uint8_t *data, size_t size)
{
    std::vector<std::pair<size_t, size_t>> parts;
    if (isPng(data, size)) {
        for (size_t at = 8; at + 12 <= size;) {
            const size_t end = at + 12 + bigEndian(data + at, 4);
            if (end > size)
                break;
            parts.emplace_back(at, end);
            at = end;
        }
        return parts;
    }
    if (size < 4 || data[0] != 0xff || data[1] != 0xd8)
        return parts;
    for (size_t at = 2; at + 4 <= size && data[at] == 0xff;) {
        const uint8_t marker = data[at + 1];
        if (marker == 0xd9)
            break;
        size_t end = at + 2 + bigEndian(data + at + 2, 2);
        if (end > size)
            break;
        if (marker == 0xda) {
            while (end + 1 < size && !(data[end] == 0xff && data[end + 1] != 0 &&
                                       (data[end + 1] < 0xd0 || data[end + 1] > 0xd7)))
                ++end;
        }
        parts.emplace_back(at, end);
        at = end;
    }
    return parts;
}

void fixChecksums(QByteArray &png)
{
    auto *bytes = reinterpret_cast<uint8_t *>(png.data());
    for (const auto &part : partsOf(bytes, size_t(png.size()))) {
        const quint32 crc = crc32Of(bytes + part.first + 4, part.second - part.first - 8);
        for (int i = 0; i < 4; ++i)
            bytes[part.second - 4 + i] = uint8_t(crc >> (24 - 8 * i));
    }
}

// What the client writes holds only what makes the pixels, and reads back as the icon it is.
void checkWritten(const OutsidePicture::Icon &icon, int side)
{
    if (icon.picture.isNull() != icon.text.isEmpty() ||
        icon.picture.isNull() == icon.refusal.isEmpty())
        abort();
    if (icon.picture.isNull())
        return;
    QByteArray bytes = QByteArray::fromBase64(icon.text.mid(icon.text.indexOf(',') + 1));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    PictureStream stream(&buffer);
    stream.open(QIODevice::ReadOnly);
    if (stream.readAll() != bytes || stream.shape().broken)
        abort();
    if (OutsidePicture::fromIconText(icon.text).size() != QSize(side, side))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    app = FuzzSandbox::start(argc, argv, "fuzz-picture");
    OutsidePicture::setPickedFileBounds(Bounds);
    // The decoders' warnings on every damaged input would only measure the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
    files = new QTemporaryDir;
    if (!files->isValid())
        abort();
    std::atexit([] { delete files; });
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned int seed)
{
    std::minstd_rand random(seed);
    if (size > 1 && random() % 2 == 0) {
        const auto parts = partsOf(data + 1, size - 1);
        if (!parts.empty()) {
            const auto part = parts[random() % parts.size()];
            const size_t length = part.second - part.first;
            // An icon whose base64 text would pass its bound is refused before it is decoded.
            const size_t limit =
                data[0] & 1 ? maxSize
                            : qMin(maxSize, size_t(1 + OutsidePicture::MaxTextSize / 4 * 3));
            const size_t room = size < limit ? (limit - size) / length : 0;
            if (room > 0) {
                // Half the time as many as fit: a part's cost shows most where it fills the input.
                const size_t copies = random() % 2 ? room : 1 + random() % room;
                const size_t at = 1 + part.second;
                memmove(data + at + copies * length, data + at, size - at);
                for (size_t i = 0; i < copies; ++i)
                    memmove(data + at + i * length, data + 1 + part.first, length);
                return size + copies * length;
            }
        }
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}

// A chat's icon from outside, or a file picked as the icon the client sends.
static void read(uint8_t road, QByteArray picture)
{
    if (!(road & 4) &&
        isPng(reinterpret_cast<const uint8_t *>(picture.constData()), size_t(picture.size())))
        fixChecksums(picture);
    if (!(road & 1)) {
        const QImage image =
            OutsidePicture::fromIconText("data:image/png;base64," + picture.toBase64());
        if (image.width() > OutsidePicture::MaxSide || image.height() > OutsidePicture::MaxSide)
            abort();
        return;
    }
    const QString path =
        files->filePath(road & 2 ? QStringLiteral("picked.jpg") : QStringLiteral("picked.png"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(picture) != picture.size())
        abort();
    file.close();
    picture.clear();
    checkWritten(OutsidePicture::pickedIcon(path, 128), 128);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const double start = processorSeconds();
    const qint64 growth = AllocationCount::peakGrowth([&] {
        read(data[0], QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1)));
    });
    const double took = processorSeconds() - start;
    if (took > MaxSeconds) {
        fprintf(stderr, "a picture of %zu bytes took %.1f s of processor time\n", size, took);
        abort();
    }
    if (growth < 0 || growth > MaxGrowth) {
        fprintf(stderr, "a picture of %zu bytes took %lld MiB\n", size,
                static_cast<long long>(growth >> 20));
        abort();
    }
    return 0;
}
