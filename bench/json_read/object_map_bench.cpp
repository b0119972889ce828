// The JSON value's object type on an object of 100,000 keys: ours
// (vx::IndexedOrderedMap, the plain list under 64 members, a hash index of
// positions above) against Debian's insertion-ordered hash map
// (tsl::ordered_map) put in through the library's map template parameter.
// Two texts: 100,000 keys holding a number each (the map alone), and 100,000
// records of the game database's shape (each a few members and two maps of
// 25 LEDs, so the cost of a small object counts too). For each: the heap held
// by the parsed value, and the best of <runs> for its parse, the look-up of
// every key, and its write back to text.
//   object_map_bench [runs]
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include <tsl/ordered_map.h>

#include "best_of.hpp"
#include "vx/json_io.hpp"

namespace {

std::atomic<long long> heap_bytes{0};

}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    heap_bytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    heap_bytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

template <class Key, class T>
using TslBase = tsl::ordered_map<Key, T, std::hash<Key>, std::equal_to<Key>, std::allocator<std::pair<Key, T>>,
                                 std::vector<std::pair<Key, T>>>;

// The hash map's iterators give its members' values as const (they are
// changed through `value()`), while the library writes through `->second`;
// and the library asks for a key comparison the hash map does not name. So
// it is put in through a thin wrapper whose iterators are those of the
// member list beneath (which the map owns: changing a value there is sound).
template <class Key, class T, class IgnoredLess, class IgnoredAllocator>
class TslMap : public TslBase<Key, T> {
    using Base = TslBase<Key, T>;
    using List = std::vector<std::pair<Key, T>>;

public:
    using key_compare = std::equal_to<>;
    using iterator = typename List::iterator;
    using const_iterator = typename List::const_iterator;

    TslMap() = default;
    template <class It>
    TslMap(It first, It last) : Base(first, last) {}

    iterator begin() noexcept { return list().begin(); }
    iterator end() noexcept { return list().end(); }
    const_iterator begin() const noexcept { return Base::values_container().begin(); }
    const_iterator end() const noexcept { return Base::values_container().end(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    template <class K, class V>
    std::pair<iterator, bool> emplace(K&& key, V&& value) {
        auto [at, added] = Base::emplace(std::forward<K>(key), std::forward<V>(value));
        return {to_list(at), added};
    }
    template <class K>
    iterator find(const K& key) { return to_list(Base::find(key)); }
    template <class K>
    const_iterator find(const K& key) const { return begin() + (Base::find(key) - Base::begin()); }
    using Base::erase;
    iterator erase(iterator at) { return to_list(Base::erase(Base::begin() + (at - begin()))); }
    iterator erase(iterator first, iterator last) {
        return to_list(Base::erase(Base::begin() + (first - begin()), Base::begin() + (last - begin())));
    }

private:
    List& list() { return const_cast<List&>(Base::values_container()); }
    iterator to_list(typename Base::iterator at) { return begin() + (at - Base::begin()); }
};
using TslJson = nlohmann::basic_json<TslMap>;

constexpr int KEYS = 100000;

std::string key_of(int i) {
    char k[16];
    std::snprintf(k, sizeof k, "game%05d", i);
    return k;
}

std::string flat_text() {
    std::string t = "{\n";
    for (int i = 0; i < KEYS; ++i) t += "    \"" + key_of(i) + "\": " + std::to_string(i) + (i + 1 < KEYS ? ",\n" : "\n");
    return t + "}\n";
}

std::string records_text() {
    std::string leds;
    for (int p = 1; p <= 2; ++p)
        for (int b = 1; b <= 12; ++b) leds += "\"P" + std::to_string(p) + "_B" + std::to_string(b) + "\": \"#FF8800\", ";
    leds += "\"REM\": \"#000000\"";
    std::string t = "{\n";
    for (int i = 0; i < KEYS; ++i) {
        t += "    \"" + key_of(i) + "\": {\"game_name\": \"Game " + std::to_string(i) +
             "\", \"year\": 1990, \"controls\": {" + leds + "}, \"modulation\": {" + leds + "}}";
        t += i + 1 < KEYS ? ",\n" : "\n";
    }
    return t + "}\n";
}

void timed(const char* what, int runs, const std::function<void()>& work) {
    const vx::bench::BestOf best = vx::bench::best_of(runs, [&] {
        work();
        return true;
    });
    std::printf("  %-8s wall %8.1f ms  cpu %8.1f ms\n", what, best.wall_ms, best.cpu_ms);
}

template <class Json>
void measure(const char* map, const char* text_name, const std::string& text, int runs) {
    std::printf("%s, %s:\n", map, text_name);
    {
        const long long before = heap_bytes.load();
        const Json value = Json::parse(text);
        std::printf("  heap     %8.1f MB\n", static_cast<double>(heap_bytes.load() - before) / 1e6);
    }
    timed("parse", runs, [&] { const Json parsed = Json::parse(text); });
    const Json value = Json::parse(text);
    std::vector<std::string> keys;
    for (int i = 0; i < KEYS; ++i) keys.push_back(key_of((i * 7919) % KEYS));
    timed("find", runs, [&] {
        std::size_t found = 0;
        for (const std::string& k : keys) found += value.find(k) != value.end();
        if (found != keys.size()) std::abort();
    });
    timed("dump", runs, [&] { (void)value.dump(4); });
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string flat = flat_text(), records = records_text();
    std::printf("100,000 keys: numbers %.1f MB of text, records %.1f MB\n", flat.size() / 1e6, records.size() / 1e6);
    measure<vx::json>("IndexedOrderedMap", "numbers", flat, runs);
    measure<TslJson>("tsl::ordered_map", "numbers", flat, runs);
    measure<vx::json>("IndexedOrderedMap", "records", records, runs);
    measure<TslJson>("tsl::ordered_map", "records", records, runs);
    return 0;
}
