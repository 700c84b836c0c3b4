// Hand-written bytes of what the terminal shows and stores, shared by the
// controller's unit tests and the end-to-end tests of the program.
#pragma once

#include <string>

namespace expected {

// One trip-log line: time, letter, on-board flag, amount, terminal digit,
// count, then a blank, CR and LF.
inline std::string trip_Line(const std::string& time, char letter, int on_Board, int amount, char terminal,
                             int count) {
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

// The warning box in CP949: ┌ A6A3, ─ A6A1, ┐ A6A4, │ A6A2, └ A6A6, ┘ A6A5.
inline std::string warning_Box() {
  const std::string horizontal = "\xA6\xA1";
  const std::string vertical = "\xA6\xA2";
  std::string edge;
  for (int i = 0; i < 19; ++i) edge += horizontal;
  return "\xA6\xA3" + edge + "\xA6\xA4\r\n" +                                 //
         vertical + "WARNING!  WARNING!  WARNING!  WARNING!" + vertical + "\r\n" +  //
         vertical + "!!!!!!!!SETTLEMENT IS NOT READY!!!!!!!" + vertical + "\r\n" +  //
         vertical + "!!!!!!!!!!!!!TERMINATING!!!!!!!!!!!!!!" + vertical + "\r\n" +  //
         vertical + "!!!!!PLEASE CHECK 'OK.txt' file!!!!!!!" + vertical + "\r\n" +  //
         "\xA6\xA6" + edge + "\xA6\xA5";
}

}  // namespace expected
