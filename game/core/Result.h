#pragma once

// The outcome of reading outside input: the value, or the reason it was refused.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace torvane {

template <class T> class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result failure(std::string reason) { return Result(std::move(reason), 0); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

    // Throws std::logic_error when the input was refused.
    const T& value() const& {
        if (!value_)
            throw std::logic_error("no value: " + error_);
        return *value_;
    }
    T&& value() && {
        if (!value_)
            throw std::logic_error("no value: " + error_);
        return std::move(*value_);
    }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

private:
    Result(std::string reason, int) : error_(std::move(reason)) {}
    std::optional<T> value_;
    std::string error_;
};

// Success, or the reason of a failure.
class Status {
public:
    Status() = default;
    static Status failure(std::string reason) {
        Status status;
        status.error_ = reason.empty() ? std::string("failed") : std::move(reason);
        return status;
    }
    bool ok() const { return error_.empty(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

private:
    std::string error_;
};

} // namespace torvane
