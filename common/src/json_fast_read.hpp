#pragma once
// Building the library's values, and the quick reader of the game database.
//
// Values are built as the library's own reader builds them, with two
// differences. Nesting deeper than MAX_JSON_DEPTH is refused: copying or
// comparing a value recurses once per level, so a hostile file nested far
// deeper than any real one could overflow the stack. And each object and
// array is made once its last member is read, at its final size: grown
// member by member, every object of a game database was reallocated and its
// keys copied at each doubling (a database of 10,000 records holds several
// hundred thousand small objects). Of a key given twice the later value
// stands in the place of the first, as with the library's reader.

#include <string>
#include <string_view>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::detail {

inline constexpr int MAX_JSON_DEPTH = 1000;

// The library's reader hands its values to this builder (as a SAX handler),
// and so does the quick reader below.
class ValueBuilder {
public:
    // `outer`: the levels already open around what is built here.
    explicit ValueBuilder(int outer = 0) : outer_(static_cast<std::size_t>(outer)) {}

    void add(json&& v);  // to the innermost open object or array, else as the value built
    // The value built (once no object or array is left open).
    json take() { return std::move(built_); }

    bool null() { return added(json(nullptr)); }
    bool boolean(bool v) { return added(json(v)); }
    bool number_integer(json::number_integer_t v) { return added(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return added(json(v)); }
    bool number_float(json::number_float_t v, const std::string&) { return added(json(v)); }
    bool string(std::string& v) { return added(json(std::move(v))); }
    bool binary(json::binary_t& v) { return added(json::binary(std::move(v))); }
    bool start_object(std::size_t = 0) { return open(); }  // throws std::runtime_error past MAX_JSON_DEPTH
    bool key(std::string& k) {
        keys_.push_back(std::move(k));
        return true;
    }
    bool end_object();
    bool start_array(std::size_t = 0) { return open(); }
    bool end_array();
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& ex) {
        throw ex;
    }

private:
    struct Open {
        std::size_t values_from;
        std::size_t keys_from;
    };
    bool added(json&& v) {
        add(std::move(v));
        return true;
    }
    bool open();
    std::size_t outer_;
    std::vector<Open> opens_;
    std::vector<json> values_;        // members of the open objects and arrays, innermost last
    std::vector<std::string> keys_;   // the open objects' keys, as many as their values
    json built_;
};

// The game database read straight from its text (one byte-order mark at its
// start skipped), into the value the library's reader builds, with the text
// of each member as the file holds it where that text is the member's file
// form one level deep at `indent` (what append_file_form(out, value, indent,
// 1) writes), else an empty view: the catalogue then writes those records
// from the file's own text. A text at least PART_BYTES long is read in parts
// at once. False when the text is not an object, is an empty one, or is
// anything the library would refuse: the library's reader then reads it (for
// its error texts).
// `kept`, when given, says what `out` holds of each member whose text is
// kept (see load_json_object_file).
bool fast_read_json_object(std::string_view text, int indent, json& out, std::vector<std::string_view>& forms,
                           const KeptOfMember& kept = {});

}  // namespace vx::detail
