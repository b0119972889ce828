/*
 * Turns an optional JSON theme file into colours and fonts, with a fallback at every step. The
 * file path is resolved, the file loaded, one application's section cut out, and its global
 * colours written over the shared COLORS; load_process_theme runs this chain once per process. The
 * tab lookups keep no state: they search the section they are handed and pass what they find
 * through the same value checks. Windows should therefore read COLORS only after
 * load_process_theme has run.
 */
#include "vx_theme.hpp"

#include <cctype>
#include <limits>

#include "vx/app_paths.hpp"
#include "vx/number_text.hpp"
#include "vx/text.hpp"

namespace vx::app {

const Palette& builtin_colors() {
    // Built on the first call, so the initialiser of COLORS below gets a complete map.
    static const Palette colors{
        {"BG", "#121212"},          {"SURFACE", "#1E1E1E"},       {"SURFACE_LIGHT", "#2C2C2C"},
        {"SEARCH_BG", "#E8FFE8"},   {"SEARCH_BORDER", "#8FCB8F"}, {"SEARCH_FG", "#102410"},
        {"P1", "#00E5FF"},          {"P2", "#FF0055"},            {"SYS", "#FFD700"},
        {"FX", "#BC13FE"},          {"TEXT", "#FFFFFF"},          {"TEXT_DIM", "#888888"},
        {"SUCCESS", "#00C853"},     {"DANGER", "#D50000"},        {"TAB_BLUE", "#2196F3"},
        {"TAB_GREEN", "#00C853"},   {"DB", "#FF9800"},            {"CHARCOAL", "#1A1A1A"},
        {"SCROLLBAR_LIGHT", "#3A3A3A"},
    };
    return colors;
}

// A copy, so theme colours never reach the built-in values, which load_process_theme needs for its
// reset.
Palette COLORS = builtin_colors();

std::string color(const std::string& key) {
    // Uses find because operator[] would add the unknown name, and the names present in a palette
    // decide which ones a theme may set.
    auto it = COLORS.find(key);
    return it == COLORS.end() ? std::string("#000000") : it->second;
}

std::filesystem::path resolve_theme_path() {
    ensure_runtime_dirs();
    const std::string given = trim(env_or("VX_THEME"));
    if (given.empty()) return theme_file();
    std::filesystem::path p(given);
    if (p.is_absolute()) return p;
    // Relative to the folder of the default theme file, not to the working directory;
    // "looks/dark.json" becomes looks/dark.json in the config folder. The normalising works on the
    // text alone and does not need the file to exist.
    return std::filesystem::absolute(theme_file().parent_path() / p).lexically_normal();
}

std::pair<json, std::filesystem::path> load_theme_json(std::optional<std::filesystem::path> path) {
    std::filesystem::path used;
    try {
        used = path ? *path : resolve_theme_path();
    } catch (...) {
        // If resolving the path throws, `used` has not been assigned and the returned path is
        // empty.
        return {json::object(), used};
    }
    JsonLoad loaded = _safe_load_json(used);
    if (!loaded.ok || !loaded.value.is_object()) return {json::object(), used};
    return {std::move(loaded.value), used};
}

// Returns a copy, so the section outlives `theme`; load_process_theme relies on this when it
// passes a temporary. A missing or non-object level gives an empty object.
json get_app_theme(const json& theme, const std::string& app_id) {
    if (!theme.is_object()) return json::object();
    auto apps = theme.find("apps");
    if (apps == theme.end() || !apps->is_object()) return json::object();
    auto section = apps->find(app_id);
    if (section == apps->end() || !section->is_object()) return json::object();
    return *section;
}

std::optional<std::string> theme_color_value(const json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string text = trim(value.get<std::string>());
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    // The cast matters because isxdigit is undefined for negative values, which bytes of non-ASCII
    // text can be where char is signed.
    for (std::size_t i = 1; i < text.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    return text;
}

namespace {

std::optional<int> whole_number(const std::string& text) {
    // Digits with an optional sign only: no blanks around them.
    if (text.empty() || trim_view(text).size() != text.size()) return std::nullopt;
    const auto v = read_whole(text);
    // The range is checked before narrowing, so 3000000000 gives nothing instead of a wrapped
    // number.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*v);
}

// The result points into `app_section` and is valid only while that object lives unchanged. Null
// means the key was not found; a JSON null stored under the key still gives a pointer, and the
// value checks reject it.
const json* tab_value(const json& app_section, const std::string& tab_id, const std::string& key) {
    if (!app_section.is_object()) return nullptr;
    auto tabs = app_section.find("tabs");
    if (tabs == app_section.end() || !tabs->is_object()) return nullptr;
    auto tab = tabs->find(tab_id);
    if (tab == tabs->end() || !tab->is_object()) return nullptr;
    auto v = tab->find(key);
    if (v == tab->end()) return nullptr;
    return &*v;
}

}  // namespace

std::optional<FontSpec> theme_font_value(const json& value) {
    if (value.is_array()) {
        // Used as given: family, then size, then style words.
        if (value.empty() || !value[0].is_string() || trim(value[0].get<std::string>()).empty()) return std::nullopt;
        FontSpec spec;
        // The family keeps its blanks in the list form; trimming above only tests for emptiness.
        spec.family = value[0].get<std::string>();
        std::vector<std::string> style;
        for (std::size_t i = 1; i < value.size(); ++i) {
            const json& part = value[i];
            // The second element can only be a size, as a whole number or as text such as "9";
            // anything else leaves the size unset. Later elements that are not text are skipped,
            // so ["Consolas", "9", "bold", 5] gives size 9 and style "bold".
            if (i == 1 && part.is_number_integer()) {
                spec.size = part.get<int>();
            } else if (i == 1 && part.is_string() && whole_number(trim(part.get<std::string>()))) {
                spec.size = whole_number(trim(part.get<std::string>()));
            } else if (i >= 2 && part.is_string()) {
                style.push_back(part.get<std::string>());
            }
        }
        spec.style = join(style, " ");
        return spec;
    }
    if (!value.is_string()) return std::nullopt;
    std::vector<std::string> parts;
    for (const auto& raw : split(value.get<std::string>(), ',')) {
        std::string part = trim(raw);
        if (!part.empty()) parts.push_back(std::move(part));
    }
    if (parts.empty()) return std::nullopt;
    FontSpec spec;
    spec.family = parts[0];
    // The second part is used up as the size even when it is no number: "Segoe UI, bold" gives
    // neither size nor style.
    if (parts.size() >= 2) spec.size = whole_number(parts[1]);
    if (parts.size() >= 3) spec.style = join(std::vector<std::string>(parts.begin() + 2, parts.end()), " ");
    return spec;
}

// Overwrites values of names already present and adds none. It starts from the palette's current
// values, so a second theme would lie over the first.
void apply_global_colors_inplace(Palette& palette, const json& app_section) {
    if (!app_section.is_object()) return;
    auto global = app_section.find("global");
    if (global == app_section.end() || !global->is_object()) return;
    for (auto it = global->begin(); it != global->end(); ++it) {
        auto entry = palette.find(it.key());
        if (entry == palette.end()) continue;
        if (auto c = theme_color_value(it.value())) entry->second = *c;
    }
}

std::string tab_theme_color(const json& app_section, const std::string& tab_id, const std::string& key,
                            const std::string& fallback) {
    if (const json* v = tab_value(app_section, tab_id, key))
        if (auto c = theme_color_value(*v)) return *c;
    // Reached both for a missing key and for a value of the wrong form; the fallback itself is not
    // checked.
    return fallback;
}

FontSpec tab_theme_font(const json& app_section, const std::string& tab_id, const std::string& key,
                        const FontSpec& fallback) {
    if (const json* v = tab_value(app_section, tab_id, key))
        if (auto f = theme_font_value(*v)) return *f;
    return fallback;
}

const json& load_process_theme(const std::string& app_id) {
    // The static runs the lambda on the first call only, so that call's `app_id` decides the
    // section; later calls get the same one whatever they pass.
    static const json section = [&] {
        try {
            json s = get_app_theme(load_theme_json().first, app_id);
            apply_global_colors_inplace(COLORS, s);
            return s;
        } catch (...) {
            // The exception may come after some colours were replaced, so the whole palette is
            // reset. Catching it here also completes the static, so the load is not tried again.
            COLORS = builtin_colors();
            return json(json::object());
        }
    }();
    return section;
}

}  // namespace vx::app
