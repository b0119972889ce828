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
// rest. The members are reached only through the functions here, so the
// index never goes stale.

#include <algorithm>
#include <atomic>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vx {

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class IndexedOrderedMap {
    using Container = std::vector<std::pair<const Key, T>, Allocator>;

public:
    using key_type = Key;
    using mapped_type = T;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = typename Container::size_type;
    using value_type = typename Container::value_type;
    using allocator_type = Allocator;
    using key_compare = std::equal_to<>;

    static constexpr size_type INDEX_THRESHOLD = 64;

    IndexedOrderedMap() = default;
    // The library makes an object from a range of members: another object's,
    // or another map's (a std::map given as a value).
    template <class It>
    IndexedOrderedMap(It first, It last) {
        insert(first, last);
    }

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
    bool indexed() const noexcept { return static_cast<bool>(index_); }

    template <class KeyType>
    std::pair<iterator, bool> emplace(KeyType&& key, T&& t) {
        if (const auto pos = position_of(key); pos != npos) return {begin() + pos, false};
        make_room();
        members_.emplace_back(std::forward<KeyType>(key), std::forward<T>(t));
        note_appended();
        return {std::prev(end()), true};
    }

    template <class KeyType>
    T& operator[](KeyType&& key) {
        if (const auto pos = position_of(key); pos != npos) return members_[pos].second;
        return emplace(std::forward<KeyType>(key), T{}).first->second;
    }

    template <class KeyType>
    size_type count(const KeyType& key) const {
        return position_of(key) == npos ? 0 : 1;
    }

    template <class KeyType>
    iterator find(const KeyType& key) {
        const auto pos = position_of(key);
        return pos == npos ? end() : begin() + pos;
    }
    template <class KeyType>
    const_iterator find(const KeyType& key) const {
        const auto pos = position_of(key);
        return pos == npos ? end() : begin() + pos;
    }

    template <class KeyType>
    size_type erase(const KeyType& key) {
        const auto pos = position_of(key);
        if (pos == npos) return 0;
        erase(begin() + pos);
        return 1;
    }

    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }

    iterator erase(iterator first, iterator last) {
        if (first == last) return first;
        const auto removed = std::distance(first, last);
        const auto offset = std::distance(begin(), first);
        // Keys are const, so the members after the gap are rebuilt in place
        // one step forward instead of being assigned.
        for (auto it = first; std::next(it, removed) != end(); ++it) {
            it->~value_type();
            new (&*it) value_type{std::move(*std::next(it, removed))};
        }
        members_.resize(size() - static_cast<size_type>(removed));
        rebuild_index();
        return begin() + offset;
    }

    void clear() noexcept {
        members_.clear();
        index_.reset();
    }

    std::pair<iterator, bool> insert(const value_type& value) {
        if (const auto pos = position_of(value.first); pos != npos) return {begin() + pos, false};
        return emplace(value.first, T(value.second));
    }

    template <class InputIt,
              class = std::enable_if_t<std::is_convertible_v<
                  typename std::iterator_traits<InputIt>::iterator_category, std::input_iterator_tag>>>
    void insert(InputIt first, InputIt last) {
        for (auto it = first; it != last; ++it) insert(*it);
    }

