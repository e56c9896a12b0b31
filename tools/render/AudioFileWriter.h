#pragma once
// Writes interleaved blocks to a WAV (RF64 beyond 4 GiB) or FLAC file as they
// come. The samples go to a temporary file beside the output, which is renamed
// over the output only when the whole file is written, so that an error or an
// interruption leaves nothing half-written under the output's name.

#include <sndfile.h>

#include <cstdint>
#include <string>

namespace render {

enum class FileFormat { Wav, Flac };
enum class SampleDepth { Pcm16, Pcm24, Float };

class AudioFileWriter {
public:
    // Opens the temporary file at once, so that an output that cannot be
    // written is reported before any rendering; throws RenderError. A WAV
    // file that may hold more than mostFrames' worth of 4 GiB is an RF64 file.
    AudioFileWriter(const std::string& path, FileFormat format, SampleDepth depth, int channels, int sampleRate,
                    int64_t mostFrames);
    ~AudioFileWriter();  // removes the temporary file unless finish() ran
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    void write(const float* interleaved, int64_t frames);
    // Closes the file and renames it to the output's name.
    void finish();
    // Removes the temporary file (also safe from a signal handler's path).
    void abandon();

    int64_t framesWritten() const { return frames_; }

private:
    std::string path_;
    std::string temporary_;
    SNDFILE* file_ = nullptr;
    int channels_;
    int64_t frames_ = 0;
};

}  // namespace render
