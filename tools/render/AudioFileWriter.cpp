/*
 * Writes rendered float samples as a sound file through libsndfile. The constructor checks the
 * target, then opens a temporary file beside it or, for the path "-", standard output. After that,
 * write() converts and appends blocks of frames, and finish() closes the file and renames it over
 * the target. The target's old contents stay in place until that rename. Every other way out,
 * through fail() or the destructor, ends in abandon(), which closes the handle and deletes the
 * temporary file.
 */
#include "tools/render/AudioFileWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/render/RenderError.h"

namespace render {

namespace {

// A WAV file's sizes are 32-bit: past this many bytes only RF64 holds the data.
constexpr int64_t kWavLimit = 0xFFFFFFFFLL - (1 << 20);
// Must not be zero, since nextNoise() would then yield zero for ever. Being fixed, it gives the
// same dither for the same samples on each run.
constexpr uint32_t kDitherSeed = 0x2545F491u;

int bytesPerSample(SampleDepth depth) {
    return depth == SampleDepth::Pcm16 ? 2 : (depth == SampleDepth::Pcm24 ? 3 : 4);
}

// Float leaves the switch and takes the return below it, so the function has a result on every
// path.
int subtype(SampleDepth depth) {
    switch (depth) {
        case SampleDepth::Pcm16:
            return SF_FORMAT_PCM_16;
        case SampleDepth::Pcm24:
            return SF_FORMAT_PCM_24;
        case SampleDepth::Float:
            break;
    }
    return SF_FORMAT_FLOAT;
}

// The size counts for WAV only. The limit lies 1 MiB under the 32-bit maximum, leaving room for
// headers: 16-bit stereo takes 4 bytes a frame, so RF64 is chosen from 1,073,479,680 frames on.
// Ogg ignores the depth, as Vorbis has no sample width.
int formatCode(FileFormat format, SampleDepth depth, int64_t bytes) {
    switch (format) {
        case FileFormat::Flac:
            return SF_FORMAT_FLAC | subtype(depth);
        case FileFormat::Aiff:
            return SF_FORMAT_AIFF | subtype(depth);
        case FileFormat::Ogg:
            return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case FileFormat::Wav:
            break;
    }
    return (bytes > kWavLimit ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | subtype(depth);
}

// "kick.wav" gives ".", "/kick.wav" gives "/" and "out/kick.wav" gives "out", so the result is
// never empty for a path that names a file.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

// Bytes as people read them: "3.7 TB (3686400000000 bytes)".
std::string sizeText(int64_t bytes) {
    const char* units[] = {"bytes", "kB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    while (value >= 1000.0 && unit + 1 < sizeof units / sizeof units[0]) value /= 1000.0, ++unit;
    char text[64];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
    } else {
        // One decimal below ten, none above: 3686400000000 is divided by 1000 four times to 3.6864
        // and shown as "3.7 TB", while 25000000 shows as "25 MB".
        std::snprintf(text, sizeof text, "%.*f %s (%lld bytes)", value < 10.0 ? 1 : 0, value, units[unit],
                      static_cast<long long>(bytes));
    }
    return text;
}

void put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first, and put16() puts the low byte first, which is the little-endian order RIFF
// needs: 44100 (0xAC44) becomes 44 AC 00 00.
void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A WAV header for a stream whose length is not known yet: both sizes at
// their largest, as streaming readers take them.
std::string streamingWavHeader(SampleDepth depth, int channels, int sampleRate) {
    const auto bytes = static_cast<uint32_t>(bytesPerSample(depth));
    std::string header = "RIFF";
    put32(header, 0xFFFFFFFFu);
    header += "WAVEfmt ";
    // The length of the format fields that follow, up to the "data" tag: 2 + 2 + 4 + 4 + 2 + 2
    // bytes.
    put32(header, 16);
    // The WAV format tag: 3 is IEEE float, 1 is integer PCM.
    put16(header, depth == SampleDepth::Float ? 3 : 1);
    put16(header, static_cast<uint32_t>(channels));
    put32(header, static_cast<uint32_t>(sampleRate));
    // Bytes per second, then bytes per frame: 16-bit stereo at 44100 Hz gives 176400 and 4.
    put32(header, static_cast<uint32_t>(sampleRate) * static_cast<uint32_t>(channels) * bytes);
    put16(header, static_cast<uint32_t>(channels) * bytes);
    put16(header, bytes * 8);
    header += "data";
    put32(header, 0xFFFFFFFFu);
    return header;
}

// A xorshift step: each line works on the result of the one before, so their order fixes the
// sequence. A non-zero state never becomes zero.
uint32_t nextNoise(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Uniform in [0, 1).
double uniform(uint32_t& state) {
    // Keeps the upper 24 of the 32 bits and divides by 2^24, so the largest result is 1 - 2^-24
    // and 1.0 is never reached.
    return static_cast<double>(nextNoise(state) >> 8) * (1.0 / 16777216.0);
}

}  // namespace

// Why a file could not be made in the folder, in the words of what is there
// rather than of the call: a folder missing or not a folder along the way, a
// file system that takes no new files.
std::string whyNotCreated(const std::string& folder, int error) {
    struct stat status = {};
    if (error == ENOENT || error == ENOTDIR) {
        // The first part of the path that is missing or is not a folder.
        std::string at;
        // Skips the leading slash of an absolute path, as the first part would otherwise be empty.
        size_t from = folder[0] == '/' ? 1 : 0;
        for (;;) {
            const size_t slash = folder.find('/', from);
            // Each turn tests a longer prefix: "/a/b" is tried as "/a", then, when no slash is
            // left and substr() takes the whole string, as "/a/b". If all are folders, the loop
            // ends and the checks below look for another cause.
            at = folder.substr(0, slash);
            if (stat(at.c_str(), &status) != 0) return "no folder " + at;
            if (!S_ISDIR(status.st_mode)) return at + " is not a folder";
            if (slash == std::string::npos) break;
            from = slash + 1;
        }
    }
    struct statfs system = {};
    // ENOENT can still arrive here with the folder present, because the kernel's own file systems
    // may answer so when asked to create a file. This test has to come before the plain permission
    // message to give the more exact reason.
    if ((error == ENOENT || error == EACCES || error == EPERM) && statfs(folder.c_str(), &system) == 0) {
        if (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC) {
            return folder + " is the kernel's " + (system.f_type == PROC_SUPER_MAGIC ? "process" : "system") +
                   " information, where no files can be made";
        }
    }
    if (error == EACCES || error == EPERM) return "no permission to make a file in " + folder;
    if (error == EROFS) return folder + " is on a read-only file system";
    if (error == ENOSPC || error == EDQUOT) return "no space left in " + folder;
    // Uses the code passed in, not errno, which the stat and statfs calls above may have changed.
    return std::strerror(error);
}

bool formatFromName(const std::string& path, FileFormat& format) {
    const size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a folder, as in "out.d/kick", so the
    // name has no extension. On false the caller's format is left as it was.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    std::string extension = path.substr(dot + 1);
    // The cast to unsigned char is needed because tolower() is undefined for negative values,
    // which bytes of non-ASCII names can be.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "wav") return format = FileFormat::Wav, true;
    if (extension == "flac") return format = FileFormat::Flac, true;
    if (extension == "aif" || extension == "aiff") return format = FileFormat::Aiff, true;
    if (extension == "ogg") return format = FileFormat::Ogg, true;
    return false;
}

const char* extensionOf(FileFormat format) {
    switch (format) {
        case FileFormat::Flac:
            return ".flac";
        case FileFormat::Aiff:
            return ".aiff";
        case FileFormat::Ogg:
            return ".ogg";
        case FileFormat::Wav:
            break;
    }
    return ".wav";
}

// Dither is mentioned for 16-bit only, the one depth at which write() applies it.
std::string describe(const OutputChoice& choice) {
    if (choice.format == FileFormat::Ogg) return "Ogg Vorbis";
    const char* container =
        choice.format == FileFormat::Flac ? "FLAC" : (choice.format == FileFormat::Aiff ? "AIFF" : "WAV");
    const char* depth = choice.depth == SampleDepth::Pcm16   ? (choice.dither ? "16-bit dithered" : "16-bit")
                        : choice.depth == SampleDepth::Pcm24 ? "24-bit"
                                                             : "float";
    return std::string(container) + " " + depth;
}

// leastFrames serves the free-space check and mostFrames the choice between WAV and RF64. A
// constructor that throws never runs its destructor, so each failure below must itself release
// what has been opened so far.
AudioFileWriter::AudioFileWriter(const std::string& path, const OutputChoice& choice, int channels, int sampleRate,
                                 int64_t leastFrames, int64_t mostFrames)
    : path_(path),
      target_(path),
      channels_(channels),
      depth_(choice.depth),
      dither_(choice.dither),
      noise_(kDitherSeed) {
    // temporary_ stays empty on this path, so finish() renames nothing and abandon() deletes
    // nothing.
    if (path == "-") {
        openStandardOutput(choice, sampleRate, mostFrames);
        return;
    }
    struct stat existing;
    // lstat() reports a link itself rather than what it points to, which the link test below
    // depends on.
    bool exists = lstat(path.c_str(), &existing) == 0;
    if (exists && S_ISLNK(existing.st_mode)) {
        // A link is written through: its target gets the sound, the link stays.
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) == nullptr) {
            throw RenderError("cannot write " + path + ": it is a link to " +
                              (errno == ENOENT ? std::string("nothing") : std::strerror(errno)));
        }
        target_ = resolved;
        // Looks again at the resolved target, since the checks below and the mode and owner copied
        // later must be those of the real file, not of the link.
        exists = lstat(target_.c_str(), &existing) == 0;
    }
    // The final rename would put a plain file in place of a device, pipe or socket, so these are
    // refused before anything is created.
    if (exists && !S_ISREG(existing.st_mode)) {
        throw RenderError("cannot write " + path + ": it is " + kindOf(existing.st_mode) + ", not a sound file");
    }
    if (exists && choice.noClobber) throw RenderError("not writing " + path + ": it exists, and --no-clobber keeps it");
    if (exists && existing.st_nlink > 1) {
        throw RenderError("cannot write " + path + ": it has " + std::to_string(existing.st_nlink) +
                          " hard links, and replacing it would part it from the others");
    }
    std::vector<char> name(target_.begin(), target_.end());
    const char suffix[] = ".partXXXXXX";
    // sizeof counts the closing null as well, which mkstemp() needs. It rewrites the six X
    // characters in place, hence the writable copy of the name.
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    // The temporary file sits in the target's own folder, because rename() cannot move a file
    // across file systems.
    const int fd = mkstemp(name.data());
    if (fd < 0) throw RenderError("cannot write " + path + ": " + whyNotCreated(folderOf(target_), errno));
    // Only the uncompressed formats have a size known beforehand. The shortest expected length is
    // used, so a render is refused only when even that cannot fit: 24-bit stereo at 44100 Hz takes
    // 264600 bytes a second. If fstatvfs() fails, the check is skipped.
    if (choice.format == FileFormat::Wav || choice.format == FileFormat::Aiff) {
        const int64_t bytes = leastFrames * channels * bytesPerSample(choice.depth);
        struct statvfs space = {};
        if (fstatvfs(fd, &space) == 0) {
            const auto free = static_cast<int64_t>(space.f_bavail) * static_cast<int64_t>(space.f_frsize);
            if (bytes > free) {
                close(fd);
                // Deleted by hand, as temporary_ is not set yet and abandon() would not know of
                // the file.
                unlink(name.data());
                throw RenderError("cannot write " + path + ": the render takes " + sizeText(bytes) +
                                  " and its file system has " + sizeText(free) + " free");
            }
        }
    }
    temporary_ = name.data();
    // mkstemp makes the file private: a file replaced keeps its own mode and
    // owner, a new one gets the usual permissions.
    if (exists) {
        // The mask keeps the permission bits and drops the file type that st_mode also holds.
        fchmod(fd, existing.st_mode & 07777);
        if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            // Only root may give a file away; the mode is kept all the same.
        }
    } else {
        // The mask can be read only by setting it, so it is put back at once. With a mask of 022 a
        // new file gets mode 0644.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }

    SF_INFO info = {};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = formatCode(choice.format, choice.depth, mostFrames * channels * bytesPerSample(choice.depth));
    if (!sf_format_check(&info)) {
        // libsndfile does not hold the descriptor yet, so it is closed here, and abandon() only
        // deletes the file.
        close(fd);
        abandon();
        throw RenderError("cannot write " + path + ": this libsndfile does not write " + describe(choice));
    }
    // SF_TRUE hands the descriptor over: from here sf_close() closes it too.
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file_ == nullptr) {
        const std::string reason = sf_strerror(nullptr);
        close(fd);
        abandon();
        throw RenderError("cannot write " + path + ": " + reason);
    }
    // No peak chunk: it holds the time of writing, and the same render should give the same bytes.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Should the data stay below 4 GiB after all, the file is a plain WAV.
    sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
}

