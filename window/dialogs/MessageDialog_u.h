// The program's message box: a kind (icon and caption), a button set and a text, shown
// application-modal; the caller gets back the code of the button the operator pressed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Codes of the button that ended the box. Callers compare against these numbers, so they
// keep the values every message box of the program has always returned.
namespace MsgResult {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Abort = 3;
inline constexpr int Retry = 4;
inline constexpr int Ignore = 5;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
// Marks the Help button in a button list. Help never ends the box, so it is never returned.
inline constexpr int HelpMarker = 9;
} // namespace MsgResult

// Kind codes callers pass; any other code means no icon and an empty caption.
namespace MsgKind {
inline constexpr std::uint8_t Warning = 0;
inline constexpr std::uint8_t Information = 1;
inline constexpr std::uint8_t Question = 2;
inline constexpr std::uint8_t Error = 3;
} // namespace MsgKind

// Button-set codes callers pass; any other code means a lone OK.
namespace MsgButtons {
inline constexpr std::uint8_t AbortRetryIgnore = 0;
inline constexpr std::uint8_t OkHelp = 1;
inline constexpr std::uint8_t Ok = 2;
inline constexpr std::uint8_t OkCancel = 3;
inline constexpr std::uint8_t RetryCancel = 4;
inline constexpr std::uint8_t YesNo = 5;
inline constexpr std::uint8_t YesNoCancel = 6;
} // namespace MsgButtons

// The standard icon a box shows.
enum class MessageIcon { None, Warning, Information, Question, Critical };

// Everything a box shows, worked out before any window exists.
struct MessageBoxDescription {
    int iconFlag = 0; // 0x30 warning, 0x40 information, 0x20 question, 0x10 error, 0 none
    std::string caption;
    int flags = 0; // iconFlag plus the flag of the button set
    std::string message;
    MessageIcon icon = MessageIcon::None;
    std::vector<int> buttons; // MsgResult codes left to right; MsgResult::HelpMarker for Help
};

// Works out the box for these arguments; never fails, whatever the arguments.
MessageBoxDescription DescribeMessageBox(std::uint8_t Kind, std::uint8_t Buttons, int MsgIndex,
                                         int Lang, const std::string& Text);

// Shows the box application-modal and returns the MsgResult code of the button pressed.
// Lang: 0 Japanese captions, 1 English. MsgIndex: 0 shows Text, 1 a stored message.
int ShowMessageBox(std::uint8_t Kind, std::uint8_t Buttons, int MsgIndex, int Lang,
                   const std::string& Text);
