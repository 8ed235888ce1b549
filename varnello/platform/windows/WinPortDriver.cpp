// The Windows port driver: CreateFile for exclusive overlapped use, the DCB applied whole, a
// reader thread that keeps a read pending, writes a transmit purge can end, and line-event waits
// built on WaitCommEvent.
#include "varnello/platform/windows/WinPortDriver.h"

#include "varnello/platform/ConnectionUse.h"
#include "varnello/platform/SystemPortDriver.h"
#include "varnello/system/WindowsText.h"

#include <algorithm>
#include <cwctype>

namespace varnello {

namespace {

PortOpenError OpenErrorOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return PortOpenError::NoSuchPort;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return PortOpenError::Busy;
    default:
        return PortOpenError::Failed;
    }
}

std::shared_ptr<PortConnection> OpenFailed(PortOpenFailure& failure, PortOpenError error,
                                           DWORD osError, HANDLE port = INVALID_HANDLE_VALUE,
                                           HANDLE claim = nullptr) {
    if (port != INVALID_HANDLE_VALUE)
        ::CloseHandle(port);
    if (claim != nullptr)
        ::CloseHandle(claim);
    failure.Error = error;
    failure.OsError = static_cast<int>(osError);
    return nullptr;
}

bool Widen(const std::string& text, std::wstring& wide) {
    wide.clear();
    if (text.empty())
        return true;
    const int size = static_cast<int>(text.size());
    const int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(length));
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(),
                                 length) == length;
}

// The name of the object that claims a port: "\\.\com7" and "COM7" are the same port. A
// backslash would open a namespace, so none may remain.
std::wstring ClaimName(const std::wstring& path) {
    std::wstring port = path;
    if (port.rfind(L"\\\\.\\", 0) == 0)
        port.erase(0, 4);
    for (wchar_t& c : port)
        c = c == L'\\' ? L'/' : static_cast<wchar_t>(std::towupper(c));
    return L"Global\\Varnello.Port." + port;
}

// TDcb and the system's DCB name the same fields; each goes across by name (no copy of bits).
void ToSystem(const TDcb& dcb, DCB& os) {
    using namespace dcb_flags;
    os = DCB{};
    os.DCBlength = sizeof(DCB);
    os.BaudRate = dcb.BaudRate;
    const std::uint32_t f = dcb.Flags;
    os.fBinary = (f & kBinary) != 0;
    os.fParity = (f & kParity) != 0;
    os.fOutxCtsFlow = (f & kOutxCtsFlow) != 0;
    os.fOutxDsrFlow = (f & kOutxDsrFlow) != 0;
    os.fDtrControl = DtrControl(f);
    os.fDsrSensitivity = (f & kDsrSensitivity) != 0;
    os.fTXContinueOnXoff = (f & kTxContinueOnXoff) != 0;
    os.fOutX = (f & kOutX) != 0;
    os.fInX = (f & kInX) != 0;
    os.fErrorChar = (f & kErrorChar) != 0;
    os.fNull = (f & kNull) != 0;
    os.fRtsControl = RtsControl(f);
    os.fAbortOnError = (f & kAbortOnError) != 0;
    os.XonLim = dcb.XonLim;
    os.XoffLim = dcb.XoffLim;
    os.ByteSize = dcb.ByteSize;
    os.Parity = dcb.Parity;
    os.StopBits = dcb.StopBits;
    os.XonChar = static_cast<char>(dcb.XonChar);
    os.XoffChar = static_cast<char>(dcb.XoffChar);
    os.ErrorChar = static_cast<char>(dcb.ErrorChar);
    os.EofChar = static_cast<char>(dcb.EofChar);
    os.EvtChar = static_cast<char>(dcb.EvtChar);
}