void AudioFileWriter::openStandardOutput(const OutputChoice& choice, int sampleRate, int64_t mostFrames) {
    target_.clear();
    if (isatty(STDOUT_FILENO) == 1) {
        throw UsageError("will not write sound to a terminal: redirect standard output, or name a file");
    }
    struct stat status;
    if (fstat(STDOUT_FILENO, &status) != 0) throw RenderError(std::string("standard output: ") + std::strerror(errno));
    SF_INFO info = {};
    info.samplerate = sampleRate;
    info.channels = channels_;
    info.format = formatCode(choice.format, choice.depth, mostFrames * channels_ * bytesPerSample(choice.depth));
    // A redirect to a plain file can be sought, so it skips this block and takes the container as
    // chosen.
    if (!S_ISREG(status.st_mode)) {
        // A pipe cannot be sought back to fill in sizes: a WAV header that
        // says "as long as it goes" and the raw samples, or a FLAC stream.
        if (choice.format == FileFormat::Wav) {
            // The header goes straight to the descriptor and must come before any sample. The raw
            // format set below keeps libsndfile from adding a header of its own, and its
            // little-endian order matches this one.
            const std::string header = streamingWavHeader(choice.depth, channels_, sampleRate);
            if (::write(STDOUT_FILENO, header.data(), header.size()) != static_cast<ssize_t>(header.size())) {
                fail(std::strerror(errno));
            }
            info.format = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | subtype(choice.depth);
        } else if (choice.format != FileFormat::Flac) {
            throw UsageError("standard output is a pipe, which takes WAV or FLAC: choose --format wav or flac");
        }
    }
    // SF_FALSE leaves standard output open after sf_close(), as the descriptor belongs to the
    // process.
    file_ = sf_open_fd(STDOUT_FILENO, SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr) throw RenderError(std::string("cannot write standard output: ") + sf_strerror(nullptr));
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
}

