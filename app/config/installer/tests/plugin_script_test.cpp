// The plug-in script is checked as text: no interpreter of the front-end's
// script language is packaged here. The checks hold it against the
// front-end's script bindings (names and argument counts), against the
// language's lexical rules, and its quoting against the two ways the
// front-end's command line is split.

#include "plugin_script.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string& script() { return vx::app::vexbridge_plugin_script(); }

// The script with comments, strings and character literals blanked out (same
// length), so that scans of the code do not trip over their contents.
// Returns nothing when a literal is left open or holds an invalid escape.
std::optional<std::string> code_only(const std::string& s, std::string* why) {
    std::string out = s;
    const std::string escapes = "tnrabfv0\\\"'x";
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') out[i++] = ' ';
            continue;
        }
        if (c == '"' || c == '\'') {
            const size_t open = i;
            for (++i; i < s.size() && s[i] != c; ++i) {
                if (s[i] == '\n') break;
                if (s[i] == '\\') {
                    if (i + 1 >= s.size() || escapes.find(s[i + 1]) == std::string::npos) {
                        *why = "invalid escape at " + std::to_string(i);
                        return std::nullopt;
                    }
                    out[i] = ' ';
                    ++i;
                }
                out[i] = ' ';
            }
            if (i >= s.size() || s[i] != c) {
                *why = "literal opened at " + std::to_string(open) + " is not closed";
                return std::nullopt;
            }
            if (c == '\'' && i - open != 2 && !(i - open == 3 && s[open + 1] == '\\')) {
                *why = "character literal of more than one character at " + std::to_string(open);
                return std::nullopt;
            }
        }
    }
    return out;
}

const std::string& code() {
    static const std::string text = [] {
        std::string why;
        auto c = code_only(script(), &why);
        EXPECT_TRUE(c.has_value()) << why;
        return c.value_or(std::string());
    }();
    return text;
}

// Number of arguments of the call whose "(" is at `open` in the code.
int argument_count(const std::string& c, size_t open) {
    int depth = 0, args = 0;
    bool any = false;
    for (size_t i = open; i < c.size(); ++i) {
        const char ch = c[i];
        if (ch == '(' || ch == '[' || ch == '{') {
            if (depth++ == 0) continue;
        } else if (ch == ')' || ch == ']' || ch == '}') {
            if (--depth == 0) return any ? args + 1 : 0;
        } else if (ch == ',' && depth == 1) {
            ++args;
        }
        if (depth >= 1 && !std::isspace(static_cast<unsigned char>(ch))) any = true;
    }
    return -1;
}

// The text of the member function `name` of the plug-in class, header to
// closing brace.
std::string member(const std::string& name) {
    const std::string& c = code();
    const auto at = c.find("function " + name + "(");
    EXPECT_NE(at, std::string::npos) << name;
    if (at == std::string::npos) return {};
    const auto open = c.find('{', at);
    int depth = 0;
    for (size_t i = open; i < c.size(); ++i) {
        if (c[i] == '{') ++depth;
        if (c[i] == '}' && --depth == 0) return script().substr(at, i + 1 - at);
    }
    return {};
}

