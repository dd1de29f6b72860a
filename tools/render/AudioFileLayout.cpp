/*
 * Reads only the header bytes of a WAV, RF64, AIFF or FLAC file and returns its container,
 * channels, rate, sample format and frame count, or throws a RenderFailure whose message says what
 * is wrong. inspectAudioFile reads the first 12 bytes and picks inspectWav, inspectAiff or
 * inspectFlac from the magic. The WAV and AIFF readers step through chunks with a shared
 * ChunkWalker. Every read goes through HeaderReader, which turns a short read into a "damaged"
 * failure. No audio is decoded: the checks only confirm that the declared audio is present,
 * uncompressed, and at a depth and rate the renderer accepts.
 */
#include "AudioFileLayout.h"

#include "NativeFiles.h"
#include "RenderFailure.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

namespace
{
// Real files carry a handful of chunks before their audio; a hostile one could carry millions.
constexpr int maxChunksBeforeAudio = 10000;

// Holds the descriptor, the file's size and its display name so each reader can do bounds-checked
// positional reads and build failure messages that start with the name; every failure it builds
// carries code 1.
class HeaderReader
{
public:
    HeaderReader (int fileDescriptor, int64_t size, const std::string& shownName)
        : fd (fileDescriptor), fileSize (size), name (shownName)
    {
    }

    /** Reads exactly n bytes at offset; anything less means the header itself is cut off. */
    void read (int64_t offset, void* destination, size_t n) const
    {
        // Checked before reading so that an offset or length past the end fails as a cut-off
        // header. Since offset <= fileSize is tested first, comparing n with fileSize - offset
        // cannot overflow the way offset + n could.
        if (offset < 0 || offset > fileSize || (int64_t) n > fileSize - offset)
            throw damaged ("it ends inside its own header");
        auto* bytes = static_cast<unsigned char*> (destination);
        size_t done = 0;
        // readAt may return fewer bytes than asked, so the loop resumes at the first byte still
        // missing; a negative result is reported with errno's reason and zero as a cut-off header.
        while (done < n)
        {
            const auto got = readAt (fd, offset + (int64_t) done, bytes + done, n - done);
            if (got < 0)
                throw RenderFailure { "cannot read " + name + ": " + systemReason (errno), 1 };
            if (got == 0)
                throw damaged ("it ends inside its own header");
            done += (size_t) got;
        }
    }

    RenderFailure damaged (const std::string& what) const { return { name + " is damaged: " + what, 1 }; }

    /** The audio the header declares is not all in the file. */
    RenderFailure truncated (double declaredBytes, int64_t presentBytes, double bytesPerSecond) const
    {
        // Both durations are bytes divided by bytesPerSecond: 882000 declared bytes at 176400
        // bytes per second (44.1 kHz stereo 16-bit) print as 5.000 s. A negative present count, as
        // when the audio would start past the end, prints as 0.
        char text[160];
        std::snprintf (text, sizeof (text), " is truncated or damaged: its header declares %.3f s of audio, the file holds %.3f s",
                       declaredBytes / bytesPerSecond, (double) std::max<int64_t> (0, presentBytes) / bytesPerSecond);
        return { name + text, 1 };
    }

    RenderFailure unreadable (const std::string& what) const { return { name + " " + what, 1 }; }

