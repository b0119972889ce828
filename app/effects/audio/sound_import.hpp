#pragma once
// Bringing a sound into the FX editor: LOAD SOUND (a WAV as it is, anything
// else converted by ffmpeg into a temporary WAV), the background analysis for
// the waveform, BUILD SEQ (a light sequence from the trimmed part) and the
// trimmed preview WAV the sound preview plays.
//
// The owner's thread (the GUI thread) owns every field. Conversion, analysis
// and sequence building each run on a thread of their own that gets its
// inputs at the start, touches nothing here and hands its outcome back
// through `post`, which the owner makes run on its own thread (a zero-delay
// timer in the application). An outcome whose job is no longer the current
// one of its kind, or whose WAV is no longer the loaded one, is dropped and
// its temporary WAV deleted. A temporary WAV that never reaches a field
// (its outcome dropped, the owner gone before the hand-back) is deleted by
// whoever lets go of the outcome last.
//
// No toolkit: the dialogs, the status line and the trim window come in as
// callbacks, so tests drive this with a queue for `post` and no window.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vx/json_io.hpp"
#include "vx/owned_threads.hpp"

namespace vx::app {

class AudioFXEngine;
class ChildStop;

// What the sound import asks of the window around it.
struct SoundImportUi {
    // The FX editor's sound status line (wave_status).
    std::function<void(const std::string&)> status;
    std::function<void(const std::string& title, const std::string& text)> information;
    std::function<void(const std::string& title, const std::string& text)> error;
    // "Select Audio/Video File"; nothing on cancel.
    std::function<std::optional<std::string>(const std::string& title,
                                             const std::vector<std::pair<std::string, std::string>>& filters)>
        open_file;
    // The FX editor's trim window as fractions (the whole sound without it).
    std::function<std::pair<double, double>()> trim_bounds;
    // The analysis changed (a new one, or none after a failure): the waveform
    // is dirty and is redrawn.
    std::function<void()> analysis_arrived;
    // A sequence was built: the waveform is redrawn.
    std::function<void()> sequence_built;
};

// Runs `fn` on the owner's thread later; callable from any thread.
using SoundImportPost = std::function<void(std::function<void()> fn)>;

class SoundImport {
public:
    // `engine`: the analysis engine, or none (no analysis then; BUILD SEQ says so).
    SoundImport(const AudioFXEngine* engine, SoundImportPost post, SoundImportUi ui);
    // Outcomes still on their way are dropped and delete their own files.
    ~SoundImport();
    SoundImport(const SoundImport&) = delete;
    SoundImport& operator=(const SoundImport&) = delete;

    std::string audio_source_path;
    std::string audio_wav_path;
    std::string audio_tmp_path;
    std::string audio_trim_preview_path;
    std::string audio_trim_preview_key;
    json audio_analysis;  // with "_norm"; null until an analysis arrived
    json audio_sequence;
    std::string _audio_load_job_id;
    std::string _audio_analysis_job_id;
    std::string _audio_sequence_job_id;

    // Where ffmpeg is looked for (the installation's assets folders, then the
    // absolute search-path entries); tests give their own folders.
    std::function<std::optional<std::filesystem::path>()> ffmpeg_lookup;

    const AudioFXEngine* engine() const { return engine_.get(); }

    // The WAV to use for `path` and the temporary file to delete later
    // (empty for a WAV, which comes back as it is), made in `dir` or, when
    // that is empty, the system's temporary folder. Throws std::runtime_error
    // with the operator's message.
    std::pair<std::string, std::string> _prepare_audio_wav(const std::string& path,
                                                           const std::filesystem::path& dir = {}) const;
    void audio_load_wav();
    // Loads a picked file as LOAD SOUND does after its dialog.
    void load_picked_file(const std::string& path);
    void _start_audio_analysis_async();
    void audio_build_sequence();
    void _start_audio_build_sequence_async();
    // The WAV of the current trim window: the loaded WAV for the whole
    // window, else a cut cached by path and bounds; nothing without a WAV or
    // when the cut fails.
    std::optional<std::string> _prepare_trimmed_preview_wav();
    // An FX record's sound, on the owner's thread (the window waits for the
    // conversion and the analysis): prepared as LOAD SOUND would, made the
    // working sound, analysed at once. Jobs still running for an earlier
    // sound are dropped. The status text: "Audio loaded: {name}", or
    // "Audio loaded (no trim analysis): {name} [{error}]" when preparing failed.
    std::string load_record_sound(const std::string& file);
    void _cleanup_trimmed_preview_audio();
    // Window close: the converted WAV and the cut go.
    void close();

    // Jobs still running on their threads (tests wait for them).
    int running_jobs() const;

    // The min-max normalised copies of the four series: an entry that is not
    // a number counts 0, a series whose span is at most 1e-9 becomes zeros.
    static json normalised_series(const json& analysis);
    // A random version 4 UUID as 32 lower-case hexadecimal digits.
    static std::string new_job_id();

    // A temporary file that is deleted when the last holder lets go, unless
    // it was taken into a field.
    class OwnedFile {
    public:
        explicit OwnedFile(std::string path) : path_(std::move(path)) {}
        ~OwnedFile();
        OwnedFile(const OwnedFile&) = delete;
        OwnedFile& operator=(const OwnedFile&) = delete;
        const std::string& path() const { return path_; }
        std::string release() { return std::exchange(path_, std::string()); }

    private:
        std::string path_;
    };

private:
    struct Channel;
    void status(const std::string& text) const;
    void start_job(std::function<std::function<void()>()> work);
    // The loaded sound is replaced: old converted WAV and cut go.
    void replace_sound(const std::string& source, const std::string& wav, const std::string& tmp);

    std::shared_ptr<const AudioFXEngine> engine_;
    SoundImportUi ui_;
    std::shared_ptr<Channel> channel_;
    // The conversions' ffmpeg children, ended when this goes.
    std::shared_ptr<ChildStop> children_;
    // Last, so the jobs are joined before anything they use goes.
    vx::OwnedThreads jobs_;
};

}  // namespace vx::app
