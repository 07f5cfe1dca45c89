#pragma once
// The small message layer the program's handlers speak to a control's window, with our own
// message numbers. Only the messages the program sends are understood.
#include <cstdint>

class QWidget;

namespace rt::gui {

using WindowMessage = std::uint32_t;
using MessageWord = std::uintptr_t; // first parameter
using MessageLong = std::intptr_t;  // second parameter
using MessageResult = std::intptr_t;

// A left-button press outside the client area; the first parameter says where.
inline constexpr WindowMessage WM_NCLBUTTONDOWN = 161;
// Where: on the title bar, which moves the window while the button stays down.
inline constexpr MessageWord HTCAPTION = 2;

// Handles the message synchronously on the window and returns its result: 0 for a handled press
// on the title bar, once the move it started has ended; 0 for a message nothing understands.
MessageResult SendMessageA(QWidget* window, WindowMessage message, MessageWord word,
                           MessageLong value);

} // namespace rt::gui
