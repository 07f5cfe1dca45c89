// A stand-in for the system's winmm.dll in the Windows tests: one MIDI output (the stream API
// included) and one wave output that sound nowhere, but log every call with the time it came
// (QueryPerformanceCounter, microseconds). A stream's events are logged as the stream plays them,
// timed from its tempo and division the way a MIDI driver would, each with the moment it was due
// (due=, the same clock), so the log shows when each message sounds; the line's own timestamp
// adds how late this process's thread woke on the machine. It also serves the calls Qt makes of
// winmm, as the override takes the whole process.
//
// WINMM_STANDIN_LOG: the log file. WINMM_STANDIN_MIDI=0 / WINMM_STANDIN_WAVE=0: no such device.
// A driver that says no, on demand: WINMM_STANDIN_REFUSE_TIMEDIV=1 refuses to set the division
// and keeps its own (96 a quarter); WINMM_STANDIN_FAIL_STREAMOUT=n fails the n-th midiStreamOut
// (its messages are logged as lost); WINMM_STANDIN_HOLD=1 keeps the queued buffers through
// midiStreamStop and midiOutReset, so that they are never handed back, and checks at the end of
// the process that each still holds what it held when it was queued.
#define _WINMM_ // our definitions of the functions mmsystem.h declares
#include <windows.h>

#include <mmsystem.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

// The last part of a wait is spun: a sleep may end this much late on a busy machine.
constexpr long long kSpinUs = 3000;

// Keeps lines from different threads whole.
CRITICAL_SECTION logLock;
FILE* logFile = nullptr;
LARGE_INTEGER frequency;

// Whole seconds and the remainder are scaled apart, since counter times 1000000 could overflow 64
// bits on a long-running machine. With a frequency of 10000000, a counter of 25000003 gives 2 *
// 1000000 + 500000 = 2500000.
long long nowUs() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart / frequency.QuadPart * 1000000 +
           counter.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
}

void logLine(const char* format, ...) {
    // Taken before the lock, so waiting for another thread's line does not shift the time. Two
    // threads' lines can therefore stand slightly out of time order.
    const long long at = nowUs();
    EnterCriticalSection(&logLock);
    if (logFile) {
        std::fprintf(logFile, "%lld ", at);
        va_list arguments;
        va_start(arguments, format);
        std::vfprintf(logFile, format, arguments);
        va_end(arguments);
        std::fputc('\n', logFile);
        // Flushed line by line, so the log can be read while the process runs and keeps its lines
        // if the process ends abruptly.
        std::fflush(logFile);
    }
    LeaveCriticalSection(&logLock);
}

// An unset variable counts as offered, and so does a value other than exactly "0".
bool offered(const char* variable) {
    const char* value = std::getenv(variable);
    return !value || std::strcmp(value, "0") != 0;
}

bool asked(const char* variable) {
    const char* value = std::getenv(variable);
    return value && std::strcmp(value, "1") == 0;
}

long number(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? std::strtol(value, nullptr, 10) : 0;
}

// A buffer as it was when it was queued, to tell at the end whether anyone wrote over it.
struct Queued {
    MIDIHDR* header;
    LPSTR data;
    DWORD length;
    DWORD recorded;
    unsigned sum;
};

unsigned sumOf(const char* data, DWORD bytes) {
    unsigned sum = 2166136261u;
    for (DWORD i = 0; i < bytes; ++i)
        sum = (sum ^ static_cast<unsigned char>(data[i])) * 16777619u;
    return sum;
}

// The callback a device was opened with.
struct Callback {
    // An event handle, a function's address, a thread id or a window handle, as kind tells.
    DWORD_PTR target = 0;
    DWORD_PTR instance = 0;
    DWORD kind = CALLBACK_NULL;
    // Reports a message in the way the device was opened for. An event is merely set and carries
    // no message; a function also gets the instance value; a thread or window gets the handle and
    // the parameter. Function callbacks run on the calling thread, before post() returns.
    void post(HANDLE handle, UINT message, DWORD_PTR parameter) const {
        switch (kind) {
        case CALLBACK_EVENT:
            SetEvent(reinterpret_cast<HANDLE>(target));
            break;
        case CALLBACK_FUNCTION:
            reinterpret_cast<void(CALLBACK*)(HANDLE, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)>(
                target)(handle, message, instance, parameter, 0);
            break;
        case CALLBACK_THREAD:
            PostThreadMessageW(static_cast<DWORD>(target), message,
                               reinterpret_cast<WPARAM>(handle), parameter);
            break;
        case CALLBACK_WINDOW:
            PostMessageW(reinterpret_cast<HWND>(target), message, reinterpret_cast<WPARAM>(handle),
                         parameter);
            break;
        default:
            break;
        }
    }
};

Callback callbackOf(DWORD_PTR target, DWORD_PTR instance, DWORD flags) {
    // The mask drops the other open flags, so that kind can be compared directly in post().
    return {target, instance, flags & CALLBACK_TYPEMASK};
}