    const int fd;
    const int64_t fileSize;
    // Held by reference, so the shownName passed in must outlive the reader.
    const std::string& name;
};

// Four bytes in the given order: bytes 01 02 03 04 give 0x01020304 big-endian and 0x04030201
// little-endian.
uint32_t u32 (const unsigned char* p, bool bigEndian)
{
    return bigEndian ? (uint32_t) p[0] << 24 | (uint32_t) p[1] << 16 | (uint32_t) p[2] << 8 | p[3]
                     : (uint32_t) p[3] << 24 | (uint32_t) p[2] << 16 | (uint32_t) p[1] << 8 | p[0];
}

uint16_t u16 (const unsigned char* p, bool bigEndian)
{
    return (uint16_t) (bigEndian ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
}

// The low 32-bit word comes first, then the high one.
uint64_t u64le (const unsigned char* p) { return (uint64_t) u32 (p + 4, false) << 32 | u32 (p, false); }

bool idIs (const unsigned char* p, const char* id) { return std::memcmp (p, id, 4) == 0; }

/** Chunk identifiers are four printable ASCII characters. */
bool plausibleId (const unsigned char* p)
{
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7e)
            return false;
    return true;
}

std::string idText (const unsigned char* p) { return shown (std::string (reinterpret_cast<const char*> (p), 4)); }

// More than two channels, or a rate outside 8000 to 192000 Hz, is reported as unsupported rather
// than damaged. The negated range test also sends NaN to the error, and a non-finite rate prints
// as 0 Hz.
void checkChannelsAndRate (const HeaderReader& file, int numChannels, double sampleRate)
{
    if (numChannels < 1)
        throw file.damaged ("it declares no channels");
    if (numChannels > 2)
        throw file.unreadable ("has " + std::to_string (numChannels) + " channels; VELOR takes mono or stereo (mix it down first)");
    if (! (sampleRate >= 8000.0 && sampleRate <= 192000.0))
        throw file.unreadable ("is at " + std::to_string ((long long) std::llround (std::isfinite (sampleRate) ? sampleRate : 0.0))
                               + " Hz; VELOR takes 8 to 192 kHz");
}

/** Integer samples must fill whole bytes: the decoder reads the container and nothing tells
    it how the declared bits sit inside it. */
void checkIntegerBits (const HeaderReader& file, int bits)
{
    // For example, 12 bits passes the first test and fails the second, giving the convert-first
    // message, while 0 or 40 bits counts as damage.
    if (bits <= 0 || bits > 32)
        throw file.damaged ("it declares " + std::to_string (bits) + "-bit samples");
    if (bits % 8 != 0)
        throw file.unreadable ("stores " + std::to_string (bits)
                               + "-bit samples, which VELOR cannot read exactly; convert it to 16 or 24-bit first");
}

/** Skips the previous chunk; when that chunk had an odd length, tells a missing pad byte
    from other damage so the message says what is wrong. */
[[noreturn]] void throwUnreadableChunk (const HeaderReader& file, int64_t position, bool previousWasOdd, const std::string& previousId)
{
    // When the previous chunk's size was odd, a plausible identifier that starts one byte early
    // means the pad byte was left out; position - 1 is where that next header would then begin.
    if (previousWasOdd)
    {
        unsigned char id[4];
        file.read (position - 1, id, 4);
        if (plausibleId (id))
            throw file.damaged ("chunk " + previousId + " has an odd length and no pad byte after it");
    }
    throw file.damaged ("there is no readable chunk at byte " + std::to_string (position));
}

/** Walks the chunks of a RIFF or IFF file from byte 12 on, with the checks the WAV and AIFF
    families share: a limit on their number, readable identifiers, bodies inside the file, and a
    missing pad byte told apart from other damage. */
class ChunkWalker
{
public:
    // A chunk header as read: the identifier, the size field decoded in the file's byte order, and
    // the offset of the body, eight bytes after the header.
    struct Chunk
    {
        unsigned char id[4];
        uint32_t size;
        int64_t body;

        bool is (const char* name) const { return idIs (id, name); }
    };

    /** tooManyWhat ends the message for a file with too many chunks ("chunks", "chunks before its audio"). */
    ChunkWalker (const HeaderReader& fileToWalk, bool bigEndianSizes, const char* tooManyWhat)
        : file (fileToWalk), bigEndian (bigEndianSizes), tooMany (tooManyWhat)
    {
    }

    /** The next chunk's header, or nothing where the file ends exactly before one. */
    std::optional<Chunk> next()
    {
        // index starts at -1, so the first call makes it 0; the call that would read a 10002nd
        // header throws before any read.
        if (++index > maxChunksBeforeAudio)
            throw file.damaged ("it has more than " + std::to_string (maxChunksBeforeAudio) + " " + tooMany);
        // Fewer than eight bytes remain. Zero left is a clean end, but a stray tail of 1 to 7
        // bytes is damage, possibly a missing pad byte.
        if (position + 8 > file.fileSize)
        {
            if (position < file.fileSize)
                throwUnreadableChunk (file, position, previousWasOdd, previousId);
            return std::nullopt;
        }

        Chunk chunk;
        unsigned char header[8];
        file.read (position, header, 8);
        if (! plausibleId (header))
            throwUnreadableChunk (file, position, previousWasOdd, previousId);
        std::memcpy (chunk.id, header, 4);
        chunk.size = u32 (header + 4, bigEndian);
        chunk.body = position + 8;
        return chunk;
    }

    /** Which chunk next() returned last, counted from 0. */
    int chunkIndex() const { return index; }

