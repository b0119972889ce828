/*
 * Edits the text of attract.cfg in memory to switch LEDBlinky off and put the VexBridge block in;
 * reading and writing the file is left to the caller. The text is split into lines that keep their
 * ends, a block is found as a range of line indexes, and the lines are joined again after the
 * edit. Inserting or removing lines makes earlier ranges stale, so each search runs on the list as
 * the previous edit left it.
 */
#include "attract_cfg.hpp"

#include "vx/text.hpp"

namespace vx::app {

namespace {

constexpr std::string_view PLUGIN_WORD = "plugin";
constexpr std::size_t KEY_WIDTH = 21;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The words are views into the argument, so the caller must keep that string alive while it uses
// them. A run of blanks counts as one gap and yields no empty words.
std::vector<std::string_view> words_of(std::string_view trimmed) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < trimmed.size()) {
        while (i < trimmed.size() && is_blank(trimmed[i])) ++i;
        const std::size_t start = i;
        while (i < trimmed.size() && !is_blank(trimmed[i])) ++i;
        if (i > start) words.push_back(trimmed.substr(start, i - start));
    }
    return words;
}

bool ends_with_line_end(std::string_view line) {
    return !line.empty() && (line.back() == '\n' || line.back() == '\r');
}

// Tests the prefix only, so a word such as "plugins" passes too. Callers therefore also look at
// the words of the line.
bool is_plugin_header(std::string_view trimmed) { return trimmed.starts_with(PLUGIN_WORD); }

std::string padded_key(std::string_view key) {
    std::string out(key);
    // The width covers the key and its padding but not the leading tab: "param" gets 16 blanks and
    // "enabled" gets 14.
    if (out.size() < KEY_WIDTH) out.append(KEY_WIDTH - out.size(), ' ');
    return out;
}

std::string param_line(std::string_view name, std::string_view value, std::string_view eol) {
    std::string line = "\t" + padded_key("param");
    line.append(name);
    line += ' ';
    line.append(value);
    line.append(eol);
    return line;
}

// A header of another section: the front-end writes section lines unindented
// and their settings indented. An unindented "enabled"/"param" line is taken
// as a setting written by hand, not as a new section.
bool starts_other_section(std::string_view line) {
    const std::string trimmed = trim(line);
    // An empty line does not end a block, so the blank line after a section belongs to that
    // section. This test also has to precede the calls to front(), which need at least one
    // character or word.
    if (trimmed.empty() || is_blank(line.front())) return false;
    const auto words = words_of(trimmed);
    return !(words.front() == "enabled" || words.front() == "param");
}

}  // namespace

CfgLines split_lines_keep_ends(std::string_view text) {
    CfgLines lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            // Stepping over the LF keeps CR LF together as one line end; otherwise "a\r\n" would
            // split into two lines.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back(text.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    // A last line without a line end is kept as it is, and empty text gives no lines at all.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string join_lines(const CfgLines& lines) {
    std::string out;
    for (const auto& line : lines) out += line;
    return out;
}

std::string edit_line_end(std::string_view text) {
    return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

std::optional<CfgBlock> _find_plugin_block(const CfgLines& lines, std::string_view name) {
    std::optional<CfgBlock> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string trimmed = trim(lines[i]);
        if (!is_plugin_header(trimmed)) continue;
        const auto words = words_of(trimmed);
        if (words.size() >= 2 && words[1] == name) {
            found = CfgBlock{i, lines.size()};
            break;
        }
    }
    if (!found) return found;
    // The search starts after the header, which would otherwise end its own block at once. If
    // nothing ends the block, it keeps the end set above, the end of the file.
    for (std::size_t i = found->begin + 1; i < lines.size(); ++i) {
        const std::string trimmed = trim(lines[i]);
        // The first test also catches an indented plugin header, which starts_other_section passes
        // over because it looks at unindented lines only.
        if ((is_plugin_header(trimmed) && words_of(trimmed).size() >= 2) || starts_other_section(lines[i])) {
            found->end = i;
            break;
        }
    }
    return found;
}

std::string enabled_line(bool enabled, std::string_view eol) {
    std::string line = "\t" + padded_key("enabled") + (enabled ? "yes" : "no");
    line.append(eol);
    return line;
}

CfgBlock _set_enabled(CfgLines& lines, CfgBlock block, bool enabled, std::string_view eol) {
    for (std::size_t i = block.begin + 1; i < block.end; ++i) {
        std::string_view rest = lines[i];
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\f' ||
                                 rest.front() == '\v'))
            rest.remove_prefix(1);
        if (rest.starts_with("enabled")) {
            // The whole line is replaced, including its line end, so a last line that had none
            // gains one. The number of lines stays the same, and so does the block's extent.
            lines[i] = enabled_line(enabled, eol);
            return block;
        }
    }
    // A header on the file's last line has no line end of its own; without
    // one the inserted line would join it.
    if (!ends_with_line_end(lines[block.begin])) lines[block.begin].append(eol);
    // The insertion moves the following lines down by one, which is why the end of the block moves
    // too.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(block.begin + 1), enabled_line(enabled, eol));
    ++block.end;
    return block;
}

CfgLines vexbridge_block(std::string_view dispatch_path, std::string_view log_path, std::string_view eol) {
    CfgLines block;
    block.push_back("plugin\tVexBridge" + std::string(eol));
    block.push_back(enabled_line(true, eol));
    block.push_back(param_line("command", dispatch_path, eol));
    block.push_back(param_line("log_file", log_path, eol));
    block.push_back(param_line("trace_io", "yes", eol));
    // This line holds nothing but the line end and separates the block from the section after it.
    block.emplace_back(eol);
    return block;
}

std::string install_vexbridge_block(std::string_view cfg_text, std::string_view dispatch_path,
                                    std::string_view log_path) {
    const std::string eol = edit_line_end(cfg_text);
    CfgLines lines = split_lines_keep_ends(cfg_text);

    // This runs before the search for our own block, because it may insert a line and shift that
    // block. The returned extent is not needed, as the next search starts afresh.
    if (const auto blinky = _find_plugin_block(lines, "LEDBlinky")) _set_enabled(lines, *blinky, false, eol);

    const CfgLines block = vexbridge_block(dispatch_path, log_path, eol);
    if (const auto ours = _find_plugin_block(lines, "VexBridge")) {
        const auto first = lines.begin() + static_cast<std::ptrdiff_t>(ours->begin);
        const auto last = lines.begin() + static_cast<std::ptrdiff_t>(ours->end);
        // erase returns the place where the old block stood, and the new lines go in there. The
        // old block goes out with its trailing blank line and the new one brings its own, so
        // repeated installs do not pile up blank lines.
        lines.insert(lines.erase(first, last), block.begin(), block.end());
    } else {
        if (!lines.empty()) {
            std::string& tail = lines.back();
            // The last line is closed first, or our header would be joined to it. A blank line
            // follows only when the last line is not blank already, and an empty file gets
            // neither. The reference to the last line must not be used after the push_back, which
            // can move the strings.
            if (!ends_with_line_end(tail)) tail += eol;
            if (!trim(tail).empty()) lines.push_back(eol);
        }
        lines.insert(lines.end(), block.begin(), block.end());
    }
    return join_lines(lines);
}

}  // namespace vx::app
