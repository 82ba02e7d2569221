#pragma once

#include <optional>
#include <string>
#include <utility>

namespace cyclerlink {

// A value or the message of why there is none. Core code returns these; windows show them.
template <typename T> class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result failure(std::string message)
    {
        Result r;
        r.error_ = std::move(message);
        return r;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return *value_; }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    const std::string& error() const { return error_; }

private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
};

} // namespace cyclerlink
