#pragma once
// The object type behind vx::json: members in insertion order (the files are
// written in the order they were read or set), found through a hash index once
// an object is large.
//
// The JSON library's own ordered map finds a key by walking its members, so
// reading an object costs the square of its size: about 5e9 key compares for
// a game database of 100,000 records. Small objects (nearly every record,
// colour map and message) keep the walk, quicker than hashing at that size,
// and pay one null pointer for the index: a database holds several hundred
// thousand of them. The threshold lies above the 25 LEDs of a colour map.
//
// Same contract as the library's ordered map: emplace and operator[] keep the
// first place of a key, erase closes the gap and keeps the order of the rest.
// Keys are not const, so that the vector moves its members when it grows (with
// a const key it copies every value with all it holds); no caller changes a
// key in place, which would leave the index stale.

#include <algorithm>
#include <atomic>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vx {

template <class Key, class T, class IgnoredLess = void, class IgnoredAllocator = void>
class IndexedOrderedMap {
    using Container = std::vector<std::pair<Key, T>>;

public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = typename Container::value_type;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = std::size_t;
    using key_compare = std::equal_to<>;

    static constexpr size_type INDEX_THRESHOLD = 64;

    IndexedOrderedMap() = default;
    // The library makes an object from another object's members, or from
    // another map's (a std::map given as a value).
    template <class It>
    IndexedOrderedMap(It first, It last) {
        insert(first, last);
    }
    IndexedOrderedMap(const IndexedOrderedMap& other) : members_(other.members_), index_(other.index_) {
        if (index_) index_->owners.fetch_add(1, std::memory_order_relaxed);
    }
    IndexedOrderedMap(IndexedOrderedMap&& other) noexcept
        : members_(std::move(other.members_)), index_(std::exchange(other.index_, nullptr)) {}
    IndexedOrderedMap& operator=(IndexedOrderedMap other) noexcept {
        members_.swap(other.members_);
        std::swap(index_, other.index_);
        return *this;
    }
    ~IndexedOrderedMap() { drop_index(); }

    iterator begin() noexcept { return members_.begin(); }
    iterator end() noexcept { return members_.end(); }
    const_iterator begin() const noexcept { return members_.begin(); }
    const_iterator end() const noexcept { return members_.end(); }
    const_iterator cbegin() const noexcept { return members_.cbegin(); }
    const_iterator cend() const noexcept { return members_.cend(); }
    size_type size() const noexcept { return members_.size(); }
    size_type max_size() const noexcept { return members_.max_size(); }
    bool empty() const noexcept { return members_.empty(); }
    // Room for `n` members, so that a map built at its final size grows once.
    void reserve(size_type n) { members_.reserve(n); }

    friend bool operator==(const IndexedOrderedMap& a, const IndexedOrderedMap& b) { return a.members_ == b.members_; }
    // The library orders values with <=> where the language has it (and the
    // toolkit's meta-types ask for that order of every type they carry).
    friend auto operator<=>(const IndexedOrderedMap& a, const IndexedOrderedMap& b) { return a.members_ <=> b.members_; }

    // Whether look-ups go through the hash index (for tests of its threshold).
    bool indexed() const noexcept { return index_ != nullptr; }

    template <class K>
    std::pair<iterator, bool> emplace(K&& key, T&& value) {
        if (const auto at = position_of(key); at != npos) return {begin() + at, false};
        // Most objects hold a few members: grown from one, each of them was
        // allocated three times more.
        if (members_.capacity() == 0) members_.reserve(4);
        members_.emplace_back(std::forward<K>(key), std::move(value));
        try {
            note_added();
        } catch (...) {
            members_.pop_back();
            throw;
        }
        return {end() - 1, true};
    }

    template <class K>
    T& operator[](K&& key) {
        if (const auto at = position_of(key); at != npos) return members_[at].second;
        return emplace(std::forward<K>(key), T{}).first->second;
    }

    template <class K>
    size_type count(const K& key) const {
        return position_of(key) == npos ? 0 : 1;
    }

    template <class K>
    iterator find(const K& key) {
        const auto at = position_of(key);
        return at == npos ? end() : begin() + at;
    }
    template <class K>
    const_iterator find(const K& key) const {
        const auto at = position_of(key);
        return at == npos ? end() : begin() + at;
    }

