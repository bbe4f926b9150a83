#pragma once

#include <memory>
#include <type_traits>

namespace engine {

/// Base of everything a weak handle may point at: game objects, components, catalogue items.
/// The life token dies when the object is destroyed, so handles read null from then on even
/// while the memory is still held for a safe release later in the frame.
class Tracked {
  public:
    Tracked() : _life(std::make_shared<char>(0)) {}
    Tracked(const Tracked&) : _life(std::make_shared<char>(0)) {}
    Tracked& operator=(const Tracked&) { return *this; }
    virtual ~Tracked() = default;

    bool alive() const { return _life != nullptr; }
    const std::shared_ptr<char>& lifeToken() const { return _life; }

  protected:
    /// Ends the object's life for every handle; called by the owner when it destroys it.
    void endLife() { _life.reset(); }

  private:
    std::shared_ptr<char> _life;
};

/// Weak handle: reads null once its target was destroyed. Never dangles.
template <class T>
class Weak {
  public:
    Weak() = default;
    Weak(std::nullptr_t) {}
    Weak(T* p) { reset(p); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Weak(const Weak<U>& o) : _p(o.rawUnchecked()), _token(o.token()) {}

    void reset(T* p = nullptr) {
        if (p && p->alive()) {
            _p = p;
            _token = p->lifeToken();
        } else {
            _p = nullptr;
            _token.reset();
        }
    }
    T* get() const { return (_p && !_token.expired()) ? _p : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool expired() const { return get() == nullptr; }
    /// True when both handles name the same target, whether alive or not.
    bool sameTarget(const Weak& o) const { return _p == o._p; }
    bool operator==(const Weak& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

    T* rawUnchecked() const { return _p; }
    const std::weak_ptr<char>& token() const { return _token; }

  private:
    T* _p = nullptr;
    std::weak_ptr<char> _token;
};

}  // namespace engine