void FromSystem(const DCB& os, TDcb& dcb) {
    using namespace dcb_flags;
    dcb.BaudRate = os.BaudRate;
    std::uint32_t f = 0;
    f |= os.fBinary ? kBinary : 0;
    f |= os.fParity ? kParity : 0;
    f |= os.fOutxCtsFlow ? kOutxCtsFlow : 0;
    f |= os.fOutxDsrFlow ? kOutxDsrFlow : 0;
    f |= static_cast<std::uint32_t>(os.fDtrControl) << kDtrControlShift;
    f |= os.fDsrSensitivity ? kDsrSensitivity : 0;
    f |= os.fTXContinueOnXoff ? kTxContinueOnXoff : 0;
    f |= os.fOutX ? kOutX : 0;
    f |= os.fInX ? kInX : 0;
    f |= os.fErrorChar ? kErrorChar : 0;
    f |= os.fNull ? kNull : 0;
    f |= static_cast<std::uint32_t>(os.fRtsControl) << kRtsControlShift;
    f |= os.fAbortOnError ? kAbortOnError : 0;
    dcb.Flags = f;
    dcb.XonLim = os.XonLim;
    dcb.XoffLim = os.XoffLim;
    dcb.ByteSize = os.ByteSize;
    dcb.Parity = os.Parity;
    dcb.StopBits = os.StopBits;
    dcb.XonChar = static_cast<std::uint8_t>(os.XonChar);
    dcb.XoffChar = static_cast<std::uint8_t>(os.XoffChar);
    dcb.ErrorChar = static_cast<std::uint8_t>(os.ErrorChar);
    dcb.EofChar = static_cast<std::uint8_t>(os.EofChar);
    dcb.EvtChar = static_cast<std::uint8_t>(os.EvtChar);
}

std::uint32_t LineErrorsFromSystem(DWORD errors) {
    const struct {
        DWORD system;
        std::uint32_t own;
    } bits[] = {{CE_RXOVER, kCeRxOver},
                {CE_OVERRUN, kCeOverrun},
                {CE_RXPARITY, kCeRxParity},
                {CE_FRAME, kCeFrame},
                {CE_BREAK, kCeBreak}};
    std::uint32_t own = 0;
    for (const auto& bit : bits)
        if (errors & bit.system)
            own |= bit.own;
    return own;
}

DWORD SystemEventsOf(std::uint32_t events) {
    return ((events & kEvBreak) ? EV_BREAK : 0) | ((events & kEvErr) ? EV_ERR : 0);
}

std::uint32_t EventsFromSystem(DWORD events) {
    return ((events & EV_RXCHAR) ? kEvRxChar : 0) | ((events & EV_BREAK) ? kEvBreak : 0) |
           ((events & EV_ERR) ? kEvErr : 0);
}

} // namespace

struct WinPortConnection::Records {
    OVERLAPPED read{};
    OVERLAPPED systemWait{};
    DWORD systemWord = 0;
};

class WinPortConnection::Use : public ConnectionUse<HANDLE, nullptr> {
public:
    explicit Use(const WinPortConnection& connection)
        : ConnectionUse(connection.closed_, connection.use_,
                        [&connection] { return static_cast<HANDLE>(connection.port_); }) {}
    HANDLE port() const { return handle(); }
};

std::shared_ptr<PortConnection> WinPortDriver::Open(const std::string& path,
                                                    PortOpenFailure& failure) {
    failure = {};
    std::wstring wide;
    if (!Widen(path, wide))
        return OpenFailed(failure, PortOpenError::NoSuchPort, ERROR_NO_UNICODE_TRANSLATION);
    HANDLE port = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return OpenFailed(failure, OpenErrorOf(error), error);
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(port, &dcb))
        return OpenFailed(failure, PortOpenError::NotASerialPort, ::GetLastError(), port);

    HANDLE claim = ::CreateEventW(nullptr, TRUE, FALSE, ClaimName(wide).c_str());
    const DWORD claimError = ::GetLastError();
    // A claim made by a program of another user exists as well, but this one may not open it.
    if (claim == nullptr && claimError == ERROR_ACCESS_DENIED)
        return OpenFailed(failure, PortOpenError::Busy, ERROR_SHARING_VIOLATION, port);
    if (claim == nullptr)
        return OpenFailed(failure, PortOpenError::Failed, claimError, port);
    if (claimError == ERROR_ALREADY_EXISTS)
        return OpenFailed(failure, PortOpenError::Busy, ERROR_SHARING_VIOLATION, port, claim);

    std::uint32_t error = 0;
    auto connection = WinPortConnection::Create(port, claim, error);
    if (!connection) {
        failure.Error = PortOpenError::Failed;
        failure.OsError = static_cast<int>(error);
    }
    return connection;
}

