// What the terminal tells of itself with --help (and, on a wrong argument,
// on standard error).
#pragma once

#include "Network.h"
#include "Program_Arguments.h"

// The usage text, with the network's counts (Network.h) in its words;
// scripts/replay.sh reads the number of stations from its line "a station
// from 1 to N.".
constexpr transit::Built_Text<2048> terminal_Usage() {
  transit::Built_Text<2048> usage;
  usage << "Usage: terminal [-h | --help | --version]\n"
           "\n"
           "The card reader of the transit fare simulation, at the bus door and at the\n"
           "gates of "
        << transit::count_Word(transit::kMetro_Stations)
        << " metro stations. Each menu choice read from standard input is\n"
           "one tag of the card: 2 for the bus, or 1 and then a station from 1 to "
        << transit::terminal_Digit(transit::kMetro_Stations)
        << ".\n"
           "The terminal ends, with exit status 0, when its input ends.\n"
           "\n"
           "It works on the files of the directory it is started in:\n"
           "  Clock.txt                   read: the simulated time, YYYYMMDDHHMM\n"
           "  OK.txt                      read: the settlement server's marker; without\n"
           "                              it a tag is not recorded and the terminal ends\n"
           "  Card_Data.txt               read and appended: the card's trip log\n"
           "  Terminal_Data_YYYYMMDD.txt  read and appended: the day's log of all "
        << transit::count_Word(transit::kTerminals)
        << "\n"
           "                              terminals\n"
           "\n"
           "Its Korean text and box frame are in the code page CP949 (EUC-KR); on a\n"
           "UTF-8 console run it as: luit -encoding eucKR terminal\n"
           "\n"
           "It takes no other arguments and reads no environment.\n"
           "  -h, --help  show this text and end\n"
           "  --version   show the version and end\n";
  return usage;
}
inline constexpr transit::Built_Text<2048> kTerminal_Usage = terminal_Usage();

inline constexpr transit::Program_Text kTerminal_Program{"terminal", kTerminal_Usage.view()};