// Waits until the counter reaches `dueUs`, or returns false once `changes` moves on. Sleeps
// (which under wine needs no round trip to its server) until a few milliseconds before, then
// spins on the counter alone, so that a message is logged within microseconds of its time.
bool waitUntil(long long dueUs, const volatile LONG& changes, LONG seen) {
    for (;;) {
        // Checked before the time, so a change wins over an event that is due at the same moment.
        if (changes != seen)
            return false;
        const long long left = dueUs - nowUs();
        if (left <= 0)
            return true;
        // The extra millisecond keeps the argument of Sleep at 1 or more: 10000 us left sleeps 7
        // ms, 4001 us sleeps 1 ms, and 4000 us or less is spun.
        if (left > kSpinUs + 1000)
            Sleep(static_cast<DWORD>((left - kSpinUs) / 1000));
        else
            YieldProcessor();
    }
}

// ---- MIDI: one device, opened either plainly or as a stream.

struct MidiOut {
    bool stream = false;
    Callback callback;
    CRITICAL_SECTION lock;
    HANDLE wake = nullptr;     // the player looks again
    volatile LONG changes = 0; // counts the calls that make a waiting player look again
    HANDLE thread = nullptr;   // a stream's player
    std::deque<MIDIHDR*> queue;
    bool running = false; // else paused or stopped
    bool closing = false;
    DWORD division = 96;       // ticks a quarter note
    DWORD tempo = 500000;      // us a quarter note
    long long originUs = 0;    // the counter at stream time 0
    long long pausedAtUs = 0;  // stream time when paused
    long long streamUs = 0;    // stream time of the last event played
    long long tickRest = 0;    // the part of a microsecond carried between events, in 1/division
    DWORD ticks = 0;           // stream position
    DWORD offset = 0;          // into the front buffer
    long streamOuts = 0;       // midiStreamOut calls so far
    std::deque<Queued> queued; // what each queued buffer held then
};

// The one open device, null when closed. Its address serves as the handle.
MidiOut* theMidi = nullptr;

// Gives a buffer back to its owner. Callers hold the lock and have taken the header off the queue.
// The flags change before the callback, which may look at them. A critical section can be entered
// again by its own thread, so a callback function may queue the next buffer from here.
void finishBuffer(MidiOut& midi, MIDIHDR* header) {
    header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    midi.callback.post(reinterpret_cast<HANDLE>(&midi), MOM_DONE,
                       reinterpret_cast<DWORD_PTR>(header));
}

// The stream's player thread. It holds the lock except while it waits: on the event when there is
// nothing to play, or on the clock until the front event is due. After a wait it checks the state
// afresh, because a call may have paused, emptied or closed the stream meanwhile. An event's
// effects are applied once it is due, so an interrupted one is simply timed again.
DWORD WINAPI playStream(void* parameter) {
    MidiOut& midi = *static_cast<MidiOut*>(parameter);
    EnterCriticalSection(&midi.lock);
    while (!midi.closing) {
        if (!midi.running || midi.queue.empty()) {
            // A running stream without buffers is logged as starved; a paused one waits silently.
            if (midi.running)
                logLine("starved stream=%lld", midi.streamUs);
            LeaveCriticalSection(&midi.lock);
            // The event resets itself and stays set until a wait takes it, so a call made just
            // after the lock was left is not missed.
            WaitForSingleObject(midi.wake, INFINITE);
            EnterCriticalSection(&midi.lock);
            // A buffer that comes after the queue ran dry plays from the time it came.
            if (midi.running && !midi.queue.empty() && midi.originUs + midi.streamUs < nowUs())
                midi.originUs = nowUs() - midi.streamUs;
            continue;
        }
        MIDIHDR* header = midi.queue.front();
        // An event takes at least three DWORDs: delta ticks, stream id and code. With 24 bytes
        // recorded, events at offsets 0 and 12 play; at 24 the buffer is finished. An empty buffer
        // is finished at once.
        if (midi.offset + 3 * sizeof(DWORD) > header->dwBytesRecorded) {
            midi.queue.pop_front();
            midi.offset = 0;
            finishBuffer(midi, header);
            continue;
        }
        const DWORD* event = reinterpret_cast<const DWORD*>(header->lpData + midi.offset);
        // Ticks times tempo, in 1/division of a microsecond, plus what the last division left
        // over. At tempo 500000 and division 96, three events one tick apart take 5208, 5208 and
        // 5209 us with rests 32, 64 and 0: exactly 15625 us, so rounding does not build up into
        // drift.
        const long long scaled = static_cast<long long>(event[0]) * midi.tempo + midi.tickRest;
        const long long dueStream = midi.streamUs + scaled / midi.division;
        const long long dueUs = midi.originUs + dueStream;
        // Read while the lock is still held: a call that takes the lock from here on raises the
        // counter past this value and ends the wait.
        const LONG seen = midi.changes;
        LeaveCriticalSection(&midi.lock);
        const bool due = waitUntil(dueUs, midi.changes, seen);
        EnterCriticalSection(&midi.lock);
        if (!due || !midi.running || midi.queue.empty() || midi.queue.front() != header)
            continue; // paused, stopped or closed meanwhile: look again
        // The due time, not the time the thread woke, so a late wake does not delay the events
        // that follow.
        midi.streamUs = dueStream;
        midi.tickRest = scaled % midi.division;
        midi.ticks += event[0];
        // The top byte holds the event's type and flags, the low 24 bits its data or the length of
        // its data.
        const DWORD code = event[2];
        const DWORD parameters = code & 0x00FFFFFF;
        switch (MEVT_EVENTTYPE(code)) {
        case MEVT_SHORTMSG:
            // When the device plays it, and when this thread got round to it.
            logLine("play %02lx %02lx %02lx stream=%lld due=%lld", parameters & 0xFF,
                    (parameters >> 8) & 0xFF, (parameters >> 16) & 0xFF, dueStream, dueUs);
            break;
        case MEVT_TEMPO:
            // This event's own delta was already scaled with the old tempo; the new one counts
            // from the next event.
            midi.tempo = parameters;
            logLine("tempo %lu stream=%lld", parameters, dueStream);
            break;
        case MEVT_NOP:
            break;
        default:
            logLine("event %08lx stream=%lld", code, dueStream);
            break;
        }
        midi.offset += 3 * sizeof(DWORD);
        // A long event's data follows its header, padded to whole DWORDs: 5 bytes take up 8.
        if (code & MEVT_F_LONG)
            midi.offset += (parameters + 3) & ~3u;
    }
    LeaveCriticalSection(&midi.lock);
    return 0;
}