std::shared_ptr<PortDriver> SystemPortDriver() {
    return std::make_shared<WinPortDriver>();
}

std::shared_ptr<WinPortConnection> WinPortConnection::Create(void* port, void* claim,
                                                             std::uint32_t& error) {
    std::shared_ptr<WinPortConnection> connection(new WinPortConnection(port, claim));
    if (!connection->MakeEvents() || !connection->ApplyTimeouts(TCommTimeouts{})) {
        error = ::GetLastError();
        return nullptr; // the destructor closes the port, the claim and the events made
    }
    try {
        connection->reader_ = std::thread([raw = connection.get()] { raw->ReaderLoop(); });
    } catch (const std::system_error&) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    // Last: an open that fails on the way has nothing to give back. A refused raise leaves the
    // system's tick, and the port works as well.
    connection->timerResolution_.Raise();
    return connection;
}

WinPortConnection::WinPortConnection(void* port, void* claim)
    : SystemPortConnection(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(port))),
      port_(port), claim_(claim), records_(std::make_unique<Records>()) {}

bool WinPortConnection::MakeEvents() {
    const struct {
        void** event;
        BOOL manualReset;
    } events[] = {{&closedEvent_, TRUE}, {&arrivalEvent_, TRUE},   {&pokeEvent_, FALSE},
                  {&abortEvent_, FALSE}, {&roomEvent_, FALSE},     {&readEvent_, TRUE},
                  {&writeEvent_, TRUE},  {&systemWaitEvent_, TRUE}};
    for (const auto& e : events) {
        *e.event = ::CreateEventW(nullptr, e.manualReset, FALSE, nullptr);
        if (*e.event == nullptr)
            return false;
    }
    return true;
}

WinPortConnection::~WinPortConnection() {
    Close();
    for (void* event : {closedEvent_, arrivalEvent_, pokeEvent_, abortEvent_, roomEvent_,
                        readEvent_, writeEvent_, systemWaitEvent_})
        if (event != nullptr)
            ::CloseHandle(event);
}

bool WinPortConnection::ApplyTimeouts(const TCommTimeouts& requested) {
    // The reader's read waits for the first byte (for at most kPendingReadMs, then it is made
    // again) and returns at once with whatever else is there. Wine waits for the whole count
    // with these values, so the reader asks for one byte and then for what the queue holds.
    COMMTIMEOUTS os{};
    os.ReadIntervalTimeout = MAXDWORD;
    os.ReadTotalTimeoutMultiplier = MAXDWORD;
    os.ReadTotalTimeoutConstant = kPendingReadMs;
    os.WriteTotalTimeoutMultiplier = requested.WriteTotalTimeoutMultiplier;
    os.WriteTotalTimeoutConstant = requested.WriteTotalTimeoutConstant;
    return ::SetCommTimeouts(port_, &os) != FALSE;
}

// --- Input ---

bool WinPortConnection::ReadSome(std::uint8_t* into, std::uint32_t count, std::uint32_t& got,
                                 std::uint64_t& purges, bool samePurges, bool& aborted) {
    got = 0;
    aborted = false;
    OVERLAPPED& read = records_->read;
    BOOL ok = FALSE;
    DWORD error = 0;
    {
        // Made under the lock that Purge holds while it cancels, so a purge either cancels
        // this read or comes before it (and `purges` shows which).
        std::lock_guard lock(inputMutex_);
        if (closed_.load() || (samePurges && purges != purges_)) {
            aborted = true;
            return true;
        }
        purges = purges_;
        read = OVERLAPPED{};
        read.hEvent = readEvent_;
        ok = ::ReadFile(port_, into, count, nullptr, &read);
        error = ok ? 0 : ::GetLastError();
    }
    if (!ok && error != ERROR_IO_PENDING) {
        aborted = error == ERROR_OPERATION_ABORTED;
        return aborted;
    }
    if (!ok) {
        HANDLE waits[] = {readEvent_, closedEvent_};
        if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0)
            ::CancelIoEx(port_, &read); // Close; the read must end before `read` is reused
    }
    DWORD n = 0;
    if (!::GetOverlappedResult(port_, &read, &n, TRUE)) {
        aborted = ::GetLastError() == ERROR_OPERATION_ABORTED;
        return aborted;
    }
    got = n;
    return true;
}

