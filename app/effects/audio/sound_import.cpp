/*
 * Turns a picked file into a WAV, an analysis, a sequence and a trimmed cut, with ffmpeg
 * converting whatever is not named .wav. The background operations work in two stages: start_job
 * runs a closure on a thread with copies of its inputs, and that closure returns a second one,
 * which is posted back and writes the fields if its job id is still current. Worker and owner meet
 * in Channel, whose open flag ends hand-backs and whose stopping flag ends analyses. A new sound
 * takes over through replace_sound, which discards what belonged to the old one. load_record_sound
 * goes through conversion and analysis on the caller's thread instead.
 */
#include "sound_import.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "AudioFXEngine.hpp"
#include "child_process.hpp"
#include "ffmpeg_lookup.hpp"
#include "guarded.hpp"
#include "sound_temp_files.hpp"
#include "trim.hpp"
#include "vx/text.hpp"
#include "vx/user_path.hpp"

namespace vx::app {

namespace fs = std::filesystem;

namespace {

// The sound's paths are UTF-8 text in the fields, the picked name and the FX
// records; they become paths, and paths text, only through the one helper
// pair (vx/user_path.hpp).
std::string extension_lower(const std::string& path) { return to_lower(path_to_utf8(path_from_utf8(path).extension())); }

// Decides by the name alone, in either case: "A.WAV" counts as a WAV whatever the file contains,
// and is then used without conversion.
bool is_wav_name(const std::string& path) { return extension_lower(path) == ".wav"; }

std::string file_name(const std::string& path) { return path_to_utf8(path_from_utf8(path).filename()); }

// The error_code overload turns a failed file query into false instead of an exception; a folder
// gives false too.
bool file_exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path_from_utf8(path), ec);
}

// The empty path means "no file" in the fields and in OwnedFile, so callers need not test before
// calling. Any other failure to delete is ignored as well, and the file then stays.
void remove_quietly(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove(path_from_utf8(path), ec);  // already gone is not an error
}

std::string one_decimal(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Used for the cut's cache key: bounds that agree to five places share a cut, so 0.123451 and
// 0.123449 both read "0.12345".
std::string five_places(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.5f", v);
    return buf;
}

// Two decimals for the percentages in a sequence's meta: 33.3333 becomes 3333.33, then 3333, then
// 33.33.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

using Lookup = std::function<std::optional<fs::path>()>;

// A lookup that is set has the last word: when it finds nothing, find_ffmpeg is not tried after
// it.
std::optional<fs::path> look_up(const Lookup& lookup) { return lookup ? lookup() : find_ffmpeg(); }

// The conversion itself; runs on a worker thread.
std::pair<std::string, std::string> convert_to_wav(const std::string& path, const Lookup& lookup,
                                                   const fs::path& dir, ChildStop* stop) {
    // The pair is the WAV to use and the temporary file to delete. The second stays empty here so
    // that the operator's own file is never taken for a temporary one.
    if (is_wav_name(path)) return {path, std::string()};
    const auto ffmpeg = look_up(lookup);
    if (!ffmpeg) throw std::runtime_error("ffmpeg not found. Place ffmpeg.exe in assets or install ffmpeg.");
    fs::path tmp;
    try {
        tmp = create_temp_wav("vx_audio_", dir);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Could not create temp WAV: ") + e.what());
    }
    // "file:" and an absolute path: no picked name can read as an option or
    // another protocol.
    const std::string source = "file:" + path_to_utf8(fs::absolute(path_from_utf8(path)));
    const std::string out = path_to_utf8(tmp);
    // -y keeps ffmpeg from asking before it writes over an existing output name, -vn drops the
    // picture, and the rest gives 16-bit stereo at 44100 Hz. The stop handle lets the destructor
    // end the child while this call waits for it.
    const FinishedRun run = run_to_end({path_to_utf8(*ffmpeg), "-y", "-i", source, "-vn", "-acodec", "pcm_s16le", "-ar",
                                        "44100", "-ac", "2", out},
                                       stop);
    // The temporary file is deleted here because its name has not reached the caller yet. A
    // negative exit code is reported as a signal, a positive one by its number.
    if (!run.started || run.exit_code != 0) {
        remove_quietly(out);
        const std::string why = !run.started ? run.error
                                : run.exit_code < 0 ? std::string("ffmpeg was ended by a signal")
                                                    : "ffmpeg exited with status " + std::to_string(run.exit_code);
        throw std::runtime_error("ffmpeg convert failed: " + why);
    }
    // The converted file is both the sound to use and the file to delete later.
    return {out, out};
}

}  // namespace

