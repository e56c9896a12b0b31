#include "tools/render/AudioFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/render/RenderError.h"

namespace render {

namespace {

// A WAV file's sizes are 32-bit: past this many bytes only RF64 holds the data.
constexpr int64_t kWavLimit = 0xFFFFFFFFLL - (1 << 20);

int bytesPerSample(SampleDepth depth) {
    return depth == SampleDepth::Pcm16 ? 2 : (depth == SampleDepth::Pcm24 ? 3 : 4);
}

int formatCode(FileFormat format, SampleDepth depth, int64_t bytes) {
    const int container =
        format == FileFormat::Flac ? SF_FORMAT_FLAC : (bytes > kWavLimit ? SF_FORMAT_RF64 : SF_FORMAT_WAV);
    switch (depth) {
        case SampleDepth::Pcm16:
            return container | SF_FORMAT_PCM_16;
        case SampleDepth::Pcm24:
            return container | SF_FORMAT_PCM_24;
        case SampleDepth::Float:
            break;
    }
    return container | SF_FORMAT_FLOAT;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

AudioFileWriter::AudioFileWriter(const std::string& path, FileFormat format, SampleDepth depth, int channels,
                                 int sampleRate, int64_t mostFrames)
    : path_(path), channels_(channels) {
    if (format == FileFormat::Flac && depth == SampleDepth::Float) {
        throw RenderError("FLAC holds 16-bit or 24-bit samples, not float: choose --depth 16 or 24");
    }
    struct stat existing;
    if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        throw RenderError("cannot write " + path + ": it is a folder");
    }
    std::vector<char> name(path.begin(), path.end());
    const char suffix[] = ".partXXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        const int error = errno;
        struct stat folder;
        const std::string where = folderOf(path);
        if (error == ENOENT && stat(where.c_str(), &folder) != 0) {
            throw RenderError("cannot write " + path + ": no folder " + where);
        }
        throw RenderError("cannot write " + path + ": " + std::strerror(error));
    }
    temporary_ = name.data();
    // mkstemp makes the file private; the output gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    SF_INFO info = {};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = formatCode(format, depth, mostFrames * channels * bytesPerSample(depth));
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
    // Overs clip at full scale in integer files instead of wrapping round.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioFileWriter::~AudioFileWriter() {
    abandon();
}

void AudioFileWriter::write(const float* interleaved, int64_t frames) {
    if (sf_writef_float(file_, interleaved, frames) != frames) {
        const std::string reason = sf_strerror(file_);
        abandon();
        throw RenderError("cannot write " + path_ + ": " + reason);
    }
    frames_ += frames;
}

void AudioFileWriter::finish() {
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0) {
        abandon();
        throw RenderError("cannot write " + path_ + ": " + sf_error_number(closed));
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        abandon();
        throw RenderError("cannot write " + path_ + ": " + reason);
    }
    temporary_.clear();
}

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