bool WinPortConnection::PurgedSince(std::uint64_t purges) {
    std::lock_guard lock(inputMutex_);
    return purges_ != purges;
}

bool WinPortConnection::TakeSystemErrors(std::uint32_t& inQueue) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(port_, &errors, &status))
        return false;
    inQueue = status.cbInQue;
    std::lock_guard lock(inputMutex_);
    takenErrors_ |= LineErrorsFromSystem(errors);
    return true;
}

void WinPortConnection::ReaderLoop() {
    std::vector<std::uint8_t> bytes;
    int unexplainedAborts = 0;
    while (!closed_.load()) {
        {
            std::unique_lock lock(inputMutex_);
            if (held_.size() >= kHeldLimit) {
                lock.unlock();
                HANDLE waits[] = {roomEvent_, closedEvent_};
                ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
                continue;
            }
        }
        std::uint8_t first = 0;
        std::uint32_t got = 0;
        std::uint64_t purges = 0;
        bool aborted = false;
        if (!ReadSome(&first, 1, got, purges, false, aborted)) {
            MarkHungUp();
            return;
        }
        std::uint32_t inQueue = 0;
        if (aborted && !closed_.load() && !PurgedSince(purges)) {
            // Ended neither by a purge nor by Close: with fAbortOnError a line error stops every
            // read until the errors are taken. A system that goes on ending reads so is given
            // time between them rather than asked at once.
            if (!TakeSystemErrors(inQueue)) {
                MarkHungUp();
                return;
            }
            if (++unexplainedAborts > 1)
                ::WaitForSingleObject(closedEvent_, 10);
            continue;
        }
        if (aborted || got == 0)
            continue; // a purge, Close, or no byte within kPendingReadMs
        unexplainedAborts = 0;
        bytes.assign(1, first);

        // What else is there, in one read.
        if (!TakeSystemErrors(inQueue)) {
            Publish(bytes, purges);
            MarkHungUp();
            return;
        }
        std::size_t room = 0;
        {
            std::lock_guard lock(inputMutex_);
            room = held_.size() + 1 < kHeldLimit ? kHeldLimit - held_.size() - 1 : 0;
        }
        const auto more = static_cast<std::uint32_t>(std::min<std::size_t>(inQueue, room));
        if (more > 0) {
            // Not made after a purge: the bytes counted are gone, and Wine would wait for them.
            bytes.resize(1 + more);
            const bool alive = ReadSome(bytes.data() + 1, more, got, purges, true, aborted);
            bytes.resize(1 + (alive && !aborted ? got : 0));
            Publish(bytes, purges); // drops them all after a purge
            if (!alive) {
                MarkHungUp();
                return;
            }
        } else {
            Publish(bytes, purges);
        }
    }
}

void WinPortConnection::Publish(const std::vector<std::uint8_t>& bytes, std::uint64_t purges) {
    {
        std::lock_guard lock(inputMutex_);
        if (bytes.empty() || purges != purges_)
            return;
        held_.insert(held_.end(), bytes.begin(), bytes.end());
        ++arrivals_;
        ::SetEvent(arrivalEvent_);
    }
    WakeWaiter();
}

void WinPortConnection::MarkHungUp() {
    if (closed_.load())
        return;
    {
        std::lock_guard lock(inputMutex_);
        hungUp_.store(true);
        ::SetEvent(arrivalEvent_);
    }
    WakeWaiter();
}

void WinPortConnection::WakeWaiter() {
    ::SetEvent(pokeEvent_);
}

