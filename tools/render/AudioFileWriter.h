#pragma once
// Writes interleaved blocks to a sound file as they come. The samples go to a
// temporary file beside the output, which is renamed over the output only
// when the whole file is written, so that an error or an interruption leaves
// nothing half-written under the output's name. "-" is standard output.

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace render {

enum class FileFormat { Wav, Flac, Aiff, Ogg };
enum class SampleDepth { Pcm16, Pcm24, Float };

struct OutputChoice {
    FileFormat format = FileFormat::Wav;
    SampleDepth depth = SampleDepth::Float;
    bool noClobber = false;  // refuse a file that exists
    bool dither = true;      // TPDF dither for 16-bit samples
};

class AudioFileWriter {
public:
    // Checks the output and opens the temporary file at once, so that an
    // output that cannot be written is reported before any rendering: a WAV
    // or AIFF file of leastFrames that its file system has no room for among
    // them. Throws RenderError, or UsageError for standard output that cannot
    // take the format. A WAV file that may hold more than mostFrames' worth of
    // 4 GiB is an RF64 file.
    AudioFileWriter(const std::string& path, const OutputChoice& choice, int channels, int sampleRate,
                    int64_t leastFrames, int64_t mostFrames);
    ~AudioFileWriter();  // removes the temporary file unless finish() ran
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    void write(const float* interleaved, int64_t frames);
    // Closes the file and renames it to the output's name.
    void finish();
    // Removes the temporary file.
    void abandon();

    int64_t framesWritten() const { return frames_; }

private:
    void openStandardOutput(const OutputChoice& choice, int sampleRate, int64_t mostFrames);
    void fail(const std::string& reason);

    std::string path_;    // as given
    std::string target_;  // the file renamed over: path_, or what its link points to
    std::string temporary_;
    SNDFILE* file_ = nullptr;
    int channels_;
    SampleDepth depth_;
    bool dither_;
    uint32_t noise_;  // the dither's generator: fixed seed, so renders repeat
    int64_t frames_ = 0;
    std::vector<short> shorts_;
    std::vector<int> ints_;
};

// The format an output's name asks for, by its extension in any case; false
// for a name without a known one.
bool formatFromName(const std::string& path, FileFormat& format);
const char* extensionOf(FileFormat format);
std::string describe(const OutputChoice& choice);
// Why a file or folder could not be made in the folder, from what is there
// rather than the call's error alone (errno as it failed).
std::string whyNotCreated(const std::string& folder, int error);

}  // namespace render