    template <class K>
    size_type erase(const K& key) {
        const auto at = position_of(key);
        if (at == npos) return 0;
        erase(begin() + at);
        return 1;
    }
    iterator erase(iterator pos) { return erase(pos, pos + 1); }
    iterator erase(iterator first, iterator last) {
        const auto at = first - begin();
        members_.erase(first, last);
        // The members after the gap moved: the table goes first, so that a
        // rebuild that fails leaves the walk, never a stale table.
        drop_index();
        rebuild_index();
        return begin() + at;
    }

    void clear() noexcept {
        members_.clear();
        drop_index();
    }

    std::pair<iterator, bool> insert(const value_type& value) { return emplace(value.first, T(value.second)); }
    template <class It>
    void insert(It first, It last) {
        for (; first != last; ++first) emplace(first->first, T(first->second));
    }

private:
    static constexpr size_type npos = static_cast<size_type>(-1);
    // Positions + 1 and the table's size both fit a slot's 32 bits.
    static constexpr size_type MAX_INDEXED = size_type{1} << 30;

    // The members' positions by their keys' hashes: open addressing in a table
    // at most half full. A slot holds 32 bits of a key's hash and the member's
    // position + 1 (0: free), not the key: a hash node with a copy of its key
    // for each member cost a large object more memory than its members. Copies
    // of a map hold the same keys at the same places, so they share the table,
    // counting its owners, until one of them adds or removes a key: the rows of
    // a catalogue with a column per game are copies of its header row.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t place = 0;
    };
    struct Index {
        std::vector<Slot> table;
        std::atomic<size_type> owners{1};
    };

    static std::uint32_t hash_of(std::string_view key) noexcept {
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
    }

    template <class K>
    size_type position_of(const K& key) const {
        if (!index_) {
            for (size_type at = 0; at < members_.size(); ++at)
                if (members_[at].first == key) return at;
            return npos;
        }
        const std::uint32_t hash = hash_of(key);
        const std::size_t mask = index_->table.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot slot = index_->table[at];
            if (slot.place == 0) return npos;
            if (slot.hash == hash && members_[slot.place - 1].first == key) return slot.place - 1;
        }
    }

    static void put(std::vector<Slot>& table, Slot slot) noexcept {
        std::size_t at = slot.hash & (table.size() - 1);
        while (table[at].place != 0) at = (at + 1) & (table.size() - 1);
        table[at] = slot;
    }

    void note_added() {
        const size_type n = members_.size();
        if (!index_) return rebuild_index();
        if (n > MAX_INDEXED) throw std::length_error("object too large to index");
        if (shared() || 2 * n + 2 > index_->table.size()) {
            // This map's own table from now on, grown where it is full,
            // without hashing a key again.
            std::vector<Slot> table(std::bit_ceil(std::max(2 * n + 2, index_->table.size())));
            for (const Slot slot : index_->table)
                if (slot.place != 0) put(table, slot);
            own(std::move(table));
        }
        put(index_->table, Slot{hash_of(members_.back().first), static_cast<std::uint32_t>(n)});
    }

    void rebuild_index() {
        const size_type n = members_.size();
        if (n < INDEX_THRESHOLD) return drop_index();
        if (n > MAX_INDEXED) throw std::length_error("object too large to index");
        std::vector<Slot> table(std::bit_ceil(2 * n + 2));
        for (size_type at = 0; at < n; ++at)
            put(table, Slot{hash_of(members_[at].first), static_cast<std::uint32_t>(at + 1)});
        own(std::move(table));
    }

    void own(std::vector<Slot>&& table) {
        if (index_ && !shared()) {
            index_->table = std::move(table);
            return;
        }
        auto* made = new Index{std::move(table)};
        drop_index();
        index_ = made;
    }

    // Whether another map holds the table too. When not, the acquire pairs
    // with the release of a sharer that let go in another thread.
    bool shared() const noexcept { return index_->owners.load(std::memory_order_acquire) != 1; }

    void drop_index() noexcept {
        if (index_ && index_->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete index_;
        index_ = nullptr;
    }

    Container members_;
    Index* index_ = nullptr;
};

// Keeps key order as read or set.
using json = nlohmann::basic_json<IndexedOrderedMap>;

}  // namespace vx