// After release() the path is empty, so nothing is deleted for a file that a field has taken over.
SoundImport::OwnedFile::~OwnedFile() { remove_quietly(path_); }

// ---------------------------------------------------------------- jobs

struct SoundImport::Channel {
    // Held by a job while it tests open and posts, and by the destructor while it clears open, so
    // the owner cannot go between the test and the post.
    std::mutex m;
    std::atomic<bool> open{true};
    // Set when the owner goes: a running analysis ends at once instead of
    // keeping the application alive until it is done.
    std::atomic<bool> stopping{false};
    // Set in the constructor before a job can start and not changed afterwards.
    SoundImportPost post;
    std::atomic<int> running{0};
};

// The channel is shared because a posted closure can still wait in the owner's queue after this
// object is gone; it then reads open from the channel and touches nothing else.
SoundImport::SoundImport(const AudioFXEngine* engine, SoundImportPost post, SoundImportUi ui)
    : ui_(std::move(ui)), channel_(std::make_shared<Channel>()), children_(std::make_shared<ChildStop>()) {
    // The engine holds only its parameters: the jobs share a copy of it, so
    // one still running when the application ends never uses a freed engine.
    if (engine) engine_ = std::make_shared<const AudioFXEngine>(*engine);
    channel_->post = std::move(post);
}

SoundImport::~SoundImport() {
    {
        // Once this block ends no job can post any more, and hand-backs already queued find open
        // false. The lock has to be released before join_all: a job waiting for it would never
        // finish, and the join would hang.
        std::scoped_lock lock(channel_->m);
        channel_->open = false;
    }
    // A conversion or an analysis still running is ended, not waited for:
    // either may take minutes over a long file (ffmpeg may never end), and
    // the application must not live on after its window. Its job then ends
    // at once and hands back to nobody.
    channel_->stopping = true;
    children_->stop();
    jobs_.join_all();
    // An owner that goes without close() (a tab or a test torn down) must not
    // leave its converted sound or its cut in the temporary folder.
    close();
}

// Zero means the jobs have posted or dropped their outcomes, not that the posted ones have already
// run on the owner's thread.
int SoundImport::running_jobs() const { return channel_->running.load(); }

// Runs work on a new thread; the function it returns is the outcome, run later on the owner's
// thread. Work itself must keep to its captured copies, and only the returned function may use the
// fields.
void SoundImport::start_job(std::function<std::function<void()>()> work) {
    auto ch = channel_;
    // Counted before the thread starts, so a caller that looks at running_jobs() right after
    // starting a job already sees it.
    ++ch->running;
    try {
        jobs_.start([ch, work = std::move(work)] {
            std::function<void()> deliver;
            // deliver stays empty when work throws or returns nothing, and then nothing is posted.
            guarded("sound import job", [&] { deliver = work(); });
            if (deliver) {
                // post must queue the function rather than call it: a direct call would run the
                // outcome on this thread, with the lock held.
                std::scoped_lock lock(ch->m);
                if (ch->open) {
                    ch->post([ch, deliver = std::move(deliver)] {
                        // The owner may have gone between the post and now.
                        if (ch->open) guarded("sound import hand-back", deliver);
                    });
                }
            }
            // An outcome not handed back lets go of its files here.
            deliver = nullptr;
            // Counted down last, so at zero the temporary file of an outcome that could not be
            // posted is already gone.
            --ch->running;
        });
    } catch (...) {
        // The thread did not start, so its count is taken back before the caller gets the
        // exception.
        --ch->running;
        throw;
    }
}

