#include "ui/widgets/PictureStream.h"

#include <cstring>
#include <limits>

namespace {

// How much one step reads from the source or passes on at most.
constexpr int BlockSize = 64 * 1024;

const char PngSignature[] = "\x89PNG\r\n\x1a\n";

quint32 bigEndian(const uchar *bytes, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

QSize sizeOf(quint32 width, quint32 height)
{
    constexpr quint32 largest = std::numeric_limits<int>::max();
    return width > largest || height > largest ? QSize() : QSize(int(width), int(height));
}

bool isFrameHeader(uchar marker)
{
    // SOF0 … SOF15, without DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

bool isProgressive(uchar marker)
{
    return marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
}

// The tables the decoder reads between frame and scans: DHT, DAC, DQT, DRI.
bool isTable(uchar marker)
{
    return marker == 0xc4 || marker == 0xcc || marker == 0xdb || marker == 0xdd;
}

// The chunks that make a PNG's pixels; every other one is left out.
bool isPixelChunk(const uchar *type)
{
    for (const char *kept : {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}) {
        if (memcmp(type, kept, 4) == 0)
            return true;
    }
    return false;
}

} // namespace

PictureStream::PictureStream(QIODevice *source, QObject *parent)
    : QIODevice(parent)
    , source(source)
{
}

PictureStream::Shape PictureStream::walk(QIODevice *source)
{
    PictureStream stream(source);
    stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QByteArray block(BlockSize, Qt::Uninitialized);
    while (stream.read(block.data(), block.size()) > 0) {
    }
    return stream.shape();
}

qint64 PictureStream::bytesAvailable() const
{
    return out.size() - outAt + QIODevice::bytesAvailable();
}

bool PictureStream::atEnd() const
{
    return state == State::End && bytesAvailable() == 0;
}

qint64 PictureStream::readData(char *data, qint64 maxSize)
{
    while (outAt == out.size() && state != State::End) {
        out.clear();
        outAt = 0;
        step();
    }
    const qint64 count = qMin<qint64>(maxSize, out.size() - outAt);
    memcpy(data, out.constData() + outAt, size_t(count));
    outAt += int(count);
    return count;
}

qint64 PictureStream::writeData(const char *, qint64)
{
    return -1;
}

// At least `count` bytes from `at` on, unless the source ends first.
bool PictureStream::need(int count)
{
    if (in.size() - at >= count)
        return true;
    in.remove(0, at);
    at = 0;
    while (in.size() < count) {
        const QByteArray more = source->read(qMax(count - in.size(), BlockSize));
        if (more.isEmpty())
            return false;
        in += more;
    }
    return true;
}

void PictureStream::take(int count, bool keep)
{
    if (keep)
        out.append(in.constData() + at, count);
    at += count;
}

void PictureStream::finish(bool broken)
{
    walked.broken = walked.broken || broken;
    state = State::End;
}

void PictureStream::step()
{
    switch (state) {
    case State::Signature:
        stepSignature();
        break;
    case State::PngChunk:
        stepPngChunk();
        break;
    case State::JpegMarker:
        stepJpegMarker();
        break;
    case State::JpegEntropy:
        stepJpegEntropy();
        break;
    case State::Body:
        stepBody();
        break;
    case State::End:
        break;
    }
}

void PictureStream::stepSignature()
{
    if (need(3) && memcmp(in.constData() + at, "\xff\xd8\xff", 3) == 0) {
        walked.format = QByteArrayLiteral("jpeg");
        take(2, true);
        state = State::JpegMarker;
        return;
    }
    if (need(8) && memcmp(in.constData() + at, PngSignature, 8) == 0) {
        walked.format = QByteArrayLiteral("png");
        take(8, true);
        state = State::PngChunk;
        return;
    }
    finish();
}

// A chunk's length and type; its data and checksum follow as a body.
void PictureStream::stepPngChunk()
{
    if (!need(8)) {
        finish();
        return;
    }
    const auto *bytes = reinterpret_cast<const uchar *>(in.constData() + at);
    const quint32 length = bigEndian(bytes, 4);
    if (length > quint32(std::numeric_limits<qint32>::max())) {
        finish(true);
        return;
    }
    const bool end = memcmp(bytes + 4, "IEND", 4) == 0;
    bodyKept = isPixelChunk(bytes + 4);
    if (!chunkSeen) {
        // The decoder takes the dimensions from the IHDR, which must come first.
        chunkSeen = true;
        if (memcmp(bytes + 4, "IHDR", 4) != 0 || length != 13 || !need(8 + 13)) {
            finish(true);
            return;
        }
        bytes = reinterpret_cast<const uchar *>(in.constData() + at);
        walked.size = sizeOf(bigEndian(bytes + 8, 4), bigEndian(bytes + 12, 4));
        walked.bitDepth = bytes[16];
    }
    take(8, bodyKept);
    bodyLeft = qint64(length) + 4;
    afterBody = end ? State::End : State::PngChunk;
    state = State::Body;
}

void PictureStream::stepJpegMarker()
{
    // Bytes between segments and fill bytes before a marker are skipped, as the decoder skips
    // them.
    for (;;) {
        if (!need(2)) {
            finish();
            return;
        }
        const char *begin = in.constData() + at;
        const auto *found = static_cast<const char *>(memchr(begin, 0xff, size_t(in.size() - at)));
        if (!found) {
            at = in.size();
            continue;
        }
        at += int(found - begin);
        if (!need(2)) {
            finish();
            return;
        }
        const uchar next = uchar(in.at(at + 1));
        if (next != 0xff && next != 0x00)
            break;
        at += next == 0xff ? 1 : 2;
    }
    const uchar marker = uchar(in.at(at + 1));
    if (marker == 0xd9) { // EOI
        take(2, true);
        finish();
        return;
    }
    if (marker == 0xd8) { // a second SOI
        finish(true);
        return;
    }
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { // TEM, RSTn: no length follows
        take(2, false);
        return;
    }
    if (!need(4)) {
        finish();
        return;
    }
    const int length = int(bigEndian(reinterpret_cast<const uchar *>(in.constData() + at + 2), 2));
    if (length < 2) {
        finish(true);
        return;
    }
    const bool frame = isFrameHeader(marker);
    const bool scan = marker == 0xda;
    bool keep = isTable(marker);
    if (frame || scan || marker == 0xee) {
        if (!need(2 + length)) {
            finish();
            return;
        }
        const auto *segment = reinterpret_cast<const uchar *>(in.constData() + at + 4);
        if (frame)
            readFrameHeader(marker, segment, length - 2);
        else if (scan)
            readScanHeader(segment, length - 2);
        if (state == State::End)
            return;
        // APP14 "Adobe" says how the colour components were transformed; any other APPn,
        // Exif, profiles and comments included, is left out.
        keep = frame || scan || (length - 2 >= 5 && memcmp(segment, "Adobe", 5) == 0);
    }
    take(4, keep);
    bodyLeft = length - 2;
    bodyKept = keep;
    afterBody = scan ? State::JpegEntropy : State::JpegMarker;
    state = State::Body;
}

void PictureStream::readFrameHeader(uchar marker, const uchar *segment, int length)
{
    // The decoder refuses a second frame header; its dimensions are never the ones checked.
    if (frameSeen || length < 6) {
        finish(true);
        return;
    }
    frameSeen = true;
    progressive = isProgressive(marker);
    walked.bitDepth = segment[0];
    walked.size = sizeOf(bigEndian(segment + 3, 2), bigEndian(segment + 1, 2));
    const int count = segment[5];
    if (count == 0 || length < 6 + 3 * count) {
        finish(true);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const uchar factors = segment[6 + 3 * i + 1];
        const Component component{factors >> 4, factors & 0x0f};
        if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4) {
            finish(true);
            return;
        }
        components << component;
    }
}

void PictureStream::readScanHeader(const uchar *segment, int length)
{
    // No scan may come before the frame header whose dimensions were checked.
    if (!frameSeen || length < 1 || ++walked.scans > MaxScans) {
        finish(true);
        return;
    }
    if (walked.scans > 1 || (!progressive && segment[0] >= components.size()))
        return;
    // The scans come one after another, so every block of the picture is held until the last.
    int hMax = 1;
    int vMax = 1;
    for (const Component &component : qAsConst(components)) {
        hMax = qMax(hMax, component.h);
        vMax = qMax(vMax, component.v);
    }
    const qint64 width = walked.size.width();
    const qint64 height = walked.size.height();
    auto roundUp = [](qint64 value, qint64 step) { return (value + step - 1) / step * step; };
    for (const Component &component : qAsConst(components)) {
        const qint64 columns = (width * component.h + 8 * hMax - 1) / (8 * hMax);
        const qint64 rows = (height * component.v + 8 * vMax - 1) / (8 * vMax);
        walked.coefficientBytes +=
            roundUp(columns, component.h) * roundUp(rows, component.v) * 64 * 2;
    }
}

// The entropy-coded data of a scan, up to the marker that ends it. Stuffed bytes (FF 00) and
// restart markers belong to it.
void PictureStream::stepJpegEntropy()
{
    if (!need(1)) {
        finish();
        return;
    }
    const char *begin = in.constData() + at;
    const int available = qMin(in.size() - at, BlockSize);
    const auto *found = static_cast<const char *>(memchr(begin, 0xff, size_t(available)));
    if (!found || found > begin) {
        take(found ? int(found - begin) : available, true);
        return;
    }
    if (!need(2)) {
        take(in.size() - at, true);
        finish();
        return;
    }
    const uchar next = uchar(in.at(at + 1));
    if (next == 0xff) // a fill byte: the decoder skips it
        take(1, false);
    else if (next == 0x00 || (next >= 0xd0 && next <= 0xd7))
        take(2, true);
    else
        state = State::JpegMarker;
}

// What is left of a chunk or segment: passed on or dropped, a block at a time.
void PictureStream::stepBody()
{
    const int wanted = int(qMin<qint64>(bodyLeft, BlockSize));
    if (!need(wanted)) {
        // The data ends inside it: the decoder gets what there is, and the end.
        take(in.size() - at, bodyKept);
        finish();
        return;
    }
    take(wanted, bodyKept);
    bodyLeft -= wanted;
    if (bodyLeft == 0)
        state = afterBody;
}
