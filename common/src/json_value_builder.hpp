#pragma once
// The one builder of the library's values (as its SAX handler), with two
// differences from the library's own. Nesting deeper than MAX_JSON_DEPTH is
// refused: copying or comparing a value recurses once per level, so a hostile
// file nested far deeper than any real one could overflow the stack. And each
// object and array is made once its last member is read, at its final size:
// grown member by member, every object of a game database was reallocated and
// its keys copied at each doubling (a database of 10,000 records holds several
// hundred thousand small objects). Of a key given twice the later value
// stands in the place of the first, as with the library's reader.

#include <string>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::detail {

inline constexpr int MAX_JSON_DEPTH = 1000;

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

}  // namespace vx::detail