TEST(PluginScript, SettingsAndDefaultsAsTheFrontEndReadsThem) {
    const std::string& s = script();
    EXPECT_EQ(s.find('\r'), std::string::npos);
    for (unsigned char c : s) EXPECT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) << int(c);

    for (const char* needle : {
             "VexBridge - Vexilon Bridge for Attract-Mode\n",
             "Calls CuevaneV2.exe for Attract-Mode transitions",
             "class UserConfig </ help=\"VexBridge - Vexilon Bridge for Attract-Mode\" />",
             "</ label=\"Command\", help=\"Path to CuevaneV2.exe\", order=1 />\n"
             "\tcommand = \"F:\\\\Arcade\\\\Vexilon\\\\CuevaneV2.exe\";",
             "</ label=\"Log File\", help=\"Cuevane log file path (debug).\", order=2 />\n"
             "\tlog_file = \"F:\\\\Arcade\\\\Vexilon\\\\data\\\\logs\\\\cuevane-io.log\";",
             "</ label=\"Trace IO\", help=\"Enable --trace-io on every call (debug).\", order=3 />\n"
             "\ttrace_io = \"yes\";",
             "\"F:\\\\Arcade\\\\Vexilon\\\\data\\\\logs\\\\vexbridge-plugin.log\"",
             "fe.plugin[ \"VexBridge\" ] <- VexBridge();",
             "fe.add_transition_callback( this, \"on_transition\" );",
             "log( \"INIT\" );",
             "log( \"DISPATCH exe=\" + program + \" args=\" + full );",
         })
        EXPECT_NE(s.find(needle), std::string::npos) << needle;
}

// The front-end's script bindings the plug-in may use, with the argument
// counts they accept (-1: a value, not a call).
TEST(PluginScript, EveryFrontEndNameItUsesIsBound) {
    const std::map<std::string, std::pair<int, int>> bound = {
        {"fe.get_config", {0, 0}},       {"fe.add_transition_callback", {1, 2}},
        {"fe.game_info", {1, 3}},        {"fe.plugin_command_bg", {2, 2}},
        {"fe.plugin_command", {2, 4}},   {"fe.list.display_index", {-1, -1}},
        {"fe.plugin", {-1, -1}},         {"fe.nv", {-1, -1}},
    };
    const std::map<std::string, std::set<std::string>> enums = {
        {"Transition",
         {"StartLayout", "EndLayout", "ToNewSelection", "FromOldSelection", "ToGame", "FromGame", "ToNewList",
          "EndNavigation", "ShowOverlay", "HideOverlay", "NewSelOverlay", "ChangedTag"}},
        {"FromTo", {"NoValue", "ScreenSaver", "Frontend"}},
        {"Info", {"Name", "Title", "Emulator", "CloneOf", "Year", "Manufacturer", "Category", "Players", "System"}},
    };
    const std::string& c = code();
    int uses = 0;
    static const std::regex fe_use(R"(\bfe(\.[A-Za-z_]+)+)");
    for (std::sregex_iterator it(c.begin(), c.end(), fe_use), end; it != end; ++it) {
        ++uses;
        const std::string name = it->str();
        const auto entry = bound.find(name);
        ASSERT_NE(entry, bound.end()) << name;
        size_t after = it->position() + it->length();
        while (after < c.size() && c[after] == ' ') ++after;
        const bool call = after < c.size() && c[after] == '(';
        if (entry->second.first < 0) {
            EXPECT_FALSE(call) << name;
            continue;
        }
        ASSERT_TRUE(call) << name;
        const int n = argument_count(c, after);
        EXPECT_GE(n, entry->second.first) << name;
        EXPECT_LE(n, entry->second.second) << name;
    }
    EXPECT_GT(uses, 10);
    static const std::regex enum_use(R"(\b(Transition|FromTo|Info)\.([A-Za-z_]+))");
    for (std::sregex_iterator it(c.begin(), c.end(), enum_use), end; it != end; ++it)
        EXPECT_EQ(enums.at((*it)[1]).count((*it)[2]), 1u) << it->str();
    // The front-end's globals it reads, each inside a try.
    for (const char* global : {"OS", "ScreenSaverActive", "IntroActive"}) {
        const auto at = script().find(std::string("try { return ") + global);
        EXPECT_NE(at, std::string::npos) << global;
    }
}