std::string SoundImport::new_job_id() {
    // The generator is shared by every SoundImport, and its state changes with each draw, so both
    // draws are made under this lock.
    static std::mutex m;
    static std::mt19937_64 rng{std::random_device{}()};
    std::uint64_t hi, lo;
    {
        std::scoped_lock lock(m);
        hi = rng();
        lo = rng();
    }
    // Bits 12 to 15 of hi print as the 13th digit: a half ending in abcd becomes 4bcd.
    hi = (hi & ~0xF000ULL) | 0x4000ULL;                           // version 4
    // The top two bits become 10, so the 17th digit is 8, 9, a or b.
    lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;   // RFC 4122 variant
    // 32 digits and the terminating null.
    char buf[33];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(hi),
                  static_cast<unsigned long long>(lo));
    return buf;
}

// Each series is scaled by its own minimum and span, so [2, 4, 6] becomes [0, 0.5, 1]. Levels can
// therefore not be compared between series afterwards.
json SoundImport::normalised_series(const json& analysis) {
    json norm = json::object();
    for (const char* key : {"rms", "bass", "mid", "treble"}) {
        std::vector<double> v;
        // An entry that is not a number keeps its place as 0, so later entries do not shift
        // against the other series. A missing series stays empty but still gets its key.
        if (analysis.is_object() && analysis.contains(key) && analysis[key].is_array())
            for (const auto& x : analysis[key]) v.push_back(x.is_number() ? x.get<double>() : 0.0);
        json out = json::array();
        // minmax_element returns the end iterator for an empty range, which must not be
        // dereferenced.
        if (!v.empty()) {
            const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
            const double min = *lo, span = *hi - *lo;
            // A constant series such as [5, 5, 5] would divide by zero without the span test.
            for (double x : v) out.push_back(span <= 1e-9 ? 0.0 : (x - min) / span);
        }
        norm[key] = std::move(out);
    }
    return norm;
}

void SoundImport::status(const std::string& text) const {
    if (ui_.status) guarded("sound status", [&] { ui_.status(text); });
}

// ---------------------------------------------------------------- operations

std::pair<std::string, std::string> SoundImport::_prepare_audio_wav(const std::string& path,
                                                                   const fs::path& dir) const {
    // Blocks the calling thread until ffmpeg has finished.
    return convert_to_wav(path, ffmpeg_lookup, dir, children_.get());
}

void SoundImport::replace_sound(const std::string& source, const std::string& wav, const std::string& tmp) {
    // When the new sound uses the same temporary file, deleting it would remove the sound being
    // loaded.
    if (audio_tmp_path != tmp) remove_quietly(audio_tmp_path);
    _cleanup_trimmed_preview_audio();
    audio_source_path = source;
    audio_wav_path = wav;
    audio_tmp_path = tmp;
    // Both describe the previous sound. Job ids are not renewed here; running analysis and
    // sequence jobs also compare their WAV with audio_wav_path and drop out when it has changed.
    audio_analysis = nullptr;
    audio_sequence = nullptr;
}

std::string SoundImport::load_record_sound(const std::string& file) {
    const std::string name = file_name(file);
    // No job is started under these two ids. They only make the ids of running conversions and
    // analyses out of date, so a late outcome cannot replace this record's sound.
    _audio_load_job_id = new_job_id();
    _audio_analysis_job_id = new_job_id();
    try {
        auto [wav, tmp] = _prepare_audio_wav(file);
        replace_sound(file, wav, tmp);
    } catch (const std::exception& e) {
        // The record's sound still becomes the current one: a WAV keeps its path, while an MP3
        // leaves audio_wav_path empty, which later reads as "not converted".
        replace_sound(file, is_wav_name(file) ? file : std::string(), std::string());
        return "Audio loaded (no trim analysis): " + name + " [" + e.what() + "]";
    }
    if (engine_) {
        try {
            // Called without a stop flag, since the owner's thread itself waits here.
            json analysis = engine_->analyze_wav(path_from_utf8(audio_wav_path));
            if (analysis.is_object()) {
                analysis["_norm"] = normalised_series(analysis);
                audio_analysis = std::move(analysis);
                if (ui_.analysis_arrived) ui_.analysis_arrived();
            }
        } catch (const std::exception&) {
            audio_analysis = nullptr;  // a failed analysis leaves none
        }
    }
    // Also returned when the analysis failed or there is no engine; only a failed preparation
    // gives the other text.
    return "Audio loaded: " + name;
}