std::int32_t WinPortConnection::ReadAvailable(std::uint8_t* buffer, std::int32_t count) {
    Use use(*this);
    if (!use)
        return -1;
    std::lock_guard lock(inputMutex_);
    const std::size_t taken =
        count > 0 ? std::min(held_.size(), static_cast<std::size_t>(count)) : 0;
    if (taken > 0) {
        const bool wasFull = held_.size() >= kHeldLimit;
        std::copy_n(held_.begin(), taken, buffer);
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(taken));
        if (wasFull)
            ::SetEvent(roomEvent_);
    }
    if (held_.empty() && !hungUp_.load())
        ::ResetEvent(arrivalEvent_);
    if (taken > 0)
        return static_cast<std::int32_t>(taken);
    return hungUp_.load() ? -1 : 0;
}

WaitHandle WinPortConnection::ArrivalHandle() const {
    return closed_.load() ? kNoWaitHandle : arrivalEvent_;
}

// --- Settings, purges, line control ---

bool WinPortConnection::HoldsPort() const {
    return port_ != nullptr;
}

bool WinPortConnection::SetupComm(std::uint32_t inQueue, std::uint32_t outQueue) {
    Use use(*this);
    return use && ::SetupComm(use.port(), inQueue, outQueue);
}

bool WinPortConnection::Purge(std::uint32_t flags) {
    Use use(*this);
    if (!use)
        return false;
    bool ok = true;
    if (flags & kPurgeTxAbort)
        AbortWrites();
    const DWORD tx = ((flags & kPurgeTxAbort) ? PURGE_TXABORT : 0) |
                     ((flags & kPurgeTxClear) ? PURGE_TXCLEAR : 0);
    if (tx != 0)
        ok = ::PurgeComm(use.port(), tx) && ok;
    const DWORD rx = ((flags & kPurgeRxAbort) ? PURGE_RXABORT : 0) |
                     ((flags & kPurgeRxClear) ? PURGE_RXCLEAR : 0);
    if (rx != 0) {
        std::lock_guard lock(inputMutex_);
        ++purges_; // what the read in flight brings is dropped
        if (flags & kPurgeRxClear) {
            held_.clear();
            if (!hungUp_.load())
                ::ResetEvent(arrivalEvent_);
            ::SetEvent(roomEvent_);
        }
        // The reader's read: its bytes are dropped (the purge count moved) and it is made
        // again. Wine does not end a pending read on a purge, so it is cancelled here.
        ::CancelIoEx(use.port(), &records_->read);
        ok = ::PurgeComm(use.port(), rx) && ok;
    }
    return ok;
}

bool WinPortConnection::GetCommState(TDcb& dcb) {
    Use use(*this);
    if (!use)
        return false;
    DCB os{};
    os.DCBlength = sizeof os;
    if (!::GetCommState(use.port(), &os))
        return false;
    FromSystem(os, dcb); // DCBlength stays the caller's
    return true;
}

bool WinPortConnection::SetCommState(const TDcb& dcb) {
    // A rate of 0 would hang the line up (Wine passes it on as B0).
    if (dcb.BaudRate == 0) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    Use use(*this);
    if (!use)
        return false;
    DCB before{};
    before.DCBlength = sizeof before;
    if (!::GetCommState(use.port(), &before))
        return false;
    DCB os;
    ToSystem(dcb, os);
    bool applied = ::SetCommState(use.port(), &os) != FALSE;
    DWORD error = applied ? 0 : ::GetLastError();
    if (!applied && os.Parity != NOPARITY) {
        // Wine on a pseudo-terminal (which has no parity; Linux clears it there silently) takes
        // a parity only when the record before asked for none, and refuses it when asked again.
        // Asked afresh after a record without parity, it takes it.
        DCB plain = os;
        plain.Parity = NOPARITY;
        plain.fParity = FALSE;
        applied = ::SetCommState(use.port(), &plain) && ::SetCommState(use.port(), &os);
    }
    // Wine also reports success for a rate the device does not take (a pseudo-terminal takes
    // only the standard rates) and keeps the old one: a refusal too.
    DCB after{};
    after.DCBlength = sizeof after;
    if (applied && (!::GetCommState(use.port(), &after) || after.BaudRate != dcb.BaudRate)) {
        applied = false;
        error = ERROR_INVALID_PARAMETER;
    }
    if (!applied) {
        ::SetCommState(use.port(), &before); // a refusal may have applied part of the record
        ::SetLastError(error);
    }
    return applied;
}