private:
    static constexpr size_type npos = static_cast<size_type>(-1);

    // The positions of the members by the hashes of their keys: open
    // addressing in a table at most half full. A slot holds the low bits of a
    // key's hash and the member's position + 1 (0: a free slot), not the key:
    // the members hold the keys already, and a node with a copy of its key
    // for each member cost a large object more fresh memory than its members.
    class Index {
    public:
        explicit Index(size_type members) { reset(members); }

        // Empty, with room for `members` without growing.
        void reset(size_type members) {
            slots_.assign(std::bit_ceil(std::max<size_type>(2 * members + 2, 2 * INDEX_THRESHOLD)), Slot{});
            used_ = 0;
        }

        size_type find(const Container& members, std::string_view key) const {
            const std::size_t h = hash(key);
            for (std::size_t at = h & mask();; at = (at + 1) & mask()) {
                const Slot slot = slots_[at];
                if (slot.place == 0) return npos;
                if (slot.hash == static_cast<std::uint32_t>(h) && std::string_view(members[slot.place - 1].first) == key)
                    return slot.place - 1;
            }
        }

        // Notes the member at `pos`, whose key is not in the table yet.
        void add(std::string_view key, size_type pos) {
            if (pos >= MAX_MEMBERS) throw std::length_error("object too large to index");
            if (2 * (used_ + 1) > slots_.size()) grow();
            put(Slot{static_cast<std::uint32_t>(hash(key)), static_cast<std::uint32_t>(pos + 1)});
            ++used_;
        }

    private:
        // Positions + 1 and the table's size both fit the slots' 32 bits.
        static constexpr size_type MAX_MEMBERS = size_type{1} << 30;

        struct Slot {
            std::uint32_t hash = 0;
            std::uint32_t place = 0;
        };

        static std::size_t hash(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }
        std::size_t mask() const noexcept { return slots_.size() - 1; }

        void put(Slot slot) {
            std::size_t at = slot.hash & mask();
            while (slots_[at].place != 0) at = (at + 1) & mask();
            slots_[at] = slot;
        }

        void grow() {
            std::vector<Slot> old(slots_.size() * 2);
            old.swap(slots_);
            for (const Slot& slot : old)
                if (slot.place != 0) put(slot);
        }

        std::vector<Slot> slots_;
        size_type used_ = 0;
    };

    template <class KeyType>
    size_type position_of(const KeyType& key) const {
        if (index_) return index_->find(members_, std::string_view(key));
        for (size_type pos = 0; pos < members_.size(); ++pos)
            if (key_compare{}(members_[pos].first, key)) return pos;
        return npos;
    }

    // A member's key is const, so the pair's move may throw and the vector's
    // own growth copies every member, each value with all it holds: a
    // database object of 100,000 records was copied whole at each doubling.
    // Grown here, the keys are copied and the values moved.
    void make_room() {
        if (members_.size() < members_.capacity()) return;
        Container bigger(members_.get_allocator());
        bigger.reserve(members_.capacity() < 4 ? 4 : members_.capacity() * 2);
        size_type moved = 0;
        try {
            for (; moved < members_.size(); ++moved) bigger.emplace_back(std::move(members_[moved]));
        } catch (...) {
            // A key that could not be copied leaves the map as it was.
            for (size_type pos = 0; pos < moved; ++pos) members_[pos].second = std::move(bigger[pos].second);
            throw;
        }
        members_.swap(bigger);
    }

    void note_appended() {
        if (index_)
            own_index().add(members_.back().first, members_.size() - 1);
        else if (members_.size() >= INDEX_THRESHOLD)
            rebuild_index();
    }

    void rebuild_index() {
        if (members_.size() < INDEX_THRESHOLD) {
            index_.reset();
            return;
        }
        if (!index_ || index_.shared()) index_.make(members_.size());
        else index_->reset(members_.size());
        for (size_type pos = 0; pos < members_.size(); ++pos) index_->add(members_[pos].first, pos);
    }

    // The index, made this map's alone before it changes.
    Index& own_index() {
        if (index_.shared()) index_.make(*index_);
        return *index_;
    }

    // One pointer to an index that copies of a map share, counting its
    // owners: the last one deletes it.
    class SharedIndex {
    public:
        SharedIndex() noexcept = default;
        SharedIndex(const SharedIndex& other) noexcept : block_(other.block_) {
            if (block_) block_->owners.fetch_add(1, std::memory_order_relaxed);
        }
        SharedIndex(SharedIndex&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
        SharedIndex& operator=(SharedIndex other) noexcept {
            std::swap(block_, other.block_);
            return *this;
        }
        ~SharedIndex() { reset(); }

        explicit operator bool() const noexcept { return block_ != nullptr; }
        Index& operator*() const noexcept { return block_->index; }
        Index* operator->() const noexcept { return &block_->index; }

        // Whether another map holds it too. When not, the acquire pairs with
        // the release of a sharer that let go in another thread.
        bool shared() const noexcept { return block_->owners.load(std::memory_order_acquire) != 1; }

        // Lets go of the index held and holds a new one of its own.
        template <class Arg>
        void make(const Arg& arg) {
            Block* made = new Block{arg};
            reset();
            block_ = made;
        }

        void reset() noexcept {
            if (block_ && block_->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
            block_ = nullptr;
        }

    private:
        struct Block {
            explicit Block(size_type members) : index(members) {}
            explicit Block(const Index& other) : index(other) {}
            std::atomic<std::size_t> owners{1};
            Index index;
        };
        Block* block_ = nullptr;
    };

    Container members_;
    // A copy holds the same keys at the same positions, so it shares the
    // index until one of them adds or removes a key: the rows of a catalogue
    // with a column per game are copies of one row of its headers, and an
    // index of each row's own missed the cache on every member. A move takes
    // the index with the members.
    SharedIndex index_;
};

}  // namespace vx
