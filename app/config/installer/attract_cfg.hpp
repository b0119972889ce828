#pragma once
// Byte-level edits of the front-end's attract.cfg.
//
// The file is never decoded: lines are byte strings that keep their own line
// ends, so bytes that are not valid UTF-8 and lines with another line end than
// the edit's pass through untouched. What the installer writes uses the edit's
// line end: CR LF when the file holds any CR LF, else LF.
//
// The front-end writes sections as an unindented header line followed by
// tab-indented settings and a blank line, e.g.
//
//   plugin<TAB>LEDBlinky
//   <TAB>enabled              yes
//   <TAB>param                command /opt/ledblinky/LEDBlinky.exe
//
// Our plug-in's block is written as
//
//   plugin<TAB>VexBridge
//   <TAB>enabled              yes
//   <TAB>param                command <dispatcher path>
//   <TAB>param                log_file <log path>
//   <TAB>param                trace_io yes
//   (empty line)

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::app {

using CfgLines = std::vector<std::string>;

// Splits after every LF, CR LF or lone CR; each line keeps its line end. The
// concatenation of the lines is the input again.
CfgLines split_lines_keep_ends(std::string_view text);

std::string join_lines(const CfgLines& lines);

// "\r\n" when the text holds any CR LF, else "\n".
std::string edit_line_end(std::string_view text);

struct CfgBlock {
    std::size_t begin = 0;  // header line
    std::size_t end = 0;    // one past the block's last line
};

// The plug-in block `name`: its header is the first line that, trimmed, begins
// with "plugin" and whose second word (blanks or tabs between words) is
// exactly `name`. It ends before the next line that, trimmed, begins with
// "plugin" and has two words or more, before the next section of any other
// kind (an unindented line that is not a setting of the block), or at the end.
std::optional<CfgBlock> _find_plugin_block(const CfgLines& lines, std::string_view name);

// "<TAB>enabled" padded to 21 columns, then "yes" or "no", then `eol`.
std::string enabled_line(bool enabled, std::string_view eol);

// Sets the block's first "enabled" setting to `enabled`, or inserts one right
// after the header when the block has none. Returns the block's new extent.
CfgBlock _set_enabled(CfgLines& lines, CfgBlock block, bool enabled, std::string_view eol);

// The six lines of our plug-in's block.
CfgLines vexbridge_block(std::string_view dispatch_path, std::string_view log_path, std::string_view eol);

// The whole install edit of attract.cfg: LEDBlinky switched off when present,
// our block replaced in place or appended after a blank line.
std::string install_vexbridge_block(std::string_view cfg_text, std::string_view dispatch_path,
                                    std::string_view log_path);

}  // namespace vx::app
