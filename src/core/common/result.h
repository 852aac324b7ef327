/*
 * Result<T> carries either a value or a message: ok() fills the optional, fail() sets only the
 * message, and isOk() tests whether the value is present, so value(), operator* and operator->
 * must not be used on a failed Result. Result<void> (Status) keeps a flag instead of a value. Both
 * are [[nodiscard]], so an outcome that is ignored draws a compiler warning.
 */
#pragma once
// A value or a message for the user: what core returns at its boundary instead of throwing.

#include <QString>
#include <optional>
#include <utility>

namespace velora {

template <typename T>
class [[nodiscard]] Result {
 public:
  static Result ok(T value) { Result r; r.value_ = std::move(value); return r; }
  static Result fail(QString message) { Result r; r.error_ = std::move(message); return r; }

  // Success is the value being present, not the message being empty: fail() with an empty message
  // is still a failure.
  bool isOk() const { return value_.has_value(); }
  explicit operator bool() const { return isOk(); }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const T& operator*() const& { return *value_; }
  T& operator*() & { return *value_; }
  const T* operator->() const { return &*value_; }
  T* operator->() { return &*value_; }
  // Returns a copy of the stored value when there is one, else the fallback.
  T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }
  const QString& error() const { return error_; }

 private:
  std::optional<T> value_;
  QString error_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  static Result ok() { Result r; r.ok_ = true; return r; }
  static Result fail(QString message) { Result r; r.error_ = std::move(message); return r; }
  bool isOk() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const QString& error() const { return error_; }

 private:
  bool ok_ = false;
  QString error_;
};

using Status = Result<void>;

}  // namespace velora
