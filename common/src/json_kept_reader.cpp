/*
 * Receives the parse events of one value and does two things with them at once: it builds only the
 * parts asked for, and it writes the file form of the whole value, so the source text can be
 * compared with it. A stack of frames records for each open container how it is to be built. Once
 * a key repeats, the writing stops for good while the building goes on.
 */
#include "json_kept_reader.hpp"

#include <stdexcept>

#include "vx/json_file_form.hpp"

namespace vx::detail {

// Both the parts and the string are used by reference throughout the parse, so they must outlive
// the reader.
KeptPartsReader::KeptPartsReader(const JsonParts& parts, int indent, int level, std::string& written)
    : indent_(indent), level_(static_cast<std::size_t>(level)), written_(written), built_(level) {
    written_.clear();
    root_ = {Spec::How::parts, &parts.members};
}

// In an object the choice was made by the key just read; the items of an array share the array's
// own.
KeptPartsReader::Spec KeptPartsReader::next_spec() const {
    if (frames_.empty()) return root_;
    const Frame& top = frames_.back();
    return top.object ? next_ : top.spec;
}

void KeptPartsReader::line(std::size_t level) {
    written_.push_back('\n');
    written_.append(level * static_cast<std::size_t>(indent_), ' ');
}

// The separator and line break before an item of an array (an object's
// member has them written before its key).
void KeptPartsReader::before_value() {
    if (differs_ || frames_.empty() || frames_.back().object) return;
    Frame& top = frames_.back();
    if (top.count++ > 0) written_.push_back(',');
    line(level_ + frames_.size());
}

bool KeptPartsReader::scalar(json&& v) {
    before_value();
    if (!differs_) append_file_form(written_, v, indent_, static_cast<int>(level_ + frames_.size()));
    // A value that is not an object is built whole wherever it stands.
    if (next_spec().how != Spec::How::skip) built_.add(std::move(v));
    return true;
}

bool KeptPartsReader::string(std::string& v) {
    before_value();
    // Written before the builder gets it, because the builder moves the text out of v.
    if (!differs_) append_file_form_key(written_, v);
    if (next_spec().how != Spec::How::skip) built_.string(v);
    return true;
}

bool KeptPartsReader::open(bool object) {
    // The builder's own depth check is not enough, as it never hears of skipped containers.
    if (level_ + frames_.size() >= static_cast<std::size_t>(MAX_JSON_DEPTH))
        throw std::runtime_error("JSON nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
    before_value();
    if (!differs_) written_.push_back(object ? '{' : '[');
    // Must be read before the new frame is pushed, while the top frame is still the parent.
    Spec spec = next_spec();
    // Only an object is built in parts; an array is built whole.
    if (!object && spec.how != Spec::How::skip) spec = {Spec::How::whole, nullptr};
    if (spec.how != Spec::How::skip) object ? built_.start_object() : built_.start_array();
    frames_.push_back({object, spec, 0, key_count_});
    next_ = {};
    return true;
}

bool KeptPartsReader::key(std::string& k) {
    Frame& top = frames_.back();
    if (!differs_) {
        // A key given twice is read as one member: the text is not the
        // value's file form.
        for (std::size_t i = top.keys_from; i < key_count_; ++i)
            if (keys_[i] == k) differs_ = true;
    }
    if (!differs_) {
        // Slots past the count are leftovers of closed objects, reused to save allocations.
        if (key_count_ < keys_.size()) keys_[key_count_].assign(k);
        else keys_.push_back(k);
        ++key_count_;
        if (top.count > 0) written_.push_back(',');
        line(level_ + frames_.size());
        append_file_form_key(written_, k);
        written_ += ": ";
    }
    // Counted even after the writing has stopped, since the first-key choice depends on it.
    const bool first = top.count++ == 0;
    next_ = {};
    switch (top.spec.how) {
    case Spec::How::skip: break;
    case Spec::How::whole:
        next_ = {Spec::How::whole, nullptr};
        built_.key(k);
        break;
    case Spec::How::first_key:
        // The first key is stored with null and its real value skipped, which still tells an empty
        // object from a filled one: {"a": 5, "b": 6} becomes {"a": null}.
        if (first) {
            built_.key(k);
            built_.null();
        }
        break;
    case Spec::How::parts:
        for (const JsonParts::Member& m : *top.spec.members) {
            // A member that was not asked for never passes its key to the builder, which needs as
            // many keys as values.
            if (m.key != k) continue;
            using B = JsonParts::Build;
            next_ = m.build == B::whole   ? Spec{Spec::How::whole, nullptr}
                    : m.build == B::parts ? Spec{Spec::How::parts, &m.members}
                                          : Spec{Spec::How::first_key, nullptr};
            built_.key(k);
            break;
        }
        break;
    }
    return true;
}

bool KeptPartsReader::close() {
    const Frame top = frames_.back();
    frames_.pop_back();
    // Forgets the closed object's keys, so the parent's are again the last ones and its duplicate
    // check sees no others.
    key_count_ = top.keys_from;
    if (!differs_) {
        // The frame is already popped, so the bracket lines up with the parent's level; an empty
        // container closes on the same line.
        if (top.count > 0) line(level_ + frames_.size());
        written_.push_back(top.object ? '}' : ']');
    }
    next_ = {};
    // A skipped container was never opened in the builder, so closing it there would end its
    // parent instead.
    if (top.spec.how == Spec::How::skip) return true;
    return top.object ? built_.end_object() : built_.end_array();
}

}  // namespace vx::detail