void SoundImport::audio_load_wav() {
    if (!ui_.open_file) return;
    const auto picked = ui_.open_file("Select Audio/Video File", {{"Audio/Video", "*.wav *.mp3 *.mp4"},
                                                                  {"WAV files", "*.wav"},
                                                                  {"MP3 files", "*.mp3"},
                                                                  {"MP4 files", "*.mp4"}});
    // A cancelled dialog leaves the loaded sound and running jobs as they are.
    if (!picked || picked->empty()) return;
    load_picked_file(*picked);
}

void SoundImport::load_picked_file(const std::string& path) {
    // A conversion still running for an earlier pick is dropped when it ends.
    const std::string job = _audio_load_job_id = new_job_id();
    const std::string name = file_name(path);
    if (is_wav_name(path)) {
        // The empty third argument marks the file as the operator's own, so neither a later load
        // nor close() deletes it.
        replace_sound(path, path, std::string());
        status("Audio loaded: " + name);
        _start_audio_analysis_async();
        return;
    }
    // Looked up before a job is started so that a missing ffmpeg leads to preview only instead of
    // a failed load. The job looks again for itself.
    if (!look_up(ffmpeg_lookup)) {
        // A source without a WAV is the state that audio_build_sequence answers with "Conversion
        // Needed".
        replace_sound(path, std::string(), std::string());
        status("Audio loaded (preview only): " + name);
        if (ui_.information)
            ui_.information("Preview Only",
                            "ffmpeg not found. MP3/MP4 will preview only. Install ffmpeg or load a WAV to analyze.");
        return;
    }
    // The previous sound stays loaded during the conversion, and remains so if it fails, because
    // replace_sound runs only in the successful hand-back.
    status("Preparing audio... " + name);
    start_job([this, job, path, name, lookup = ffmpeg_lookup, children = children_]() -> std::function<void()> {
        try {
            // Owned from the moment the conversion returns, so a dropped outcome deletes its file.
            // The shared_ptr is needed because std::function requires a copyable closure and
            // OwnedFile cannot be copied.
            auto converted = std::make_shared<OwnedFile>(convert_to_wav(path, lookup, fs::path(), children.get()).second);
            return [this, job, path, name, converted] {
                if (job != _audio_load_job_id) return;  // stale: its WAV goes with `converted`
                replace_sound(path, converted->path(), converted->path());
                // Released only after the fields hold the path; if replace_sound threw, the file
                // would still have an owner to delete it.
                converted->release();
                status("Audio loaded: " + name);
                _start_audio_analysis_async();
            };
        } catch (const std::exception& e) {
            // The text is copied because the exception is gone by the time the returned function
            // runs.
            const std::string err = e.what();
            return [this, job, err] {
                if (job != _audio_load_job_id) return;
                status("Audio load failed.");
                if (ui_.error) ui_.error("Error", "Unable to load audio:\n" + err);
            };
        }
    });
}

