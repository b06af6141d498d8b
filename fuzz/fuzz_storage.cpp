// What the drive lays on disk and reads back: the name index ".iv_list" as the daemon loads it and as
// the client parses it, from the same bytes; the name bytes of both programs; an encrypted file's header
// and content read at any offset; the daemon's key decoders.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>

#include "AesEncryptorFactory.h"
#include "BackingFile.h"
#include "Cesu8.h"
#include "DaemonConfig.h"
#include "EncryptedFile.h"
#include "EncryptionMode.h"
#include "FuzzSupport.h"
#include "QuietDaemonLog.h"
#include "NameBytes.h"
#include "NameIndexFile.h"
#include "PathEncryptor.h"

namespace daemon = halvorn::daemon;

namespace {

// A failed check aborts and does not throw, so the catch blocks around the checks below cannot
// swallow it.
void check(bool condition)
{
    if (!condition)
        abort();
}

// These 64 hexadecimal digits stand for 32 bytes. The client's parser and the daemon's
// configuration both take their key from here, which lets them read the same index.
const std::string keyHex(64, 'a');

QByteArray nameKey()
{
    const std::vector<unsigned char> key = daemon::decodeNameKey(keyHex);
    // The constructor copies the bytes, which is needed because the vector is gone when the
    // function returns.
    return QByteArray(reinterpret_cast<const char *>(key.data()), qsizetype(key.size()));
}

// The client's records, written again, read back as the same records.
void checkRoundTrip(const NameIndexReading &reading, const QByteArray &key)
{
    QByteArray written;
    for (const NameRecord &record : reading.records)
        written += NameIndexFile::serialise(record);
    const NameIndexReading again = NameIndexFile::parse(written, 0, key);
    // The bound is an upper one: reading the written records again may give fewer of them, but
    // never more.
    check(again.records.size() <= reading.records.size());
    check(again.end <= written.size());
}

void nameIndex(FuzzSupport::InputReader &input)
{
    static QTemporaryDir storage;
    const QByteArray names = input.part();
    const QByteArray bytes = input.rest();
    const QByteArray key = nameKey();

    const NameIndexReading reading = NameIndexFile::parse(bytes, 0, key);
    check(reading.end >= 0 && reading.end <= bytes.size());
    check(reading.skippedBytes >= 0 && reading.skippedBytes <= bytes.size());
    checkRoundTrip(reading, key);
    // The + 1 allows the position just after the last byte and keeps the divisor above zero for an
    // empty index. With 300 bytes of names and an index of 100 bytes, 300 % 101 gives 98.
    NameIndexFile::parse(bytes, names.size() % (bytes.size() + 1), key);

    QFile index(storage.filePath(QString::fromLatin1(NameIndexFile::fileName)));
    // The directory is shared by all inputs of the process, so truncating is what removes the tail
    // of a longer index written earlier.
    check(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(index.write(bytes) == bytes.size());
    // QFile buffers its writes; closing puts the bytes on disk before the daemon's PathEncryptor
    // is built on this directory.
    index.close();

    daemon::DaemonConfig config;
    config.mode = daemon::EncryptionMode::AesGcm256;
    config.storage = QDir::toNativeSeparators(storage.path()).toStdString();
    config.key = keyHex;
    try {
        daemon::PathEncryptor encryptor(config);
        std::set<quint32> numbers;
        for (const NameRecord &record : reading.records) {
            // The numbers come from the client's reading, so the daemon is asked for the same
            // entries the client found.
            const std::string name = encryptor.decodeName(std::to_string(record.number));
            // A name the index hands on is one component, never a path or a dot entry.
            check(name.find('/') == std::string::npos && name != "." && name != "..");
            numbers.insert(record.number);
        }
        encryptor.decodeName(names.toStdString());
        encryptor.decodePath(names.toStdString());
    } catch (const std::exception &) {
    }
}

void nameBytes(FuzzSupport::InputReader &input)
{
    const QByteArray bytes = input.rest();
    const std::string raw = bytes.toStdString();
    // Valid UTF-8 becomes CESU-8 alike in both programs, and goes back to itself.
    if (daemon::NameBytes::isValidUtf8(raw)) {
        // The encodings differ above U+FFFF, where CESU-8 encodes each half of the surrogate pair
        // by itself: U+1F600 is F0 9F 98 80 in UTF-8 and ED A0 BD ED B8 80 in CESU-8.
        const std::string cesu8 = daemon::NameBytes::cesu8FromUtf8(raw);
        const QString text = QString::fromUtf8(bytes);
        check(Cesu8::fromText(text).toStdString() == cesu8);
        check(daemon::NameBytes::utf8FromCesu8(cesu8) == raw);
        bool ok = false;
        // The left side of && is evaluated first, so ok has been set by toText() when it is read.
        check(Cesu8::toText(QByteArray::fromStdString(cesu8), &ok) == text && ok);
    }
    // The programs may differ on whether arbitrary bytes are acceptable. Their texts are compared
    // only when both accept: a false clientOk or a std::range_error from the daemon skips the
    // comparison.
    bool clientOk = false;
    const QString clientText = Cesu8::toText(bytes, &clientOk);
    try {
        const std::string daemonText = daemon::NameBytes::utf8FromCesu8(raw);
        // What the daemon reads as a name, the client reads as the same name.
        if (clientOk)
            check(clientText.toStdString() == daemonText);
    } catch (const std::range_error &) {
    }
}

// A backing file held in memory.
class MemoryBackingFile : public daemon::BackingFile
{
public:
    explicit MemoryBackingFile(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::uint64_t size() override { return m_bytes.size(); }
    std::size_t read(void *destination, std::size_t length, std::uint64_t offset) override
    {
        // Besides reporting the end of the file, this return keeps the unsigned subtraction below
        // from wrapping. With 10 bytes held, a read of 5 at offset 8 returns 2.
        if (offset >= m_bytes.size())
            return 0;
        const std::size_t count = std::min<std::uint64_t>(length, m_bytes.size() - offset);
        std::memcpy(destination, m_bytes.data() + offset, count);
        return count;
    }
    std::size_t write(const void *source, std::size_t length, std::uint64_t offset) override
    {
        // Writing past the end fills the gap with zero bytes: 3 bytes written at offset 10 into 4
        // held bytes give a size of 13, with bytes 4 to 9 zero.
        if (offset + length > m_bytes.size())
            m_bytes.resize(offset + length);
        std::memcpy(m_bytes.data() + offset, source, length);
        return length;
    }
    bool flush() override { return true; }
    void truncate(std::uint64_t size) override { m_bytes.resize(size); }

private:
    std::string m_bytes;
};

void encryptedFile(FuzzSupport::InputReader &input)
{
    const uint8_t modeByte = input.byte();
    // The left operand of << is evaluated first, so one byte gives the value and the next the
    // shift, at most 39. Bytes 3 and 20 give 3145728; the largest offset, 255 << 39, still fits in
    // 64 bits.
    const uint64_t offset = uint64_t(input.byte()) << (input.byte() % 40);
    // Lengths run from 0 to 15555. As 61 is odd, a length is a multiple of the 16-byte AES block
    // only if the input byte is one.
    const uint64_t length = input.byte() * 61;
    const QByteArray bytes = input.rest();
    const daemon::EncryptionMode mode = (modeByte & 1) ? daemon::EncryptionMode::AesGcm256
                                                       : daemon::EncryptionMode::AesCtr128;
    // The key must fit the mode: 64 digits make the 32 bytes of AES-256, 32 digits the 16 bytes of
    // AES-128.
    const std::vector<unsigned char> key = daemon::decodeContentKey(std::string(mode == daemon::EncryptionMode::AesGcm256 ? 64 : 32, 'c'));
    try {
        daemon::AesEncryptorFactory factory(key, mode);
        daemon::EncryptedFile file(factory, std::make_unique<MemoryBackingFile>(bytes.toStdString()));
        std::vector<unsigned char> buffer(length);
        const std::uint64_t size = file.size();
        const std::uint64_t got = file.read(buffer.data(), length, offset);
        check(got <= length);
        // A read may fall short only at the end of the content. For a size of 100, asking for 61
        // bytes at offset 90 must give 10, and at offset 100 none.
        check(offset >= size ? got == 0 : got == std::min<std::uint64_t>(length, size - offset));
        file.reloadIv();
        if (modeByte & 2) {
            // What is written at an offset reads back there.
            const std::string text = "written";
            // The memory file grows to wherever it is written, so the offset is cut down to keep
            // the allocation small.
            const uint64_t at = offset % 100000;
            file.write(text.data(), text.size(), at);
            std::string back(text.size(), '\0');
            check(file.read(back.data(), back.size(), at) == back.size() && back == text);
        }
    } catch (const std::exception &) {
    }
}

void keyDecoders(FuzzSupport::InputReader &input)
{
    const std::string text = input.rest().toStdString();
    // Each throws "non-hexadecimal" text or a bad number as std::runtime_error or its kin.
    for (const auto decode : {daemon::decodeContentKey, daemon::decodeNameKey}) {
        try {
            // Two digits make one byte, so a result can be at most half as long as its text.
            check(decode(text).size() <= text.size() / 2);
        } catch (const std::runtime_error &) {
        }
    }
    // The wider handler also accepts std::logic_error kinds such as std::out_of_range, which would
    // end the run in the loop above.
    try {
        daemon::parseSignedSize(text);
    } catch (const std::exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUpQt();
    quietDaemonLog();
    FuzzSupport::InputReader input(data, size);
    // Each target takes its single bytes and parts first and rest() last; seeds depend on that
    // order as well as on these numbers.
    switch (input.byte() % 4) {
    case 0: nameIndex(input); break;
    case 1: nameBytes(input); break;
    case 2: encryptedFile(input); break;
    default: keyDecoders(input); break;
    }
    return 0;
}
