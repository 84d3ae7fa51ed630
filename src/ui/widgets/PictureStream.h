#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QSize>
#include <QVector>

// A PNG or JPEG as its decoder needs it, and nothing else. Read through, it passes on, unchanged,
// only the chunks (PNG) or segments (JPEG) that make the pixels: text, profiles, Exif, comments
// and every other ancillary part never reach the decoder, and a chunk passed on keeps its own
// checksum. Read to its end, it has walked the whole structure, so it also tells what decoding
// will cost before anything is decoded.
class PictureStream : public QIODevice {
    Q_OBJECT
public:
    // Progressive encoders write ten scans (libjpeg's own progression) to a few dozen (scan
    // scripts searched for the smallest file). Every scan, even one without data, makes the
    // decoder visit every block of its components, so a file of thousands of empty scans keeps it
    // busy for minutes: a JPEG of more scans than this is refused.
    static constexpr int MaxScans = 100;

    struct Shape {
        QByteArray format; // "png" or "jpeg"; empty for anything else
        QSize size;        // from the IHDR or the frame header
        int bitDepth = 0;  // of a PNG's samples
        int scans = 0;     // of a JPEG
        // What a JPEG's decoder holds for the whole picture when it cannot decode scan by scan
        // (progressive, or components in scans of their own): 128 bytes a block.
        qint64 coefficientBytes = 0;
        // A structure no decoder is given: the IHDR not first, a scan before the frame header,
        // a second frame header or start of image, sampling factors out of range, too many scans.
        bool broken = false;
    };

    // Reads `source`, open for reading, from where it stands.
    explicit PictureStream(QIODevice *source, QObject *parent = nullptr);

    // What has been walked so far: all of it once the stream is at its end.
    const Shape &shape() const { return walked; }
    // Reads the rest of `source` through a stream and tells what it held.
    static Shape walk(QIODevice *source);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    enum class State { Signature, PngChunk, JpegMarker, JpegEntropy, Body, End };

    bool need(int count);
    void take(int count, bool keep);
    void step();
    void stepSignature();
    void stepPngChunk();
    void stepJpegMarker();
    void stepJpegEntropy();
    void stepBody();
    void readFrameHeader(uchar marker, const uchar *segment, int length);
    void readScanHeader(const uchar *segment, int length);
    void finish(bool broken = false);

    QIODevice *source;
    QByteArray in; // read from the source, not yet walked past from `at`
    int at = 0;
    QByteArray out; // passed on, not yet read from `outAt`
    int outAt = 0;
    State state = State::Signature;
    State afterBody = State::End;
    qint64 bodyLeft = 0; // bytes of a chunk or segment still to pass on or drop
    bool bodyKept = false;
    bool chunkSeen = false;
    bool frameSeen = false;
    bool progressive = false;
    struct Component {
        int h = 0;
        int v = 0;
    };
    QVector<Component> components;
    Shape walked;
};