TEST(PluginScript, LexicallyValidAndEveryCallNamesAMember) {
    std::string why;
    ASSERT_TRUE(code_only(script(), &why)) << why;
    const std::string& c = code();
    std::vector<char> stack;
    for (size_t i = 0; i < c.size(); ++i) {
        const char ch = c[i];
        if (ch == '(' || ch == '[' || ch == '{') stack.push_back(ch);
        if (ch == ')' || ch == ']' || ch == '}') {
            ASSERT_FALSE(stack.empty()) << "closing " << ch << " at " << i;
            const char open = stack.back();
            stack.pop_back();
            EXPECT_EQ(open, ch == ')' ? '(' : ch == ']' ? '[' : '{') << "at " << i;
        }
    }
    EXPECT_TRUE(stack.empty());

    // Bare calls inside the plug-in class are its own member functions, the
    // language's keywords or its built-in file().
    const auto cls = c.find("class VexBridge");
    ASSERT_NE(cls, std::string::npos);
    const std::string body = c.substr(cls, c.find("fe.plugin[") - cls);
    std::set<std::string> members;
    static const std::regex def(R"(\bfunction\s+([A-Za-z_]\w*)\s*\()");
    for (std::sregex_iterator it(body.begin(), body.end(), def), end; it != end; ++it) members.insert((*it)[1]);
    const std::set<std::string> allowed = {"if",    "for",   "foreach", "while",       "switch", "catch",
                                           "return", "file", "function", "constructor"};
    static const std::regex call(R"((^|[^.\w])([A-Za-z_]\w*)\s*\()");
    int calls = 0;
    for (std::sregex_iterator it(body.begin(), body.end(), call), end; it != end; ++it) {
        const std::string name = (*it)[2];
        if (allowed.count(name)) continue;
        ++calls;
        EXPECT_EQ(members.count(name), 1u) << name << " is called but not a member";
    }
    EXPECT_GT(calls, 20);

    // The transition callback returns a boolean on every path.
    const std::string cb = member("on_transition");
    static const std::regex ret(R"(\breturn\b([^;]*);)");
    int returns = 0;
    for (std::sregex_iterator it(cb.begin(), cb.end(), ret), end; it != end; ++it) {
        ++returns;
        const std::string value = std::regex_replace(std::string((*it)[1]), std::regex(R"(\s)"), "");
        EXPECT_TRUE(value == "false" || value == "true") << it->str();
    }
    EXPECT_GE(returns, 3);
    EXPECT_NE(cb.rfind("return false;\n\t}"), std::string::npos);
}

// Which event each transition sends, read from the callback's text.
TEST(PluginScript, EventsAtTheRightTransitionsOnly) {
    EXPECT_EQ(script().find("GAME_QUIT\""), std::string::npos);
    // Nothing from the constructor: it runs again at every layout load.
    const std::string ctor = script().substr(script().find("constructor()"), 300);
    EXPECT_EQ(ctor.substr(0, ctor.find("\n\t}")).find("dispatch"), std::string::npos);

    const std::string cb = member("on_transition");
    const auto quit = cb.find("ttype == Transition.EndLayout && var == FromTo.Frontend");
    const auto intro = cb.find("if ( intro_active() )");
    const auto saver = cb.find("if ( screen_saver_active() )");
    // Quitting comes first, ahead of the intro and screen-saver gates.
    ASSERT_NE(quit, std::string::npos);
    EXPECT_LT(quit, intro);
    EXPECT_LT(intro, saver);
    EXPECT_NE(cb.substr(quit, intro - quit).find("dispatch_event( \"FE_QUIT\" )"), std::string::npos);

    auto section = [&](const std::string& label) {
        const auto at = cb.find("case " + label + ":");
        EXPECT_NE(at, std::string::npos) << label;
        return at == std::string::npos ? std::string() : cb.substr(at, cb.find("break;", at) - at);
    };
    const std::string start = section("Transition.StartLayout");
    EXPECT_NE(start.find("var == FromTo.Frontend || is_start_pending()"), std::string::npos);
    EXPECT_LT(start.find("FE_START"), start.find("var == FromTo.ScreenSaver"));
    EXPECT_NE(start.find("SCREENSAVER_STOP"), std::string::npos);
    EXPECT_EQ(start.find("LIST_CHANGE"), std::string::npos);
    EXPECT_NE(section("Transition.EndLayout").find("SCREENSAVER_START"), std::string::npos);
    EXPECT_NE(section("Transition.ToGame").find("GAME_START"), std::string::npos);
    // The list's lights follow the game after the move, never the one left.
    const std::string lists = section("Transition.FromGame");
    EXPECT_NE(lists.find("case Transition.ToNewList:"), std::string::npos);
    EXPECT_NE(lists.find("case Transition.FromOldSelection:"), std::string::npos);
    EXPECT_NE(lists.find("list_change();"), std::string::npos);
    EXPECT_EQ(cb.find("ToNewSelection"), std::string::npos);
    EXPECT_EQ(script().find("FE_START"), script().rfind("FE_START"));
}

