#!/usr/bin/env python3
"""The Windows sound path against what the stand-in winmm.dll logged.

  wine_sound_check.py tune FILE            writes the test tune: a few seconds, three tracks, two
                                           tempo changes, running status, a system-exclusive event
  wine_sound_check.py played LOG MIDI      checks a run that played MIDI: every channel message of
                                           the file in order, pass after pass, each within the
                                           tolerance of its time; the stream reset and closed at
                                           the end; no wave device opened
  wine_sound_check.py silent LOG           checks a run without a MIDI device: nothing sent
  wine_sound_check.py refused-division LOG MIDI
                                           as played, where the driver kept its own division:
                                           the program read it back and played in time with it
  wine_sound_check.py lost-buffer LOG MIDI as played, where the driver refused one buffer: every
                                           other message in order and in time, all notes off on
                                           the lost buffer's channels by the time its note-offs
                                           were due
  wine_sound_check.py held LOG MIDI        as played, where the driver kept its buffers through
                                           the reset: they were left to it, untouched, at exit
"""
import statistics
import struct
import sys

TOLERANCE_US = 2000
# What a program sends to put the channels back to their defaults: controllers reset, program 0,
# bend centred. Sent only straight after a reset, never as part of the tune.
RESET_MESSAGES = {(0xB0 | c, 121, 0) for c in range(16)} | {(0xC0 | c, 0, 0) for c in range(16)} \
    | {(0xE0 | c, 0, 0x40) for c in range(16)}


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)


def variable_length(data, at):
    value = 0
    for _ in range(4):
        byte = data[at]
        at += 1
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            return value, at
    fail("variable-length number longer than four bytes")


def read_smf(data):
    """Channel messages (time in us, status, data 1, data 2) of all tracks merged, and the end."""
    if data[:4] != b"MThd" or struct.unpack(">I", data[4:8])[0] != 6:
        fail("not a Standard MIDI File")
    _, tracks, division = struct.unpack(">HHH", data[8:14])
    if division & 0x8000:
        fail("SMPTE division is not used by the test")
    at = 14
    events = []  # tick, order, kind, payload
    order = 0
    for _ in range(tracks):
        if data[at:at + 4] != b"MTrk":
            fail("track chunk without MTrk")
        length = struct.unpack(">I", data[at + 4:at + 8])[0]
        end = at + 8 + length
        at += 8
        tick = 0
        status = 0
        while at < end:
            delta, at = variable_length(data, at)
            tick += delta
            byte = data[at]
            if byte == 0xFF:
                kind = data[at + 1]
                size, at = variable_length(data, at + 2)
                if kind == 0x51:
                    events.append((tick, order, "tempo", int.from_bytes(data[at:at + 3], "big")))
                elif kind == 0x2F:
                    events.append((tick, order, "end", None))
                at += size
            elif byte in (0xF0, 0xF7):
                size, at = variable_length(data, at + 1)
                at += size
            else:
                if byte & 0x80:
                    status = byte
                    at += 1
                count = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
                payload = (status, data[at], data[at + 1] if count == 2 else 0)
                at += count
                events.append((tick, order, "message", payload))
            order += 1
        at = end
    events.sort(key=lambda e: (e[0], e[1]))
    # Ticks to microseconds through the tempo map.
    tempo, last_tick, last_us = 500000, 0, 0.0
    messages, end_us = [], 0.0
    for tick, _, kind, payload in events:
        now = last_us + (tick - last_tick) * tempo / division
        last_tick, last_us = tick, now
        if kind == "tempo":
            tempo = payload
        elif kind == "message":
            messages.append((now,) + payload)
        end_us = max(end_us, now)
    return messages, end_us


def read_log(path):
    lines = []
    with open(path, encoding="ascii", errors="replace") as log:
        for line in log:
            parts = line.split()
            if len(parts) >= 2 and parts[0].isdigit():
                lines.append((int(parts[0]), parts[1], parts[2:]))
    if not lines or lines[0][1] != "loaded":
        fail(f"{path}: the stand-in winmm.dll was not loaded")
    return lines


