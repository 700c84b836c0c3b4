// The terminal's own console texts, byte for byte, written out once for every
// test that compares a whole console.
#pragma once

#include <string>

namespace console_text {

// The line that opens and closes each menu: 35 equals signs and a blank.
inline const std::string kMenu_Rule = "=================================== \n";

// The first menu, shown at the start of every pass.
inline const std::string kFirst_Menu = kMenu_Rule + "Choosing Tag\n" + "1.Metro \t2.Bus\n" + kMenu_Rule;

// The station menu, shown after the choice 1.
inline const std::string kStation_Menu =
    kMenu_Rule + "Choose Station ? \n" + "1. Dorsan Univ.\t2. DDP\t3. HJ\t4. SR\t5. GN\n" + kMenu_Rule;

// A wrong choice at the first menu and at the station menu.
inline const std::string kWrong_Kind = "Warning, Try again.\n";
inline const std::string kWrong_Station = "Put the right input.\n";

// What ends every pass; the next menu follows on the same line.
inline const std::string kPass_End = "\n\n\n\n\nhere";

// The clock could not be read; the tag is not processed.
inline const std::string kClock_Error = "Clock.txt Error... \r\n";

// A refused tag.
inline const std::string kRefused = "NOT ENOUGH MONEY.\r\n";

// "잘못 입력" in CP949 and its line feed: a terminal choice outside 0 to 5.
inline const std::string kWrong_Input = "\xC0\xDF\xB8\xF8 \xC0\xD4\xB7\xC2\n";

// The settlement warning box in CP949 (┌ A6A3, ─ A6A1, ┐ A6A4, │ A6A2,
// └ A6A6, ┘ A6A5), the last line without a line end.
inline const std::string kWarning_Box = [] {
  std::string edge;
  for (int i = 0; i < 19; ++i) edge += "\xA6\xA1";
  return "\xA6\xA3" + edge + "\xA6\xA4\r\n" + "\xA6\xA2WARNING!  WARNING!  WARNING!  WARNING!\xA6\xA2\r\n" +
         "\xA6\xA2!!!!!!!!SETTLEMENT IS NOT READY!!!!!!!\xA6\xA2\r\n" +
         "\xA6\xA2!!!!!!!!!!!!!TERMINATING!!!!!!!!!!!!!!\xA6\xA2\r\n" +
         "\xA6\xA2!!!!!PLEASE CHECK 'OK.txt' file!!!!!!!\xA6\xA2\r\n" + "\xA6\xA6" + edge + "\xA6\xA5";
}();

}  // namespace console_text