// A displays menu with a layout of its own starts as a front-end start each
// time it is shown: the start is sent on the first of them only, and only a
// quit makes it due again.
TEST(PluginScript, FrontEndStartIsSentOncePerRun) {
    EXPECT_NE(member("start_sent").find("remember( \"vexbridge_start_sent\", value );"), std::string::npos);
    EXPECT_NE(member("was_start_sent").find("return remembered( \"vexbridge_start_sent\" );"), std::string::npos);
    EXPECT_NE(member("remember").find("fe.nv[ key ] <- value;"), std::string::npos);
    EXPECT_NE(member("remembered").find("( key in fe.nv ) && fe.nv[ key ] == true"), std::string::npos);

    const std::string cb = member("on_transition");
    const auto start_case = cb.find("case Transition.StartLayout:");
    ASSERT_NE(start_case, std::string::npos);
    const std::string start = cb.substr(start_case, cb.find("break;", start_case) - start_case);
    const auto guard = start.find("if ( !was_start_sent() )");
    ASSERT_NE(guard, std::string::npos) << start;
    const auto mark = start.find("start_sent( true );", guard);
    const auto send = start.find("dispatch_event( \"FE_START\" );", guard);
    ASSERT_NE(mark, std::string::npos);
    ASSERT_NE(send, std::string::npos);
    // Marked before the send, inside the guard's own block.
    EXPECT_LT(mark, send);
    EXPECT_EQ(start.substr(guard, send - guard).find('}'), std::string::npos);

    // A front-end start during the intro leaves the start due only when none was sent.
    const auto intro = cb.find("if ( intro_active() )");
    const std::string intro_block = cb.substr(intro, cb.find("return false;", intro) - intro);
    EXPECT_NE(intro_block.find("var == FromTo.Frontend && !was_start_sent()"), std::string::npos) << intro_block;
    // The quit makes the next run's start due.
    const auto quit = cb.find("ttype == Transition.EndLayout && var == FromTo.Frontend");
    const std::string quit_block = cb.substr(quit, intro - quit);
    EXPECT_LT(quit_block.find("start_sent( false );"), quit_block.find("dispatch_event( \"FE_QUIT\" )"));
}

TEST(PluginScript, DispatchLogsFailedStartsAndSkipsAnEmptyCommand) {
    const std::string d = member("dispatch");
    EXPECT_LT(d.find("if ( exe == null || exe == \"\" )"), d.find("plugin_command_bg"));
    EXPECT_NE(d.find("started = fe.plugin_command_bg( program, full );"), std::string::npos);
    EXPECT_LT(d.find("if ( started )"), d.find("fe.plugin_command( program, full )"));
    EXPECT_NE(d.find("log( \"DISPATCH failed: \" + program );"), std::string::npos);
    // The dispatcher path is quoted on Windows, where a blank would split it.
    EXPECT_NE(d.find("local program = windows ? quote_windows( exe ) : exe;"), std::string::npos);
    // Off Windows the own log sits beside the configured log file, or nowhere.
    const std::string own = member("own_log_path");
    EXPECT_LT(own.find("if ( windows )"), own.find("vexbridge-plugin.log\";"));
    EXPECT_NE(own.find("return log_file.slice( 0, cut + 1 ) + \"vexbridge-plugin.log\";"), std::string::npos);
}