bool WinPortConnection::EscapeCommFunction(std::uint32_t code) {
    Use use(*this);
    if (!use)
        return false;
    DWORD function = 0;
    switch (code) {
    case kSetRts:
        function = SETRTS;
        break;
    case kClrRts:
        function = CLRRTS;
        break;
    case kSetDtr:
        function = SETDTR;
        break;
    case kClrDtr:
        function = CLRDTR;
        break;
    case kSetBreak:
        function = SETBREAK;
        break;
    case kClrBreak:
        function = CLRBREAK;
        break;
    default:
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return ::EscapeCommFunction(use.port(), function) != FALSE;
}

bool WinPortConnection::ClearCommError(std::uint32_t& errors, TCommStatus& status) {
    Use use(*this);
    if (!use)
        return false;
    DWORD systemErrors = 0;
    COMSTAT systemStatus{};
    const bool ok = ::ClearCommError(use.port(), &systemErrors, &systemStatus) != FALSE;
    const DWORD error = ok ? 0 : ::GetLastError();
    {
        std::lock_guard lock(inputMutex_);
        errors = (ok ? LineErrorsFromSystem(systemErrors) : 0) | takenErrors_;
        takenErrors_ = 0;
        status.cbInQue = (ok ? systemStatus.cbInQue : 0) + static_cast<std::uint32_t>(held_.size());
        status.cbOutQue = ok ? systemStatus.cbOutQue : 0;
    }
    if (!ok && error != ERROR_OPERATION_ABORTED)
        MarkHungUp();
    return ok;
}

// --- Writes ---

WriteOutcome WinPortConnection::Write(const std::uint8_t* data, std::uint32_t count,
                                      std::uint32_t& written) {
    written = 0;
    Use use(*this);
    if (!use)
        return WriteOutcome::Failed;
    // A purge counts only against writes already under way.
    const std::uint64_t generation = WriteGeneration();
    OVERLAPPED write{};
    write.hEvent = writeEvent_;
    const bool done = ::WriteFile(use.port(), data, count, nullptr, &write) != FALSE;
    if (!done && ::GetLastError() != ERROR_IO_PENDING)
        return WriteOutcome::Failed;

    bool gaveUp = false;
    HANDLE waits[] = {writeEvent_, abortEvent_, closedEvent_};
    while (!done) {
        const DWORD woke = ::WaitForMultipleObjects(3, waits, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0)
            break;
        // A purge made before this write started only drains the event.
        if (woke == WAIT_OBJECT_0 + 1 && !WriteAborted(generation))
            continue;
        gaveUp = true;
        ::CancelIoEx(use.port(), &write);
        break;
    }
    // Collected in every case: the system writes into `write` until the write has ended.
    DWORD n = 0;
    const bool ok = ::GetOverlappedResult(use.port(), &write, &n, TRUE) != FALSE;
    const DWORD error = ok ? 0 : ::GetLastError();
    written = n;
    if (ok && (!gaveUp || n == count))
        return WriteOutcome::Completed; // a write time-out completes with fewer bytes
    if (WriteAborted(generation) || (error == ERROR_OPERATION_ABORTED && !closed_.load()))
        return WriteOutcome::FailedAfterStart;
    return n > 0 ? WriteOutcome::FailedAfterStart : WriteOutcome::Failed;
}

// --- Event waits ---

void WinPortConnection::StartSystemWait(std::uint32_t systemMask) {
    if (systemMaskSet_ != systemMask) {
        if (!::SetCommMask(port_, SystemEventsOf(systemMask))) {
            systemWaitsWork_ = false;
            return;
        }
        systemMaskSet_ = systemMask;
    }
    OVERLAPPED& wait = records_->systemWait;
    wait = OVERLAPPED{};
    wait.hEvent = systemWaitEvent_;
    records_->systemWord = 0;
    if (::WaitCommEvent(port_, &records_->systemWord, &wait)) {
        systemEvents_ |= EventsFromSystem(records_->systemWord);
        return;
    }
    if (::GetLastError() == ERROR_IO_PENDING)
        systemWaitPending_ = true;
    else
        systemWaitsWork_ = false;
}

void WinPortConnection::CollectSystemWait(bool cancel) {
    if (!systemWaitPending_)
        return;
    if (cancel)
        ::CancelIoEx(port_, &records_->systemWait);
    DWORD unused = 0;
    const bool ok = ::GetOverlappedResult(port_, &records_->systemWait, &unused, TRUE) != FALSE;
    systemWaitPending_ = false;
    const std::uint32_t events = ok ? EventsFromSystem(records_->systemWord) : 0;
    systemEvents_ |= events;
    // Only this thread changes the system's mask, and it cancels its wait first, so a wait that
    // ends by itself without an event was ended by the system: Wine does so at once on a
    // pseudo-terminal, and asking again would only spin.
    if (!cancel && events == 0)
        systemWaitsWork_ = false;
}

EventWaitOutcome WinPortConnection::WaitCommEvent(std::uint32_t& mask) {
    mask = 0;
    Use use(*this);
    if (!use)
        return EventWaitOutcome::Failed;
    const std::uint64_t clears = MaskClears();
    EventWaitOutcome outcome = EventWaitOutcome::Failed;
    for (;;) {
        std::uint32_t wanted = 0;
        if (const auto ended = EndedWithoutEvent(clears, &wanted)) {
            outcome = *ended;
            break;
        }
        // Checked each round: a hang-up seen before this wait began signals nothing new.
        if (closed_.load() || hungUp_.load()) {
            outcome = EventWaitOutcome::Failed;
            break;
        }
        std::uint32_t happened = systemEvents_;
        systemEvents_ = 0;
        {
            std::lock_guard lock(inputMutex_);
            if (arrivals_ != seenArrivals_) {
                seenArrivals_ = arrivals_;
                happened |= kEvRxChar;
            }
        }
        if ((happened & wanted) != 0) {
            mask = happened & wanted;
            outcome = EventWaitOutcome::Event;
            break;
        }

        const std::uint32_t systemMask = wanted & (kEvBreak | kEvErr);
        if (systemWaitPending_ && systemMaskSet_ != systemMask)
            CollectSystemWait(true);
        if (!systemWaitPending_ && systemMask != 0 && systemWaitsWork_) {
            StartSystemWait(systemMask);
            if (systemEvents_ != 0)
                continue;
        }
        HANDLE waits[] = {pokeEvent_, closedEvent_, systemWaitEvent_};
        const DWORD woke =
            ::WaitForMultipleObjects(systemWaitPending_ ? 3 : 2, waits, FALSE, INFINITE);
        if (woke == WAIT_FAILED) {
            outcome = EventWaitOutcome::Failed;
            break;
        }
        if (woke == WAIT_OBJECT_0 + 2)
            CollectSystemWait(false);
    }
    // Events the ended wait brings are reported by the next one.
    CollectSystemWait(true);
    return outcome;
}

void WinPortConnection::SignalWriteAbort() {
    ::SetEvent(abortEvent_);
}

bool WinPortConnection::SleepUntilWoken() {
    HANDLE waits[] = {pokeEvent_, closedEvent_};
    return ::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_FAILED;
}

// --- Close ---

void WinPortConnection::Close() {
    std::lock_guard closing(closeMutex_);
    if (port_ == nullptr)
        return;
    closed_.store(true);
    if (closedEvent_ != nullptr)
        ::SetEvent(closedEvent_);
    // Ends the reader's read and every write and event wait under way; each call collects its
    // own cancelled I/O before it returns.
    ::CancelIoEx(port_, nullptr);
    if (reader_.joinable())
        reader_.join();
    // Waits until the calls in progress have left; the blocked ones were just woken.
    std::unique_lock lock(use_);
    ::CloseHandle(port_);
    port_ = nullptr;
    ::CloseHandle(claim_); // the port may be claimed again
    claim_ = nullptr;
    timerResolution_.Release();
}

} // namespace varnello
