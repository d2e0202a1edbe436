/*
 * Carries either a result or an error text back to the caller, who tests it before reading. The
 * primary template keeps the value itself, the reference form keeps a pointer, and the void form
 * keeps just a failure flag. Success is judged from those, not from the text, so an error with an
 * empty message still counts as a failure.
 */
#pragma once
// Expected<T>: a value or one error message. Content loading reports bad data this way instead
// of throwing through game code.
#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace engine {

// A type of its own, so that Expected<std::string> can tell an error from a value.
struct Unexpected {
  std::string message;
};

template <typename T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : _value(std::move(value)) {}
  Expected(Unexpected error) : _error(std::move(error.message)) {}

  bool HasValue() const { return _value.has_value(); }
  explicit operator bool() const { return HasValue(); }
  const std::string& Error() const { return _error; }  // empty on success

  // Test HasValue() first: the assert vanishes under NDEBUG, and reading an empty optional is then
  // undefined.
  T& Value() {
    assert(HasValue());
    return *_value;
  }
  const T& Value() const {
    assert(HasValue());
    return *_value;
  }
  T& operator*() { return Value(); }
  const T& operator*() const { return Value(); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }

 private:
  std::optional<T> _value;
  std::string _error;
};

// Borrows its target, which must outlive this object; a const Expected still hands out a mutable
// T&.
template <typename T>
class [[nodiscard]] Expected<T&> {
 public:
  Expected(T& value) : _value(&value) {}
  Expected(Unexpected error) : _error(std::move(error.message)) {}

  bool HasValue() const { return _value != nullptr; }
  explicit operator bool() const { return HasValue(); }
  const std::string& Error() const { return _error; }

  T& Value() const {
    assert(HasValue());
    return *_value;
  }
  T& operator*() const { return Value(); }
  T* operator->() const { return &Value(); }

 private:
  T* _value = nullptr;
  std::string _error;
};

template <>
class [[nodiscard]] Expected<void> {
 public:
  Expected() = default;
  Expected(Unexpected error) : _error(std::move(error.message)), _failed(true) {}

  bool HasValue() const { return !_failed; }
  explicit operator bool() const { return HasValue(); }
  const std::string& Error() const { return _error; }

 private:
  std::string _error;
  bool _failed = false;
};

}  // namespace engine