// Turns a caller's handle into the open device, or null for a closed or foreign one, without
// reading through the handle. Plain and stream handles are both accepted; stream calls check the
// kind themselves.
MidiOut* midiOf(void* handle) {
    return handle && handle == theMidi ? theMidi : nullptr;
}

// Opens the device for both midiOutOpen and midiStreamOpen. The log line comes before the
// refusals, so attempts on an absent or busy device show up too.
MMRESULT openMidi(void** handle, UINT device, DWORD_PTR target, DWORD_PTR instance, DWORD flags,
                  bool stream) {
    if (!handle)
        return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    const bool known = offered("WINMM_STANDIN_MIDI") && (device == 0 || device == MIDI_MAPPER);
    // The cast logs MIDI_MAPPER as -1.
    logLine("%s device=%d %s", stream ? "midiStreamOpen" : "midiOutOpen", static_cast<int>(device),
            known ? (theMidi ? "busy" : "ok") : "nodevice");
    if (!known)
        return MMSYSERR_BADDEVICEID;
    if (theMidi)
        return MMSYSERR_ALLOCATED;
    auto* midi = new MidiOut;
    midi->stream = stream;
    midi->callback = callbackOf(target, instance, flags);
    InitializeCriticalSection(&midi->lock);
    if (stream) {
        midi->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        // Started after the lock and the event exist, since the player uses both. It finds running
        // false and waits, so buffers can be queued before midiStreamRestart.
        midi->thread = CreateThread(nullptr, 0, &playStream, midi, 0, nullptr);
        SetThreadPriority(midi->thread, THREAD_PRIORITY_TIME_CRITICAL);
    }
    theMidi = midi;
    *handle = midi;
    // Sent once the device is registered and the handle stored, so the callback can already use
    // them.
    midi->callback.post(reinterpret_cast<HANDLE>(midi), MOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

// Takes every queued buffer back, unless it holds them; with the lock held.
void returnBuffers(MidiOut& midi) {
    if (asked("WINMM_STANDIN_HOLD")) {
        if (!midi.queue.empty())
            logLine("held %zu", midi.queue.size());
        return;
    }
    while (!midi.queue.empty()) {
        MIDIHDR* header = midi.queue.front();
        midi.queue.pop_front();
        finishBuffer(midi, header);
    }
    midi.offset = 0;
}

// A call that changes how a stream plays: logged, made under the stream's lock, and the player
// told to look again.
template <class Change> MMRESULT changeStream(HMIDISTRM handle, const char* name, Change change) {
    MidiOut* midi = midiOf(handle);
    if (!midi || !midi->stream)
        return MMSYSERR_INVALHANDLE;
    logLine("%s", name);
    EnterCriticalSection(&midi->lock);
    change(*midi);
    LeaveCriticalSection(&midi->lock);
    // The player may be waiting in either of two ways: the counter ends a wait for an event's
    // time, the event ends a wait for work. Both come after the change, so a player that looks
    // again finds it made.
    InterlockedIncrement(&midi->changes);
    SetEvent(midi->wake);
    return MMSYSERR_NOERROR;
}

// ---- Wave: one device that takes each buffer for as long as it would sound.

struct WaveOut {
    Callback callback;
    CRITICAL_SECTION lock;
    HANDLE wake = nullptr;
    volatile LONG changes = 0;
    HANDLE thread = nullptr;
    std::deque<WAVEHDR*> queue;
    // Set from the format before the player starts, which divides by it.
    DWORD bytesPerSecond = 1;
    long long endUs = 0; // when the buffers handed over so far have sounded
    bool closing = false;
};

WaveOut* theWave = nullptr;

// The wave player thread, built like playStream(): it waits with the lock released, then checks
// that the same buffer is still in front. A buffer is given back when its playing time has passed.
DWORD WINAPI playWave(void* parameter) {
    WaveOut& wave = *static_cast<WaveOut*>(parameter);
    EnterCriticalSection(&wave.lock);
    while (!wave.closing) {
        if (wave.queue.empty()) {
            LeaveCriticalSection(&wave.lock);
            WaitForSingleObject(wave.wake, INFINITE);
            EnterCriticalSection(&wave.lock);
            continue;
        }
        // The playing time follows from the size: 17640 bytes at 176400 bytes a second last 100000
        // us, so a second such buffer is due 200000 us after the first began. The product is taken
        // in 64 bits, as 17640 * 1000000 does not fit in 32.
        WAVEHDR* header = wave.queue.front();
        // A buffer starts where the one before ended; waveOutWrite moves that on when the
        // device had run dry.
        const long long dueUs = wave.endUs + static_cast<long long>(header->dwBufferLength) *
                                                 1000000 / wave.bytesPerSecond;
        const LONG seen = wave.changes;
        LeaveCriticalSection(&wave.lock);
        const bool due = waitUntil(dueUs, wave.changes, seen);
        EnterCriticalSection(&wave.lock);
        if (!due || wave.queue.empty() || wave.queue.front() != header)
            continue;
        // The computed end rather than the current time, so late wakes do not add up over a run of
        // buffers.
        wave.endUs = dueUs;
        wave.queue.pop_front();
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        wave.callback.post(reinterpret_cast<HANDLE>(&wave), WOM_DONE,
                           reinterpret_cast<DWORD_PTR>(header));
    }
    LeaveCriticalSection(&wave.lock);
    return 0;
}

// The wave counterpart of midiOf(): null unless the handle is that of the open device.
WaveOut* waveOf(void* handle) {
    return handle && handle == theWave ? theWave : nullptr;
}

// ---- Timers for Qt's event dispatcher.

struct Timer {
    UINT id;
    HANDLE queueTimer;
    LPTIMECALLBACK callback;
    // The event handle for the two event flags, otherwise the value passed to the callback.
    DWORD_PTR user;
    UINT flags;
};
// Guards the list and the id counter.
CRITICAL_SECTION timerLock;
std::deque<Timer*> timers;
// Raised before use, so ids start at 1; timeSetEvent returns 0 for failure.
UINT lastTimerId = 0;

// Runs on the timer queue's thread. The flags decide between setting an event, pulsing it and
// calling the function.
void CALLBACK timerFired(void* parameter, BOOLEAN) {
    const Timer& timer = *static_cast<Timer*>(parameter);
    if (timer.flags & TIME_CALLBACK_EVENT_SET)
        SetEvent(reinterpret_cast<HANDLE>(timer.user));
    else if (timer.flags & TIME_CALLBACK_EVENT_PULSE)
        PulseEvent(reinterpret_cast<HANDLE>(timer.user));
    else
        timer.callback(timer.id, 0, timer.user, 0, 0);
}

// A MIDI or wave header: preparing only marks it.
template <class Header> MMRESULT prepare(bool known, Header* header, DWORD prepared) {
    if (!known || !header)
        return MMSYSERR_INVALHANDLE;
    header->dwFlags |= prepared;
    return MMSYSERR_NOERROR;
}

// Takes the prepared mark off again. A header still in the queue is refused with the caller's
// "still playing" code and keeps its mark, since the player holds a pointer to it.
template <class Header>
MMRESULT unprepare(bool known, Header* header, DWORD prepared, DWORD queued, MMRESULT playing) {
    if (!known || !header)
        return MMSYSERR_INVALHANDLE;
    if (header->dwFlags & queued)
        return playing;
    header->dwFlags &= ~prepared;
    return MMSYSERR_NOERROR;
}

} // namespace

extern "C" {

// At the end of the process: whether the buffers still held are as they were queued, which they
// are not once the program has given their memory back to the heap.
void checkHeld() {
    MidiOut* midi = theMidi;
    if (!midi || midi->queue.empty())
        return;
    int intact = 0;
    int changed = 0;
    for (MIDIHDR* header : midi->queue) {
        const Queued* then = nullptr;
        for (const Queued& queued : midi->queued)
            if (queued.header == header)
                then = &queued;
        const bool same =
            then && !IsBadReadPtr(header, sizeof(MIDIHDR)) && header->lpData == then->data &&
            header->dwBufferLength == then->length && header->dwBytesRecorded == then->recorded &&
            (header->dwFlags & (MHDR_PREPARED | MHDR_INQUEUE)) == (MHDR_PREPARED | MHDR_INQUEUE) &&
            !IsBadReadPtr(then->data, then->recorded) &&
            sumOf(then->data, then->recorded) == then->sum;
        ++(same ? intact : changed);
    }
    logLine("held at exit intact=%d changed=%d", intact, changed);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    if (reason == DLL_PROCESS_DETACH)
        checkHeld();
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&logLock);
        InitializeCriticalSection(&timerLock);
        QueryPerformanceFrequency(&frequency);
        if (const char* path = std::getenv("WINMM_STANDIN_LOG"))
            logFile = std::fopen(path, "a");
        logLine("loaded midi=%d wave=%d", offered("WINMM_STANDIN_MIDI") ? 1 : 0,
                offered("WINMM_STANDIN_WAVE") ? 1 : 0);
    }
    return TRUE;
}