    void requireInsideFile (const Chunk& chunk) const
    {
        // The size is compared with the room after the header, so the sum cannot overflow.
        if ((int64_t) chunk.size > file.fileSize - chunk.body)
            throw file.damaged ("chunk " + idText (chunk.id) + " runs past the end of the file");
    }

    /** Moves past the chunk and its pad byte. */
    void skip (const Chunk& chunk)
    {
        previousWasOdd = (chunk.size & 1) != 0;
        previousId = idText (chunk.id);
        // The next header follows the body plus one pad byte when the size is odd: a 5-byte chunk
        // with its body at 20 moves position to 26.
        position = chunk.body + (int64_t) chunk.size + (chunk.size & 1);
    }

private:
    const HeaderReader& file;
    const bool bigEndian;
    const char* const tooMany;
    int index = -1;
    // Chunks begin after the 12-byte header: magic, total size, form type.
    int64_t position = 12;
    bool previousWasOdd = false;
    std::string previousId;
};

AudioFileLayout inspectWav (const HeaderReader& file, const unsigned char* header)
{
    AudioFileLayout layout;
    // RIFX is the big-endian form of RIFF, so every size and format field below is read in that
    // order. RF64 and BW64 stay little-endian.
    const bool bigEndian = idIs (header, "RIFX");
    const bool rf64 = idIs (header, "RF64") || idIs (header, "BW64");
    layout.container = rf64 ? AudioFileLayout::Container::rf64 : AudioFileLayout::Container::wav;

    uint64_t rf64DataSize = 0;
    bool haveFormat = false;
    int blockAlign = 0;
    ChunkWalker chunks (file, bigEndian, "chunks before its audio");

    for (;;)
    {
        const auto chunk = chunks.next();
        if (! chunk)
            throw file.damaged (haveFormat ? "it has no audio data chunk" : "it has no format chunk");
        const uint32_t size = chunk->size;
        const int64_t body = chunk->body;

        // In RF64 the first chunk must be ds64. Bytes 8 to 15 of its body hold the 64-bit data
        // size, which replaces a data chunk's size field when that field is 0xffffffff.
        if (rf64 && chunks.chunkIndex() == 0)
        {
            if (! chunk->is ("ds64") || size < 24)
                throw file.damaged ("its first chunk is not a valid ds64 chunk");
            unsigned char ds64[24];
            file.read (body, ds64, sizeof (ds64));
            rf64DataSize = u64le (ds64 + 8);
        }

        // The walk ends at the first data chunk. That chunk skips requireInsideFile, so a short
        // file gets the truncation message with durations.
        if (chunk->is ("data"))
        {
            if (! haveFormat)
                throw file.damaged ("its audio data comes before its format chunk");
            const uint64_t dataSize = rf64 && size == 0xffffffffu ? rf64DataSize : size;
            // body is at most fileSize, so the subtraction is non-negative. blockAlign is at least
            // 1 because the format chunk must come first and its check ties blockAlign to at least
            // one channel of 8 or more bits.
            if (dataSize > (uint64_t) (file.fileSize - body))
                throw file.truncated ((double) dataSize, file.fileSize - body, layout.sampleRate * blockAlign);
            if (dataSize % (uint64_t) blockAlign != 0)
                throw file.damaged ("its audio data ends in the middle of a sample frame");
            // For example, 176400 bytes with blockAlign 4 give 44100 frames.
            layout.numFrames = (int64_t) (dataSize / (uint64_t) blockAlign);
            return layout;
        }

        chunks.requireInsideFile (*chunk);

        if (chunk->is ("fmt "))
        {
            if (haveFormat)
                throw file.damaged ("it has two format chunks");
            if (size < 16)
                throw file.damaged ("its format chunk is too short");
            // Zero-filled to 40 bytes so that a 16-byte plain chunk leaves the extension fields at
            // zero.
            unsigned char format[40] = {};
            file.read (body, format, std::min<size_t> (size, sizeof (format)));

            // Fixed offsets: tag 0, channels 2, rate 4, block alignment 12, bits per sample 14.
            int tag = u16 (format, bigEndian);
            layout.numChannels = u16 (format + 2, bigEndian);
            layout.sampleRate = u32 (format + 4, bigEndian);
            blockAlign = u16 (format + 12, bigEndian);
            layout.bitsPerSample = u16 (format + 14, bigEndian);

            if (tag == 0xfffe)
            {
                // The extensible form names the real format in a GUID; only PCM and float are exact.
                static const unsigned char guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                            0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
                // The extensible form needs a 40-byte chunk whose extension size field is at least
                // 22, and valid bits no greater than the container bits. Its subformat's first two
                // bytes, at 24, become the tag only when the 14 bytes after them match guidTail;
                // otherwise the tag is -1.
                if (size < 40 || u16 (format + 16, bigEndian) < 22)
                    throw file.damaged ("its extensible format chunk is too short");
                const int validBits = u16 (format + 18, bigEndian);
                if (validBits > layout.bitsPerSample)
                    throw file.damaged ("it declares more valid bits than each sample holds");
                tag = std::memcmp (format + 26, guidTail, sizeof (guidTail)) == 0 ? u16 (format + 24, bigEndian) : -1;
            }

            // After unwrapping, tag 1 is read as integer samples and tag 3 as float. Any other
            // value, including -1, is rejected as compressed, and -1 is shown as unknown.
            if (tag == 1)
                checkIntegerBits (file, layout.bitsPerSample);
            else if (tag == 3)
            {
                layout.isFloat = true;
                if (layout.bitsPerSample != 32 && layout.bitsPerSample != 64)
                    throw file.damaged ("it declares " + std::to_string (layout.bitsPerSample) + "-bit float samples");
            }
            else
            {
                char hex[16];
                std::snprintf (hex, sizeof (hex), "0x%04X", (unsigned) std::max (tag, 0));
                throw file.unreadable ("stores compressed audio (WAV format " + std::string (tag < 0 ? "unknown" : hex)
                                       + "); VELOR reads PCM and float WAV");
            }

            checkChannelsAndRate (file, layout.numChannels, layout.sampleRate);
            // For example, stereo 24-bit needs blockAlign 6, and mono 64-bit float needs 8.
            if (blockAlign != layout.numChannels * layout.bitsPerSample / 8)
                throw file.damaged ("its block alignment does not match its channels and sample size");
            haveFormat = true;
        }

        chunks.skip (*chunk);
    }
}

/** The 80-bit extended float of an AIFF sample rate. */
double extendedToDouble (const unsigned char* p)
{
    // The first two bytes hold the sign and a 15-bit exponent with bias 16383; the next eight hold
    // a mantissa with an explicit leading bit. 44100 Hz is stored as exponent 16398 with 0xAC44 in
    // the top 16 mantissa bits, giving 0xAC44 * 2^48 * 2^(16398 - 16446) = 44100. The all-ones
    // exponent returns NaN, which checkChannelsAndRate rejects.
    const int exponent = ((p[0] & 0x7f) << 8) | p[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = mantissa << 8 | p[2 + i];
    if (exponent == 0x7fff)
        return NAN;
    const double value = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (p[0] & 0x80) != 0 ? -value : value;
}

AudioFileLayout inspectAiff (const HeaderReader& file, const unsigned char* header)
{
    AudioFileLayout layout;
    layout.container = AudioFileLayout::Container::aiff;
    // AIFC adds a four-byte compression type after the 18 common bytes. Plain AIFF is treated as
    // NONE.
    const bool aifc = idIs (header + 8, "AIFC");

    bool haveCommon = false;
    int64_t soundBody = -1;
    uint32_t soundSize = 0;
    ChunkWalker chunks (file, true, "chunks");

    // The common chunk may come before or after the sound chunk; read on until both are found.
    while (! (haveCommon && soundBody >= 0))
    {
        const auto chunk = chunks.next();
        if (! chunk)
        {
            // A missing COMM is reported first. A declared frame count of 0 counts as no audio
            // even without an SSND chunk; only then is a missing SSND called damage.
            if (! haveCommon)
                throw file.damaged ("it has no common chunk");
            if (layout.numFrames == 0)
                throw file.unreadable ("holds no audio");
            throw file.damaged ("it has no sound data chunk");
        }
        const uint32_t size = chunk->size;
        const int64_t body = chunk->body;

        if (chunk->is ("SSND"))
        {
            // SSND skips requireInsideFile so that a short sound chunk is measured against the
            // declared frames below; only its 8-byte offset and block-size header must be present.
            if (size < 8 || body + 8 > file.fileSize)
                throw file.damaged ("its sound data chunk is too short");
            soundBody = body;
            soundSize = size;
        }
        else
            chunks.requireInsideFile (*chunk);

        if (chunk->is ("COMM"))
        {
            if (haveCommon)
                throw file.damaged ("it has two common chunks");
            if (size < (aifc ? 22u : 18u))
                throw file.damaged ("its common chunk is too short");
            unsigned char common[22];
            file.read (body, common, aifc ? 22 : 18);
            layout.numChannels = u16 (common, true);
            layout.numFrames = u32 (common + 2, true);
            // Read through int16_t so a value with the top bit set becomes negative, and
            // checkIntegerBits then reports it as damage.
            layout.bitsPerSample = (int16_t) u16 (common + 6, true);
            layout.sampleRate = extendedToDouble (common + 8);

            const auto compression = aifc ? std::string (reinterpret_cast<const char*> (common + 18), 4) : std::string ("NONE");
            if (compression == "fl32" || compression == "FL32" || compression == "fl64" || compression == "FL64")
            {
                layout.isFloat = true;
                // fl32 and FL32 have '3' at index 2, fl64 and FL64 have '6'. That gives 32 or 64
                // bits whatever depth the common chunk declared.
                layout.bitsPerSample = compression[2] == '3' ? 32 : 64;
            }
            else if (compression == "NONE" || compression == "twos" || compression == "sowt")
                checkIntegerBits (file, layout.bitsPerSample);
            else
                throw file.unreadable ("stores compressed audio (AIFF-C " + shown (compression) + "); VELOR reads PCM and float AIFF");

            checkChannelsAndRate (file, layout.numChannels, layout.sampleRate);
            haveCommon = true;
        }

        chunks.skip (*chunk);
    }

    if (layout.numFrames == 0)
        throw file.unreadable ("holds no audio");

    unsigned char sound[8];
    file.read (soundBody, sound, 8);
    // The body's first field is the offset from the end of its 8-byte header to the first sample
    // frame.
    const int64_t dataOffset = u32 (sound, true);
    // For example, 44100 frames of stereo 16-bit take 44100 * 2 * 2 = 176400 bytes. They must fit
    // both within the chunk's declared size and within the file.
    const int64_t audioBytes = layout.numFrames * layout.numChannels * (layout.bitsPerSample / 8);
    const int64_t audioStart = soundBody + 8 + dataOffset;
    if (8 + dataOffset + audioBytes > (int64_t) soundSize || audioStart + audioBytes > file.fileSize)
        throw file.truncated ((double) audioBytes, std::min<int64_t> (file.fileSize, soundBody + soundSize) - audioStart,
                              layout.sampleRate * layout.numChannels * (layout.bitsPerSample / 8));
    return layout;
}

AudioFileLayout inspectFlac (const HeaderReader& file, int64_t start)
{
    AudioFileLayout layout;
    layout.container = AudioFileLayout::Container::flac;

    // Skips the four-byte fLaC marker. Each metadata block starts with a 4-byte header: a
    // last-block flag, a 7-bit type and a 24-bit length.
    int64_t position = start + 4;
    for (int block = 0;; ++block)
    {
        if (block > maxChunksBeforeAudio)
            throw file.damaged ("it has more than " + std::to_string (maxChunksBeforeAudio) + " metadata blocks");
        unsigned char blockHeader[4];
        file.read (position, blockHeader, 4);
        const bool last = (blockHeader[0] & 0x80) != 0;
        const int type = blockHeader[0] & 0x7f;
        const int64_t length = (int64_t) blockHeader[1] << 16 | blockHeader[2] << 8 | blockHeader[3];
        const int64_t body = position + 4;
        // The length is at most 24 bits, so this comparison cannot overflow.
        if (length > file.fileSize - body)
            throw file.damaged ("a metadata block runs past the end of the file");
        if (type == 127)
            throw file.damaged ("it has an invalid metadata block");

        if (block == 0)
        {
            // The first block must be type 0 and at least 34 bytes long; only its first 18 bytes
            // are read.
            if (type != 0 || length < 34)
                throw file.damaged ("its first metadata block is not stream information");
            unsigned char info[18];
            file.read (body, info, sizeof (info));
            // Bytes 10 to 17 pack 20 bits of rate, 3 bits of channels minus one, 5 bits of depth
            // minus one, and 36 bits of total samples. For example, channel bits 001 give 2
            // channels and depth bits 01111 give 16 bits.
            uint64_t packed = 0;
            for (int i = 10; i < 18; ++i)
                packed = packed << 8 | info[i];
            layout.sampleRate = (double) (packed >> 44);
            layout.numChannels = (int) ((packed >> 41) & 7) + 1;
            layout.bitsPerSample = (int) ((packed >> 36) & 31) + 1;
            const auto totalSamples = (int64_t) (packed & 0xfffffffffull);
            // A total of 0 means the length is unknown. It is kept as -1 so the end-of-metadata
            // check below can tell it from a declared count.
            layout.numFrames = totalSamples == 0 ? -1 : totalSamples;

            checkChannelsAndRate (file, layout.numChannels, layout.sampleRate);
            // The decoding library widens FLAC's own depths only at these three sizes.
            if (layout.bitsPerSample != 8 && layout.bitsPerSample != 16 && layout.bitsPerSample != 24)
                throw file.unreadable ("stores " + std::to_string (layout.bitsPerSample)
                                       + "-bit samples, which VELOR cannot read exactly; convert it to 16 or 24-bit first");
        }
        else if (type == 0)
            throw file.damaged ("it has two stream information blocks");

        // After the last block, position points at the first audio frame.
        position = body + length;
        if (last)
            break;
    }

    // No bytes follow the metadata. With an unknown length this means no audio at all; with a
    // declared count all of it is missing, reported as truncated with 0 present. Passing frames
    // and the rate makes the durations come out in seconds.
    if (position >= file.fileSize)
    {
        if (layout.numFrames < 0)
            throw file.unreadable ("holds no audio");
        throw file.truncated ((double) layout.numFrames, 0, layout.sampleRate);
    }
    // Zero-filled so a single trailing byte fails the sync test instead of the header read.
    unsigned char sync[2] = {};
    if (position + 2 <= file.fileSize)
        file.read (position, sync, 2);
    // Every FLAC frame starts with the 14-bit sync code 0x3ffe and a zero bit.
    if (sync[0] != 0xff || (sync[1] & 0xfe) != 0xf8)
        throw file.damaged ("its audio does not start with a FLAC frame");
    return layout;
}
} // namespace

const char* AudioFileLayout::containerName() const
{
    switch (container)
    {
        case Container::wav:
            return "WAV";
        case Container::rf64:
            return "RF64";
        case Container::aiff:
            return "AIFF";
        case Container::flac:
            return "FLAC";
    }
    // Reached only if container holds a value outside the four named cases.
    return "";
}

AudioFileLayout inspectAudioFile (int fd, int64_t fileSize, const std::string& shownName)
{
    const HeaderReader file (fd, fileSize, shownName);
    const auto notAudio = RenderFailure { shownName + " is not a WAV, RF64, AIFF or FLAC file", 1 };
    // An empty file gets its own message. Anything under 12 bytes cannot hold the header read
    // below, so it is not audio.
    if (fileSize == 0)
        throw RenderFailure { shownName + " is empty", 1 };
    if (fileSize < 12)
        throw notAudio;

    unsigned char header[12];
    file.read (0, header, sizeof (header));

    if ((idIs (header, "RIFF") || idIs (header, "RIFX") || idIs (header, "RF64") || idIs (header, "BW64")) && idIs (header + 8, "WAVE"))
    {
        auto layout = inspectWav (file, header);
        // A WAV data chunk of zero bytes passes inspectWav but is rejected here as holding no
        // audio.
        if (layout.numFrames == 0)
            throw file.unreadable ("holds no audio");
        return layout;
    }
    if (idIs (header, "FORM") && (idIs (header + 8, "AIFF") || idIs (header + 8, "AIFC")))
        return inspectAiff (file, header);

    // Some taggers put an ID3v2 tag in front of a FLAC stream; its size is in 7-bit bytes.
    int64_t start = 0;
    if (std::memcmp (header, "ID3", 3) == 0)
    {
        // Each ID3v2 size byte carries 7 bits, so a byte with its top bit set is not a valid tag.
        // For example, size bytes 00 00 02 01 give 257, so the stream starts at 10 + 257 = 267,
        // plus 10 more when flag 0x10 marks a footer.
        if ((header[6] | header[7] | header[8] | header[9]) & 0x80)
            throw notAudio;
        start = 10 + ((int64_t) header[6] << 21 | header[7] << 14 | header[8] << 7 | header[9]) + ((header[5] & 0x10) ? 10 : 0);
    }
    // Zero-filled so a file too short for the marker falls through to notAudio.
    unsigned char magic[4] = {};
    if (start + 4 <= fileSize)
        file.read (start, magic, 4);
    if (idIs (magic, "fLaC"))
        return inspectFlac (file, start);
    throw notAudio;
}
