// Runs a call on every way out of a scope: a handler's restoring step, also when it fails.
#pragma once

template <class Call> struct OnExit {
    Call call;
    ~OnExit() { call(); }
};
template <class Call> OnExit(Call) -> OnExit<Call>;