UINT WINAPI midiOutGetNumDevs() {
    return offered("WINMM_STANDIN_MIDI") ? 1 : 0;
}

MMRESULT WINAPI midiOutGetDevCapsW(UINT_PTR device, LPMIDIOUTCAPSW caps, UINT size) {
    if (!offered("WINMM_STANDIN_MIDI") || (device != 0 && device != MIDI_MAPPER))
        return MMSYSERR_BADDEVICEID;
    // The size is checked before the write, so a smaller structure of the caller's is not overrun.
    if (!caps || size < sizeof(MIDIOUTCAPSW))
        return MMSYSERR_INVALPARAM;
    *caps = MIDIOUTCAPSW{};
    lstrcpynW(caps->szPname, L"Stand-in MIDI", MAXPNAMELEN);
    caps->wTechnology = MOD_SWSYNTH;
    caps->wVoices = caps->wNotes = 32;
    caps->wChannelMask = 0xFFFF;
    // Announces stream support, which the midiStream functions below provide.
    caps->dwSupport = MIDICAPS_STREAM;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutOpen(LPHMIDIOUT handle, UINT device, DWORD_PTR target, DWORD_PTR instance,
                            DWORD flags) {
    return openMidi(reinterpret_cast<void**>(handle), device, target, instance, flags, false);
}

MMRESULT WINAPI midiStreamOpen(LPHMIDISTRM handle, LPUINT device, DWORD count, DWORD_PTR target,
                               DWORD_PTR instance, DWORD flags) {
    // A stream is opened on exactly one device.
    if (!device || count != 1)
        return MMSYSERR_INVALPARAM;
    return openMidi(reinterpret_cast<void**>(handle), *device, target, instance, flags, true);
}

// Logged at once on the caller's thread, bypassing a stream's queue. The status is the lowest
// byte: 0x007F3C90 is logged as "90 3c 7f".
MMRESULT WINAPI midiOutShortMsg(HMIDIOUT handle, DWORD message) {
    if (!midiOf(handle))
        return MMSYSERR_INVALHANDLE;
    logLine("short %02lx %02lx %02lx", message & 0xFF, (message >> 8) & 0xFF,
            (message >> 16) & 0xFF);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutLongMsg(HMIDIOUT handle, LPMIDIHDR header, UINT) {
    MidiOut* midi = midiOf(handle);
    if (!midi || !header)
        return MMSYSERR_INVALHANDLE;
    logLine("long %lu", header->dwBufferLength);
    // The message is done as soon as it is logged. It does not enter the queue, so its header can
    // be unprepared straight away.
    header->dwFlags |= MHDR_DONE;
    midi->callback.post(reinterpret_cast<HANDLE>(midi), MOM_DONE,
                        reinterpret_cast<DWORD_PTR>(header));
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutPrepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT) {
    return prepare(midiOf(handle) != nullptr, header, MHDR_PREPARED);
}

MMRESULT WINAPI midiOutUnprepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT) {
    return unprepare(midiOf(handle) != nullptr, header, MHDR_PREPARED, MHDR_INQUEUE,
                     MIDIERR_STILLPLAYING);
}

MMRESULT WINAPI midiOutReset(HMIDIOUT handle) {
    MidiOut* midi = midiOf(handle);
    if (!midi)
        return MMSYSERR_INVALHANDLE;
    logLine("midiOutReset");
    EnterCriticalSection(&midi->lock);
    // The buffers' MOM_DONE messages go out from this call, before it returns.
    returnBuffers(*midi);
    LeaveCriticalSection(&midi->lock);
    if (midi->wake)
        InterlockedIncrement(&midi->changes);
    SetEvent(midi->wake);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiStreamOut(HMIDISTRM handle, LPMIDIHDR header, UINT) {
    MidiOut* midi = midiOf(handle);
    if (!midi || !midi->stream || !header)
        return MMSYSERR_INVALHANDLE;
    if (!(header->dwFlags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    EnterCriticalSection(&midi->lock);
    const long call = ++midi->streamOuts;
    if (call == number("WINMM_STANDIN_FAIL_STREAMOUT")) {
        LeaveCriticalSection(&midi->lock);
        logLine("midiStreamOut refused bytes=%lu", header->dwBytesRecorded);
        const auto* event = reinterpret_cast<const DWORD*>(header->lpData);
        for (DWORD at = 0; (at + 3) * sizeof(DWORD) <= header->dwBytesRecorded; at += 3)
            if (MEVT_EVENTTYPE(event[at + 2]) == MEVT_SHORTMSG)
                logLine("lost %02lx %02lx %02lx", event[at + 2] & 0xFF, (event[at + 2] >> 8) & 0xFF,
                        (event[at + 2] >> 16) & 0xFF);
        return MMSYSERR_NOMEM;
    }
    logLine("midiStreamOut bytes=%lu", header->dwBytesRecorded);
    header->dwFlags = (header->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE | MHDR_ISSTRM;
    midi->queue.push_back(header);
    for (auto it = midi->queued.begin(); it != midi->queued.end(); ++it)
        if (it->header == header) {
            midi->queued.erase(it);
            break;
        }
    midi->queued.push_back({header, header->lpData, header->dwBufferLength, header->dwBytesRecorded,
                            sumOf(header->lpData, header->dwBytesRecorded)});
    LeaveCriticalSection(&midi->lock);
    InterlockedIncrement(&midi->changes);
    SetEvent(midi->wake);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiStreamRestart(HMIDISTRM handle) {
    return changeStream(handle, "midiStreamRestart", [](MidiOut& midi) {
        if (!midi.running) {
            // Moves the origin so that stream time goes on from where it paused. Paused at 1500000
            // and restarted when the counter reads 9000000, the origin becomes 7500000, and an
            // event at stream time 2000000 is due at 9500000. A restart while running changes
            // nothing.
            midi.originUs = nowUs() - midi.pausedAtUs;
            midi.running = true;
        }
    });
}

MMRESULT WINAPI midiStreamPause(HMIDISTRM handle) {
    return changeStream(handle, "midiStreamPause", [](MidiOut& midi) {
        if (midi.running) {
            // Kept as stream time, independent of how long the pause lasts. A second pause leaves
            // the first value alone.
            midi.pausedAtUs = nowUs() - midi.originUs;
            midi.running = false;
        }
    });
}

MMRESULT WINAPI midiStreamStop(HMIDISTRM handle) {
    return changeStream(handle, "midiStreamStop", [](MidiOut& midi) {
        midi.running = false;
        // Unlike a pause, a stop goes back to the beginning: the next restart counts from stream
        // time 0. Tempo and division stay as they are.
        midi.pausedAtUs = midi.streamUs = midi.tickRest = 0;
        midi.ticks = 0;
        returnBuffers(midi);
    });
}

MMRESULT WINAPI midiStreamProperty(HMIDISTRM handle, LPBYTE data, DWORD flags) {
    MidiOut* midi = midiOf(handle);
    if (!midi || !midi->stream || !data)
        return MMSYSERR_INVALHANDLE;
    EnterCriticalSection(&midi->lock);
    DWORD* value = nullptr;
    if (flags & MIDIPROP_TIMEDIV)
        value = &midi->division;
    else if (flags & MIDIPROP_TEMPO)
        value = &midi->tempo;
    MMRESULT result = MMSYSERR_INVALPARAM;
    if (value) {
        DWORD* field = reinterpret_cast<DWORD*>(data) + 1; // after cbStruct
        if ((flags & MIDIPROP_SET) && (flags & MIDIPROP_TIMEDIV) &&
            asked("WINMM_STANDIN_REFUSE_TIMEDIV")) {
            logLine("midiStreamProperty set timediv %lu refused", *field);
            LeaveCriticalSection(&midi->lock);
            return MMSYSERR_NOTSUPPORTED;
        }
        if (flags & MIDIPROP_SET) {
            if (*field != 0)
                *value = *field;
        } else {
            *field = *value;
        }
        result = MMSYSERR_NOERROR;
        logLine("midiStreamProperty %s %s %lu", flags & MIDIPROP_SET ? "set" : "get",
                flags & MIDIPROP_TIMEDIV ? "timediv" : "tempo", *value);
    }
    LeaveCriticalSection(&midi->lock);
    return result;
}

MMRESULT WINAPI midiStreamPosition(HMIDISTRM handle, LPMMTIME time, UINT) {
    MidiOut* midi = midiOf(handle);
    if (!midi || !midi->stream || !time)
        return MMSYSERR_INVALHANDLE;
    EnterCriticalSection(&midi->lock);
    // The position is that of the last event played, not of the present moment: a stream time of
    // 15625 us is reported as 15 ms. Requests for other units are answered in ticks, and wType is
    // changed to say so.
    if (time->wType == TIME_MS) {
        time->u.ms = static_cast<DWORD>(midi->streamUs / 1000);
    } else {
        time->wType = TIME_TICKS;
        time->u.ticks = midi->ticks;
    }
    LeaveCriticalSection(&midi->lock);
    return MMSYSERR_NOERROR;
}

// Closes either kind of device. With buffers still queued it is refused and stays open, so the
// caller resets or stops first. It waits for the player to end and so has to be called from
// another thread than that one.
MMRESULT WINAPI midiOutClose(HMIDIOUT handle) {
    MidiOut* midi = midiOf(handle);
    if (!midi)
        return MMSYSERR_INVALHANDLE;
    EnterCriticalSection(&midi->lock);
    const bool busy = !midi->queue.empty();
    LeaveCriticalSection(&midi->lock);
    logLine("%s%s", midi->stream ? "midiStreamClose" : "midiOutClose", busy ? " stillplaying" : "");
    if (busy)
        return MIDIERR_STILLPLAYING;
    if (midi->thread) {
        EnterCriticalSection(&midi->lock);
        midi->closing = true;
        LeaveCriticalSection(&midi->lock);
        InterlockedIncrement(&midi->changes);
        SetEvent(midi->wake);
        // The player uses the lock, the event and the object itself, so it has to be gone before
        // they are.
        WaitForSingleObject(midi->thread, INFINITE);
        CloseHandle(midi->thread);
        CloseHandle(midi->wake);
    }
    // Cleared before MOM_CLOSE is sent, so the handle is already invalid when the callback runs.
    theMidi = nullptr;
    midi->callback.post(reinterpret_cast<HANDLE>(midi), MOM_CLOSE, 0);
    DeleteCriticalSection(&midi->lock);
    delete midi;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiStreamClose(HMIDISTRM handle) {
    // The device remembers that it is a stream, so the log still names the right call.
    return midiOutClose(reinterpret_cast<HMIDIOUT>(handle));
}

UINT WINAPI waveOutGetNumDevs() {
    return offered("WINMM_STANDIN_WAVE") ? 1 : 0;
}

MMRESULT WINAPI waveOutGetDevCapsW(UINT_PTR device, LPWAVEOUTCAPSW caps, UINT size) {
    if (!offered("WINMM_STANDIN_WAVE") || (device != 0 && device != WAVE_MAPPER))
        return MMSYSERR_BADDEVICEID;
    if (!caps || size < sizeof(WAVEOUTCAPSW))
        return MMSYSERR_INVALPARAM;
    *caps = WAVEOUTCAPSW{};
    lstrcpynW(caps->szPname, L"Stand-in wave", MAXPNAMELEN);
    caps->dwFormats = WAVE_FORMAT_4S16;
    caps->wChannels = 2;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutOpen(LPHWAVEOUT handle, UINT device, LPCWAVEFORMATEX format,
                            DWORD_PTR target, DWORD_PTR instance, DWORD flags) {
    const bool known = offered("WINMM_STANDIN_WAVE") && (device == 0 || device == WAVE_MAPPER);
    logLine("waveOutOpen device=%d rate=%lu %s", static_cast<int>(device),
            format ? format->nSamplesPerSec : 0, known ? (theWave ? "busy" : "ok") : "nodevice");
    if (!known)
        return MMSYSERR_BADDEVICEID;
    // The byte rate is the divisor in playWave(), so zero cannot be accepted.
    if (!format || format->nAvgBytesPerSec == 0)
        return WAVERR_BADFORMAT;
    // A query stops here: it needs no handle, and succeeds even while the device is open.
    if (flags & WAVE_FORMAT_QUERY)
        return MMSYSERR_NOERROR;
    if (!handle)
        return MMSYSERR_INVALPARAM;
    if (theWave)
        return MMSYSERR_ALLOCATED;
    auto* wave = new WaveOut;
    wave->callback = callbackOf(target, instance, flags);
    // Set before the thread starts, which reads it without further setup.
    wave->bytesPerSecond = format->nAvgBytesPerSec;
    InitializeCriticalSection(&wave->lock);
    wave->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    wave->thread = CreateThread(nullptr, 0, &playWave, wave, 0, nullptr);
    theWave = wave;
    *handle = reinterpret_cast<HWAVEOUT>(wave);
    wave->callback.post(reinterpret_cast<HANDLE>(wave), WOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT) {
    return prepare(waveOf(handle) != nullptr, header, WHDR_PREPARED);
}

MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT) {
    return unprepare(waveOf(handle) != nullptr, header, WHDR_PREPARED, WHDR_INQUEUE,
                     WAVERR_STILLPLAYING);
}

MMRESULT WINAPI waveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT) {
    WaveOut* wave = waveOf(handle);
    if (!wave || !header)
        return MMSYSERR_INVALHANDLE;
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    logLine("waveOutWrite bytes=%lu", header->dwBufferLength);
    EnterCriticalSection(&wave->lock);
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // With buffers still waiting, the end time belongs to the one in front and must stay. With
    // none, a buffer of 50000 us written at 1200000 after an end at 1000000 is due at 1250000, not
    // at 1050000.
    if (wave->queue.empty() && wave->endUs < nowUs())
        wave->endUs = nowUs(); // ran dry: this one sounds from now
    wave->queue.push_back(header);
    LeaveCriticalSection(&wave->lock);
    InterlockedIncrement(&wave->changes);
    SetEvent(wave->wake);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutReset(HWAVEOUT handle) {
    WaveOut* wave = waveOf(handle);
    if (!wave)
        return MMSYSERR_INVALHANDLE;
    logLine("waveOutReset");
    EnterCriticalSection(&wave->lock);
    while (!wave->queue.empty()) {
        WAVEHDR* header = wave->queue.front();
        wave->queue.pop_front();
        // Buffers cut short get the same marks and WOM_DONE as those that played out.
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        wave->callback.post(reinterpret_cast<HANDLE>(wave), WOM_DONE,
                            reinterpret_cast<DWORD_PTR>(header));
    }
    // Lies in the past, so the next write starts from its own time.
    wave->endUs = 0;
    LeaveCriticalSection(&wave->lock);
    InterlockedIncrement(&wave->changes);
    SetEvent(wave->wake);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutClose(HWAVEOUT handle) {
    WaveOut* wave = waveOf(handle);
    if (!wave)
        return MMSYSERR_INVALHANDLE;
    EnterCriticalSection(&wave->lock);
    const bool busy = !wave->queue.empty();
    // Decided under the same lock as the check, so the player is told to end only when the queue
    // is empty.
    wave->closing = !busy;
    LeaveCriticalSection(&wave->lock);
    logLine("waveOutClose%s", busy ? " stillplaying" : "");
    if (busy)
        return WAVERR_STILLPLAYING;
    InterlockedIncrement(&wave->changes);
    SetEvent(wave->wake);
    // The player must have ended before its event, lock and object are released.
    WaitForSingleObject(wave->thread, INFINITE);
    CloseHandle(wave->thread);
    CloseHandle(wave->wake);
    theWave = nullptr;
    wave->callback.post(reinterpret_cast<HANDLE>(wave), WOM_CLOSE, 0);
    DeleteCriticalSection(&wave->lock);
    delete wave;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user,
                             UINT flags) {
    auto* timer = new Timer{0, nullptr, callback, user, flags};
    EnterCriticalSection(&timerLock);
    // Numbered and listed before the system timer exists, since that can fire at once and pass the
    // id on.
    timer->id = ++lastTimerId;
    timers.push_back(timer);
    LeaveCriticalSection(&timerLock);
    // A period of 0 makes the timer fire once. A periodic timer with no delay gets 1 ms, as 0
    // would make it a single shot.
    const DWORD period = (flags & TIME_PERIODIC) ? (delay ? delay : 1) : 0;
    if (!CreateTimerQueueTimer(&timer->queueTimer, nullptr, &timerFired, timer, delay, period,
                               WT_EXECUTEINTIMERTHREAD)) {
        EnterCriticalSection(&timerLock);
        timers.pop_back();
        LeaveCriticalSection(&timerLock);
        delete timer;
        return 0;
    }
    return timer->id;
}

MMRESULT WINAPI timeKillEvent(UINT id) {
    Timer* found = nullptr;
    EnterCriticalSection(&timerLock);
    for (auto it = timers.begin(); it != timers.end(); ++it)
        if ((*it)->id == id) {
            found = *it;
            // Unlisted under the lock, so of two calls with the same id one finds the timer and
            // the other gets an error.
            timers.erase(it);
            break;
        }
    LeaveCriticalSection(&timerLock);
    if (!found)
        return MMSYSERR_INVALPARAM;
    // INVALID_HANDLE_VALUE makes this wait for a callback in progress, after which nothing uses
    // the object and it can be deleted. The lock is already released, so a callback that calls
    // timeSetEvent can finish.
    DeleteTimerQueueTimer(nullptr, found->queueTimer, INVALID_HANDLE_VALUE);
    delete found;
    return MMSYSERR_NOERROR;
}

DWORD WINAPI timeGetTime() {
    // The log's clock in milliseconds, cut to 32 bits: it wraps to 0 after about 49.7 days.
    return static_cast<DWORD>(nowUs() / 1000);
}

// Accepted without effect, as is timeEndPeriod: the clock here is the performance counter, whose
// resolution does not depend on the period.
MMRESULT WINAPI timeBeginPeriod(UINT) {
    return TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT) {
    return TIMERR_NOERROR;
}

// Reports success so that the caller goes on as if the sound had played.
BOOL WINAPI PlaySoundW(LPCWSTR, HMODULE, DWORD) {
    logLine("PlaySoundW");
    return TRUE;
}

} // extern "C"