// ---------------------------------------------------------------- quoting
// The two quoting rules as the script's quote_windows and quote_shell
// spell them (the texts are pinned below), checked by splitting what they
// produce the way the dispatcher's C runtime and the front-end's shell-word
// reading do.

std::string quote_windows(const std::string& text) {
    std::string out = "\"";
    int slashes = 0;
    for (char c : text) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') out += std::string(slashes * 2 + 1, '\\') + "\"";
        else out += std::string(slashes, '\\') + c;
        slashes = 0;
    }
    return out + std::string(slashes * 2, '\\') + "\"";
}

std::string quote_shell(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The C runtime's command-line splitting (arguments after the program name).
std::vector<std::string> split_windows(const std::string& line) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') ++slashes, ++i;
            if (i < line.size() && line[i] == '"') {
                arg.append(slashes / 2, '\\');
                if (slashes % 2) {
                    arg += '"';
                    ++i;
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg.append(slashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

// Shell word splitting; `expanded` is set where a "$" or a backtick stands
// outside single quotes (the shell would expand or run it).
std::vector<std::string> split_shell(const std::string& line, bool& expanded) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\'') {
            in_word = true;
            for (++i; i < line.size() && line[i] != '\''; ++i) word += line[i];
        } else if (c == '"') {
            in_word = true;
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '$' || line[i] == '`') expanded = true;
                if (line[i] == '\\' && i + 1 < line.size() && std::string("$`\"\\").find(line[i + 1]) != std::string::npos)
                    ++i;
                word += line[i];
            }
        } else if (c == '\\' && i + 1 < line.size()) {
            in_word = true;
            word += line[++i];
        } else if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            if (c == '$' || c == '`') expanded = true;
            in_word = true;
            word += c;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

TEST(PluginScript, NamesStayOneArgumentUnderBothSplittingRules) {
    // The script's functions are the ones mirrored above.
    EXPECT_NE(member("quote_windows").find("out += repeat_text( \"\\\\\", slashes * 2 + 1 ) + \"\\\"\";"),
              std::string::npos);
    EXPECT_NE(member("quote_windows").find("return out + repeat_text( \"\\\\\", slashes * 2 ) + \"\\\"\";"),
              std::string::npos);
    EXPECT_NE(member("quote_shell").find("if ( c == '\\'' )\n\t\t\t\tout += \"'\\\\''\";"), std::string::npos);
    EXPECT_NE(member("quote").find("return windows ? quote_windows( text ) : quote_shell( text );"),
              std::string::npos);
    EXPECT_NE(member("word").find("return windows ? text : quote_shell( text );"), std::string::npos);

    const std::vector<std::string> names = {
        "Street Fighter II", "He said \"hi\"", "back\\slash", "trailing\\", "two\\\\\"x", "$HOME",
        "$(touch pwned)",    "`id`",           "it's",        "  blanks  ", "",          "C:\\Games\\Pac Man\\",
        "a\"b\\\"c",         "tab\there"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::vector<std::string> want = {name, "--event", "GAME_START", "--system", "MAME \"x\" $USER"};
        std::string win = quote_windows(name) + " --event GAME_START --system " + quote_windows(want[4]);
        EXPECT_EQ(split_windows(win), want) << win;
        bool expanded = false;
        std::string sh = quote_shell(name) + " " + quote_shell("--event") + " " + quote_shell("GAME_START") + " " +
                         quote_shell("--system") + " " + quote_shell(want[4]);
        EXPECT_EQ(split_shell(sh, expanded), want) << sh;
        EXPECT_FALSE(expanded) << sh;
    }
    // The old form (double quotes off Windows) let the shell expand names.
    bool expanded = false;
    split_shell(quote_windows("$HOME"), expanded);
    EXPECT_TRUE(expanded);
}

}  // namespace
