#include <cstdio>

#include "Calculator_Selector.h"
#include "Controller.h"

// The terminal: one tag of the card per pass, until standard input ends
// (exit status 0) or the settlement gate ends the program. Reads no
// arguments and no environment; its output is flushed whichever way it ends.
int main() {
  ignore_File_Size_Signal();
  for (;;) {
    Selection selection = calculator_Selector(stdin, stdout);
    if (selection.outcome == Selector_Outcome::End_Of_Input) break;
    if (selection.outcome == Selector_Outcome::Tag) Controller(selection.result, stdout);
    std::fputs("\n\n\n\n\nhere", stdout);
  }
  std::fflush(stdout);
  return 0;
}
