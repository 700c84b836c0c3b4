// The terminal program's entry point (main, below).
#include <cstdio>
#include <optional>
#include <string>

#include "Calculator_Selector.h"
#include "Controller.h"
#include "Terminal_Usage.h"

// The terminal: one tag of the card per pass, until standard input ends
// (exit status 0) or the settlement gate ends the program. Takes no
// argument but --help or --version, which it answers and ends; reads no
// environment; its output is flushed whichever way it ends.
int main(int argc, char** argv) {
  if (std::optional<int> answered = transit::answer_Arguments(argc, argv, kTerminal_Program, stdout, stderr)) {
    return *answered;
  }
  ignore_File_Size_Signal();
  // A tag that a crash left half written is made whole or taken back before
  // the first menu, as it would be at the next tag.
  {
    transit::Tag_Lock lock;
    if (lock.acquire()) show_Recovery(transit::recover_Tag(transit::Recoverer::Terminal), stdout);
  }
  for (;;) {
    transit::Tag_Lock lock;
    Selection selection = calculator_Selector(stdin, stdout, &lock);
    if (selection.outcome == Selector_Outcome::End_Of_Input) break;
    if (selection.outcome == Selector_Outcome::Tag) Controller(selection.result, stdout, &lock);
    // The terminal's pass marker: five line feeds and "here" with no line
    // end, so the next menu starts on the same console line. Part of the
    // console dialogue that scripts driving the terminal read.
    std::fputs("\n\n\n\n\nhere", stdout);
  }
  std::fflush(stdout);
  return 0;
}