void SoundImport::_start_audio_analysis_async() {
    // Returns without a status text: with no engine or no WAV on disk the sound simply stays
    // without an analysis.
    if (!engine_ || !file_exists(audio_wav_path)) return;
    const std::string job = _audio_analysis_job_id = new_job_id();
    const std::string wav = audio_wav_path;
    status("Analyzing sound... (this may take a moment)");
    start_job([this, job, wav, engine = engine_, ch = channel_]() -> std::function<void()> {
        try {
            // The captured channel keeps the stopping flag alive for as long as the analysis may
            // read it.
            json analysis = engine->analyze_wav(path_from_utf8(wav), &ch->stopping);
            // Caught below, so a malformed result takes the same path as a failed analysis.
            if (!analysis.is_object()) throw std::runtime_error("the analysis is not an object");
            analysis["_norm"] = normalised_series(analysis);
            return [this, job, wav, analysis = std::move(analysis)] {
                // The id rules out an earlier analysis of the same WAV; the path rules out a sound
                // replaced without a new analysis, as in the preview-only load.
                if (job != _audio_analysis_job_id || wav != audio_wav_path) return;
                audio_analysis = analysis;
                status("Waveform ready. Click BUILD SEQ to generate an audio sequence.");
                if (ui_.analysis_arrived) ui_.analysis_arrived();
            };
        } catch (const std::exception& e) {
            const std::string err = e.what();
            return [this, job, wav, err] {
                if (job != _audio_analysis_job_id || wav != audio_wav_path) return;
                audio_analysis = nullptr;
                status("Waveform analysis failed: " + err);
                // The previous sound's waveform must not stay drawn over this one.
                if (ui_.analysis_arrived) ui_.analysis_arrived();
            };
        }
    });
}

void SoundImport::audio_build_sequence() {
    if (!engine_) {
        if (ui_.error) ui_.error("Error", "AudioFXEngine not available.");
        return;
    }
    if (audio_wav_path.empty()) {
        // Without an information callback there is nothing to tell, and no sequence can be built
        // either.
        if (!ui_.information) return;
        if (!audio_source_path.empty())
            ui_.information("Conversion Needed", "Load a WAV or install ffmpeg to analyze MP3/MP4.");
        else
            ui_.information("No Audio", "Load an audio file first.");
        return;
    }
    // The file may have been moved or deleted since it was loaded.
    if (!file_exists(audio_wav_path)) {
        if (ui_.information) ui_.information("No Audio", "Load an audio file first.");
        return;
    }
    _start_audio_build_sequence_async();
}

void SoundImport::_start_audio_build_sequence_async() {
    // Everything the job needs is taken here, on the owner's thread.
    const std::string job = _audio_sequence_job_id = new_job_id();
    const std::string wav = audio_wav_path;
    // A copy, so the job is not affected when the owner replaces the analysis meanwhile.
    const json analysis = audio_analysis;
    const auto bounds = ui_.trim_bounds ? ui_.trim_bounds() : std::make_pair(0.0, 1.0);
    const std::string source = audio_source_path;
    status("Building sequence\u2026");
    start_job([this, job, wav, analysis, bounds, source, engine = engine_,
               ch = channel_]() -> std::function<void()> {
        try {
            json whole = analysis;
            // No usable analysis yet, for instance when BUILD SEQ comes before the background
            // analysis ends; the job then makes its own and hands it back with the sequence.
            const bool made = !whole.is_object() || whole.empty();
            if (made) {
                whole = engine->analyze_wav(path_from_utf8(wav), &ch->stopping);
                whole["_norm"] = normalised_series(whole);
            }
            const json slice = fx::_fx_editor_trim_analysis(whole, bounds);
            // The length of the rms series stands for the number of frames in the trimmed part; a
            // missing series counts as 0 and ends as "Trim Too Small".
            const std::size_t frames =
                slice.is_object() && slice.contains("rms") && slice["rms"].is_array() ? slice["rms"].size() : 0;
            json sequence;
            // Fewer than two frames is no exception: the outcome is still handed back, so that a
            // freshly made analysis is not lost.
            if (frames >= 2) {
                sequence = engine->build_sequence(slice);
                const std::string named = file_name(source.empty() ? wav : source);
                json& meta = sequence["meta"];
                meta["trim_start_pct"] = round2(bounds.first * 100.0);
                meta["trim_end_pct"] = round2(bounds.second * 100.0);
                meta["trim_frames"] = frames;
                meta["source_file"] = named;
                meta["source_ext"] = extension_lower(named);
                // Whole seconds since the Unix epoch.
                meta["generated_at"] = std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count();
            }
            return [this, job, wav, made, whole, frames, sequence, bounds] {
                if (job != _audio_sequence_job_id || wav != audio_wav_path) return;
                // The whole sound stays the analysis, never the slice, so later
                // trims and the waveform still see all of it.
                if (made) {
                    // Stored before the frame test below, so a second try with a wider trim need
                    // not analyse the sound again.
                    audio_analysis = whole;
                    if (ui_.analysis_arrived) ui_.analysis_arrived();
                }
                if (frames < 2) {
                    if (ui_.information)
                        ui_.information("Trim Too Small",
                                        "Selected trim range is too small. Increase trim window and try again.");
                    status("Trim too small. Increase trim window and try again.");
                    return;
                }
                audio_sequence = sequence;
                status("Sequence built (" + one_decimal(bounds.first * 100.0) + "% - " +
                       one_decimal(bounds.second * 100.0) + "%), " + std::to_string(frames) + " frames.");
                if (ui_.sequence_built) ui_.sequence_built();
            };
        } catch (const std::exception& e) {
            const std::string err = e.what();
            return [this, job, wav, err] {
                if (job != _audio_sequence_job_id || wav != audio_wav_path) return;
                if (ui_.error) ui_.error("Error", "Failed to analyze audio:\n" + err);
                status("Sequence build failed: " + err);
            };
        }
    });
}

