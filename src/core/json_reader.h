#pragma once
// Reads JSON text that came from outside: a depth limit enforced while reading, and objects built
// in time linear in the text. Header-only, so the account service, which links no game library,
// reads request bodies the same way the game reads what servers send.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessalor {

// Deepest nesting of arrays and objects accepted from outside (game servers, rooms, the account
// service, and request bodies the account service reads). Our messages nest four levels at most;
// the limit keeps hostile input from driving the recursive parts of the JSON library (copy,
// compare, dump) into a stack overflow.
inline constexpr int kMaxJsonDepth = 64;

} // namespace tessalor

namespace tessalor::json_reader {

// Builds a JSON tree from the parser's events. The library's own builder looks up every key
// among the members already read (its ordered objects keep a plain list), which makes a wide
// object quadratic; here each open object keeps a hash index of its keys once it grows past a few
// members. Nesting beyond the limit stops the parse at the opening bracket.
template <typename JsonT>
class BoundedBuilder {
public:
    BoundedBuilder(JsonT &root, int maxDepth) : m_root(root), m_maxDepth(maxDepth) {}

    bool null() { return put(JsonT(nullptr)) != nullptr; }
    bool boolean(bool v) { return put(JsonT(v)) != nullptr; }
    bool number_integer(typename JsonT::number_integer_t v) { return put(JsonT(v)) != nullptr; }
    bool number_unsigned(typename JsonT::number_unsigned_t v) { return put(JsonT(v)) != nullptr; }
    bool number_float(typename JsonT::number_float_t v, const typename JsonT::string_t &)
    {
        return put(JsonT(v)) != nullptr;
    }
    bool string(typename JsonT::string_t &v) { return put(JsonT(std::move(v))) != nullptr; }
    bool binary(typename JsonT::binary_t &) { return false; } // never produced by JSON text
    bool start_object(std::size_t) { return open(JsonT::object()); }
    bool start_array(std::size_t) { return open(JsonT::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(typename JsonT::string_t &k)
    {
        m_stack.back().key = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    // Below this many members a scan is cheaper than keeping an index.
    static constexpr std::size_t kIndexFrom = 16;

    struct Open {
        JsonT *value;
        std::string key;                                    // of the member being read
        std::unordered_map<std::string, std::size_t> index; // key → position, once indexed
    };

    // The i-th member of an object: the ordered object hides the list's own indexing behind
    // lookup by key.
    template <typename Members>
    static auto &nth(Members &members, std::size_t i)
    {
        auto it = members.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(i));
        return *it;
    }

    bool open(JsonT container)
    {
        if (static_cast<int>(m_stack.size()) >= m_maxDepth)
            return false;
        JsonT *placed = put(std::move(container));
        if (!placed)
            return false;
        m_stack.push_back({placed, {}, {}});
        return true;
    }

    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    // Places a value where the parser is; the address of the placed value. Containers on the stack
    // stay put: a parent grows only after its open child has closed.
    JsonT *put(JsonT v)
    {
        if (m_stack.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        Open &top = m_stack.back();
        if (top.value->is_array()) {
            auto &list = top.value->template get_ref<typename JsonT::array_t &>();
            list.push_back(std::move(v));
            return &list.back();
        }
        auto &members = top.value->template get_ref<typename JsonT::object_t &>();
        if (const auto at = position(top, members); at < members.size()) {
            JsonT &existing = nth(members, at).second;
            existing = std::move(v);
            return &existing;
        }
        if (!top.index.empty() || members.size() >= kIndexFrom) {
            if (top.index.empty())
                for (std::size_t i = 0; i < members.size(); ++i)
                    top.index.emplace(nth(members, i).first, i);
            top.index.emplace(top.key, members.size());
        }
        members.emplace_back(std::move(top.key), std::move(v));
        return &members.back().second;
    }

    // Where the current key already is among the members, or members.size().
    static std::size_t position(const Open &top, const typename JsonT::object_t &members)
    {
        if (!top.index.empty()) {
            const auto it = top.index.find(top.key);
            return it == top.index.end() ? members.size() : it->second;
        }
        for (std::size_t i = 0; i < members.size(); ++i)
            if (nth(members, i).first == top.key)
                return i;
        return members.size();
    }

    JsonT &m_root;
    const int m_maxDepth;
    std::vector<Open> m_stack;
};

// The value the UTF-8 text holds, or empty when it is not valid JSON (invalid UTF-8 included) or
// nests deeper than `maxDepth`. A repeated key replaces the earlier value in its place.
// Only for the library's ordered objects (a plain list of members); nothing throws.
template <typename JsonT>
std::optional<JsonT> read(std::string_view utf8, int maxDepth)
{
    JsonT parsed;
    BoundedBuilder<JsonT> builder(parsed, maxDepth);
    try {
        if (!JsonT::sax_parse(utf8.begin(), utf8.end(), &builder))
            return std::nullopt;
    } catch (const typename JsonT::exception &) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace tessalor::json_reader
