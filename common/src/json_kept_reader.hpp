#pragma once
// A reader of one member's value for the library's SAX parser that builds
// only the parts asked for (JsonParts) and, beside that, writes the value's
// file form from what it reads, so that whether the text read is its file
// form is known without the whole value. What it skips is read by the
// library all the same (its errors stand) but nothing of it is made.

#include <string>
#include <string_view>
#include <vector>

#include "json_value_builder.hpp"
#include "vx/json_io.hpp"

namespace vx::detail {

class KeptPartsReader {
public:
    // `written` is a buffer the caller keeps between members; `level` the
    // value's depth in the file (its file form is written at that level).
    KeptPartsReader(const JsonParts& parts, int indent, int level, std::string& written);

    // Whether the text read is the value's file form (no key given twice in
    // an object, every number and text as the writer writes it).
    bool is_file_form(std::string_view text) const { return !differs_ && written_ == text; }
    // The parts built (once the value is read).
    json take() { return built_.take(); }

    bool null() { return scalar(json(nullptr)); }
    bool boolean(bool v) { return scalar(json(v)); }
    bool number_integer(json::number_integer_t v) { return scalar(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar(json(v)); }
    bool number_float(json::number_float_t v, const std::string&) { return scalar(json(v)); }
    bool string(std::string& v);
    bool binary(json::binary_t& v) { return scalar(json::binary(std::move(v))); }
    bool start_object(std::size_t = 0) { return open(true); }  // throws std::runtime_error past MAX_JSON_DEPTH
    bool key(std::string& k);
    bool end_object() { return close(); }
    bool start_array(std::size_t = 0) { return open(false); }
    bool end_array() { return close(); }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& ex) {
        throw ex;
    }

private:
    // How the value about to be read is built: skipped, whole, or as the
    // parts `members` names (first_key: its first key alone).
    struct Spec {
        enum class How { skip, whole, parts, first_key } how = How::skip;
        const std::vector<JsonParts::Member>* members = nullptr;
    };
    struct Frame {
        bool object;
        Spec spec;             // of this object or array
        std::size_t count = 0;  // members or items read
        std::size_t keys_from = 0;
    };
    Spec next_spec() const;
    void before_value();
    void line(std::size_t level);
    bool scalar(json&& v);
    bool open(bool object);
    bool close();

    int indent_;
    std::size_t level_;
    std::string& written_;
    bool differs_ = false;
    Spec root_;
    Spec next_;  // set by the key of an object's member
    std::vector<Frame> frames_;
    std::vector<std::string> keys_;  // the keys of the open objects (kept allocated)
    std::size_t key_count_ = 0;
    ValueBuilder built_;
};

}  // namespace vx::detail