def sounding(lines):
    """Messages that reached the device as (time it sounds, status, data 1, data 2, how, how late
    the stand-in's thread logged it), reset groups left out."""
    out = []
    after_reset = False
    for at, call, rest in lines:
        if call in ("play", "short"):
            message = tuple(int(x, 16) for x in rest[:3])
            if after_reset and message in RESET_MESSAGES:
                continue
            after_reset = False
            # A stream's message sounds when the device's clock says (due=); one sent straight
            # away sounds as it is sent.
            due = next((int(x[4:]) for x in rest[3:] if x.startswith("due=")), at)
            out.append((due,) + message + (call, at - due))
        elif call in ("midiOutReset", "midiStreamStop"):
            after_reset = True
    return out


def write_tune(path):
    def number(value):
        out = [value & 0x7F]
        value >>= 7
        while value:
            out.insert(0, 0x80 | (value & 0x7F))
            value >>= 7
        return bytes(out)

    def track(events):  # (tick, bytes) in order
        body, last = b"", 0
        for tick, raw in events:
            body += number(tick - last) + raw
            last = tick
        body += number(0) + b"\xFF\x2F\x00"
        return b"MTrk" + struct.pack(">I", len(body)) + body

    quarter = 96
    # Tempo: 120 bpm, then faster at bar 3, slower at bar 5; the tune ends with its last note.
    tempos = track([(0, b"\xFF\x51\x03" + (500000).to_bytes(3, "big")),
                    (8 * quarter, b"\xFF\x51\x03" + (375000).to_bytes(3, "big")),
                    (16 * quarter, b"\xFF\x51\x03" + (700000).to_bytes(3, "big"))])
    melody = [(0, b"\xC0\x49"), (0, b"\xB0\x07\x64"), (0, b"\xF0\x03\x7E\x09\xF7")]
    notes = [60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60, 67,
             64, 60, 62, 64, 65, 64, 62, 60]
    tick = 0
    for i, note in enumerate(notes):
        length = quarter // 2 if i % 3 else quarter
        melody.append((tick, bytes([0x90, note, 0x50 + i % 32])))
        # Running status, note-on with velocity 0 as note-off, now and then a bend.
        melody.append((tick + length - 5, bytes([note, 0])))
        if i % 5 == 4:
            melody.append((tick + length // 2, bytes([0xE0, 0x00, 0x48])))
        tick += length
    melody.append((tick, b"\xE0\x00\x40"))
    melody.sort(key=lambda e: e[0])
    bass = [(0, b"\xC1\x21")]
    for bar in range(tick // (2 * quarter)):
        at = bar * 2 * quarter
        bass += [(at, bytes([0x91, 36 + bar % 5, 90])), (at + 1, b"\xB1\x0A\x30"),
                 (at + quarter * 2 - 1, bytes([0x81, 36 + bar % 5, 0]))]
        bass += [(at, b"\x99\x24\x70"), (at + 3, b"\x99\x24\x00"),
                 (at + quarter, b"\x99\x26\x60"), (at + quarter + 3, b"\x89\x26\x40")]
    bass.sort(key=lambda e: e[0])
    data = b"MThd" + struct.pack(">IHHH", 6, 1, 3, quarter) + tempos + track(melody) + track(bass)
    with open(path, "wb") as out:
        out.write(data)


def check_played(log_path, midi_path):
    with open(midi_path, "rb") as midi:
        file_messages, end_us = read_smf(midi.read())
    lines = read_log(log_path)
    calls = [call for _, call, _ in lines]
    got = sounding(lines)
    n = len(file_messages)
    if len(got) < n + 1:
        fail(f"{len(got)} messages sent, fewer than one pass of the file ({n}) and the repeat")
    passes = len(got) / n
    deviations = []
    for k, (at, status, one, two, _, _) in enumerate(got):
        pass_number, index = divmod(k, n)
        due_us, *expected = file_messages[index]
        if (status, one, two) != tuple(expected):
            fail(f"message {k} (pass {pass_number + 1}, event {index}) is "
                 f"{status:02x} {one:02x} {two:02x}, the file has "
                 f"{expected[0]:02x} {expected[1]:02x} {expected[2]:02x}")
        deviations.append(at - (pass_number * end_us + due_us))
    origin = statistics.median(deviations)
    relative = [d - origin for d in deviations]
    worst = max(range(len(relative)), key=lambda i: abs(relative[i]))
    mean = statistics.fmean(abs(d) for d in relative)
    late = sum(1 for d in relative if abs(d) > TOLERANCE_US)
    how = sorted({g[4] for g in got})
    # Across the repeat: the first message of the second pass against the last of the first.
    gap = got[n][0] - got[n - 1][0]
    gap_due = end_us - file_messages[-1][0] + file_messages[0][0]
    # The stand-in's own wake-ups, which depend on the machine's load, not on the program.
    woke = [g[5] for g in got]
    logged = [d + w for d, w in zip(relative, woke)]
    print(f"{len(got)} messages ({passes:.2f} passes of {n}, sent by {'/'.join(how)}); "
          f"deviation from the file's times: max {abs(relative[worst]) / 1000:.3f} ms "
          f"(message {worst}), mean {mean / 1000:.3f} ms; {late} beyond "
          f"{TOLERANCE_US / 1000:g} ms; repeat: {gap / 1000:.3f} ms after the last message, "
          f"due {gap_due / 1000:.3f} ms; as the stand-in's thread logged them: max "
          f"{max(abs(d) for d in logged) / 1000:.3f} ms, mean "
          f"{statistics.fmean(abs(d) for d in logged) / 1000:.3f} ms")
    if late:
        fail(f"{late} messages more than {TOLERANCE_US / 1000:g} ms off their time in the file, "
             f"the worst by {relative[worst] / 1000:+.3f} ms (message {worst})")
    if "waveOutOpen" in calls:
        fail("a wave device was opened for the MIDI tune")
    if "starved" in calls:
        fail("the stream ran out of buffers while the tune played")
    last_message = max(i for i, (_, call, _) in enumerate(lines) if call in ("play", "short"))
    tail = calls[last_message + 1:]
    if "midiOutReset" not in tail:
        fail("no midiOutReset after the last message: notes may still sound")
    reset = last_message + 1 + tail.index("midiOutReset")
    closes = [c for c in calls[reset:] if c in ("midiStreamClose", "midiOutClose")]
    if not closes:
        fail("the MIDI device was not closed after the reset")


ALL_NOTES_OFF = 123


def is_all_notes_off(message):
    return message[0] & 0xF0 == 0xB0 and message[1] == ALL_NOTES_OFF and message[2] == 0


def deviations_within(times, what):
    """Times (seen, due) in us: within the tolerance of one another's offset."""
    deviations = [seen - due for seen, due in times]
    origin = statistics.median(deviations)
    worst = max(abs(d - origin) for d in deviations)
    late = sum(1 for d in deviations if abs(d - origin) > TOLERANCE_US)
    print(f"{what}: {len(times)} messages, deviation from the file's times max "
          f"{worst / 1000:.3f} ms")
    if late:
        fail(f"{what}: {late} messages more than {TOLERANCE_US / 1000:g} ms off their time")
    return origin


def check_lost_buffer(log_path, midi_path):
    with open(midi_path, "rb") as midi:
        file_messages, end_us = read_smf(midi.read())
    lines = read_log(log_path)
    calls = [call for _, call, _ in lines]
    if "refused" not in {w for _, call, rest in lines if call == "midiStreamOut" for w in rest}:
        fail("the stand-in refused no midiStreamOut")
    lost = [tuple(int(x, 16) for x in rest[:3]) for _, call, rest in lines if call == "lost"]
    if not lost:
        fail("the refused buffer held no message")
    got = sounding(lines)
    notes_off = [g for g in got if is_all_notes_off(g[1:4])]
    played = [g for g in got if not is_all_notes_off(g[1:4])]
    n = len(file_messages)
    expected = [(p * end_us + m[0],) + tuple(m[1:]) for p in range(len(played) // n + 2)
                for m in file_messages]
    # The lost run stands where the played messages first differ from the file.
    k = next((i for i, g in enumerate(played) if tuple(g[1:4]) != tuple(expected[i][1:])),
             len(played))
    if [tuple(m[1:]) for m in expected[k:k + len(lost)]] != lost:
        fail(f"the messages lost with the refused buffer are not the file's from message {k} on")
    rest = expected[:k] + expected[k + len(lost):]
    for i, g in enumerate(played):
        if tuple(g[1:4]) != tuple(rest[i][1:]):
            fail(f"played message {i} is {g[1]:02x} {g[2]:02x} {g[3]:02x}, the file has "
                 f"{rest[i][1]:02x} {rest[i][2]:02x} {rest[i][3]:02x}")
    pairs = [(g[0], rest[i][0]) for i, g in enumerate(played)]
    origin = deviations_within(pairs, "around the lost buffer")
    channels = {m[0] & 0x0F for m in lost if 0x80 <= m[0] < 0xF0}
    ended = {g[1] & 0x0F for g in notes_off}
    if not channels <= ended:
        fail(f"no all-notes-off on channel(s) {sorted(channels - ended)} of the lost buffer")
    # A note whose note-off was lost ends no later than that note-off was due, and after the
    # last message that did play before the lost ones (its note-on among them).
    earliest = played[k - 1][0] - origin - TOLERANCE_US if k else float("-inf")
    for index, message in enumerate(lost):
        status, _, velocity = message
        if not (status & 0xF0 == 0x80 or (status & 0xF0 == 0x90 and velocity == 0)):
            continue
        due = expected[k + index][0]
        if not any(earliest <= g[0] - origin <= due + TOLERANCE_US and g[1] & 0x0F == status & 0x0F
                   for g in notes_off):
            fail(f"the lost note-off {status:02x} {message[1]:02x} 00, due at {due / 1000:.3f} ms, "
                 "has no all-notes-off on its channel by then: the note hangs")
    if "midiOutReset" not in calls or "midiStreamClose" not in calls:
        fail("the stream was not reset and closed at the end")
    print(f"lost buffer: {len(lost)} messages lost, all notes off on {sorted(channels)}, "
          "no note hangs")


def check_refused_division(log_path, midi_path):
    lines = read_log(log_path)
    refused = [rest for _, call, rest in lines if call == "midiStreamProperty" and
               rest[:2] == ["set", "timediv"] and rest[-1:] == ["refused"]]
    read_back = [rest for _, call, rest in lines if call == "midiStreamProperty" and
                 rest[:2] == ["get", "timediv"]]
    if not refused:
        fail("the stand-in refused no division")
    if not read_back:
        fail("the program did not read back the division the driver kept")
    print(f"division refused ({refused[0][2]}), read back: {read_back[0][2]}")
    check_played(log_path, midi_path)


def check_held(log_path, midi_path):
    check_played(log_path, midi_path)
    lines = read_log(log_path)
    held = [rest for _, call, rest in lines if call == "held" and rest[:2] == ["at", "exit"]]
    if not held:
        fail("no buffer was held at the end: the stand-in did not hold them")
    fields = dict(w.split("=") for w in held[-1][2:])
    if int(fields["changed"]) or not int(fields["intact"]):
        fail(f"buffers the driver held at exit: {held[-1][2:]}; a changed one was freed")
    print(f"held at exit: {fields['intact']} buffers, untouched")


def check_silent(log_path):
    lines = read_log(log_path)
    calls = [call for _, call, _ in lines]
    for forbidden in ("play", "short", "waveOutOpen", "midiStreamOut"):
        if forbidden in calls:
            fail(f"without a MIDI device the program still called {forbidden}")
    opens = [rest for _, call, rest in lines if call in ("midiStreamOpen", "midiOutOpen")]
    if any("ok" in rest for rest in opens):
        fail("a MIDI device was opened where none is offered")
    print(f"silent: {len(opens)} MIDI open(s) refused, nothing sent, no wave device opened")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "tune":
        write_tune(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "played":
        check_played(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "silent":
        check_silent(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "refused-division":
        check_refused_division(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "lost-buffer":
        check_lost_buffer(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "held":
        check_held(sys.argv[2], sys.argv[3])
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main()
