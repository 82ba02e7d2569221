#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace records {

// A value or the message of why there is none, as the serial layer's Result; the message is a
// QString here because it names files.
template <typename T> class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result failure(QString message)
    {
        Result r;
        r.error_ = std::move(message);
        return r;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    const QString& error() const { return error_; }

private:
    Result() = default;
    std::optional<T> value_;
    QString error_;
};

// The value of a change that gives nothing back.
struct Done {};

} // namespace records
