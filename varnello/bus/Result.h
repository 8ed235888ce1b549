// What a Bus call gives back: the value, or why there is none. A device that stays silent, answers
// wrongly or refuses a write is an outcome like any other, so it comes back here and never as an
// exception; only misuse (asking a failure for its value) throws.
#pragma once

#include "varnello/protocol/ServoStatus.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace varnello {

// Thrown by Result::Value() on a failed result: a bug in the caller, not a device fault.
class BadResultAccess : public std::logic_error {
public:
    explicit BadResultAccess(const std::string& text) : std::logic_error(text) {}
};

// The failure part, shared by every Result: the status, the exchange the call ended at, and one
// English line that says what happened ("ID 3 at 115200 bit/s did not answer the memory read").
class ResultStatus {
public:
    ResultStatus() = default;
    ResultStatus(ServoStatus status, ServoExchange exchange, std::string text)
        : FStatus(status), FExchange(exchange), FText(std::move(text)) {}

    bool Ok() const { return FStatus == ServoStatus::Ok; }
    explicit operator bool() const { return Ok(); }
    ServoStatus Status() const { return FStatus; }
    ServoExchange Exchange() const { return FExchange; }
    // "ok" on success; otherwise the line above.
    const std::string& Text() const { return FText; }

private:
    ServoStatus FStatus = ServoStatus::Ok;
    ServoExchange FExchange = ServoExchange::None;
    std::string FText = "ok";
};

template <class T> class Result : public ResultStatus {
public:
    Result(T value) : FValue(std::move(value)) {}
    Result(ResultStatus failure) : ResultStatus(std::move(failure)) {}

    const T& Value() const& {
        if (!FValue)
            throw BadResultAccess("no value: " + Text());
        return *FValue;
    }
    T&& Value() && {
        if (!FValue)
            throw BadResultAccess("no value: " + Text());
        return std::move(*FValue);
    }
    const T& operator*() const& { return Value(); }
    const T* operator->() const { return &Value(); }
    T ValueOr(T fallback) const { return FValue ? *FValue : std::move(fallback); }

private:
    std::optional<T> FValue;
};

// A call that gives nothing back but its outcome.
template <> class Result<void> : public ResultStatus {
public:
    Result() = default;
    Result(ResultStatus failure) : ResultStatus(std::move(failure)) {}
};

} // namespace varnello
