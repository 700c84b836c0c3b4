// Hand-written bytes of what the terminal shows and stores, shared by the
// controller's unit tests and the end-to-end tests of the program.
#pragma once

#include <string>

#include "Console_Texts.h"

namespace expected {

// One trip-log line: time, letter, on-board flag, amount, terminal digit,
// count, then a blank, CR and LF.
inline std::string trip_Line(const std::string& time, char letter, int on_Board, int amount, char terminal, int count) {
  return time + "," + letter + "," + std::to_string(on_Board) + "," + std::to_string(amount) + "," + terminal + "_" +
         std::to_string(count) + " \r\n";
}

// The display of an accepted tag.
inline std::string shown(int fee, int balance) {
  return "FEE : " + std::to_string(fee) + "\r\nCARD BALANCE : " + std::to_string(balance) + "\r\n";
}

inline const std::string kRefused = "NOT ENOUGH MONEY.\r\n";
inline const std::string kPrint_Error = "Print Error!! \r\n";
inline const std::string kClock_Error = "Clock.txt Error... \r\n";
inline const std::string kCard_Log_Error = "Card_Data.txt Error... \r\n";
inline const std::string kTerminal_ID_Error = "Terminal_ID Error!!! \r\n";

// "<name> Error... \r\n" for a log that could not be opened.
inline std::string log_Error(const std::string& name) { return name + " Error... \r\n"; }

// The warning box in CP949.
inline std::string warning_Box() { return console_text::kWarning_Box; }

}  // namespace expected
