#pragma once
// The object type behind vx::json: members in insertion order (the files are
// written in the order they were read or set), found through a hash index once
// an object is large.
//
// The JSON library's own ordered map searches its keys one by one, so reading
// an object costs the square of its size: a game database of 80,000 records
// took 18 s to parse. Small objects (nearly every record, colour map and
// message) keep the plain search, which is quicker than hashing at that size;
// an object reaching INDEX_THRESHOLD members builds its index and keeps it up
// to date from then on. The threshold lies above the 25 LEDs of a record's
// colour and modulation maps. A small object pays one null pointer for the
// index and nothing more: a database of 100,000 games holds several hundred
// thousand objects, and an empty hash table in each would cost tens of
// megabytes.
//
// Same contract as nlohmann::ordered_map: emplace and operator[] keep the
// first position of a key, erase closes the gap and keeps the order of the
// rest. Every member function the JSON library calls is replaced here, so the
// index never goes stale through it.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vx {

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct IndexedOrderedMap : std::vector<std::pair<const Key, T>, Allocator> {
    using key_type = Key;
    using mapped_type = T;
    using Container = std::vector<std::pair<const Key, T>, Allocator>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = typename Container::size_type;
    using value_type = typename Container::value_type;
    using key_compare = std::equal_to<>;

    static constexpr size_type INDEX_THRESHOLD = 64;

    IndexedOrderedMap() noexcept(noexcept(Container())) : Container{} {}
    explicit IndexedOrderedMap(const Allocator& alloc) noexcept(noexcept(Container(alloc))) : Container{alloc} {}
    template <class It>
    IndexedOrderedMap(It first, It last, const Allocator& alloc = Allocator()) : Container{alloc} {
        insert(first, last);
    }
    IndexedOrderedMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator())
        : Container{alloc} {
        insert(init.begin(), init.end());
    }

    // The index holds positions, so a copy builds its own.
    IndexedOrderedMap(const IndexedOrderedMap& other) : Container(other) { rebuild_index(); }
    IndexedOrderedMap& operator=(const IndexedOrderedMap& other) {
        if (this != &other) {
            Container::operator=(other);
            rebuild_index();
        }
        return *this;
    }
    // A move takes the index with the members; the source is left empty.
    IndexedOrderedMap(IndexedOrderedMap&& other) noexcept
        : Container(std::move(static_cast<Container&>(other))), index_(std::move(other.index_)) {
        other.Container::clear();
    }
    IndexedOrderedMap& operator=(IndexedOrderedMap&& other) noexcept {
        if (this != &other) {
            Container::operator=(std::move(static_cast<Container&>(other)));
            index_ = std::move(other.index_);
            other.Container::clear();
        }
        return *this;
    }
    ~IndexedOrderedMap() = default;

    // Whether look-ups go through the hash index (for tests of its threshold).
    bool indexed() const noexcept { return index_ != nullptr; }

    template <class KeyType>
    std::pair<iterator, bool> emplace(KeyType&& key, T&& t) {
        if (const auto pos = position_of(key); pos != npos) return {this->begin() + pos, false};
        make_room();
        Container::emplace_back(std::forward<KeyType>(key), std::forward<T>(t));
        note_appended();
        return {std::prev(this->end()), true};
    }

    template <class KeyType>
    T& operator[](KeyType&& key) {
        if (const auto pos = position_of(key); pos != npos) return Container::operator[](pos).second;
        return emplace(std::forward<KeyType>(key), T{}).first->second;
    }

    template <class KeyType>
    const T& operator[](KeyType&& key) const {
        return at(key);
    }

    template <class KeyType>
    T& at(const KeyType& key) {
        const auto pos = position_of(key);
        if (pos == npos) throw std::out_of_range("key not found");
        return Container::operator[](pos).second;
    }
    template <class KeyType>
    const T& at(const KeyType& key) const {
        const auto pos = position_of(key);
        if (pos == npos) throw std::out_of_range("key not found");
        return Container::operator[](pos).second;
    }

    template <class KeyType>
    size_type count(const KeyType& key) const {
        return position_of(key) == npos ? 0 : 1;
    }

    template <class KeyType>
    iterator find(const KeyType& key) {
        const auto pos = position_of(key);
        return pos == npos ? this->end() : this->begin() + pos;
    }
    template <class KeyType>
    const_iterator find(const KeyType& key) const {
        const auto pos = position_of(key);
        return pos == npos ? this->end() : this->begin() + pos;
    }

    template <class KeyType>
    size_type erase(const KeyType& key) {
        const auto pos = position_of(key);
        if (pos == npos) return 0;
        erase(this->begin() + pos);
        return 1;
    }

    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }

    iterator erase(iterator first, iterator last) {
        if (first == last) return first;
        const auto removed = std::distance(first, last);
        const auto offset = std::distance(this->begin(), first);
        // Keys are const, so the members after the gap are rebuilt in place
        // one step forward instead of being assigned.
        for (auto it = first; std::next(it, removed) != this->end(); ++it) {
            it->~value_type();
            new (&*it) value_type{std::move(*std::next(it, removed))};
        }
        Container::resize(this->size() - static_cast<size_type>(removed));
        rebuild_index();
        return this->begin() + offset;
    }

    void clear() noexcept {
        Container::clear();
        index_.reset();
    }

    std::pair<iterator, bool> insert(value_type&& value) { return emplace(value.first, std::move(value.second)); }

    std::pair<iterator, bool> insert(const value_type& value) {
        if (const auto pos = position_of(value.first); pos != npos) return {this->begin() + pos, false};
        make_room();
        Container::push_back(value);
        note_appended();
        return {std::prev(this->end()), true};
    }

    template <class InputIt,
              class = std::enable_if_t<std::is_convertible_v<
                  typename std::iterator_traits<InputIt>::iterator_category, std::input_iterator_tag>>>
    void insert(InputIt first, InputIt last) {
        for (auto it = first; it != last; ++it) insert(*it);
    }

