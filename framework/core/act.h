#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace Brindle::Core {

namespace detail {

/// Identifies a subscriber by its target and operation, so the same pair can be removed again.
struct SubscriberKey {
    const void* target = nullptr;
    unsigned char method[16] = {};
    unsigned tag = 0;
    bool operator==(const SubscriberKey& o) const {
        return target == o.target && tag == o.tag &&
               std::memcmp(method, o.method, sizeof method) == 0;
    }
    template <class M>
    static SubscriberKey of(const void* target, M m) {
        static_assert(sizeof(M) <= sizeof(SubscriberKey::method), "member pointer too large");
        SubscriberKey k;
        k.target = target;
        std::memcpy(k.method, &m, sizeof(M));
        return k;
    }
    static SubscriberKey tagged(const void* target, unsigned tag) {
        SubscriberKey k;
        k.target = target;
        k.tag = tag + 1;
        return k;
    }
};

/// Multicast callback list. Subscribers run in the order added; an invocation walks the list as
/// it was when the invocation began (changes made meanwhile count from the next invocation); the
/// list starts with one built-in subscriber so raising never needs an emptiness check.
template <class... Args>
class ActImpl {
  public:
    using Fn = std::function<void(const Args&...)>;

    explicit ActImpl(Fn builtIn = {}) : _subs(std::make_shared<List>()) {
        _subs->push_back({SubscriberKey::tagged(this, 0xFFFFFFF0u),
                          builtIn ? std::move(builtIn) : Fn([](const Args&...) {})});
    }
    ActImpl(const ActImpl&) = delete;
    ActImpl& operator=(const ActImpl&) = delete;

    /// Subscribes `obj->method`; the same pair may be added more than once.
    template <class C, class R, class... P>
    void add(C* obj, R (C::*method)(P...)) {
        addKeyed(SubscriberKey::of(obj, method),
                 [obj, method](const Args&... a) { (obj->*method)(a...); });
    }
    /// Removes the most recently added occurrence of `obj->method`; nothing when there is none.
    template <class C, class R, class... P>
    void remove(C* obj, R (C::*method)(P...)) {
        removeKeyed(SubscriberKey::of(obj, method));
    }
    template <class C, class R, class... P>
    void add(const C* obj, R (C::*method)(P...) const) {
        addKeyed(SubscriberKey::of(obj, method),
                 [obj, method](const Args&... a) { (obj->*method)(a...); });
    }
    template <class C, class R, class... P>
    void remove(const C* obj, R (C::*method)(P...) const) {
        removeKeyed(SubscriberKey::of(obj, method));
    }
    /// Subscribes a callable under (owner, tag), removable with remove(owner, tag).
    void add(const void* owner, unsigned tag, Fn fn) {
        addKeyed(SubscriberKey::tagged(owner, tag), std::move(fn));
    }
    void remove(const void* owner, unsigned tag) { removeKeyed(SubscriberKey::tagged(owner, tag)); }
    /// Removes every subscriber whose target is `owner`.
    void removeAll(const void* owner) {
        auto doomed = [&](const Sub& s) {
            return s.key.target == owner && s.key.tag != 0xFFFFFFF1u;
        };
        for (const Sub& s : *_subs)
            if (doomed(s)) {
                std::erase_if(writable(), doomed);
                return;
            }
    }

    void invoke(const Args&... args) const {
        std::shared_ptr<const List> snapshot = _subs;
        for (const Sub& s : *snapshot) s.fn(args...);
    }
    void operator()(const Args&... args) const { invoke(args...); }

    /// Subscribers besides the built-in one.
    size_t count() const { return _subs->size() - 1; }

  private:
    using SubscriberKey = detail::SubscriberKey;
    struct Sub {
        SubscriberKey key;
        Fn fn;
    };
    using List = std::vector<Sub>;

    /// The list to change: the same one when no invocation is walking it (so unsubscribing
    /// allocates nothing), else a copy, leaving the walked one as it was.
    List& writable() {
        if (_subs.use_count() > 1) _subs = std::make_shared<List>(*_subs);
        return *_subs;
    }
    void addKeyed(SubscriberKey key, Fn fn) { writable().push_back({key, std::move(fn)}); }
    void removeKeyed(const SubscriberKey& key) {
        for (size_t i = _subs->size(); i-- > 1;) {
            if ((*_subs)[i].key == key) {
                List& list = writable();
                list.erase(list.begin() + static_cast<long>(i));
                return;
            }
        }
    }

    std::shared_ptr<List> _subs;
};

}  // namespace detail

/// `Act<>`: subscribers take no argument. `Act<T>`: each subscriber gets one T.
template <class T = void>
class Act : public detail::ActImpl<T> {
  public:
    using detail::ActImpl<T>::ActImpl;
};

template <>
class Act<void> : public detail::ActImpl<> {
  public:
    using detail::ActImpl<>::ActImpl;
};

}  // namespace Brindle::Core