AudioFileWriter::~AudioFileWriter() {
    // Does nothing after a successful finish(). Without one, the unfinished render is thrown away
    // and an existing target stays untouched.
    abandon();
}

// Always throws. The reason is already a string of its own, so it outlives the handle that
// abandon() closes.
void AudioFileWriter::fail(const std::string& reason) {
    abandon();
    throw RenderError("cannot write " + (path_ == "-" ? std::string("standard output") : path_) + ": " + reason);
}

// Expects frames times channels_ values. Successive calls append, and the dither noise carries on
// from one block to the next.
void AudioFileWriter::write(const float* interleaved, int64_t frames) {
    const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels_);
    sf_count_t written = 0;
    if (depth_ == SampleDepth::Pcm16) {
        // Samples as the reader scales them back (value / 32768), rounded to
        // the nearest step after TPDF noise of one step either way; digital
        // silence stays silent.
        shorts_.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const double x = interleaved[i];
            double scaled = x * 32768.0;
            // The difference of two uniform values lies between -1 and 1 and is most often near 0,
            // which is the triangular shape.
            if (dither_ && x != 0.0) scaled += uniform(noise_) - uniform(noise_);
            const double step = std::floor(scaled + 0.5);
            // Held in range before the cast, which is undefined for values that do not fit: an
            // input of 1.0 scales to 32768 and becomes 32767.
            shorts_[i] = static_cast<short>(step > 32767.0 ? 32767.0 : (step < -32768.0 ? -32768.0 : step));
        }
        written = sf_writef_short(file_, shorts_.data(), frames);
    } else if (depth_ == SampleDepth::Pcm24) {
        // Rounded to the nearest of 2^23 steps, in the top 24 bits of an int.
        ints_.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const double step = std::floor(static_cast<double>(interleaved[i]) * 8388608.0 + 0.5);
            const double held = step > 8388607.0 ? 8388607.0 : (step < -8388608.0 ? -8388608.0 : step);
            // Multiplying by 256 moves the 24 bits to the top, where libsndfile takes them from.
            // Both ends fit an int: -8388608 becomes exactly -2147483648.
            ints_[i] = static_cast<int>(held) * 256;
        }
        written = sf_writef_int(file_, ints_.data(), frames);
    } else {
        // Float samples are passed on without rounding or limiting here, so values beyond 1.0
        // reach libsndfile as they are.
        written = sf_writef_float(file_, interleaved, frames);
    }
    // A short count is an error, and fail() throws, so frames_ grows only by blocks written whole.
    if (written != frames) fail(file_ != nullptr ? sf_strerror(file_) : "the file is gone");
    frames_ += frames;
}

void AudioFileWriter::finish() {
    // Closing completes the file and can itself fail, so its result is checked before the rename.
    // The handle is cleared before fail(), or abandon() would close it a second time.
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0) fail(sf_error_number(closed));
    if (temporary_.empty()) return;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) fail(std::strerror(errno));
    // The name is now gone from the folder, and clearing it keeps the destructor from trying to
    // delete it.
    temporary_.clear();
}

// May be called repeatedly: each resource is cleared once released, so a second call finds nothing
// to do.
void AudioFileWriter::abandon() {
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace render