private:
    static constexpr size_type npos = static_cast<size_type>(-1);

    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
    };

    template <class KeyType>
    size_type position_of(const KeyType& key) const {
        if (index_) {
            const auto hit = index_->find(std::string_view(key));
            return hit == index_->end() ? npos : hit->second;
        }
        for (size_type pos = 0; pos < this->size(); ++pos)
            if (key_compare{}(Container::operator[](pos).first, key)) return pos;
        return npos;
    }

    // A member's key is const, so the pair's move may throw and the vector's
    // own growth copies every member, each value with all it holds: a
    // database object of 100,000 records was copied whole at each doubling.
    // Grown here, the keys are copied and the values moved.
    void make_room() {
        if (this->size() < this->capacity()) return;
        Container bigger(this->get_allocator());
        bigger.reserve(this->capacity() < 4 ? 4 : this->capacity() * 2);
        size_type moved = 0;
        try {
            for (; moved < this->size(); ++moved) bigger.emplace_back(std::move(Container::operator[](moved)));
        } catch (...) {
            // A key that could not be copied leaves the map as it was.
            for (size_type pos = 0; pos < moved; ++pos)
                Container::operator[](pos).second = std::move(bigger[pos].second);
            throw;
        }
        Container::swap(bigger);
    }

    void note_appended() {
        if (index_)
            index_->emplace(this->back().first, this->size() - 1);
        else if (this->size() >= INDEX_THRESHOLD)
            rebuild_index();
    }

    void rebuild_index() {
        if (this->size() < INDEX_THRESHOLD) {
            index_.reset();
            return;
        }
        if (!index_) index_ = std::make_unique<Index>();
        index_->clear();
        index_->reserve(this->size());
        for (size_type pos = 0; pos < this->size(); ++pos) index_->emplace(Container::operator[](pos).first, pos);
    }

    using Index = std::unordered_map<Key, size_type, KeyHash, std::equal_to<>>;
    std::unique_ptr<Index> index_;
};

}  // namespace vx