std::optional<std::string> SoundImport::_prepare_trimmed_preview_wav() {
    if (!file_exists(audio_wav_path)) return std::nullopt;
    const auto bounds = ui_.trim_bounds ? ui_.trim_bounds() : std::make_pair(0.0, 1.0);
    // Bounds within 0.0005 of the ends count as the whole sound: (0.0004, 0.9996) plays the loaded
    // WAV, while (0.001, 1.0) goes on to the cut.
    if (bounds.first <= 0.0005 && bounds.second >= 0.9995) return audio_wav_path;
    std::error_code ec;
    const std::string key =
        path_to_utf8(fs::absolute(path_from_utf8(audio_wav_path), ec)) + "|" + five_places(bounds.first) + "|" + five_places(bounds.second);
    // The key alone is not enough, since the cut may have been deleted from the temporary folder
    // in the meantime.
    if (!audio_trim_preview_path.empty() && audio_trim_preview_key == key && file_exists(audio_trim_preview_path))
        return audio_trim_preview_path;
    // The old cut goes before the new one is tried, so a failure leaves no cut and no key rather
    // than one for other bounds.
    _cleanup_trimmed_preview_audio();
    std::optional<std::string> out;
    guarded("trimmed preview sound", [&] {
        const fs::path wav = path_from_utf8(audio_wav_path);
        const long long f = wav_frame_count(wav);
        if (f <= 0) return;
        const auto [s, e] = fx::trim_frame_range(f, bounds);
        // Bounds beyond the tolerance can still cover every frame, and then a copy would equal the
        // loaded WAV.
        if (s == 0 && e == f) {
            out = audio_wav_path;
            return;
        }
        // Until release() the cut belongs to this object, so a copy that throws takes its
        // unfinished file with it and out stays empty.
        OwnedFile cut(path_to_utf8(create_temp_wav("vx_trim_")));
        copy_wav_frames(wav, path_from_utf8(cut.path()), s, e);
        // Key and path are set only after the copy succeeded, so the cache never names an
        // unfinished cut.
        audio_trim_preview_key = key;
        audio_trim_preview_path = cut.release();
        out = audio_trim_preview_path;
    });
    return out;
}

// Path and key are cleared together, as the cache test relies on both describing the same cut.
void SoundImport::_cleanup_trimmed_preview_audio() {
    remove_quietly(audio_trim_preview_path);
    audio_trim_preview_path.clear();
    audio_trim_preview_key.clear();
}

// Clearing the paths makes a second call do nothing, which matters because the destructor calls
// this again after a window close. Only temporary files go; a WAV loaded directly was never in
// audio_tmp_path.
void SoundImport::close() {
    remove_quietly(audio_tmp_path);
    audio_tmp_path.clear();
    _cleanup_trimmed_preview_audio();
}

}  // namespace vx::app
