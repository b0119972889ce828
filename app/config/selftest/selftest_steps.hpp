#pragma once
// The self-test's steps: one test game flows through the VEXILON, FX EDITOR,
// GAME MANAGER and EMULATOR tabs, plays its start and quit events on the
// deck, and the clean-up takes away what the run made and puts back what it
// replaced.

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "DevSmokeRunner.hpp"
#include "FXLibrary.hpp"
#include "record_change.hpp"
#include "vx/json_io.hpp"

namespace vx::app {
class ReferenceLibraries;
class TabHost;
namespace selftest {

// The start of the name of each run's own folder in the temporary folder.
inline constexpr const char* SMOKE_TEMP_PREFIX = "vx_smoke_";

class SmokeSteps {
public:
    SmokeSteps(TabHost& host, DevSmokeRunner& runner) : host_(host), runner_(runner) {}

    // The test context of a new run, with copies of the records it may
    // replace (the test game, its button-map file, the two animations, the
    // LED state).
    json init_context();
    DevSmokeRunner::StepList steps();

    json vexilon();
    json fx_editor();
    json game_manager();
    json emulator();
    json emulator_end();
    json cleanup();
    json return_home();
    json controller();

    // The utilities the steps share.
    std::filesystem::path find_audio_asset() const;
    json controls_for_button_map(const std::string& rom, const std::string& map_name);
    bool ensure_hw_connected();
    std::string trigger_profile_event(const std::string& rom, const std::string& event);

private:
    std::string ctx(const char* key, const char* fallback) const;
    void select_page(const std::string& tab_id);
    void refresh_lists();
    void mark(const char* what, const json& value = true);
    // The step's writes on the session's saves (DevSmokeRunner::step_write):
    // its game record (or its removal), the FX library record `record` (its
    // id the answer; throws as save_fx does), an FX library job, the
    // animation library as the memory holds it. `saved` hears a write that
    // went in.
    void write_game(RecordChange change, bool remove = false, std::function<void()> saved = nullptr);
    std::string write_fx(const json& record);
    void write_fx_job(FXLibrary::RecordWrite job, std::function<void()> saved);
    void write_animations(ReferenceLibraries& libs, std::function<void()> saved = nullptr);
    // Removes what earlier runs left; `removed` counts each removal once it
    // is in (a file at once, a record once written). The answer: the
    // removals it started. `handled`: the game keys and FX ids a clean-up
    // writes itself.
    int sweep_marked_leftovers(const std::shared_ptr<int>& removed, const std::set<std::string>& handled = {});

    TabHost& host_;
    DevSmokeRunner& runner_;
};

}  // namespace selftest
}  // namespace vx::app
